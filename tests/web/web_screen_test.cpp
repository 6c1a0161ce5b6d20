// SPDX-License-Identifier: MIT
// The program in a real browser: the built page served on 127.0.0.1 and opened in
// Debian's chromium headless, typed on with key events as a keyboard sends them
// (browser.js), and every step's picture of the field compared pixel for pixel with
// the picture model the X and Wayland tests hold the program to. The sequences are
// theirs (screen_cases.cpp), each resize made with the mouse on the browser's own
// handle; then what only a page has: the ratio of device pixels, the browser's own
// actions for keys, the focus, and the line a page that cannot start shows.
#include "browser_session.h"
#include "json.h"
#include "screen_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

namespace web {
namespace {

using namespace e2e;

const Places kPlaces{OSTREVAN_WEB_SITE, OSTREVAN_WEB_DRIVER, OSTREVAN_NODE_MODULES};
std::string SiteDir() { return kPlaces.site; }

// A JSON field of the state line, as text ("12", "\"Ostrevan\"", "true").
std::string Field(const std::string& json, const std::string& name)
{
    const std::string key = "\"" + name + "\":";
    const std::size_t at = json.find(key);
    if (at == std::string::npos)
        return "";
    std::size_t end = at + key.size();
    if (json[end] == '"')
        end = json.find('"', end + 1) + 1;
    else
        end = json.find_first_of(",}", end);
    return json.substr(at + key.size(), end - at - key.size());
}

// The strings of a JSON array in the state line.
std::vector<std::string> Strings(const std::string& json, const std::string& name)
{
    std::vector<std::string> v;
    for (const wl::Json& item : wl::Json::Parse(json)[name].Items())
        v.push_back(item.String());
    return v;
}

bool HasFirefox() { return std::system("command -v firefox-esr >/dev/null 2>&1 || command -v firefox >/dev/null 2>&1") == 0; }

class BrowserTest : public ::testing::Test {
protected:
    void StartBrowser(int scale = 1, const std::string& window = "800,600", const std::string& which = "chrome")
    {
        browser_ = std::make_unique<BrowserSession>(kPlaces, SiteDir(), scale, which, window);
        browser_->Open();
        scale_ = scale;
    }

    // The field as the program should show it right after start at the ratio.
    static FieldModel StartField(int scale)
    {
        if (scale == 1)
            return FieldModel{};
        // The layout at 96 dpi times the ratio, its edges scaled: at 2 every tile is 114 wide and high.
        const int client = 242 * scale, side = 57 * scale;
        return FieldModel(client, client, {(client - side) / 2, (client - side) / 2},
                          {{{side, side}, {side, side}, {side, side}, {side, side}}});
    }

    void ExpectPicture(const FieldModel& model, const std::string& where)
    {
        const std::string differ = WaitForPicture(*browser_, model);
        EXPECT_EQ(differ, "") << where;
    }

    // Runs a sequence as the X tests do, the resizes by dragging the box's corner.
    void Run(FieldModel& model, const std::vector<Step>& steps)
    {
        for (std::size_t i = 0; i < steps.size() && !HasFailure(); ++i) {
            const Step& s = steps[i];
            const std::string where = "after step " + std::to_string(i + 1) + ", " + s.Describe();
            switch (s.kind) {
            case Step::Kind::kPress:
                browser_->Press(s.key, s.count, s.mods);
                for (int n = 0; n < s.count; ++n)
                    HandlerGets(model, s.key, s.mods);
                break;
            case Step::Kind::kResize:
                browser_->Drag((s.width - model.ClientWidth()) / scale_, (s.height - model.ClientHeight()) / scale_);
                model.Resize(s.width, s.height);
                break;
            case Step::Kind::kExpect:
                ASSERT_EQ(TilesDiffer(model, {s.tiles[0], s.tiles[1], s.tiles[2], s.tiles[3]}), "") << where;
                continue;
            case Step::Kind::kDragCorner:
            case Step::Kind::kMaximize:
                FAIL() << "a page has no frame to drag or maximise: " << where;
            }
            ExpectPicture(model, where);
        }
    }

