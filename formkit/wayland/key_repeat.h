// SPDX-License-Identifier: MIT
// A held key's repeats, which a Wayland client makes itself: which key repeats, and
// when the timer that makes them goes off. Free of the protocol, so it is tested alone.
#pragma once

#include <cstdint>
#include <optional>

namespace formkit::wayland {

// A timer setting: the first expiry and the interval after it, in nanoseconds; both
// zero disarm the timer.
struct RepeatTimer {
    std::int64_t firstNs = 0;
    std::int64_t intervalNs = 0;

    bool Armed() const { return firstNs != 0; }
    friend bool operator==(const RepeatTimer&, const RepeatTimer&) = default;
};

class KeyRepeat {
public:
    // The most repeats a second: more than a screen can show, and a rate beyond it
    // would only keep the program from its other work.
    static constexpr std::int32_t kMaxRate = 1000;

    // The compositor's repeat rate (keys a second; 0 = none, more than kMaxRate is
    // kMaxRate) and delay (milliseconds). A key that repeats goes on at the new rate,
    // or waits the new delay if it has not repeated yet; rate 0 stops it.
    std::optional<RepeatTimer> SetRate(std::int32_t rate, std::int32_t delayMs);

    // Each gives the timer's new setting, or nothing where it stays as it is.
    // A key went down; repeats says whether the keymap lets it repeat. A key that
    // repeats takes the repeats over; one that does not leaves them as they are.
    std::optional<RepeatTimer> Pressed(std::uint32_t key, bool repeats);
    // A key came up: only the key that repeats stops the repeats.
    std::optional<RepeatTimer> Released(std::uint32_t key);
    // The keyboard left the window, or its keymap changed.
    std::optional<RepeatTimer> Stopped();

    // The key that repeats, if any.
    std::optional<std::uint32_t> Key() const { return key_; }
    // How many repeats to deliver for the timer's expiry count: a process that was held
    // up catches up, within a second's worth.
    std::uint64_t RepeatsFor(std::uint64_t expirations);

private:
    RepeatTimer Timer() const;

    std::int32_t rate_ = 25;
    std::int32_t delayMs_ = 600;
    std::optional<std::uint32_t> key_;
    bool repeated_ = false;  // the held key has repeated at least once
};

}  // namespace formkit::wayland
