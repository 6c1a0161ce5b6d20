// SPDX-License-Identifier: MIT
// A long, seeded, random run against the program on a real X server, with the field
// rules applied to a model alongside: arrow keys under every modifier combination,
// keys that move nothing, held keys that auto-repeat, and resizes to any client size
// down to 1 by 1. Every few hundred events, after every held key and at the end, the
// window's pixels must be exactly the model's picture.
//
// How many times a held key repeats is up to the server's clock, so the model cannot
// know it in advance. After a hold the test taps a marker key and then keeps, as the
// model, every state that the presses so far can reach with one to MaxRepeats
// presses of the held key and the marker, and that paints exactly the picture shown.
// Holds happen only while the whole square field is on view and at least 80 pixels
// wide; one that comes while the main tile lies outside the range the rules keep it
// in (after the field shrank under it) is played as a single press. So a picture
// leaves at most the two names of one place (-W and S - W) per axis open; those
// states behave alike until a resize, and a later check drops the wrong ones. A check
// fails when no state kept paints the window's picture.
//
// OSTREVAN_SOAK_SEED picks the seed (printed either way), OSTREVAN_SOAK_EVENTS the
// length, OSTREVAN_SOAK_CHECK_EVERY the events between checks; OSTREVAN_FULL=1 runs
// 20,000 events instead of 1,500. On a divergence the test replays prefixes of the
// same events on a fresh program to find the shortest one that fails, and prints it.
#include "../e2e/program_session.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

constexpr auto kRepeatDelay = 100ms;
constexpr auto kRepeatInterval = 25ms;
constexpr int kCheckEvery = 250;

// With NumLock off the keypad's arrows stay arrows with Shift held too.
const Key kMovers[] = {kLeft, kUp, kRight, kDown, kKeypadLeft, kKeypadUp, kKeypadRight, kKeypadDown};

// Keys that move nothing, though all but Tab and Shift+Tab reach the handler.
const Key kOthers[] = {kLetterA, kLetterQ, kDigit5, kHome, kEnd, kEscape, kSpace, kF5, kTab, kCtrlKey, kShiftKey, kAltKey};

struct Event {
    enum class Kind { kTap, kHold, kResize } kind = Kind::kTap;
    Key key{};
    unsigned mods = kNoModifier;
    int holdMs = 0;
    int width = 0;
    int height = 0;

    std::string Describe() const
    {
        std::ostringstream s;
        switch (kind) {
        case Kind::kTap:
            s << DescribeMods(mods) << key.name;
            break;
        case Kind::kHold:
            s << DescribeMods(mods) << key.name << " held " << holdMs << " ms, then " << (IsHorizontal(key) ? "Down" : "Right");
            break;
        case Kind::kResize:
            s << "resize to " << width << 'x' << height;
            break;
        }
        return s.str();
    }
};

// Any subset of Ctrl, Shift and Alt, each from either hand.
unsigned RandomMods(std::mt19937_64& rng)
{
    unsigned mods = 0;
    const unsigned left[] = {kCtrl, kShift, kAlt};
    const unsigned right[] = {kRightCtrl, kRightShift, kRightAlt};
    for (int i = 0; i < 3; ++i)
        if (rng() % 2)
            mods |= rng() % 4 == 0 ? right[i] : left[i];
    return mods;
}

int RandomSide(std::mt19937_64& rng)
{
    switch (rng() % 10) {
    case 0:
    case 1:
    case 2: return 1 + static_cast<int>(rng() % 19);   // narrower than the largest step
    case 3:
    case 4:
    case 5: return 20 + static_cast<int>(rng() % 37);  // narrower than the tile
    default: return 57 + static_cast<int>(rng() % 544);
    }
}

