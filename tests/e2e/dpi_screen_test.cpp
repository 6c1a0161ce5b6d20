// SPDX-License-Identifier: MIT
// The program on screens of other resolutions. Each test gives a private Xvfb an
// Xft.dpi resource with xrdb, as a desktop does, starts the program, and checks the
// layout scaled from its 96 pixels per inch: the client area and the tiles grow by
// dpi/96, the create handler centres the scaled tile, and the keys still move it by
// the fixed 5 to 20 pixels and wrap it at the scaled client width. Every check
// compares the whole client area with the picture the field rules predict.
//
// The program is started by the shell command in OSTREVAN_E2E_COMMAND. A Windows
// build under Wine reads its resolution from the Wine prefix, not from X: there
// OSTREVAN_E2E_DPI_SETUP is the shell command that sets it, given the dpi (or
// nothing, for the system's default), OSTREVAN_E2E_DPI_COMMAND starts the program
// in that prefix, and OSTREVAN_E2E_DPI_WINDOW_REPORT reads its window as Windows has it.
#include "program_session.h"
#include "../wine/windows_view.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace e2e {
namespace {

// A laid-out length scaled to the screen: times dpi / 96, halves away from zero.
std::int32_t Scaled(std::int32_t v, int dpi) { return (v * dpi + (v >= 0 ? 48 : -48)) / 96; }

// A tile's size on the screen: its declared edges (at Left, Top; 57 wide and high)
// scaled each on its own, so that a tile may come out a pixel wider than high.
TileSize ScaledTile(std::int32_t left, std::int32_t top, int dpi)
{
    return {Scaled(left + 57, dpi) - Scaled(left, dpi), Scaled(top + 57, dpi) - Scaled(top, dpi)};
}

// The four tiles as the handlers leave them on a client C wide at a resolution: the
// create handler centres pnl1 by its width and its height, the keys go by its width.
// Each tile has its own scaled size, from its declared place.
FieldModel ScaledField(std::int32_t client, int dpi)
{
    const std::array<TileSize, 4> sizes{ScaledTile(96, 56, dpi), ScaledTile(24, 120, dpi), ScaledTile(96, 120, dpi),
                                        ScaledTile(168, 120, dpi)};
    return FieldModel(client, client, {(client - sizes[0].width) / 2, (client - sizes[0].height) / 2}, sizes);
}

// One screen resolution and what the program should make of it. The positions are
// worked out by hand from the key rules, so that the model cannot drift with them.
struct Resolution {
    const char* name;
    const char* resource;      // the line given to xrdb; nullptr: no resource at all
    int dpi;                   // what the program should make of it
    std::int32_t client;       // 242 * dpi / 96, rounded
    std::int32_t tile;         // pnl1's width: its edges 96 and 153 times dpi / 96, each rounded
    std::int32_t tileHeight;   // its height: from its edges 56 and 113
    Where centred;             // after start-up: ((client - tile) / 2, (client - tileHeight) / 2)
    Where stepped;             // after one press each of the four step sizes, right, then down
    int rightToWrap;           // presses of Ctrl+Shift+Alt+Right (20) from there to the first wrap
    Where wrapped[2];          // then: pnl1 and the horizontal ghost pnl2
    int upToCorner;            // presses of Ctrl+Shift+Alt+Up (20) that put the top above 0
    Where corner[4];           // then: the tile in four pieces
    Where wrappedBack[4];      // one more Ctrl+Shift+Alt+Left, which wraps to the right
    // Down the field by the tile's width, fresh from the start and 5 pixels a press:
    int upFirst;               // presses of Up first
    int downToWrap;            // then presses of Down until the tile wraps to the top
    Where beforeWrap;          // pnl1 one press before
    Where wrappedDown[2];      // pnl1 and the vertical ghost pnl3 after it
};

// Another resource line that should come to the same figures.
constexpr Resolution Named(Resolution figures, const char* name, const char* resource)
{
    figures.name = name;
    figures.resource = resource;
    return figures;
}

constexpr Resolution k96 = {
    "NoResource", nullptr, 96, 242, 57, 57, At(92, 92), At(142, 142),
    3, {At(-40, 142), At(202, 142)},
    8, {At(-40, -18), At(202, -18), At(-40, 224), At(202, 224)},
    {At(182, -18), kHidden, At(182, 224), kHidden},
    0, 19, At(92, 182), {At(92, -55), At(92, 187)}};

constexpr Resolution k144 = {
    "Dpi144", "Xft.dpi: 144", 144, 363, 86, 86, At(138, 138), At(188, 188),
    5, {At(-75, 188), At(288, 188)},
    10, {At(-75, -12), At(288, -12), At(-75, 351), At(288, 351)},
    {At(268, -12), kHidden, At(268, 351), kHidden},
    0, 28, At(138, 273), {At(138, -85), At(138, 278)}};

// The resolutions, each with figures of its own: the keys are tried on each.
const Resolution kResolutions[] = {
    k96,
    // 302.5 and 71.25: the client's half pixel rounds up.
    {"Dpi120", "Xft.dpi: 120", 120, 303, 71, 71, At(116, 116), At(166, 166),
     4, {At(-57, 166), At(246, 166)},
     9, {At(-57, -14), At(246, -14), At(-57, 289), At(246, 289)},
     {At(226, -14), kHidden, At(226, 289), kHidden},
     0, 24, At(116, 231), {At(116, -67), At(116, 236)}},
    k144,
    {"Dpi192", "Xft.dpi: 192", 192, 484, 114, 114, At(185, 185), At(235, 235),
     7, {At(-109, 235), At(375, 235)},
     12, {At(-109, -5), At(375, -5), At(-109, 479), At(375, 479)},
     {At(355, -5), kHidden, At(355, 479), kHidden},
     0, 38, At(185, 370), {At(185, -109), At(185, 375)}},
    // A tile one pixel higher than wide (edges 100 and 159.375, 58.33 and 117.71).
    // Centred by each side it lands at (96, 96) either way. 32 presses of Up wrap it
    // to 188 (at -64, below -59); from there Down goes to 193, as 188 + 59 + 5 is
    // not above 252 (by its height, 253, it would wrap); the next press wraps.
    {"Dpi100TileHigherThanWide", "Xft.dpi: 100", 100, 252, 59, 60, At(96, 96), At(146, 146),
     3, {At(-46, 146), At(206, 146)},
     8, {At(-46, -14), At(206, -14), At(-46, 238), At(206, 238)},
     {At(186, -14), kHidden, At(186, 238), kHidden},
     32, 2, At(96, 193), {At(96, -54), At(96, 198)}},
    // A tile one pixel wider than high (edges 114 and 181.69, 66.5 and 134.19):
    // centred at (287 - 68) / 2 = 109 and (287 - 67) / 2 = 110. From 215, Down wraps
    // as 215 + 68 + 5 is above 287 (by its height, 287, it would not).
    {"Dpi114TileWiderThanHigh", "Xft.dpi: 114", 114, 287, 68, 67, At(109, 110), At(159, 160),
     4, {At(-48, 160), At(239, 160)},
     9, {At(-48, -20), At(239, -20), At(-48, 267), At(239, 267)},
     {At(-68, -20), At(219, -20), At(-68, 267), At(219, 267)},
     0, 22, At(109, 215), {At(109, -67), At(109, 220)}},
};

// Other texts of the resource that come to one of those resolutions: how the text is
// read shows in the window the program opens, so that alone is checked.
const Resolution kResourceTexts[] = {
    Named(k96, "Dpi96", "Xft.dpi: 96"),
    // Values no screen has (none, below nothing, past any screen's, not a number) are
    // left aside for the usual 96.
    Named(k96, "Dpi0FallsBackTo96", "Xft.dpi: 0"),
    Named(k96, "DpiNegativeFallsBackTo96", "Xft.dpi: -5"),
    Named(k96, "Dpi10000FallsBackTo96", "Xft.dpi: 10000"),
    Named(k96, "DpiNotANumberFallsBackTo96", "Xft.dpi: abc"),
    // A fraction goes to the nearest whole number.
    Named(k144, "Dpi143Point6RoundsTo144", "Xft.dpi: 143.6"),
};

// For test names and messages: gtest would otherwise show the row's bytes.
void PrintTo(const Resolution& r, std::ostream* os) { *os << (r.resource ? r.resource : "no Xft.dpi"); }

constexpr unsigned kAllThree = kCtrl | kShift | kAlt;

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Puts the line into the server's resource database with xrdb, as a desktop's
// session start does, and checks that the root window carries it.
void MergeResource(const std::string& dir, const XServer& server, XClient& x, const std::string& line)
{
    const std::string path = dir + "/resources";
    std::ofstream(path) << line << '\n';
    SpawnOptions o;
    o.argv = {"xrdb", "-nocpp", "-merge", path};
    o.setEnv = {{"DISPLAY", server.DisplayName()}};
    o.outputPath = dir + "/xrdb.log";
    ChildProcess xrdb(o);
    const auto status = xrdb.WaitFor(10s);
    ASSERT_TRUE(status) << "xrdb did not finish";
    ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "xrdb " << DescribeWaitStatus(*status) << ": " << ReadFileText(dir + "/xrdb.log");
    const auto database = x.StringProperty(x.Root(), "RESOURCE_MANAGER");
    ASSERT_TRUE(database && database->find(line.substr(0, line.find(':'))) != std::string::npos)
        << "the root window's RESOURCE_MANAGER lacks " << line << ": " << database.value_or("(none)");
}

class ScaledScreen : public ProgramSession, public ::testing::WithParamInterface<Resolution> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartServer(false));
        Launch launch;
        if (!setup_.empty()) {
            const Resolution& r = GetParam();
            if (r.resource && r.resource != "Xft.dpi: " + std::to_string(r.dpi))
                GTEST_SKIP() << "how the text of an Xft.dpi resource is read: only X has it";
            ASSERT_NO_FATAL_FAILURE(RunSetup());
            launch.command = Env("OSTREVAN_E2E_DPI_COMMAND");
        } else if (GetParam().resource) {
            ASSERT_NO_FATAL_FAILURE(MergeResource(dir_->Path(), *server_, *x_, GetParam().resource));
        }
        ASSERT_NO_FATAL_FAILURE(StartProgram(launch));
    }

    // The system's resolution set the platform's own way: the row's dpi, or none at all
    // where the row gives the server no resource.
    void RunSetup()
    {
        std::string line = setup_;
        if (GetParam().resource)
            line += " " + std::to_string(GetParam().dpi);
        SpawnOptions o;
        o.argv = {"/bin/sh", "-c", line};
        o.outputPath = dir_->Path() + "/dpi-setup.log";
        ChildProcess setup(o);
        const auto status = setup.WaitFor(60s);
        ASSERT_TRUE(status) << line << " did not finish";
        ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << line << " " << DescribeWaitStatus(*status) << ": " << ReadFileText(dir_->Path() + "/dpi-setup.log");
    }

    void Press(FieldModel& model, const Key& key, unsigned mods, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            Type(model, key, mods);
    }

    // The model holds the hand-worked positions, and the window shows its picture.
    void Expect(const FieldModel& model, std::initializer_list<Where> want, const std::string& where)
    {
        SCOPED_TRACE(where);
        const std::string differ = TilesDiffer(model, want);
        ASSERT_TRUE(differ.empty()) << "the field rules disagree with the worked positions: " << differ;
        ASSERT_TRUE(WaitForPicture(model, where, 3s));
    }

    void ExpectOpening();

    const std::string setup_ = Env("OSTREVAN_E2E_DPI_SETUP");
};