    std::unique_ptr<BrowserSession> browser_;
    int scale_ = 1;
};

// The screen tests' sequences that need no window manager.
std::vector<const Sequence*> BareSequences()
{
    std::vector<const Sequence*> v;
    for (const Sequence& s : ScreenSequences())
        if (s.desktops & kOnBare)
            v.push_back(&s);
    return v;
}

class Sequences : public BrowserTest, public ::testing::WithParamInterface<const Sequence*> {};

TEST_P(Sequences, ShowTheModelsPictureAfterEveryStep)
{
    StartBrowser();
    FieldModel model;
    ExpectPicture(model, "at start");
    Run(model, GetParam()->steps);
}

INSTANTIATE_TEST_SUITE_P(Browser, Sequences, ::testing::ValuesIn(BareSequences()),
                         [](const ::testing::TestParamInfo<const Sequence*>& i) { return std::string(i.param->name); });

// Firefox, reached over WebDriver BiDi, where keys are BiDi key actions: by the key's
// value, so that the keypad's arrows arrive as the arrows, and without native key
// codes, so that what Firefox keeps for itself is not exercised here.

class FirefoxSequences : public Sequences {};

// WebDriver names no NumLock key, so the sequences that press it are Chromium's alone.
std::vector<const Sequence*> FirefoxSequenceList()
{
    std::vector<const Sequence*> v;
    for (const Sequence* s : BareSequences()) {
        bool numLock = false;
        for (const Step& step : s->steps)
            numLock = numLock || (step.kind == Step::Kind::kPress && step.key.sym == kNumLock.sym);
        if (!numLock)
            v.push_back(s);
    }
    return v;
}

TEST_P(FirefoxSequences, ShowTheModelsPictureAfterEveryStep)
{
    if (!HasFirefox())
        GTEST_SKIP() << "firefox-esr is not installed";
    StartBrowser(1, "800,600", "firefox");
    FieldModel model;
    ExpectPicture(model, "at start");
    Run(model, GetParam()->steps);
}

INSTANTIATE_TEST_SUITE_P(Firefox, FirefoxSequences, ::testing::ValuesIn(FirefoxSequenceList()),
                         [](const ::testing::TestParamInfo<const Sequence*>& i) { return std::string(i.param->name); });

// The tests below run in each browser: chromium, and firefox-esr where it is installed.
class EachBrowser : public BrowserTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        if (std::string(GetParam()) == "firefox" && !HasFirefox())
            GTEST_SKIP() << "firefox-esr is not installed";
    }
    void Start(int scale = 1) { StartBrowser(scale, "800,600", GetParam()); }
};

// The page as it opens: the field at the layout's size, squared, the tile centred and
// nothing else drawn; the title, the focus on the field, and not a line in the console
// (a script refused by the page's content policy would put one there).
TEST_P(EachBrowser, OpensWithTheFieldSquaredAndTheTileCentred)
{
    Start();
    ExpectPicture(FieldModel{}, "at start");
    const std::string state = browser_->State();
    EXPECT_EQ(Field(state, "title"), "\"Ostrevan\"") << state;
    EXPECT_EQ(Field(state, "focus"), "\"field\"") << state;
    EXPECT_EQ(Field(state, "status"), "\"\"") << state;
    EXPECT_EQ(Field(state, "console"), "[]") << state;
}

// The canvas is drawn once per animation frame at most, only where something changed:
// the start picture in one frame, one key in one more, and a burst of keys in no more
// frames than keys, each frame a state the handlers left, the last one the model's.
TEST_P(EachBrowser, PaintsOncePerFrameAndOnlyWhatChanged)
{
    Start();
    FieldModel model;
    ExpectPicture(model, "at start");
    browser_->Command("wait 200");
    std::string state = browser_->State();
    EXPECT_EQ(Field(state, "putFrames"), "1") << "the start picture should take one frame: " << state;
    EXPECT_EQ(Field(state, "puts"), "1") << "and one put of the whole field: " << state;
    browser_->Press(kRight, 1, kNoModifier);
    HandlerGets(model, kRight, kNoModifier);
    ExpectPicture(model, "after one Right");
    state = browser_->State();
    EXPECT_EQ(Field(state, "putFrames"), "2") << "one key should take one frame: " << state;
    browser_->Press(kDown, 40, kNoModifier);
    for (int i = 0; i < 40; ++i)
        HandlerGets(model, kDown, kNoModifier);
    ExpectPicture(model, "after a burst of 40 Down");
    state = browser_->State();
    EXPECT_LE(std::stoi(Field(state, "putFrames")), 2 + 40) << state;
}

// A held key: the first key-down and every auto-repeat each move the tile a full step.
TEST_P(EachBrowser, EveryAutoRepeatIsAKeyDown)
{
    Start();
    FieldModel model;
    browser_->Press(kRight, 19, kNoModifier, true);
    for (int i = 0; i < 19; ++i)
        HandlerGets(model, kRight, kNoModifier);
    ASSERT_EQ(TilesDiffer(model, {At(-55, 92), At(187, 92)}), "");
    ExpectPicture(model, "after 19 key-downs of one held Right");
    browser_->Press(kUp, 10, kShift, true);
    for (int i = 0; i < 10; ++i)
        HandlerGets(model, kUp, kShift);
    ExpectPicture(model, "after Shift+Up held for 10 key-downs");
}

