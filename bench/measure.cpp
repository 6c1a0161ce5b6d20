// SPDX-License-Identifier: MIT
#include "measure.h"

#include "field/tile_moves.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace bench {

namespace {

// Sends key presses through an X connection and finds out when their effect is on screen by
// reading pixels back and comparing them with a model of the field. TimedPress and Burst both
// start from s.Now(), predict the picture with FieldModel, poll the areas from ChangedParts, then
// store the new place in s.pos. They share s.inStep: once it is false both return without sending
// anything, because a prediction from an unknown position is worthless. Probe times bare event
// delivery on its own connection, and MeasureIdle subtracts process counters taken around a sleep.
constexpr std::uint16_t L = field::kKeyLeft, U = field::kKeyUp, R = field::kKeyRight, D = field::kKeyDown;

std::vector<Rect> OnScreen(std::vector<Rect> parts, Rect client)
{
    for (Rect& r : parts)
        r = Offset(r, client.x, client.y);
    return parts;
}

// Grabs are in screen coordinates and the scene in client ones, so each area is shifted back by
// the client's origin first. Rows are packed, hence the area's width as stride.
bool AllShow(const FieldModel& scene, const TileLook& look, const Grab& g, Rect client)
{
    for (int i = 0; i < g.Count(); ++i) {
        const Rect a = Offset(g.Area(i), -client.x, -client.y);
        if (!Shows(scene, look, a, g.Pixels(i), a.w))
            return false;
    }
    return true;
}

// Keeps the first torn grab as a picture, for whoever wants to see what it showed.
void Dump(const Grab& g, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    int width = 0, height = 0;
    // The areas are stacked top to bottom, each followed by one separator row: 62x57 above 57x62
    // gives a picture 62 wide and 58 + 63 = 121 high.
    for (int i = 0; i < g.Count(); ++i) {
        width = std::max(width, g.Area(i).w);
        height += g.Area(i).h + 1;
    }
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int i = 0; i < g.Count(); ++i) {
        const Rect a = g.Area(i);
        for (int y = 0; y <= a.h; ++y)
            for (int x = 0; x < width; ++x) {
                // Magenta fills the separator row and the space right of narrower areas, so each
                // row has exactly the width the header promises.
                const std::uint32_t p = (y < a.h && x < a.w) ? g.Pixels(i)[y * a.w + x] : 0xFF00FF;
                out.put(static_cast<char>((p >> 16) & 0xFF)).put(static_cast<char>((p >> 8) & 0xFF)).put(static_cast<char>(p & 0xFF));
            }
    }
}

}  // namespace

ArrowKeys::ArrowKeys(Connection& x)
{
    const std::uint32_t syms[4] = {0xff51, 0xff52, 0xff53, 0xff54};  // XK_Left, XK_Up, XK_Right, XK_Down
    for (int i = 0; i < 4; ++i)
        codes_[i] = x.KeycodeOf(syms[i]);
}

std::uint8_t ArrowKeys::Of(std::uint16_t key) const
{
    if (key < L || key > D)
        throw std::logic_error("not an arrow");
    // The index holds only while the field's codes run left, up, right, down without gaps, the
    // order in which the constructor filled codes_.
    return codes_[key - L];
}

std::vector<std::uint16_t> EdgeRoute(int presses)
{
    struct Leg {
        std::vector<std::uint16_t> keys;
        int times;
    };
    const Leg legs[] = {{{L}, 30}, {{U}, 30}, {{L, U}, 30}, {{R}, 30}, {{D}, 30}, {{R, D}, 30}, {{L, D}, 30}, {{R, U}, 30}};
    std::vector<std::uint16_t> route;
    // Whole rounds are appended and the surplus is cut off below. A round is 4 x 30 single presses
    // plus 4 x 30 pairs, 360 in all; 100 presses give 30 left, 30 up and 20 left-up pairs.
    while (static_cast<int>(route.size()) < presses)
        for (const Leg& leg : legs)
            for (int i = 0; i < leg.times; ++i)
                route.insert(route.end(), leg.keys.begin(), leg.keys.end());
    route.resize(static_cast<std::size_t>(presses));
    return route;
}

