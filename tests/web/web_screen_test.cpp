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
    const wl::Json parsed = wl::Json::Parse(json);
    for (const wl::Json& item : parsed[name].Items())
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
                // Tab is the field's key, then moves the focus on through the page: a
                // click on the field brings it back for the next.
                for (int n = 0; n < (s.key.sym == kTab.sym ? s.count : 1); ++n) {
                    browser_->Press(s.key, s.key.sym == kTab.sym ? 1 : s.count, s.mods);
                    if (s.key.sym == kTab.sym)
                        browser_->Command("click field");
                }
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

// The field's size is the box's alone, whatever the page's style: under a policy that
// refuses every style sheet, at twice the device pixels, the canvas keeps the layout's
// size and shows its picture.
TEST_F(BrowserTest, WithNoStyleTheFieldKeepsItsSize)
{
    ScratchDir site;
    CopySite(site.Path());
    std::ofstream(site.Path() + "/index.html.csp") << "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'none'";
    browser_ = std::make_unique<BrowserSession>(kPlaces, site.Path(), 2);
    browser_->Open();
    browser_->Command("wait 500");
    const std::string state = browser_->State();
    EXPECT_EQ(Field(state, "canvas"), "[484") << state;
    EXPECT_EQ(Field(state, "status"), "\"\"") << state;
    scale_ = 2;
    ExpectPicture(StartField(2), "at start");
}

