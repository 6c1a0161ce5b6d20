// SPDX-License-Identifier: MIT
// The bookkeeping of a window's Wayland buffers, free of the protocol: which buffer the
// compositor still holds, which one shows the latest picture, and what each of the
// others has missed since it was last drawn into.
#pragma once

#include "formkit/types.h"

#include <cstddef>
#include <span>
#include <vector>

namespace formkit::wayland {

class BufferBook {
public:
    // A buffer that missed more than this many rectangles copies the whole picture.
    static constexpr std::size_t kMaxStale = 16;

    // Adds a buffer whose contents are unknown; gives its index.
    std::size_t Add();
    std::size_t Count() const { return slots_.size(); }

    // A buffer the compositor does not hold, or -1 when it holds them all.
    int PickFree() const;
    bool Held(std::size_t slot) const { return slots_[slot].held; }
    // The buffer showing the latest picture, or -1 before the first commit.
    int Latest() const { return latest_; }

    // The buffer's contents were lost (its memory was made anew).
    void Forget(std::size_t slot);
    // Whether the buffer must copy the whole picture to catch up, and otherwise the
    // rectangles it must copy from the latest buffer.
    bool MissedEverything(std::size_t slot) const { return slots_[slot].missedAll; }
    std::span<const TRect> Missed(std::size_t slot) const { return slots_[slot].missed; }
    // The buffer was brought up to the latest picture.
    void CaughtUp(std::size_t slot);

    // The damage was drawn into the buffer and it was committed: the compositor holds
    // it, and every other buffer has missed that damage.
    void Committed(std::size_t slot, std::span<const TRect> damage);
    // The compositor let go of the buffer.
    void Released(std::size_t slot) { slots_[slot].held = false; }

private:
    struct Slot {
        bool held = false;
        bool missedAll = true;
        std::vector<TRect> missed;
    };
    std::vector<Slot> slots_;
    int latest_ = -1;
};

}  // namespace formkit::wayland