// The client area and the tiles scaled, the tile centred, the window where laid out.
void ScaledScreen::ExpectOpening()
{
    const Resolution& r = GetParam();
    const auto client = x_->RectOnScreen(window_);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->width, r.client) << "client width";
    EXPECT_EQ(client->height, r.client) << "client height, made square by the create handler";
    // The window's place is a screen position, not a size: it stays as laid out. Wine
    // draws no frame without a manager, and puts the client area on X where Windows
    // has it, inside the frame that Windows sizes for the resolution.
    const std::string report = Env("OSTREVAN_E2E_DPI_WINDOW_REPORT");
    if (report.empty()) {
        EXPECT_EQ(client->x, 192);
        EXPECT_EQ(client->y, 107);
    } else {
        std::string why;
        const auto windows = ReportWindow(server_->DisplayName(), "Ostrevan", dir_->Path(), &why, report);
        ASSERT_TRUE(windows) << why << ProgramOutput();
        EXPECT_EQ(windows->outer.x, 192) << "outer left, as Windows has it";
        EXPECT_EQ(windows->outer.y, 107) << "outer top, as Windows has it";
        EXPECT_EQ(windows->client.width, r.client) << "client width, as Windows has it";
        EXPECT_EQ(windows->client.height, r.client) << "client height, as Windows has it";
        EXPECT_EQ(client->x, windows->client.x) << "the client area on X is where Windows has it";
        EXPECT_EQ(client->y, windows->client.y) << "the client area on X is where Windows has it";
    }
    const FieldModel model = ScaledField(r.client, r.dpi);
    ASSERT_EQ(model.Tiles()[0].size.width, r.tile) << "the model scales pnl1 otherwise than the worked figures";
    ASSERT_EQ(model.Tiles()[0].size.height, r.tileHeight) << "the model scales pnl1 otherwise than the worked figures";
    ASSERT_NO_FATAL_FAILURE(Expect(model, {r.centred}, "at start"));
}

