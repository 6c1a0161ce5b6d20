// SPDX-License-Identifier: MIT
// One real browser for the browser tests and the benchmark: browser.js (puppeteer-core
// over Debian's chromium, or firefox-esr) started as a child with a socket on its file
// descriptor 3, serving a folder on 127.0.0.1. Each command is one line and gets one
// answer; a failure is a std::runtime_error with the driver's reason.
#pragma once

#include "child_process.h"
#include "field_picture.h"
#include "keys.h"
#include "scratch_dir.h"

#include <chrono>
#include <string>

namespace web {

// Where things are: the built page's folder, the driver (browser.js) and the
// node_modules folder puppeteer-core is in, as the build registered them.
struct Places {
    std::string site;
    std::string driver;
    std::string nodeModules;
};

// The event a browser sees for a key of the tests' table: KeyboardEvent.code and .key
// and the Windows virtual-key code (the native one too, so shortcuts act).
struct BrowserKey {
    std::string code;
    std::string key;
    int vk = 0;
};
// With shift held, a letter's .key is the capital.
BrowserKey BrowserKeyOf(const model::Key& key, bool shift);

class BrowserSession {
public:
    // Starts the browser at a device-pixel ratio with a window of a size ("800,600"),
    // serving the folder.
    BrowserSession(const Places& places, const std::string& folder, int scale = 1,
                   const std::string& browser = "chrome", const std::string& window = "800,600");
    ~BrowserSession();

    // Sends one command; gives what followed "ok " in the answer.
    std::string Command(const std::string& line, std::chrono::seconds timeout = std::chrono::seconds(30));
    // Opens a page of the folder and waits until its field shows (or it says why not).
    void Open(const std::string& page = "index.html") { Command("open " + page); }
    // Taps the key count times with the modifiers held ("Ctrl+Shift"), or holds it
    // for count auto-repeated key-downs.
    void Press(const model::Key& key, int count, unsigned mods, bool repeat = false);
    // Drags the field's corner by dx, dy CSS pixels.
    void Drag(int dx, int dy);
    // The field's pixels once everything typed is painted.
    model::Picture Grab();
    // The pixels of the element with this id and margin CSS pixels around it.
    model::Picture Shot(const std::string& id, int margin);
    // The page's state line (JSON): url, title, history, scroll, focus, status, console.
    std::string State() { return Command("state"); }
    // The driver's and the browser's own output so far, for failure messages.
    std::string Log() const;
    const std::string& Version() const { return version_; }

private:
    e2e::ScratchDir dir_;
    e2e::ChildProcess driver_;
    int link_ = -1;
    model::Picture ReadPicture(const std::string& command, const std::string& file);

    std::string buffered_;
    std::string version_;
    int grabs_ = 0;
};

// Waits until the field shows the model's picture; on a timeout gives why not (the
// difference and where the grab seems to have its tiles), else "".
std::string WaitForPicture(BrowserSession& browser, const model::FieldModel& model,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

}  // namespace web
