// SPDX-License-Identifier: MIT
// The modifier keys a test holds around a key press, as every session types them.
#pragma once

namespace e2e {

// Modifier keys held around a key press: the left-hand ones, and the right-hand ones.
enum Modifier : unsigned {
    kNoModifier = 0,
    kCtrl = 1,
    kShift = 2,
    kAlt = 4,
    kRightCtrl = 8,
    kRightShift = 16,
    kRightAlt = 32,
};

}  // namespace e2e