std::vector<std::uint16_t> InnerRoute(int presses)
{
    std::vector<std::uint16_t> route;
    for (int i = 0; static_cast<int>(route.size()) < presses; ++i) {
        const std::uint16_t legs[] = {R, D, L, U};
        // Twenty presses a side make a square lap of 80, so the tile circles instead of drifting;
        // 50 presses stop halfway along the third side.
        route.insert(route.end(), 20, legs[i % 4]);
    }
    route.resize(static_cast<std::size_t>(presses));
    return route;
}

void TimedPress(Connection& x, Subject& s, const ArrowKeys& keys, std::uint16_t key, LatencyLog& log,
                bool checkWhole, const std::string& tornDump)
{
    if (!s.inStep)
        return;
    const FieldModel before = s.Now();
    FieldModel after = before;
    after.KeyDown(key, {});
    const field::TTilePos next = after.Main();
    // Every subject reads the areas where the tile and all its ghosts were and will be,
    // ghosts or not, so that a floor without ghosts pays for the same reads.
    const std::vector<Rect> parts = OnScreen(ChangedParts(before, after), s.client);

    bool torn = false;
    double seen = -1;
    const double t0 = NowUs();
    x.Key(keys.Of(key), true);
    x.Flush();
    while (NowUs() - t0 < 2e6) {
        const Grab g = x.Read(parts);
        // Taken as soon as the read returns, so comparing the pixels does not count towards the
        // latency.
        const double t = NowUs();
        if (!g.Ok())
            break;
        if (AllShow(after, s.style, g, s.client)) {
            seen = t;
            break;
        }
        // The new picture was ruled out above. The old one only means the subject has not drawn
        // yet; anything else is a mixture of the two, a torn grab.
        if (!AllShow(before, s.style, g, s.client)) {
            if (log.tornGrabs == 0 && !tornDump.empty())
                Dump(g, tornDump);
            ++log.tornGrabs;
            torn = true;
        }
    }
    // Reached after a timeout or failed read as well, so the key never stays down into the next
    // press.
    x.Key(keys.Of(key), false);
    x.Flush();
    ++log.presses;
    if (seen < 0) {
        // A press the subject dropped leaves the old picture, and the run goes on from it.
        ++log.lost;
        if (!tornDump.empty()) {
            const Grab g = x.Read(s.client);
            // The lost picture goes beside the torn one: out/torn.ppm gives out/lost-NAME.ppm.
            // With no slash, rfind returns npos, and adding 1 wraps to 0, an empty directory part.
            if (g.Ok())
                Dump(g, tornDump.substr(0, tornDump.rfind('/') + 1) + "lost-" + s.name + ".ppm");
        }
        s.inStep = ShowsNow(x, s);
        return;
    }
    s.pos = next;
    if (torn)
        ++log.tornPresses;
    const int ghosts = s.style.ghosts ? std::max(before.GhostCount(), after.GhostCount()) : 0;
    if (ghosts > 0)
        ++log.withGhost;
    // Three ghosts means horizontal, vertical and corner together.
    if (ghosts == 3)
        ++log.withCorner;
    if (log.firstUs < 0 && log.us.empty()) {
        log.firstUs = seen - t0;
    } else {
        log.us.push_back(seen - t0);
        // Comparing the product, 62 x 57 = 3534 pixels, lets both a sideways move (62x57) and an
        // upright one (57x62) count.
        if (parts.size() == 1 && parts[0].w * parts[0].h == (kTileSide + 5) * kTileSide)
            log.plainUs.push_back(seen - t0);
    }
    if (checkWhole && !ShowsNow(x, s))
        ++log.wrongAfter;
}