// The events of one run, all drawn up front from the seed so that a prefix can be replayed.
std::vector<Event> MakeEvents(std::uint64_t seed, int count)
{
    std::mt19937_64 rng(seed);
    std::vector<Event> events;
    int width = 242, height = 242;
    while (static_cast<int>(events.size()) < count) {
        Event e;
        const unsigned roll = rng() % 100;
        const bool wholeFieldOnView = width >= 80 && height >= width;
        if (roll < 70) {
            e.key = kMovers[rng() % (rng() % 5 == 0 ? 8 : 4)];
            e.mods = RandomMods(rng);
        } else if (roll < 92) {
            e.key = kOthers[rng() % std::size(kOthers)];
            e.mods = e.key.sym == kTab.sym || rng() % 3 == 0 ? RandomMods(rng) : kNoModifier;
        } else if (roll < 97 || !wholeFieldOnView) {
            e.kind = Event::Kind::kResize;
            if (rng() % 4 == 0) {  // often back to a field with all of it on view
                width = 80 + static_cast<int>(rng() % 300);
                height = width + static_cast<int>(rng() % 50);
            } else {
                width = RandomSide(rng);
                height = rng() % 3 == 0 ? width : RandomSide(rng);
            }
            e.width = width;
            e.height = height;
        } else {
            e.kind = Event::Kind::kHold;
            e.key = kArrows[rng() % 4];
            e.mods = RandomMods(rng) & (kCtrl | kShift | kAlt);
            e.holdMs = 150 + static_cast<int>(rng() % 450);
        }
        events.push_back(e);
    }
    return events;
}

int MaxRepeats(const Event& e) { return 8 + e.holdMs / static_cast<int>(kRepeatInterval.count()); }

// One state the program may be in. Where a hidden ghost was last placed does not
// count: nothing shows it, and it is placed afresh before it shows again.
struct State {
    FieldModel model;
    friend bool operator==(const State& a, const State& b)
    {
        if (a.model.ClientWidth() != b.model.ClientWidth() || a.model.ClientHeight() != b.model.ClientHeight())
            return false;
        for (std::size_t i = 0; i < a.model.Tiles().size(); ++i) {
            const Tile& p = a.model.Tiles()[i];
            const Tile& q = b.model.Tiles()[i];
            if (p.visible != q.visible || (p.visible && (p.left != q.left || p.top != q.top)))
                return false;
        }
        return true;
    }
};

struct Figures {
    int taps = 0, holds = 0, holdsTapped = 0, resizes = 0, checks = 0, repeats = 0;
    std::size_t mostStates = 1;
};

class Soak : public ProgramSession, public ::testing::WithParamInterface<bool> {
protected:
    // Plays events [from, to) on the running program, the states following along.
    // Gives the index of the event after which the picture first left every state,
    // or to when it never did. checkEvery = 0 checks only after holds and at the end.
    std::size_t Play(const std::vector<Event>& events, std::size_t from, std::size_t to, int checkEvery,
                     std::vector<State>& states, Figures& figures, std::string& failure)
    {
        for (std::size_t i = from; i < to; ++i) {
            const Event& e = events[i];
            switch (e.kind) {
            case Event::Kind::kTap:
                x_->Tap(e.key.sym, e.mods);
                for (State& s : states)
                    HandlerGets(s.model, e.key, e.mods);
                ++figures.taps;
                break;
            case Event::Kind::kResize:
                if (!x_->ResizeClient(window_, e.width, e.height, 5s)) {
                    failure = "the client did not take the size " + std::to_string(e.width) + "x" + std::to_string(e.height);
                    return i;
                }
                for (State& s : states)
                    s.model.Resize(e.width, e.height);
                ++figures.resizes;
                break;
            case Event::Kind::kHold:
                if (!std::all_of(states.begin(), states.end(), [](const State& st) { return TileInRange(st.model); })) {
                    // The picture would not tell the repeats apart: one press instead.
                    x_->Tap(e.key.sym, e.mods);
                    for (State& st : states)
                        HandlerGets(st.model, e.key, e.mods);
                    ++figures.holdsTapped;
                    break;
                }
                if (!Hold(e, states, figures, failure))
                    return i;
                ++figures.holds;
                break;
            }
            const bool due = (checkEvery > 0 && (i + 1) % static_cast<std::size_t>(checkEvery) == 0) || i + 1 == to;
            if (due && !Check(states, failure))
                return i;
            if (due)
                ++figures.checks;
            figures.mostStates = std::max(figures.mostStates, states.size());
        }
        return to;
    }

