#pragma once
// The kinds the main window serves on channels of its own, each modelled by a device object.

namespace orvex {

struct SMainKinds {
    enum EKind : int { kKeyboard, kMouse, kReceiver, kMousePad, kMousePadObject, kKindCount };

    static constexpr bool IsMouseKind(EKind kind) { return kind == kMouse || kind == kReceiver; }
};

}  // namespace orvex
