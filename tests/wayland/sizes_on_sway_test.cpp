// SPDX-License-Identifier: MIT
// Window sizes far beyond the usual on sway: a size whose buffer no shared-memory pool
// can hold, one beyond the program's limit a side, one the program's memory limit
// refuses, and the memory a huge window took given back once it is made small. The
// fixture is ProgramOnSway (program_on_sway.h).
#include "program_on_sway.h"

#include "child_process.h"  // ResidentKiB
#include "x_session.h"  // WaitUntil

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace wl {
namespace {

using namespace std::chrono_literals;

std::string Criteria() { return std::string("[app_id=\"") + kAppId + "\"] "; }

// Each row resizes the window through sizes whose buffers cannot be had, or whose
// arithmetic once wrapped (30000x300 then 300x30000 asked for a 30000x30000 buffer, more
// bytes than 32 bits count): the program runs on, and a usual size shows the field again.
TEST_F(ProgramOnSway, HugeSizesLeaveItRunningAndAUsualSizeShowsTheFieldAgain)
{
    const struct {
        const char* name;
        std::vector<std::pair<int, int>> sizes;
        const char* says;  // what the program's line says, or "" for no line
    } rows[] = {
        {"24000x24000, more than a pool holds", {{24000, 24000}}, "larger than a shared-memory pool"},
        {"30000x300 then 300x30000", {{30000, 300}, {300, 30000}}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(Start());
        FieldModel model;
        ASSERT_TRUE(ShowsModel(model, "at start", false, 10s));
        for (const auto& [width, height] : row.sizes) {
            ASSERT_TRUE(sway_->Command(Criteria() + "resize set " + std::to_string(width) + " " + std::to_string(height)));
            std::this_thread::sleep_for(700ms);
            ASSERT_TRUE(program_.Running()) << "the program " << e2e::DescribeWaitStatus(*program_.ExitStatus())
                                            << " at " << width << "x" << height << ProgramOutput();
        }
        ASSERT_TRUE(Resize(model, 300, 200));
        ASSERT_TRUE(Type(model, model::kRight, kCtrl));
        EXPECT_TRUE(ShowsModel(model, "300x200 after the huge sizes, then Ctrl+Right", false, 10s));
        const std::string err = e2e::ReadFileText(dir_ + "/program.err");
        if (*row.says) {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "not one line: " << err;
            EXPECT_NE(err.find(row.says), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        TearDown();
        sway_.reset();
    }
}

// A size sway asks for beyond the program's limit of 32767 pixels a side is taken at
// the limit, as the program's own sizes are: the client sway shows is no wider, the
// program says nothing and runs on, and a usual size afterwards shows the field.
// (sway 1.7 shows a client 32767 pixels wide blank, whoever chose the size; 32596 shows.)
TEST_F(ProgramOnSway, ASizeBeyondTheLimitIsTakenAtTheLimit)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    FieldModel model;
    ASSERT_TRUE(ShowsModel(model, "at start", false, 10s));
    ASSERT_TRUE(sway_->Command(Criteria() + "resize set 40000 300"));
    // sway sizes a floating window to what its client commits.
    std::optional<View> view;
    e2e::WaitUntil(5s, [&] {
        view = sway_->FindView(kAppId);
        return view && view->client.width >= 30'000 && view->client.width <= 32767;
    });
    ASSERT_TRUE(view && view->client.width >= 30'000) << "sway never gave the window the wide size";
    EXPECT_EQ(view->client.width, 32767) << "the client is not held at its limit";
    ASSERT_TRUE(program_.Running()) << "the program " << e2e::DescribeWaitStatus(*program_.ExitStatus())
                                    << ProgramOutput();
    // sway keeps the container's left edge where the size asked for put it, and a later
    // size about the container's middle: centred again, the window shows on the output.
    ASSERT_TRUE(sway_->Command(Criteria() + "move position center"));
    ASSERT_TRUE(Resize(model, 300, 200));
    ASSERT_TRUE(Type(model, model::kRight, kCtrl));
    EXPECT_TRUE(ShowsModel(model, "300x200 after 40000x300, then Ctrl+Right", false, 10s));
    EXPECT_EQ(e2e::ReadFileText(dir_ + "/program.err"), "");
}

// Under a memory limit (ulimit -v 400000, some 390 MB) a 12000x12000 buffer cannot be
// had: the window keeps its last picture and says so once; made smaller, it shows the
// field again.
TEST_F(ProgramOnSway, ASizeBeyondItsMemoryKeepsTheLastPictureUntilASmallerOne)
{
#if OSTREVAN_PROGRAM_SANITIZED
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: the program cannot start under ulimit -v";
#endif
    ASSERT_NO_FATAL_FAILURE(Start(1, [](e2e::SpawnOptions& o) {
        o.argv.back() = "ulimit -v 400000 && " + o.argv.back();
    }));
    FieldModel model;
    ASSERT_TRUE(ShowsModel(model, "at start", false, 10s));
    ASSERT_TRUE(sway_->Command(Criteria() + "resize set 12000 12000"));
    std::this_thread::sleep_for(700ms);
    ASSERT_TRUE(program_.Running()) << "the program " << e2e::DescribeWaitStatus(*program_.ExitStatus())
                                    << ProgramOutput();
    ASSERT_TRUE(Resize(model, 250, 277));
    ASSERT_TRUE(Type(model, model::kDown, kShift));
    EXPECT_TRUE(ShowsModel(model, "250x277 after 12000x12000, then Shift+Down", false, 10s));
    const std::string err = e2e::ReadFileText(dir_ + "/program.err");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "not one line: " << err;
    EXPECT_NE(err.find("last picture"), std::string::npos) << err;
}

// Made 12000x12000 (a buffer of some 550 MB, drawn), then 250x277: within a few
// seconds, and with no key pressed, the program's resident memory comes back to within a
// few megabytes of what it was at the start.
TEST_F(ProgramOnSway, MemoryAHugeWindowTookIsGivenBackWhenItIsMadeSmall)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    FieldModel model;
    ASSERT_TRUE(ShowsModel(model, "at start", false, 10s));
    const int pid = program_.Pid();
    const long start = e2e::ResidentKiB(pid);
    ASSERT_GT(start, 0);
    ASSERT_TRUE(sway_->Command(Criteria() + "resize set 12000 12000"));
    std::optional<View> view;
    ASSERT_TRUE(e2e::WaitUntil(5s, [&] {
        view = sway_->FindView(kAppId);
        return view && view->client.width > 10'000 && view->client.height > 10'000;
    })) << "sway never gave the window the huge size";
    // The small size is asked for only once the huge picture shows: sway sends no
    // configure while the last is unanswered, and resizes a floating window to whatever
    // size its client commits, so a huge picture that takes seconds to draw (under a
    // sanitizer) and is committed after the small size was asked for would leave sway's
    // window huge around the small picture that follows it. The window is centred on the
    // output, so the output's corner shows field, far from the tile, once the picture has
    // come (and nothing of the small picture before).
    const Rect corner{std::max(view->client.x, 0), std::max(view->client.y, 0), 242, 242};
    ASSERT_TRUE(e2e::WaitUntil(30s, [&] {
        const std::optional<Picture> got = sway_->Grab(corner);
        return got && *got == Picture(corner.width, corner.height, model::kWhite);
    })) << "the huge picture never showed at " << corner.x << "," << corner.y;
    const long huge = e2e::ResidentKiB(pid);
    ASSERT_GT(huge, start + 400'000) << "the huge window's picture took no memory";
    ASSERT_TRUE(Resize(model, 250, 277));
    ASSERT_TRUE(ShowsModel(model, "250x277 after 12000x12000", false, 10s));
    // No key: the memory comes back without the program being woken again.
    long after = 0;
    e2e::WaitUntil(5s, [&] {
        after = e2e::ResidentKiB(pid);
        return after < start + 8'000;
    });
    std::printf("resident memory: %ld kB at start, %ld kB at 12000x12000, %ld kB at 250x277\n", start, huge, after);
    EXPECT_LT(after, start + 8'000) << "the huge window's memory was kept";
}

}  // namespace
}  // namespace wl
