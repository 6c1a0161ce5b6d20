// SPDX-License-Identifier: MIT
// Memory and X resources under load: the program's resident memory and the X
// resources it holds (counted by the server through the X-Resource extension) after
// a long run of key presses and resizes, against the same figures after a warm-up.
// 10,000 presses here, 100,000 with OSTREVAN_FULL=1 (OSTREVAN_LOAD_PRESSES to choose).
#include "../e2e/program_session.h"

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/keysym.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace e2e {
namespace {

struct XResources {
    std::map<std::string, int> counts;  // by resource type
    unsigned long pixmapBytes = 0;

    std::string Describe() const
    {
        std::ostringstream s;
        for (const auto& [type, n] : counts)
            s << type << ' ' << n << ", ";
        s << "pixmap bytes " << pixmapBytes;
        return s.str();
    }
};

// What the server counts for the client that owns window w.
std::optional<XResources> ResourcesOfOwner(Display* dpy, Window w)
{
    int eventBase = 0, errorBase = 0;
    if (!XResQueryExtension(dpy, &eventBase, &errorBase))
        return std::nullopt;
    int n = 0;
    XResClient* clients = nullptr;
    if (!XResQueryClients(dpy, &n, &clients))
        return std::nullopt;
    std::optional<XID> base;
    for (int i = 0; i < n; ++i)
        if ((w & ~clients[i].resource_mask) == clients[i].resource_base)
            base = clients[i].resource_base;
    XFree(clients);
    if (!base)
        return std::nullopt;
    XResources out;
    int types = 0;
    XResType* counts = nullptr;
    if (!XResQueryClientResources(dpy, *base, &types, &counts))
        return std::nullopt;
    for (int i = 0; i < types; ++i) {
        char* name = XGetAtomName(dpy, counts[i].resource_type);
        out.counts[name ? name : "?"] = static_cast<int>(counts[i].count);
        if (name)
            XFree(name);
    }
    XFree(counts);
    XResQueryClientPixmapBytes(dpy, *base, &out.pixmapBytes);
    return out;
}

class UnderLoad : public ProgramSession {
protected:
    // Presses arrows under every modifier combination, checking the picture after each batch.
    bool Press(FieldModel& model, int presses, const std::string& where)
    {
        constexpr int kBatch = 1000;
        for (int done = 0; done < presses;) {
            const int n = std::min(kBatch, presses - done);
            for (int i = 0; i < n; ++i, ++done) {
                Type(model, kArrows[(done / 7) % 4], static_cast<unsigned>(done % 8) & (kCtrl | kShift | kAlt));
            }
            if (!WaitForPicture(model, where + ", after " + std::to_string(done) + " presses", 20s))
                return false;
        }
        return true;
    }

    bool Resize(FieldModel& model, int width, int height)
    {
        if (!x_->ResizeClient(window_, width, height, 5s))
            return false;
        model.Resize(width, height);
        return true;
    }
};

TEST_F(UnderLoad, MemoryAndXResourcesDoNotGrow)
{
    const long presses = EnvNumber("OSTREVAN_LOAD_PRESSES", FullRun() ? 100000 : 10000);
    ASSERT_NO_FATAL_FAILURE(StartServer(false));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    FieldModel model;
    ASSERT_TRUE(WaitForPicture(model, "at start"));

    // Warm-up: the largest size the load will use, some presses, back to the start size.
    ASSERT_TRUE(Resize(model, 600, 600));
    ASSERT_TRUE(Press(model, 1000, "warm-up"));
    ASSERT_TRUE(Resize(model, 242, 242));
    ASSERT_TRUE(Press(model, 1000, "warm-up"));
    const long rssBefore = ResidentKiB(program_.Pid());
    const auto resBefore = ResourcesOfOwner(x_->Dpy(), window_);
    ASSERT_TRUE(resBefore) << "the server does not count the program's resources (X-Resource)";

    const int sizes[][2] = {{30, 30}, {600, 400}, {1, 1}, {242, 242}, {57, 300}, {15, 15}, {400, 600}, {242, 242}};
    const long perSize = presses / static_cast<long>(std::size(sizes));
    long done = 0;
    for (const auto& size : sizes) {
        ASSERT_TRUE(Resize(model, size[0], size[1])) << "the client did not take the size " << size[0] << 'x' << size[1];
        const long n = &size == &sizes[std::size(sizes) - 1] ? presses - done : perSize;
        ASSERT_TRUE(Press(model, static_cast<int>(n), "load at " + std::to_string(size[0]) + "x" + std::to_string(size[1])));
        done += n;
    }

    const long rssAfter = ResidentKiB(program_.Pid());
    const auto resAfter = ResourcesOfOwner(x_->Dpy(), window_);
    ASSERT_TRUE(resAfter);
    std::printf("load: %ld presses; resident %ld KiB before, %ld KiB after (%+ld KiB)\n", done, rssBefore, rssAfter,
                rssAfter - rssBefore);
    std::printf("load: X resources before: %s\nload: X resources after:  %s\n", resBefore->Describe().c_str(),
                resAfter->Describe().c_str());
    RecordProperty("rss_before_kib", std::to_string(rssBefore));
    RecordProperty("rss_after_kib", std::to_string(rssAfter));

    for (const auto& [type, n] : resAfter->counts) {
        const auto was = resBefore->counts.find(type);
        EXPECT_LE(n, was == resBefore->counts.end() ? 0 : was->second) << "more " << type << " than after the warm-up";
    }
    EXPECT_LE(resAfter->pixmapBytes, resBefore->pixmapBytes) << "the program's pixmaps grew";
#if OSTREVAN_PROGRAM_SANITIZED
    std::printf("load: AddressSanitizer holds freed memory in quarantine: resident memory not judged here\n");
#else
    ASSERT_GT(rssBefore, 0);
    // Noise: a few pages of the allocator and of Xlib's buffers.
    EXPECT_LE(rssAfter - rssBefore, std::max(1024L, rssBefore / 10)) << "resident memory grew under load";
#endif
    x_->SendDeleteWindow(window_);
    const auto status = program_.WaitFor(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeWaitStatus(*status) << ProgramOutput();
}

// Made 12000x12000, then 250x277: the off-screen picture the server keeps for the
// program goes back to the small window's size, as the server itself counts it (the
// X-Resource extension's pixmap bytes; the server's resident memory shows only the
// pages drawn, and most of a window that large lies off the screen, undrawn).
TEST_F(UnderLoad, AHugeWindowsPictureIsGivenBackWhenItIsMadeSmall)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(false));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    FieldModel model;
    ASSERT_TRUE(WaitForPicture(model, "at start"));
    auto pixmapBytes = [&] {
        const std::optional<XResources> r = ResourcesOfOwner(x_->Dpy(), window_);
        return r ? r->pixmapBytes : 0ul;
    };
    const unsigned long start = pixmapBytes();
    const long serverStart = ResidentKiB(server_->Process().Pid());
    ASSERT_TRUE(Resize(model, 12000, 12000));
    Type(model, kRight, kNoModifier);
    unsigned long huge = 0;
    WaitUntil(5s, [&] { return (huge = pixmapBytes()) >= 12000ul * 12000 * 4; });
    EXPECT_GE(huge, 12000ul * 12000 * 4) << "no picture as large as the window";
    const long serverHuge = ResidentKiB(server_->Process().Pid());
    ASSERT_TRUE(Resize(model, 250, 277));
    Type(model, kRight, kNoModifier);
    ASSERT_TRUE(WaitForPicture(model, "250x277 after 12000x12000, then Right"));
    unsigned long after = 0;
    WaitUntil(5s, [&] { return (after = pixmapBytes()) <= 4ul << 20; });
    std::printf("the program's pixmaps on the server: %lu bytes at start, %lu at 12000x12000, %lu at 250x277; "
                "the server's resident memory %ld, %ld and %ld KiB\n",
                start, huge, after, serverStart, serverHuge, ResidentKiB(server_->Process().Pid()));
    EXPECT_LE(after, 4ul << 20) << "the server still keeps the huge window's picture for the program";
}

}  // namespace
}  // namespace e2e
