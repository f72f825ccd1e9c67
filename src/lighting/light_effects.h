#pragma once
// The built-in light effects of the keyboard, mouse, mouse pad, USB hub and headset as step
// functions: engine state and light record in, next frame out. No threads and no clock: the
// caller counts passes and hands in the time in milliseconds, so a run is reproducible.

#include <array>
#include <cstdint>
#include <span>

#include "lighting/keyboard_effects.h"
#include "lighting/light_tables.h"
#include "profiles/profile_data.h"

namespace orvex {

// One LED of a frame.
struct SLed {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t brightness = 0;
    bool operator==(const SLed&) const = default;
};

// The nine-byte light record, in memory and on the device.
struct SLightRecord {
    uint8_t slot = 0;
    uint8_t effect = 0;
    uint8_t brightness = 0;
    uint8_t speed = 0;
    uint8_t direction = 0;
    uint8_t multiColor = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const SLightRecord&) const = default;
};

std::array<uint8_t, 9> LightRecordBytes(const SLightRecord& record);
SLightRecord LightRecordFromBytes(std::span<const uint8_t, 9> bytes);
SLightRecord MakeLightRecord(const SLightSetting& setting, bool direction);

// A fading intensity one step on: minus the step of its band (from 128, 64, 32 and 17 up),
// minus 1 below them, never below 0.
uint8_t DecayedBy(uint8_t intensity, const std::array<uint8_t, 4>& steps);

// Counters shared by the primitives: breathing and wave phase, wheel hue, colour-list index,
// and the flashing effects' on/off flag with the time of their last toggle.
struct SEffectState {
    uint8_t phase = 0;
    uint8_t hue = 0;
    uint8_t colourIndex = 0;
    bool on = false;
    uint32_t toggledAt = 0;
    bool operator==(const SEffectState&) const = default;
};

// Directed step: forward gives p + s below the limit, else 0; backward gives p - s when that
// byte is below the limit, else limit - s.
constexpr uint8_t DirectedStep(uint8_t p, uint8_t step, unsigned limit, bool forward) {
    if (forward) {
        const unsigned next = unsigned{p} + step;
        return next < limit ? static_cast<uint8_t>(next) : 0;
    }
    const auto next = static_cast<uint8_t>(p - step);
    return next < limit ? next : static_cast<uint8_t>(limit - step);
}

// value × brightness / 256, truncated.
constexpr uint8_t Dim(uint8_t value, uint8_t brightness) {
    return static_cast<uint8_t>((unsigned{value} * brightness) >> 8);
}

inline constexpr size_t kKeyboardLeds = 126;

// Keyboard frame, one entry per key LED in key order, with the counters of the shared
// primitives and the per-key and ripple state of the key-matrix effects.
struct SKeyboardLight {
    static constexpr ELightKind kKind = ELightKind::Keyboard;
    SEffectState state;
    SKeyMatrixState keys;
    uint16_t ticks = 0;
    std::array<SLed, kKeyboardLeds> frame{};
};

// Choosing another keyboard effect starts it from phase 0 with the per-key intensities, ripple
// masks and show stage cleared and the per-key hues reseeded. Which keys are held down is kept:
// that is the keyboard's state, not the effect's.
void ResetKeyboardEffect(SKeyboardLight& light);

// Ring positions of the mouse's running light; positions 0 to 8 stand for the groups.
inline constexpr unsigned kRunningLightRing = 23;

struct SMouseLight {
    static constexpr ELightKind kKind = ELightKind::Mouse;
    SEffectState state;
    uint32_t ring = 1;  // bit i: ring position i is marked
    std::array<uint8_t, 9> intensity{};
    uint16_t ticks = 0;
    std::array<SLed, 26> frame{};
};

struct SMousePadLight {
    static constexpr ELightKind kKind = ELightKind::MousePad;
    SEffectState state;
    uint16_t ticks = 0;
    std::array<SLed, 15> frame{};
};

struct SHubLight {
    static constexpr ELightKind kKind = ELightKind::Hub;
    SEffectState state;
    uint16_t ticks = 0;
    std::array<SLed, 12> frame{};
};

struct SHeadsetLight {
    static constexpr ELightKind kKind = ELightKind::Headset;
    SEffectState state;
    uint16_t ticks = 0;
    std::array<SLed, 1> frame{};
};

// The mouse's 9 groups of 3 frame entries.
inline constexpr std::array<std::array<uint8_t, 3>, 9> kMouseGroups = {{{0, 25, 17},
                                                                        {1, 24, 17},
                                                                        {2, 23, 16},
                                                                        {3, 22, 15},
                                                                        {4, 21, 14},
                                                                        {5, 20, 13},
                                                                        {6, 19, 12},
                                                                        {7, 18, 11},
                                                                        {8, 9, 10}}};

// Refreshing the mouse page restarts the running light at group 0.
void RestartRunningLight(SMouseLight& light);

// One step of the record's built-in effect; an id outside the built-in range leaves the frame
// as it is (the animation player draws those). The keyboard's key-matrix effects are in
// keyboard_effects.h.
void StepEffect(SKeyboardLight& light, const SLightRecord& record, uint32_t nowMs);
void StepEffect(SMouseLight& light, const SLightRecord& record, uint32_t nowMs);
void StepEffect(SMousePadLight& light, const SLightRecord& record, uint32_t nowMs);
void StepEffect(SHubLight& light, const SLightRecord& record, uint32_t nowMs);
void StepEffect(SHeadsetLight& light, const SLightRecord& record, uint32_t nowMs);

// One pass of a light engine: counts the pass and steps the built-in effect once the count
// reaches the effect's tick value at the record's speed. True when a step was taken.
template <class TLight>
bool RunPass(TLight& light, const SLightRecord& record, uint32_t nowMs) {
    if (light.ticks < UINT16_MAX) {
        ++light.ticks;
    }
    if (!IsBuiltInEffect(TLight::kKind, record.effect)) {
        return false;
    }
    // At least, not exactly: a switch from a slow effect may leave the count above the new
    // effect's value.
    if (light.ticks < EffectTicks(TLight::kKind, record.effect, record.speed)) {
        return false;
    }
    StepEffect(light, record, nowMs);
    light.ticks = 0;
    return true;
}

}  // namespace orvex