void Burst(Connection& x, Subject& s, const ArrowKeys& keys, int presses, BurstLog& log)
{
    if (!s.inStep)
        return;
    std::vector<std::uint16_t> route;
    FieldModel final = s.Now();
    for (int i = 0; i < presses; ++i) {
        // The pattern is right, right, left, with down last: seven presses give R R L R R L D.
        const std::uint16_t key = i == presses - 1 ? D : (i % 3 == 2 ? L : R);
        route.push_back(key);
        final.KeyDown(key, {});
    }
    // Only the final picture is awaited, so its own parts are enough; pictures on the way there
    // are not judged.
    const std::vector<Rect> parts = OnScreen(ChangedParts(final, final, s.style.ghosts), s.client);

    ++log.runs;
    const double t0 = NowUs();
    for (std::uint16_t key : route) {
        x.Key(keys.Of(key), true);
        x.Key(keys.Of(key), false);
    }
    // All presses are queued before this flush, so the subject gets them without waiting for its
    // drawing.
    x.Flush();
    double seen = -1;
    while (NowUs() - t0 < 60e6) {
        const Grab g = x.Read(parts);
        if (!g.Ok())
            break;
        if (AllShow(final, s.style, g, s.client)) {
            seen = NowUs();
            break;
        }
        SleepUs(100);
    }
    if (seen < 0) {
        // How many presses took effect is unknown, so the position is too, and later calls skip
        // this subject.
        s.inStep = false;
        return;
    }
    ++log.reached;
    log.pressesPerSecond.push_back(presses / ((seen - t0) / 1e6));
    // Leaves 200 ms for late drawing before the whole area is checked; the rate above is already
    // recorded without it.
    SleepUs(200000);
    s.pos = final.Main();
    if (ShowsNow(x, s))
        ++log.exact;
    else
        s.inStep = false;
}

Probe::Probe(const std::string& display, Rect where)
{
    c_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c_))
        throw std::runtime_error("probe: cannot connect");
    const xcb_screen_t* scr = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    const std::uint32_t values[] = {scr->black_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, scr->root, static_cast<std::int16_t>(where.x),
                      static_cast<std::int16_t>(where.y), static_cast<std::uint16_t>(where.w),
                      static_cast<std::uint16_t>(where.h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, scr->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c_, window_);
    xcb_flush(c_);
    // Waits up to 5 s for the window to appear before anyone presses a key.
    WaitFor(XCB_EXPOSE, 5e6);
}

Probe::~Probe() { xcb_disconnect(c_); }

bool Probe::WaitFor(std::uint8_t type, double timeoutUs)
{
    const double start = NowUs();
    for (;;) {
        // Empties xcb's own queue before poll, which sees only the socket and would sleep through
        // events already read. Events of other types are discarded.
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            // The top bit marks events made by SendEvent; masking it leaves the plain type.
            const bool match = (e->response_type & 0x7F) == type;
            std::free(e);
            if (match)
                return true;
        }
        const double left = timeoutUs - (NowUs() - start);
        if (left <= 0)
            return false;
        pollfd pfd{xcb_get_file_descriptor(c_), POLLIN, 0};
        // Rounded up, since 0.4 ms left would otherwise become a zero timeout and a busy loop.
        poll(&pfd, 1, static_cast<int>(std::ceil(left / 1000)));
    }
}

double Probe::Press(Connection& x, std::uint8_t keycode)
{
    // Drops leftover events, so that an old KeyPress cannot end the wait early.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_))
        std::free(e);
    const double t0 = NowUs();
    x.Key(keycode, true);
    x.Flush();
    const bool came = WaitFor(XCB_KEY_PRESS, 1e6);
    const double t = NowUs();
    x.Key(keycode, false);
    x.Flush();
    WaitFor(XCB_KEY_RELEASE, 1e6);
    return came ? t - t0 : -1;
}

std::vector<IdleCost> MeasureIdle(const std::vector<pid_t>& pids, double seconds)
{
    std::vector<ProcCounters> before;
    for (pid_t p : pids)
        before.push_back(ReadCounters(p));
    SleepUs(seconds * 1e6);
    std::vector<IdleCost> out;
    for (std::size_t i = 0; i < pids.size(); ++i) {
        const ProcCounters after = ReadCounters(pids[i]);
        IdleCost c;
        // The differences are filled in regardless, so callers must look at valid first. Results
        // keep the order of pids.
        c.valid = before[i].valid && after.valid;
        c.cpuMs = TicksToMs(after.cpuTicks - before[i].cpuTicks);
        c.runNs = after.runNs - before[i].runNs;
        c.wakeUps = after.switches - before[i].switches;
        out.push_back(c);
    }
    return out;
}

double Median(std::vector<double> v) { return Percentile(std::move(v), 50); }

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    // Nearest rank, without averaging: for 10, 20, 30, 40 and p = 50 the rank is 2 and the result
    // 20. The clamp below turns rank 0, from p = 0, into the smallest value.
    const std::size_t rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

}  // namespace bench
