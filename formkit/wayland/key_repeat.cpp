// SPDX-License-Identifier: MIT
// A held key's repeat schedule; see key_repeat.h.
#include "formkit/wayland/key_repeat.h"

#include <algorithm>

namespace formkit::wayland {

std::optional<RepeatTimer> KeyRepeat::SetRate(std::int32_t rate, std::int32_t delayMs)
{
    rate_ = std::clamp(rate, 0, kMaxRate);
    delayMs_ = std::max(delayMs, 0);
    if (!key_)
        return std::nullopt;
    if (rate_ == 0)
        return Stopped();
    return Timer();
}

// The timer for the held key: the delay first while it has not repeated, then the
// interval. A zero first expiry would disarm the timer: a delay of 0 repeats at once.
RepeatTimer KeyRepeat::Timer() const
{
    const std::int64_t intervalNs = 1'000'000'000 / rate_;
    const std::int64_t first = repeated_ ? intervalNs : std::max<std::int64_t>(std::int64_t{delayMs_} * 1'000'000, 1);
    return RepeatTimer{first, intervalNs};
}

std::optional<RepeatTimer> KeyRepeat::Pressed(std::uint32_t key, bool repeats)
{
    // A key that does not repeat (a modifier) leaves a held key repeating, now with
    // the modifier's step.
    if (!repeats)
        return std::nullopt;
    if (rate_ == 0)
        return Stopped();
    key_ = key;
    repeated_ = false;
    return Timer();
}

std::optional<RepeatTimer> KeyRepeat::Released(std::uint32_t key)
{
    if (key_ != key)
        return std::nullopt;
    return Stopped();
}

std::optional<RepeatTimer> KeyRepeat::Stopped()
{
    if (!key_)
        return std::nullopt;
    key_.reset();
    return RepeatTimer{};
}

std::uint64_t KeyRepeat::RepeatsFor(std::uint64_t expirations)
{
    if (!key_)
        return 0;
    repeated_ = repeated_ || expirations > 0;
    return std::min<std::uint64_t>(expirations, static_cast<std::uint64_t>(std::max(rate_, 1)));
}

}  // namespace formkit::wayland