TEST_P(ScaledScreen, OpensWithTheLayoutScaledAndTheTileCentred)
{
    ExpectOpening();
}

class ResourceText : public ScaledScreen {};

TEST_P(ResourceText, OpensAtTheResolutionItComesTo)
{
    ExpectOpening();
}

// The field wraps down by the tile's width, as across: the height plays no part.
TEST_P(ScaledScreen, DownWrapsByTheTileWidth)
{
    const Resolution& r = GetParam();
    FieldModel model = ScaledField(r.client, r.dpi);
    ASSERT_NO_FATAL_FAILURE(Expect(model, {r.centred}, "at start"));
    Press(model, kUp, kNoModifier, r.upFirst);
    Press(model, kDown, kNoModifier, r.downToWrap - 1);
    ASSERT_NO_FATAL_FAILURE(Expect(model, {r.beforeWrap}, "one press before the wrap"));
    Press(model, kDown, kNoModifier);
    ASSERT_NO_FATAL_FAILURE(Expect(model, {r.wrappedDown[0], kHidden, r.wrappedDown[1]}, "wrapped to the top"));
}

TEST_P(ScaledScreen, KeysMoveByFixedStepsAndWrapAtTheScaledWidth)
{
    const Resolution& r = GetParam();
    FieldModel model = ScaledField(r.client, r.dpi);
    ASSERT_NO_FATAL_FAILURE(Expect(model, {r.centred}, "at start"));

    // 5, 10, 15 and 20 pixels, whatever the resolution.
    for (unsigned mods : {0u, unsigned{kCtrl}, unsigned{kCtrl | kShift}, kAllThree})
        Press(model, kRight, mods);
    for (unsigned mods : {0u, unsigned{kAlt}, unsigned{kShift | kAlt}, kAllThree})
        Press(model, kDown, mods);
    ASSERT_NO_FATAL_FAILURE(Expect(model, {r.stepped}, "after 5 + 10 + 15 + 20 right and down"));

    Press(model, kRight, kAllThree, r.rightToWrap - 1);
    ASSERT_EQ(model.Tiles()[1].visible, false) << "wrapped before the expected press: " << model.Describe();
    Press(model, kRight, kAllThree);
    ASSERT_NO_FATAL_FAILURE(Expect(model, {r.wrapped[0], r.wrapped[1]}, "across the right edge"));

    Press(model, kUp, kAllThree, r.upToCorner);
    ASSERT_NO_FATAL_FAILURE(Expect(model, {r.corner[0], r.corner[1], r.corner[2], r.corner[3]}, "four pieces"));

    Press(model, kLeft, kAllThree);
    ASSERT_NO_FATAL_FAILURE(
        Expect(model, {r.wrappedBack[0], r.wrappedBack[1], r.wrappedBack[2], r.wrappedBack[3]}, "back across the left edge"));
}