// A picture with each pixel made a k-by-k square, as the browser shows a canvas
// scaled by k without smoothing.
model::Picture Scaled(const model::Picture& p, int k)
{
    model::Picture out(p.width * k, p.height * k, 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.At(x, y) = p.At(x / k, y / k);
    return out;
}

// Zoom changes the page's ratio while it runs: the field keeps its pixels and the
// browser scales them, so at 200 % the picture is the one at 100 % with every pixel
// doubled, the keys still move the tile 5 of the field's pixels and a drag of the
// corner grows the field by the CSS pixels dragged; back at 100 % it is exact again.
// Zoomed out, the field keeps its size too.
// Chromium only: its zoom is taken from the keyboard.
TEST_F(BrowserTest, ZoomScalesTheFieldsOwnPixels)
{
    StartBrowser(1, "800,800");
    FieldModel model;
    browser_->Press(kRight, 1, kNoModifier);
    HandlerGets(model, kRight, kNoModifier);
    std::string ratio;
    for (int i = 0; i < 5; ++i)
        ratio = browser_->Command("zoom in");
    ASSERT_EQ(ratio, "2") << browser_->State();
    auto expectScaled = [&](const std::string& where) {
        const std::string differ = [&] {
            for (int tries = 0;; ++tries) {
                const std::string d = model::DescribeDifference(browser_->Grab(), Scaled(model.Render(), 2));
                if (d.empty() || tries == 20)
                    return d;
                browser_->Command("wait 100");
            }
        }();
        EXPECT_EQ(differ, "") << where << "\n  " << browser_->State();
    };
    expectScaled("at 200 %");
    EXPECT_EQ(Field(browser_->State(), "canvas"), "[242") << browser_->State();
    browser_->Press(kRight, 1, kNoModifier);
    HandlerGets(model, kRight, kNoModifier);
    expectScaled("after Right at 200 %");
    browser_->Drag(10, 0);
    model.Resize(252, 242);
    expectScaled("after a drag of 10 CSS pixels at 200 %");
    ASSERT_EQ(browser_->Command("zoom reset"), "1");
    ExpectPicture(model, "back at 100 %");
    // Zoomed out step by step to 25 %, where a device pixel is 4 CSS pixels: the field
    // keeps its size at each step.
    for (int i = 0; i < 7; ++i) {
        ratio = browser_->Command("zoom out");
        EXPECT_EQ(Field(browser_->State(), "canvas"), "[252") << "at " << ratio << ": " << browser_->State();
    }
    EXPECT_EQ(ratio, "0.25");
    ASSERT_EQ(browser_->Command("zoom reset"), "1");
    ExpectPicture(model, "back at 100 % from 25 %");
}

// The field is a control of the page like any other: Tab and Shift+Tab leave it and
// come back, the arrows are the page's while the focus is elsewhere, and a ring
// around the field's frame shows where the focus is.
TEST_P(EachBrowser, TabLeavesTheFieldAndARingShowsItsFocus)
{
    Start();
    FieldModel model;
    constexpr int kMargin = 6;
    // The ring lies in the margin: some of its pixels are the ring's colour.
    auto ringShows = [&] {
        const model::Picture shot = browser_->Shot("box", kMargin);
        int ring = 0;
        for (int x = 0; x < shot.width; ++x)
            ring += shot.At(x, 2) == 0x0b57d0 || shot.At(x, 3) == 0x0b57d0;
        return ring > shot.width / 2;
    };
    // Firefox headless draws no focus at all: its window is never the active one.
    const bool drawsFocus = std::string(GetParam()) == "chrome";
    EXPECT_EQ(ringShows(), drawsFocus) << "no ring around the focused field";
    browser_->Press(kTab, 1, kNoModifier);
    std::string state = browser_->State();
    EXPECT_NE(Field(state, "focus"), "\"field\"") << "Tab should leave the field: " << state;
    EXPECT_FALSE(ringShows()) << "a ring around the field without the focus";
    browser_->Press(kRight, 1, kNoModifier);
    ExpectPicture(model, "after Right with the focus elsewhere");
    browser_->Press(kTab, 1, kShift);
    state = browser_->State();
    EXPECT_EQ(Field(state, "focus"), "\"field\"") << "Shift+Tab should come back to the field: " << state;
    browser_->Press(kRight, 1, kNoModifier);
    HandlerGets(model, kRight, kNoModifier);
    ExpectPicture(model, "after Right back on the field");
}

// What a screen reader hears of the field: a control of its own that takes the keys,
// its name, and a description that says what the keys do. Chromium's accessibility
// tree.
TEST_F(BrowserTest, TheFieldHasANameAndSaysWhatTheKeysDo)
{
    StartBrowser();
    const std::string field = browser_->Command("named field");
    EXPECT_EQ(Field(field, "role"), "\"application\"") << field;
    EXPECT_EQ(Field(field, "name"), "\"Ostrevan's field\"") << field;
    for (const char* words : {"arrow keys move the tile", "Tab leaves the field"})
        EXPECT_NE(Field(field, "description").find(words), std::string::npos) << words << ": " << field;
}

// After the keys stop, the page reads out politely where the tile is, once: a held
// key that repeats says it where it stops, and a tile across an edge is said in its
// pieces.
TEST_P(EachBrowser, WhereTheTileStopsIsReadOutOnce)
{
    Start();
    browser_->Press(kRight, 1, kNoModifier);
    browser_->Command("wait 800");
    std::string state = browser_->State();
    EXPECT_EQ(Field(state, "position"), "\"Tile at 97, 92.\"") << state;
    EXPECT_EQ(Field(state, "said"), "1") << state;
    browser_->Press(kLeft, 20, kNoModifier, true);
    browser_->Command("wait 800");
    state = browser_->State();
    EXPECT_EQ(Field(state, "position"), "\"Tile in 2 pieces, at -3, 92 and 239, 92.\"") << state;
    EXPECT_EQ(Field(state, "said"), "2") << "20 key-downs of a held key should be read out once: " << state;
}

// The page holds the field's place from the start, so that nothing below it moves when
// the program shows (no layout shift), and the first picture is painted as the module
// starts, not in a later animation frame. Chromium reports layout shifts.
TEST_F(BrowserTest, TheFieldsPlaceIsHeldAndItsFirstPictureComesAtOnce)
{
    StartBrowser();
    ExpectPicture(FieldModel{}, "at start");
    const std::string state = browser_->State();
    EXPECT_EQ(Field(state, "shift"), "0") << state;
    EXPECT_EQ(Field(state, "firstInFrame"), "false") << state;
}

// While the module loads (here it never comes), the field's box is there at its size,
// saying quietly that it loads.
TEST_F(BrowserTest, WhileTheModuleLoadsTheFieldsPlaceSaysSo)
{
    ScratchDir site;
    CopySite(site.Path());
    std::ofstream(site.Path() + "/ostrevan.wasm.stall");
    browser_ = std::make_unique<BrowserSession>(kPlaces, site.Path());
    browser_->Command("opennow index.html");
    const std::string state = browser_->State();
    EXPECT_EQ(Field(state, "loading"), "true") << state;
    EXPECT_EQ(Field(state, "box"), "[258") << state;
    const model::Picture shot = browser_->Shot("field", 0);
    std::set<model::Rgb> colours(shot.pixels.begin(), shot.pixels.end());
    EXPECT_TRUE(colours.count(0xffffff)) << "the field's place should be white while it loads";
    EXPECT_GT(colours.size(), 1u) << "and say that it loads";
}

// On a touch screen (chromium's touch emulation: no fine pointer) four arrow buttons
// show: a tap is one key-down of its arrow, a held button repeats, the focus stays on
// the field, and a swipe on the field neither scrolls the page nor does anything else.
// On a desktop they do not show.
TEST_F(BrowserTest, OnATouchScreenArrowButtonsMoveTheTile)
{
    StartBrowser(1, "360,300");
    EXPECT_EQ(Field(browser_->State(), "arrows"), "false") << "no buttons on a desktop: " << browser_->State();
    ASSERT_EQ(browser_->Command("touch"), "true");
    browser_->Open();
    std::string state = browser_->State();
    ASSERT_EQ(Field(state, "arrows"), "true") << state;
    ASSERT_GT(std::stoi(Field(state, "scrollMaxY")), 40) << state;
    FieldModel model;
    for (const auto& [button, key] : {std::pair{"right", kRight}, {"down", kDown}, {"left", kLeft}, {"up", kUp}, {"up", kUp}}) {
        browser_->Command(std::string("hold ") + button + " 0");
        HandlerGets(model, key, kNoModifier);
        ExpectPicture(model, std::string("after a tap on ") + button);
    }
    browser_->Command("swipe field 0 -150");
    state = browser_->State();
    EXPECT_EQ(Field(state, "scrollY"), "0") << "a swipe on the field should not scroll the page: " << state;
    EXPECT_EQ(Field(state, "focus"), "\"field\"") << state;
    ExpectPicture(model, "after a swipe on the field");
    // Held for a second: the first key-down, then the repeats after the delay.
    browser_->Command("hold right 1000");
    const model::Picture got = browser_->Grab();
    int presses = 0;
    for (FieldModel held = model; presses <= 60; ++presses, HandlerGets(held, kRight, kNoModifier))
        if (model::DescribeDifference(got, held.Render()).empty())
            break;
    EXPECT_GE(presses, 5) << "a held button should repeat";
    EXPECT_LE(presses, 40) << "but not faster than a held key";
}

// Sides beyond what a canvas holds: the box stops growing there, the canvas and the
// field are that size, and the tile still wraps at the field's edge. The surface is
// not in the module's memory, which a huge field leaves as it was.
TEST_F(BrowserTest, AHugeFieldStopsAtWhatACanvasHolds)
{
    StartBrowser();
    const std::string before = browser_->State();
    for (int i = 0; i < 24; ++i)
        browser_->Drag(700, 0);
    const std::string state = browser_->State();
    EXPECT_EQ(Field(state, "canvas"), "[16384") << state;
    EXPECT_EQ(Field(state, "memory"), Field(before, "memory")) << "before: " << before << "\n  after: " << state;
    FieldModel model;
    model.Resize(16384, 242);
    ExpectPicture(model, "at 16384 pixels wide");
    browser_->Press(kLeft, 5, kCtrl | kShift | kAlt);
    for (int i = 0; i < 5; ++i)
        HandlerGets(model, kLeft, kCtrl | kShift | kAlt);
    ExpectPicture(model, "with the tile across the left edge, its ghost at the right edge");
}

// The frame around the field and the handle in its corner show in forced colours (a
// high-contrast theme) as they do otherwise: the frame's strip is not the page's
// background, and the corner holds the handle's marks.
TEST_F(BrowserTest, TheFrameAndItsHandleShowInForcedColours)
{
    StartBrowser();
    for (const bool forced : {false, true}) {
        const char* where = forced ? "in forced colours" : "in the page's own colours";
        if (forced) {
            ASSERT_EQ(browser_->Command("forced"), "true");
        }
        browser_->Press(kTab, 1, kNoModifier);  // no focus ring in the way
        const model::Picture shot = browser_->Shot("box", 8);
        const model::Rgb page = shot.At(1, 1), strip = shot.At(8 + 242 + 8, 8 + 100);
        EXPECT_NE(strip, page) << where << ": the frame's strip is the page's colour";
        std::set<model::Rgb> corner;
        for (int y = 8 + 242; y < 8 + 258; ++y)
            for (int x = 8 + 242; x < 8 + 258; ++x)
                corner.insert(shot.At(x, y));
        EXPECT_GT(corner.size(), 1u) << where << ": no handle in the corner";
        browser_->Press(kTab, 1, kShift);
    }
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
