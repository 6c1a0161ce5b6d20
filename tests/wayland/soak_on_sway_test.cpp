// SPDX-License-Identifier: MIT
// A long, seeded, random run against the program on sway, with the field rules applied
// to a model alongside: arrow keys (and the keypad's) under every modifier set, keys
// that move nothing, Tab with and without modifiers, and resizes to any client size
// down to 1 by 1. Keys go in batches of up to 16 from one virtual keyboard, each batch
// a new one with a keymap of its own, as a user's tools start and stop typing. After
// every batch and every resize the client area's pixels must be exactly the model's.
// Holding keys is left to the screen tests, which count the repeats.
//
// OSTREVAN_SOAK_SEED picks the seed (printed either way), OSTREVAN_SOAK_EVENTS the
// length: 800 events, or 6,000 with OSTREVAN_FULL=1; either way the run stops after
// 4 minutes (OSTREVAN_SOAK_SECONDS), saying how far it got.
#include "program_on_sway.h"

#include "field/tile_moves.h"


#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

namespace wl {
namespace {

using namespace std::chrono_literals;

long EnvNumber(const char* name, long fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

const model::Key kMovers[] = {model::kLeft,       model::kUp,       model::kRight,       model::kDown,
                               model::kKeypadLeft, model::kKeypadUp, model::kKeypadRight, model::kKeypadDown};
// Keys that move nothing, though all but Tab and Shift+Tab reach the handler.
const model::Key kOthers[] = {model::kLetterA, model::kHome, model::kEnd, model::kEscape, model::kTab, model::kSpace};

class SoakOnSway : public ProgramOnSway {};

TEST_F(SoakOnSway, EveryPictureIsTheModels)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const unsigned seed = static_cast<unsigned>(EnvNumber("OSTREVAN_SOAK_SEED", std::random_device{}()));
    const long events = EnvNumber("OSTREVAN_SOAK_EVENTS", std::getenv("OSTREVAN_FULL") ? 6000 : 800);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(EnvNumber("OSTREVAN_SOAK_SECONDS", 240));
    std::printf("soak on sway: seed %u (OSTREVAN_SOAK_SEED), %ld events\n", seed, events);
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    FieldModel model;
    ASSERT_TRUE(ShowsModel(model, "at start", false, 10s));
    long done = 0, batches = 0, resizes = 0;
    std::ostringstream recent;  // the last batch, for the message
    while (done < events && std::chrono::steady_clock::now() < deadline) {
        std::string where;
        if (pick(12) == 0) {
            // Mostly sizes around the tile's, now and then a sliver or a large field.
            const int w = pick(5) == 0 ? 1 + pick(20) : 30 + pick(400);
            const int h = pick(5) == 0 ? 1 + pick(20) : 30 + pick(400);
            ASSERT_TRUE(Resize(model, w, h)) << "event " << done << ": the client did not take " << w << 'x' << h
                                             << " (seed " << seed << ")";
            where = "after resizing to " + std::to_string(w) + "x" + std::to_string(h);
            ++done;
            ++resizes;
        } else {
            std::vector<Press> batch;
            // Under valgrind the program reads its socket slowly, and sway drops a client
            // whose events pile up: shorter batches there.
            const int n = 1 + pick(SlowFactor() > 1 ? 4 : 16);
            recent.str("");
            for (int i = 0; i < n; ++i) {
                const model::Key key = pick(6) == 0 ? kOthers[pick(std::size(kOthers))] : kMovers[pick(std::size(kMovers))];
                const unsigned mods = static_cast<unsigned>(pick(64));  // any of the six modifier keys
                batch.push_back({key, mods});
                recent << ' ' << e2e::DescribeMods(mods) << key.name;
            }
            ASSERT_TRUE(Type(model, batch)) << "wtype failed";
            where = "after a batch of " + std::to_string(n) + " keys (" + recent.str() + ")";
            done += n;
            ++batches;
        }
        ASSERT_TRUE(ShowsModel(model, "event " + std::to_string(done) + ", " + where + ", seed " + std::to_string(seed)));
    }
    std::printf("soak on sway: %ld events (%ld batches of keys, %ld resizes), every picture exact%s\n", done, batches,
                resizes, done < events ? "; stopped by the time limit" : "");
}

}  // namespace
}  // namespace wl
