// Arbitrary bytes as an animation file: parsed, decoded into frames and played by every kind's
// player over many passes, with the light configuration parser on the same bytes. Nothing may
// crash, read out of bounds or grow without bound.

#include "lighting/light_animation.h"
#include "profiles/json_file.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

using namespace orvex;

constexpr EPlayerKind kKinds[] = {EPlayerKind::Keyboard, EPlayerKind::Mouse,
                                  EPlayerKind::MousePad, EPlayerKind::Hub,
                                  EPlayerKind::Headset,  EPlayerKind::DeviceObject};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Json::Value document = ParseJsonText(text);

    const TAnimationLists lists = ReadLightConfig(document);
    for (const auto& list : lists) {
        if (list.size() > kMaxListEntries) {
            __builtin_trap();
        }
    }

    std::vector<SLightFrame> frames = ReadLightFrames(document);
    if (frames.size() > kMaxLightFrames) {
        __builtin_trap();
    }
    // The own record's speed times some flashes: take it from the input too.
    SLightRecord own;
    own.speed = size > 0 ? data[0] : 0;

    CAnimationSlot slot;
    slot.Install(std::move(frames));
    for (const EPlayerKind kind : kKinds) {
        CLightAnimationPlayer player(kind, slot);
        std::vector<SLed> frame(kind == EPlayerKind::Keyboard ? kKeyboardLeds : 26);
        uint32_t now = 0;
        for (int pass = 0; pass < 400; ++pass) {
            // Uneven steps, with a jump past the 32-bit wrap of the clock.
            now += pass == 200 ? 0xFFFF0000u : static_cast<uint32_t>(1 + pass % 37);
            player.Pass(frame, own, now);
        }
    }
    return 0;
}