    // The main tile lies where the rules keep it, on both axes, for the current width.
    static bool TileInRange(const FieldModel& model)
    {
        const Tile& t = model.Tiles()[0];
        const int W = t.size.width, S = model.ClientWidth();
        return t.left >= -W && t.left <= S - W && t.top >= -W && t.top <= S - W;
    }

    // Holds the key down with auto-repeat on, then taps a marker: one plain press of
    // the arrow across the held one's axis. The program handles the marker after the
    // last repeat, and no number of repeats alone paints what repeats and the marker
    // paint (the marker moves the other coordinate by 5, and holds come only on a
    // field at least 80 wide), so once the picture shows some number of repeats and the marker, all of
    // them have been handled. Keeps every state that paints that picture.
    bool Hold(const Event& e, std::vector<State>& states, Figures& figures, std::string& failure)
    {
        const std::pair<unsigned, unsigned long> mods[] = {{kCtrl, kCtrlKey.sym}, {kShift, kShiftKey.sym}, {kAlt, kAltKey.sym}};
        const Key marker = IsHorizontal(e.key) ? kDown : kRight;
        x_->SetAutoRepeat(kRepeatDelay, kRepeatInterval);
        for (const auto& [bit, sym] : mods)
            if (e.mods & bit)
                x_->KeyDown(sym);
        x_->KeyDown(e.key.sym);
        std::this_thread::sleep_for(std::chrono::milliseconds(e.holdMs));
        x_->KeyUp(e.key.sym);
        for (const auto& [bit, sym] : mods)
            if (e.mods & bit)
                x_->KeyUp(sym);
        XAutoRepeatOff(x_->Dpy());
        x_->Tap(marker.sym, kNoModifier);

        struct Candidate {
            State state;
            Picture picture;
            int repeats;
        };
        std::vector<Candidate> candidates;
        for (const State& s : states) {
            State next = s;
            for (int k = 1; k <= MaxRepeats(e); ++k) {
                next.model.KeyDown(e.key.code, ShiftStateOf(e.mods));
                State marked = next;
                marked.model.KeyDown(marker.code, {});
                if (std::none_of(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.state == marked; }))
                    candidates.push_back({marked, marked.model.Render(), k});
            }
        }
        std::optional<Picture> got;
        std::vector<State> kept;
        int fewest = 0;
        WaitUntil(10s, [&] {
            got = x_->Grab(window_);
            kept.clear();
            fewest = 0;
            if (got)
                for (const Candidate& c : candidates)
                    if (c.picture == *got) {
                        kept.push_back(c.state);
                        fewest = fewest ? std::min(fewest, c.repeats) : c.repeats;
                    }
            return !kept.empty() || !program_.Running();
        });
        if (kept.empty()) {
            failure = "after " + e.Describe() + " the picture is no number of repeats from any state kept: " +
                      (got ? DescribeRegions(*got) : std::string("the window could not be read")) +
                      "\n  states kept before: " + DescribeStates(states);
            return false;
        }
        figures.repeats += fewest;
        states = std::move(kept);
        return true;
    }

    // Waits for the window to show the picture of some state kept, then keeps only those.
    bool Check(std::vector<State>& states, std::string& failure)
    {
        std::optional<Picture> got;
        std::vector<State> matching;
        WaitUntil(5s, [&] {
            got = x_->Grab(window_);
            matching.clear();
            if (got)
                for (const State& s : states)
                    if (s.model.Render() == *got)
                        matching.push_back(s);
            return !matching.empty() || !program_.Running();
        });
        if (!program_.Running()) {
            failure = "the program " + DescribeWaitStatus(*program_.ExitStatus()) + ProgramOutput();
            return false;
        }
        if (matching.empty()) {
            failure = "the window does not show what the field rules predict\n  model: " + DescribeStates(states) +
                      "\n  " + (got ? DescribeDifference(*got, states.front().model.Render()) : "the window could not be read");
            return false;
        }
        states = std::move(matching);
        return true;
    }

    static std::string DescribeStates(const std::vector<State>& states)
    {
        std::string s;
        for (const State& st : states)
            s += (s.empty() ? "" : " | ") + st.model.Describe();
        return s;
    }

    // Plays the first n events on a fresh program; true if the picture then matches,
    // else what went wrong.
    bool PrefixPasses(const std::vector<Event>& events, std::size_t n, std::string& failure)
    {
        program_.Stop();
        StartProgram();
        if (::testing::Test::HasFatalFailure())
            return false;
        XAutoRepeatOff(x_->Dpy());
        std::vector<State> states(1);
        Figures ignored;
        std::string what;
        if (Play(events, 0, n, 0, states, ignored, what) == n)
            return true;
        failure = what;
        return false;
    }
};