// At a device-pixel ratio of 2 the layout is drawn at 192 dpi: a 484-pixel field, a
// 114-pixel tile, still moved 5 pixels a press and wrapped at the field's width; a
// drag of the corner by CSS pixels grows the field by twice as many.
TEST_P(EachBrowser, AtTwiceTheDevicePixelsTheLayoutIsScaled)
{
    Start(2);
    FieldModel model = StartField(2);
    ASSERT_EQ(TilesDiffer(model, {At(185, 185)}), "");
    ExpectPicture(model, "at start");
    const std::string state = browser_->State();
    EXPECT_EQ(Field(state, "ratio"), "2") << state;
    EXPECT_EQ(Field(state, "canvas"), "[484") << state;
    Run(model, {Press(kRight), Expect(At(190, 185)),
                Press(kRight, 9, kCtrl | kShift | kAlt), Expect(At(370, 185)),
                Press(kRight, kCtrl | kShift | kAlt), Expect(At(-94, 185), At(390, 185)),
                Press(kUp, 10, kCtrl | kShift | kAlt), Expect(At(-94, -15), At(390, -15), At(-94, 469), At(390, 469)),
                ResizeClient(544, 524), Expect(At(-94, -15), At(390, -15), At(-94, 469), At(390, 469)),
                Press(kLeft), Expect(At(-99, -15), At(445, -15), At(-99, 529), At(445, 529))});
}

// The keys the program takes are its own: no arrow, with whatever held, scrolls the
// page or goes back in its history (Alt+Left would). The browser's window is smaller
// than the page, so that there is a page to scroll, as Space, which the program passes
// on, then does. In chromium the keys carry native key codes, so that its own actions
// follow them as a user's.
TEST_P(EachBrowser, ThePageDoesNotActOnTheKeysTheProgramTakes)
{
    // Firefox's screenshots stop at the viewport, which must hold the field.
    StartBrowser(1, std::string(GetParam()) == "firefox" ? "400,300" : "260,240", GetParam());
    FieldModel model;
    const std::string before = browser_->State();
    ASSERT_GT(std::stoi(Field(before, "scrollMaxY")), 40) << before;
    ASSERT_EQ(Field(before, "scrollY"), "0") << before;
    for (const unsigned mods : std::initializer_list<unsigned>{kNoModifier, kCtrl, kShift, kAlt, kCtrl | kShift, kCtrl | kAlt, kShift | kAlt,
                                kCtrl | kShift | kAlt})
        for (const Key& arrow : {kDown, kRight, kLeft, kUp, kKeypadDown, kKeypadLeft}) {
            browser_->Press(arrow, 1, mods);
            HandlerGets(model, arrow, mods);
        }
    browser_->Command("wait 600");  // keyboard scrolling is animated
    const std::string after = browser_->State();
    for (const char* field : {"url", "history", "scrollX", "scrollY", "hidden", "focus"})
        EXPECT_EQ(Field(after, field), Field(before, field)) << field << "\n  before: " << before << "\n  after: " << after;
    EXPECT_EQ(Field(after, "focus"), "\"field\"") << after;
    ExpectPicture(model, "after the arrows with every modifier set");

    browser_->Press(kSpace, 1, kNoModifier);
    HandlerGets(model, kSpace, kNoModifier);
    browser_->Command("wait 600");
    const std::string scrolled = browser_->State();
    EXPECT_NE(Field(scrolled, "scrollY"), "0") << "Space, which the program passes on, should scroll: " << scrolled;
}

// The built page's folder copied into dir, to be changed there.
void CopySite(const std::string& dir)
{
    for (const auto& f : std::filesystem::directory_iterator(SiteDir()))
        std::filesystem::copy_file(f.path(), dir + "/" + f.path().filename().string());
}

