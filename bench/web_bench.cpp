// SPDX-License-Identifier: MIT
// The browser benchmark: the web build's page and a floor page (bench/web/floor.html:
// one canvas, the same picture, the least script that draws and moves it) in the same
// chromium headless, one run. Both pages are first checked against the picture model
// (start, one Right, one Left, from screenshots); then, alternating between them, the
// time from navigation to the first frame after which the field holds the start
// picture, and from a key-down's time stamp to the first frame after which it holds
// the picture the key leads to (browser.js's watch reads the canvas after every
// frame). Medians and their ratios, and the compressed size of the module. Exits 0
// when every target is met, 2 when one is missed.
//
//   ostrevan_web_bench --site build/web/app --driver tests/web/browser.js
//       --node-modules build/npm/node_modules [--loads 15] [--keys 200]
#include "browser_session.h"

#include "field/tile_moves.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void WritePicture(const model::Picture& p, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(p.pixels.data()), static_cast<std::streamsize>(p.pixels.size() * 4));
}

// The bytes of a file once gzip -9 has it.
long Gzipped(const std::string& path)
{
    const std::string command = "gzip -9 -c '" + path + "' | wc -c";
    FILE* f = popen(command.c_str(), "r");
    long n = -1;
    if (f && std::fscanf(f, "%ld", &n) != 1)
        n = -1;
    if (f)
        pclose(f);
    return n;
}

std::string Fixed(double v, int decimals = 1)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

}  // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> args{{"--loads", "15"}, {"--keys", "200"}};
    for (int i = 1; i + 1 < argc; i += 2)
        args[argv[i]] = argv[i + 1];
    for (const char* needed : {"--site", "--driver", "--node-modules"})
        if (args[needed].empty()) {
            std::cerr << "ostrevan_web_bench: " << needed << " is missing (see the file's first lines)\n";
            return 2;
        }
    const int loads = std::stoi(args["--loads"]), keys = std::stoi(args["--keys"]);
    const std::filesystem::path floorPage = std::filesystem::path(__FILE__).parent_path() / "web" / "floor.html";
    try {
        // One folder holds both pages, so one server and one browser serve them.
        e2e::ScratchDir site;
        for (const auto& f : std::filesystem::directory_iterator(args["--site"]))
            std::filesystem::copy_file(f.path(), site.Path() + "/" + f.path().filename().string());
        std::filesystem::copy_file(floorPage, site.Path() + "/floor.html");
        // The floor is all inline, which the policy the driver serves pages with forbids.
        std::ofstream(site.Path() + "/floor.html.csp") << "default-src 'self'; script-src 'unsafe-inline'; style-src 'unsafe-inline'\n";

        model::FieldModel start, moved;
        moved.KeyDown(field::kKeyRight, {});
        const std::string startFile = site.Path() + "/start.raw", movedFile = site.Path() + "/moved.raw";
        WritePicture(start.Render(), startFile);
        WritePicture(moved.Render(), movedFile);

        web::BrowserSession browser(web::Places{args["--site"], args["--driver"], args["--node-modules"]}, site.Path());
        std::cout << "Browser benchmark, " << browser.Version() << ", " << loads << " loads and " << keys
                  << " keys of each page\n";
        const char* pages[] = {"index.html", "floor.html"};
        for (const char* page : pages) {
            browser.Open(page);
            model::FieldModel m;
            std::string differ = web::WaitForPicture(browser, m);
            browser.Press(model::kRight, 1, 0);
            m.KeyDown(field::kKeyRight, {});
            differ += web::WaitForPicture(browser, m);
            browser.Press(model::kLeft, 1, 0);
            m.KeyDown(field::kKeyLeft, {});
            differ += web::WaitForPicture(browser, m);
            if (!differ.empty()) {
                std::cerr << "ostrevan_web_bench: " << page << " does not show the model's pictures: " << differ << "\n";
                return 1;
            }
        }
        std::vector<double> load[2], key[2];
        for (int round = 0; round < loads; ++round)
            for (int i = 0; i < 2; ++i) {
                const int subject = (round % 2) ? 1 - i : i;  // each goes first in every other round
                load[subject].push_back(std::stod(browser.Command(std::string("timeload ") + pages[subject] + " " + startFile)));
                const int share = keys / loads + (round < keys % loads ? 1 : 0);
                for (int k = 0; k < share; ++k) {
                    const bool right = k % 2 == 0;
                    const web::BrowserKey b = web::BrowserKeyOf(right ? model::kRight : model::kLeft, false);
                    key[subject].push_back(std::stod(browser.Command("timekey " + b.code + " " + b.key + " " +
                                                                     std::to_string(b.vk) + " " +
                                                                     (right ? movedFile : startFile))));
                }
            }
        const double loadRatio = Median(load[0]) / Median(load[1]), keyRatio = Median(key[0]) / Median(key[1]);
        const long js = Gzipped(args["--site"] + "/ostrevan.js"), wasm = Gzipped(args["--site"] + "/ostrevan.wasm");
        std::printf("%-44s %10s %10s %7s %8s\n", "", "program", "floor", "ratio", "target");
        std::printf("%-44s %10s %10s %7s %8s %s\n", "page load to the first picture, median ms",
                    Fixed(Median(load[0])).c_str(), Fixed(Median(load[1])).c_str(), Fixed(loadRatio, 2).c_str(), "1.30",
                    loadRatio <= 1.3 ? "met" : "MISSED");
        std::printf("%-44s %10s %10s %7s %8s %s\n", "key to pixels, median ms", Fixed(Median(key[0]), 2).c_str(),
                    Fixed(Median(key[1]), 2).c_str(), Fixed(keyRatio, 2).c_str(), "1.10",
                    keyRatio <= 1.1 ? "met" : "MISSED");
        std::printf("%-44s %10s\n", "key to pixels, 90th percentile ms",
                    [&] {
                        std::vector<double> v = key[0];
                        std::sort(v.begin(), v.end());
                        return Fixed(v.empty() ? 0 : v[v.size() * 9 / 10], 2);
                    }().c_str());
        std::printf("%-44s %10s %10s %7s %8s %s\n", "ostrevan.js + ostrevan.wasm, gzip -9, KB",
                    Fixed((js + wasm) / 1024.0).c_str(), "", "", "< 150", js + wasm < 150 * 1024 ? "met" : "MISSED");
        std::printf("  (js %ld bytes, wasm %ld bytes compressed)\n", js, wasm);
        const bool met = loadRatio <= 1.3 && keyRatio <= 1.1 && js + wasm < 150 * 1024;
        return met ? 0 : 2;
    } catch (const std::exception& e) {
        std::cerr << "ostrevan_web_bench: " << e.what() << "\n";
        return 1;
    }
}