TEST_P(Soak, PixelsFollowTheFieldRules)
{
    const long count = EnvNumber("OSTREVAN_SOAK_EVENTS", FullRun() ? 20000 : 1500);
    const std::uint64_t seed = static_cast<std::uint64_t>(EnvNumber("OSTREVAN_SOAK_SEED", std::random_device{}()));
    std::printf("soak: seed %llu, %ld events (OSTREVAN_SOAK_SEED=%llu repeats this run)\n",
                static_cast<unsigned long long>(seed), count, static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    RecordProperty("seed", std::to_string(seed));
    const std::vector<Event> events = MakeEvents(seed, static_cast<int>(count));

    ASSERT_NO_FATAL_FAILURE(StartServer(GetParam()));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    XAutoRepeatOff(x_->Dpy());
    std::vector<State> states(1);
    Figures figures;
    std::string failure;
    const auto start = std::chrono::steady_clock::now();
    const int checkEvery = static_cast<int>(EnvNumber("OSTREVAN_SOAK_CHECK_EVERY", kCheckEvery));
    const std::size_t failedAt = Play(events, 0, events.size(), checkEvery, states, figures, failure);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("soak: %zu events in %.1f s: %d taps, %d holds (%d repeats at least), %d holds played as one press, "
                "%d resizes, %d checks, at most %zu states kept at once\n",
                failedAt, seconds, figures.taps, figures.holds, figures.repeats, figures.holdsTapped, figures.resizes,
                figures.checks, figures.mostStates);
    if (failedAt == events.size())
        return;

    // The last check that passed was at a multiple of kCheckEvery, or after a hold.
    std::size_t good = 0;
    for (std::size_t i = 0; i < failedAt; ++i)
        if ((i + 1) % static_cast<std::size_t>(checkEvery) == 0 || events[i].kind == Event::Kind::kHold)
            good = i + 1;
    std::size_t bad = failedAt + 1;
    std::printf("soak: diverged after event %zu; looking for the shortest failing prefix in (%zu, %zu]\n", bad, good, bad);
    std::string shortestFailure = failure;
    if (!PrefixPasses(events, bad, shortestFailure)) {
        while (bad - good > 1) {
            const std::size_t mid = good + (bad - good) / 2;
            (PrefixPasses(events, mid, shortestFailure) ? good : bad) = mid;
        }
    } else {
        std::printf("soak: the failing prefix passed when replayed; reporting the first run's\n");
    }
    std::ostringstream tail;
    for (std::size_t i = bad > 12 ? bad - 12 : 0; i < bad; ++i)
        tail << "\n  " << i + 1 << ": " << events[i].Describe();
    FAIL() << "seed " << seed << ": first seen after event " << failedAt + 1 << ": " << failure
           << "\nshortest failing prefix: the first " << bad << " events (OSTREVAN_SOAK_SEED=" << seed
           << " OSTREVAN_SOAK_EVENTS=" << bad << "): " << shortestFailure << "\nending with:" << tail.str();
}

// Bare: no window manager; Openbox: under one that binds no keys, so that every
// combination still reaches the program, and that carries out the resizes itself.
INSTANTIATE_TEST_SUITE_P(Program, Soak, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Openbox" : "Bare"; });

}  // namespace
}  // namespace e2e