// Every way the page's files can fail to arrive says why in one plain line on the
// page, and the same line is all the page writes to the console, beside the browser's
// own note of a failed request: no raw error, no uncaught exception, and the module
// asked for once. A download that stalls says so within seconds. A module served under
// another type than WebAssembly's still runs, and the console stays clean.
TEST_P(EachBrowser, APageThatCannotStartSaysWhyInOneLine)
{
    const std::string wasm = "/ostrevan.wasm";
    const struct {
        const char* name;
        const char* file;    // changed in the copy of the site
        const char* beside;  // written beside it (the server's hints), or "" to remove it
        const char* text;    // what the beside file holds
        const char* says;    // in the status line; "" for none
    } cases[] = {
        {"ostrevan.js missing", "ostrevan.js", "", "", "could not load http://"},
        {"ostrevan.wasm missing", "ostrevan.wasm", "", "", "the server answered 404"},
        {"the connection breaks", "ostrevan.wasm", ".drop", "", "(the connection failed)"},
        {"the download stalls", "ostrevan.wasm", ".stall", "", "stalled: no data for 5 s"},
        {"the module cut short", "ostrevan.wasm", "half", "", "is not a whole WebAssembly module (cut short or damaged)"},
        {"a policy without wasm-unsafe-eval", "index.html", ".csp", "default-src 'self'; style-src 'self'",
         "the page's Content-Security-Policy forbids WebAssembly: its script-src needs 'wasm-unsafe-eval'"},
        {"the module served as plain bytes", "ostrevan.wasm", ".type", "application/octet-stream", ""},
    };
    for (const auto& c : cases) {
        e2e::ScratchDir site;
        CopySite(site.Path());
        const std::string file = site.Path() + "/" + c.file;
        if (std::string(c.beside).empty())
            std::filesystem::remove(file);
        else if (std::string(c.beside) == "half")
            std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
        else
            std::ofstream(file + c.beside) << c.text;
        browser_ = std::make_unique<BrowserSession>(kPlaces, site.Path(), 1, GetParam());
        try {
            browser_->Open();
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": " << e.what() << "\n  " << browser_->State();
            continue;
        }
        const std::string state = browser_->State();
        const std::string status = Field(state, "status");
        if (*c.says) {
            EXPECT_EQ(status.rfind("\"ostrevan: ", 0), 0u) << c.name << ": " << state;
            EXPECT_NE(status.find(c.says), std::string::npos) << c.name << ": " << state;
            EXPECT_EQ(status.find_first_of("\n\\"), std::string::npos) << c.name << ": one line: " << state;
            // The line once, and nothing else but the browser's own notes of a failed
            // request or a refusal of its policy.
            const std::string line = status.substr(1, status.size() - 2);
            const std::vector<std::string> lines = Strings(state, "console");
            for (const std::string& entry : lines)
                EXPECT_TRUE(entry == "error: " + line || entry.find("Failed to load resource") != std::string::npos ||
                            entry.find("Content Security Policy") != std::string::npos ||
                            entry.find("Content-Security-Policy") != std::string::npos)
                    << c.name << ": the console holds more than the line: " << entry << "\n  " << state;
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "error: " + line), 1) << c.name << ": " << state;
        } else {
            ExpectPicture(FieldModel{}, c.name);
            EXPECT_EQ(status, "\"\"") << c.name << ": " << state;
            EXPECT_EQ(Field(state, "console"), "[]") << c.name << ": " << state;
        }
        // A connection that breaks is tried again by the browser itself.
        if (std::string(c.beside) != ".drop") {
            EXPECT_LE(std::stoi("0" + Field(state.substr(state.find("\"served\":")), wasm)), 1) << c.name << ": " << state;
        }
        browser_.reset();
    }
}

// A page without the field to draw on (an edited copy, say) says so in one line.
TEST_F(BrowserTest, APageWithoutItsFieldSaysSo)
{
    e2e::ScratchDir site;
    CopySite(site.Path());
    std::string page = e2e::ReadFileText(SiteDir() + "/index.html");
    const std::size_t canvas = page.find("<canvas");
    ASSERT_NE(canvas, std::string::npos);
    page.erase(canvas, page.find("</canvas>") + 9 - canvas);
    std::ofstream(site.Path() + "/index.html", std::ios::trunc) << page;
    browser_ = std::make_unique<BrowserSession>(kPlaces, site.Path());
    browser_->Open();
    const std::string state = browser_->State();
    EXPECT_EQ(Field(state, "status"), "\"ostrevan: the page has no field to draw on (#box, #field)\"") << state;
}

// Opened as a file, the page cannot fetch its module, and says to serve it over HTTP.
TEST_F(BrowserTest, APageOpenedAsAFileSaysToServeIt)
{
    browser_ = std::make_unique<BrowserSession>(kPlaces, SiteDir());
    browser_->Open("file://" + SiteDir() + "/index.html");
    const std::string state = browser_->State();
    const std::string status = Field(state, "status");
    EXPECT_EQ(status.rfind("\"ostrevan: ", 0), 0u) << state;
    EXPECT_NE(status.find("serve the folder over HTTP"), std::string::npos) << state;
}

INSTANTIATE_TEST_SUITE_P(Browsers, EachBrowser, ::testing::Values("chrome", "firefox"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
}  // namespace web