std::string RowName(const ::testing::TestParamInfo<Resolution>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Program, ScaledScreen, ::testing::ValuesIn(kResolutions), RowName);
INSTANTIATE_TEST_SUITE_P(Program, ResourceText, ::testing::ValuesIn(kResourceTexts), RowName);

// The ends of what is taken for a resolution, 24 and 960, and just past them: at the
// ends the layout scales (at 960 to ten times its size, on a screen that shows all
// of it where it is laid out), past them the usual 96 holds.
struct Bound {
    const char* name;
    const char* resource;
    int dpi;              // what the program should make of it
    std::int32_t client;  // 242 * dpi / 96, rounded: 60.5 at 24
};
void PrintTo(const Bound& b, std::ostream* os) { *os << b.resource; }

const Bound kBounds[] = {
    {"Dpi24", "Xft.dpi: 24", 24, 61},
    {"Dpi23Point9FallsBackTo96", "Xft.dpi: 23.9", 96, 242},
    {"Dpi960", "Xft.dpi: 960", 960, 2420},
    {"Dpi960Point1FallsBackTo96", "Xft.dpi: 960.1", 96, 242},
};

class ResolutionAtTheBounds : public ProgramSession, public ::testing::WithParamInterface<Bound> {};

TEST_P(ResolutionAtTheBounds, ScalesAtTheEndsAndFallsBackPastThem)
{
    if (!Env("OSTREVAN_E2E_DPI_SETUP").empty())
        GTEST_SKIP() << "how the text of an Xft.dpi resource is read: only X has it";
    const Bound& b = GetParam();
    XServerOptions options;
    options.screen = "4400x3600x24";
    ASSERT_NO_FATAL_FAILURE(StartServer(false, options));
    ASSERT_NO_FATAL_FAILURE(MergeResource(dir_->Path(), *server_, *x_, b.resource));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const auto client = x_->RectOnScreen(window_);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->width, b.client) << "client width";
    EXPECT_EQ(client->height, b.client) << "client height";
    ASSERT_TRUE(WaitForPicture(ScaledField(b.client, b.dpi), "at start"));
}

INSTANTIATE_TEST_SUITE_P(Program, ResolutionAtTheBounds, ::testing::ValuesIn(kBounds),
                         [](const ::testing::TestParamInfo<Bound>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
