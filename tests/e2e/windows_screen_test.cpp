// SPDX-License-Identifier: MIT
// What only the Windows build under Wine shows: how often its window paints, from
// Wine's own message trace. Each test skips on any other build.
#include "program_session.h"
#include "../wine/message_trace.h"
#include "../wine/windows_view.h"

#include <gtest/gtest.h>

#include <string>

namespace e2e {
namespace {

class WindowsBuild : public ProgramSession {
protected:
    void SetUp() override
    {
        if (WindowReportCommand().empty())
            GTEST_SKIP() << "not a Windows build";
    }
};

// Each key the form handles costs the window one paint: what the paint itself
// damages asks for no other. Wine's message trace lists every WM_PAINT the window gets.
TEST_F(WindowsBuild, PaintsOncePerKey)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(false));
    Launch launch;
    launch.env = {{"OSTREVAN_E2E_WINEDEBUG", "+message"}};  // scripts/test-wine hands it to Wine
    ASSERT_NO_FATAL_FAILURE(StartProgram(launch));
    FieldModel model;
    ASSERT_TRUE(WaitForPicture(model, "at start", 10s));
    std::this_thread::sleep_for(300ms);  // room for a second paint, before the first key
    // Across the left edge and on up: every press moves a tile, a ghost or both.
    constexpr int kPresses = 22;
    for (int i = 0; i < kPresses; ++i) {
        Type(model, i < 20 ? kLeft : kUp, kNoModifier);
        ASSERT_TRUE(WaitForPicture(model, "after press " + std::to_string(i + 1)));
        std::this_thread::sleep_for(100ms);
    }
    const PaintCounts paints = CountPaints(ProgramStderr(), "Ostrevan");
    EXPECT_EQ(paints.before_first_key, 1) << "paints from the start to the first key";
    ASSERT_EQ(paints.after_key.size(), std::size_t{kPresses}) << "key-downs in Wine's trace";
    std::string wrong;
    for (int i = 0; i < kPresses; ++i)
        if (const int n = paints.after_key[static_cast<std::size_t>(i)]; n != 1)
            wrong += "\n  key " + std::to_string(i + 1) + ": " + std::to_string(n) + " paints";
    EXPECT_TRUE(wrong.empty()) << "keys not painted exactly once:" << wrong;
}

}  // namespace
}  // namespace e2e
