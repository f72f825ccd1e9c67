#pragma once
// Custom light animations: the per-kind animation lists of "talmo_light.config", the
// animation files (identifier + ".light"), and the player that the light threads run for
// effect ids at or above a kind's built-in count.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <json/json.h>

#include "lighting/light_effects.h"
#include "profiles/profile_data.h"
#include "profiles/storage.h"

namespace orvex {

inline constexpr const char* kLightAnimationExtension = ".light";

// Lists of the light configuration, in the profile document's "Device" order.
inline constexpr size_t kAnimationKinds = 5;

struct SAnimationListEntry {
    std::string name;  // "LightName"
    std::string guid;  // "Guid": the animation file is this + ".light"
    bool operator==(const SAnimationListEntry&) const = default;
};
using TAnimationLists = std::array<std::vector<SAnimationListEntry>, kAnimationKinds>;

// Index of a kind's list in "LightInfo" (0 keyboard, 1 mouse, 2 mouse pad, 3 headset, 4 hub).
size_t AnimationListIndex(ELightKind kind);

// The lists of a light configuration document; a list that is missing or not an array reads
// as empty, an entry that is not an object as an empty one (whose file never exists).
TAnimationLists ReadLightConfig(const Json::Value& config);
Json::Value LightConfigDocument(const TAnimationLists& lists);

// The list entry that an effect id selects: id minus the kind's built-in count. Device
// objects use the same rule as the main-window engines. Empty for a built-in id.
std::optional<size_t> AnimationEntryForEffect(ELightKind kind, uint8_t effect);

// A frame as the editor makes it ("LEDDirection" 1).
SLightFrame NewAnimationFrame();
// The animation file's document for `frames` ("ActualCyle" written as 0).
Json::Value AnimationDocument(std::span<const SLightFrame> frames);

// The installed animation of one kind: the light load replaces it, the player picks it up at
// its next pass. Frames are decoded once, at installation; each installation counts a new
// generation, so the player sees a change without comparing documents.
class CAnimationSlot {
  public:
    using TFrames = std::shared_ptr<const std::vector<SLightFrame>>;

    void Install(std::vector<SLightFrame> frames);
    // An empty animation: dark LEDs while its effect is selected.
    void InstallEmpty() { Install({}); }

    uint64_t Generation() const;
    // When the slot's generation differs from `seen`: the frames and the new generation.
    bool TakeIfNewer(uint64_t& seen, TFrames& frames) const;

  private:
    mutable std::mutex m_lock;
    TFrames m_frames;
    uint64_t m_generation = 0;
};

enum class EAnimationLoad {
    NoConfig,  // the light configuration is missing or unreadable: nothing installed
    Installed,
    Missing,  // no such entry, or its file is missing or unsafe: an empty animation installed
    BuiltIn,  // the effect is built in: an empty animation installed
};

// The light load's step for a kind: installs the animation that `effect` selects.
EAnimationLoad InstallAnimationForEffect(const CStorage& storage, ELightKind kind, uint8_t effect,
                                         CAnimationSlot& slot);

// Whose frame modes and frame timing a player follows.
enum class EPlayerKind : uint8_t { Keyboard, Mouse, MousePad, Hub, Headset, DeviceObject };

struct SAnimationPlayerState {
    uint64_t generation = 0;
    size_t frameIndex = 0;
    uint32_t periodStart = 0;
    int32_t periodCount = 0;
    uint8_t phase = 0;
    uint8_t hue = 0;
    uint8_t colourIndex = 0;
    uint16_t passes = 0;
    bool on = false;
    uint32_t toggledAt = 0;
    std::array<uint8_t, kKeyboardLeds> intensity{};  // the keyboard sweep's keys
};

class CLightAnimationPlayer {
  public:
    CLightAnimationPlayer(EPlayerKind kind, const CAnimationSlot& slot);

    // One pass. `own` is the kind's light record (its speed times the mouse pad's and the
    // device objects' flash). True when the frame was drawn.
    bool Pass(std::span<SLed> frame, const SLightRecord& own, uint32_t nowMs);

    const SAnimationPlayerState& State() const { return m_state; }
    size_t FrameCount() const { return m_frames ? m_frames->size() : 0; }

  private:
    bool Draw(std::span<SLed> frame, const SLightFrame& f, const SLightRecord& own, uint32_t nowMs);
    void EndPeriod(const SLightFrame& f, uint32_t nowMs);

    const EPlayerKind m_kind;
    const CAnimationSlot& m_slot;
    CAnimationSlot::TFrames m_frames;
    SAnimationPlayerState m_state;
};

}  // namespace orvex
