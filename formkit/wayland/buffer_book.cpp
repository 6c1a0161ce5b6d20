// SPDX-License-Identifier: MIT
// Which buffer to draw into and what it must copy first; see buffer_book.h.
#include "formkit/wayland/buffer_book.h"

namespace formkit::wayland {

std::size_t BufferBook::Add()
{
    slots_.emplace_back();
    return slots_.size() - 1;
}

// The latest buffer is picked last: drawing into it again needs no catching up, but
// the compositor usually still holds it.
int BufferBook::PickFree() const
{
    int pick = -1;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].held)
            continue;
        if (static_cast<int>(i) != latest_)
            return static_cast<int>(i);
        pick = static_cast<int>(i);
    }
    return pick;
}

void BufferBook::Forget(std::size_t slot)
{
    slots_[slot].missedAll = true;
    slots_[slot].missed.clear();
    if (latest_ == static_cast<int>(slot))
        latest_ = -1;
}

void BufferBook::CaughtUp(std::size_t slot)
{
    slots_[slot].missedAll = false;
    slots_[slot].missed.clear();
}

void BufferBook::Committed(std::size_t slot, std::span<const TRect> damage)
{
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& s = slots_[i];
        if (i == slot || s.missedAll)
            continue;
        s.missed.insert(s.missed.end(), damage.begin(), damage.end());
        if (s.missed.size() > kMaxStale) {
            s.missedAll = true;
            s.missed.clear();
        }
    }
    slots_[slot].held = true;
    latest_ = static_cast<int>(slot);
}

}  // namespace formkit::wayland
