/*
 * Keeps one light-list entry per LED, up to a length set by the list kind, and draws it over a
 * frame on each pass. A present entry replaces its LED with a static, breathing, flashing,
 * key-reaction, cycling or off colour; an absent entry leaves the effect's colour showing. Rebuild
 * swaps in new entries, OnKeyEvent starts a key reaction on keyboard lists, and Draw advances each
 * element's state and writes the frame. Every access to entries and states holds m_lock, so these
 * calls are serialised. Keyboards have their own mode numbering and periods; mouse, hub and
 * device-object lists share the small numbering.
 */
#include "lighting/light_list.h"

#include <algorithm>

namespace orvex {

namespace {

using TPeriods = std::array<uint8_t, 3>;

// Keyboard list modes.
enum : uint8_t { kKbStatic, kKbBreathing, kKbFlash, kKbReaction, kKbCycle, kKbOff };
// Mouse, hub and device-object list modes.
enum : uint8_t { kSmBreathing, kSmStatic, kSmFlash, kSmCycle, kSmOff };

// Each table is indexed by SpeedLevel(speed) and gives a count of passes or ticks, so a smaller
// number means a faster effect.
constexpr TPeriods kKeyboardBreathPeriods = {20, 12, 5};
constexpr TPeriods kKeyboardFlashTicks = {21, 12, 5};
constexpr TPeriods kKeyboardCyclePeriods = {21, 14, 7};
constexpr TPeriods kMouseBreathPeriods = {28, 21, 14};
constexpr TPeriods kMouseCyclePeriods = {28, 21, 14};
constexpr TPeriods kSmallFlashTicks = {21, 14, 7};
constexpr TPeriods kHubCyclePeriods = {21, 14, 7};
// A flash toggles after its tick count times this many milliseconds; for example, a tick count of
// 21 gives a toggle every 4200 ms.
constexpr uint32_t kFlashMsPerTick = 200;

uint8_t Period(const TPeriods& periods, uint8_t speed) {
    return periods[SpeedLevel(speed)];
}

SLed LedOf(SRgb colour, uint8_t brightness) {
    return {colour.red, colour.green, colour.blue, brightness};
}

SRgb OwnColour(const SLightListEntry& e) {
    return {e.red, e.green, e.blue};
}

uint8_t Bright(const SLightListEntry& e) {
    return BrightnessValue(e.brightness);
}

SRgb WheelOrOwn(const SLightListEntry& e, uint8_t hue) {
    return e.multiColor != 0 ? kColourWheel[hue] : OwnColour(e);
}

SLed BreathingLed(const SLightListEntry& e, const SLightListState& s) {
    return LedOf(WheelOrOwn(e, s.breathHue),
                 Dim(Bright(e), kBreathingCurve[s.breathPhase % kBreathingCurve.size()]));
}

// Every element's flash runs whatever its mode, so that switching to flash finds it in step.
void AdvanceFlash(SLightListState& s, uint32_t periodMs, uint32_t nowMs) {
    // Unsigned subtraction keeps this comparison correct when the millisecond clock wraps.
    if (nowMs - s.flashStamp < periodMs) {
        return;
    }
    s.flashOn = !s.flashOn;
    s.flashStamp = nowMs;
    // The flash hue moves 14 steps on every toggle and restarts at 0 instead of carrying the
    // remainder.
    const unsigned hue = s.flashHue + 14u;
    s.flashHue = hue >= kWheelHues ? 0 : static_cast<uint8_t>(hue);
}

SLed FlashLed(const SLightListEntry& e, const SLightListState& s) {
    return s.flashOn ? LedOf(WheelOrOwn(e, s.flashHue), Bright(e)) : SLed{};
}

void AdvanceCycle(SLightListState& s, uint8_t period, uint8_t step) {
    s.cycleCount = static_cast<uint8_t>(s.cycleCount + step);
    if (s.cycleCount >= period) {
        s.cycleCount = 0;
        const unsigned hue = s.cycleHue + 1u;
        s.cycleHue = hue >= kWheelHues ? 0 : static_cast<uint8_t>(hue);
    }
}

SLed CycleLed(const SLightListEntry& e, const SLightListState& s) {
    return LedOf(kColourWheel[s.cycleHue], Bright(e));
}

void KeyboardBreathing(const SLightListEntry& e, SLightListState& s) {
    // The counter grows by 2 per pass, so a period of 12 moves the curve one step every 6 passes.
    s.breathCount = static_cast<uint8_t>(s.breathCount + 2);
    if (s.breathCount < Period(kKeyboardBreathPeriods, e.speed)) {
        return;
    }
    s.breathCount = 0;
    // A non-zero direction runs the curve forward and moves the hue up 15 after each full run.
    // Otherwise the curve runs backward: at phase 0, or at a phase past the curve, it jumps to the
    // last entry and the hue moves down 15, going to the last hue when it is below 15.
    if (e.direction != 0) {
        if (++s.breathPhase >= kBreathingCurve.size()) {
            s.breathPhase = 0;
            const unsigned hue = s.breathHue + 15u;
            s.breathHue = hue >= kWheelHues ? 0 : static_cast<uint8_t>(hue);
        }
    } else if (s.breathPhase == 0 || s.breathPhase > kBreathingCurve.size()) {
        s.breathPhase = kBreathingCurve.size() - 1;
        s.breathHue = s.breathHue < 15 ? kWheelHues - 1 : static_cast<uint8_t>(s.breathHue - 15);
    } else {
        --s.breathPhase;
    }
}

void KeyReaction(SLightListState& s) {
    if (s.reaction == EKeyReaction::Held) {
        // OnKeyEvent already sets a press to 255, so a held key stays at full intensity. A release
        // starts at 225 and loses 5 per pass: 44 passes reach 5, and the 45th pass goes dark.
        s.reactIntensity = static_cast<uint8_t>(std::min(255, s.reactIntensity + 15));
    } else if (s.reaction == EKeyReaction::Released) {
        if (s.reactIntensity > 5) {
            s.reactIntensity -= 5;
        } else {
            // Dark again: the next press shows the next hue. Back to idle so that the hue moves
            // once, not on every pass.
            s.reactIntensity = 0;
            s.reaction = EKeyReaction::Idle;
            s.reactHue = static_cast<uint8_t>(s.reactHue + 5);
        }
    }
}

void MouseBreathing(const SLightListEntry& e, SLightListState& s) {
    // Pre-increment: with a period of 28, the phase moves once every 28 passes. The phase climbs
    // by 4 through 0..124, which is 32 steps, and resets at 128 while the hue moves 16.
    if (++s.breathCount < Period(kMouseBreathPeriods, e.speed)) {
        return;
    }
    s.breathCount = 0;
    const unsigned phase = s.breathPhase + 4u;
    if (phase > 127) {
        s.breathPhase = 0;
        const unsigned hue = s.breathHue + 16u;
        s.breathHue = hue > kWheelHues ? 0 : static_cast<uint8_t>(hue);
    } else {
        s.breathPhase = static_cast<uint8_t>(phase);
    }
}

// No counter: the phase moves on every pass, after the colour was taken.
SLed HubBreathing(const SLightListEntry& e, SLightListState& s) {
    const SLed led = BreathingLed(e, s);
    // The phase moves SpeedLevel + 4 per pass. When the hue runs past kWheelHues it is held at the
    // last hue rather than wrapped.
    const unsigned phase = s.breathPhase + SpeedLevel(e.speed) + 4u;
    if (phase >= kBreathingCurve.size()) {
        s.breathPhase = 0;
        const unsigned hue = s.breathHue + 1u;
        s.breathHue = hue > kWheelHues ? kWheelHues - 1 : static_cast<uint8_t>(hue);
    } else {
        s.breathPhase = static_cast<uint8_t>(phase);
    }
    return led;
}

}  // namespace

// Mouse lists hold 26 entries and hub lists 12; a kind not listed here gets a length of 0, so
// Rebuild keeps no entries for it.
size_t LightListLength(ELightListKind kind) {
    switch (kind) {
        case ELightListKind::Keyboard:
            return kKeyboardLeds;
        case ELightListKind::Mouse:
            return 26;
        case ELightListKind::Hub:
            return 12;
        case ELightListKind::DeviceObject:
            return kMaxListEntries;
    }
    return 0;
}

CLightList::CLightList(ELightListKind kind) : m_kind(kind) {}

void CLightList::Rebuild(std::span<const SLightListEntry> entries) {
    // Entries beyond the kind's length are dropped. All breathing, flash and cycle state restarts,
    // but an element that existed before keeps its key reaction, so a fading key goes on fading
    // across a rebuild.
    const size_t count = std::min(entries.size(), LightListLength(m_kind));
    const std::lock_guard lock(m_lock);
    m_entries.assign(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(count));
    std::vector<SLightListState> states(count);
    for (size_t i = 0; i < count && i < m_states.size(); ++i) {
        states[i].reactIntensity = m_states[i].reactIntensity;
        states[i].reaction = m_states[i].reaction;
        states[i].reactHue = m_states[i].reactHue;
    }
    m_states = std::move(states);
}

void CLightList::OnKeyEvent(uint8_t key, bool pressed) {
    // Only keyboard lists react to keys, and a key index beyond the current list is ignored.
    if (m_kind != ELightListKind::Keyboard) {
        return;
    }
    const std::lock_guard lock(m_lock);
    if (key >= m_states.size()) {
        return;
    }
    SLightListState& s = m_states[key];
    s.reactIntensity = pressed ? 255 : 225;
    s.reaction = pressed ? EKeyReaction::Held : EKeyReaction::Released;
}

void CLightList::Draw(std::span<SLed> frame, uint32_t nowMs) {
    const std::lock_guard lock(m_lock);
    if (m_kind == ELightListKind::Keyboard) {
        DrawKeyboard(frame, nowMs);
    } else {
        DrawSmall(frame, nowMs);
    }
}

void CLightList::DrawKeyboard(std::span<SLed> frame, uint32_t nowMs) {
    // When the frame is shorter than the list, the extra entries are not drawn and their state
    // does not advance.
    const size_t count = std::min(frame.size(), m_entries.size());
    for (size_t i = 0; i < count; ++i) {
        const SLightListEntry& e = m_entries[i];
        SLightListState& s = m_states[i];
        AdvanceFlash(s, Period(kKeyboardFlashTicks, e.speed) * kFlashMsPerTick, nowMs);
        // A reaction recorded on a key that is absent or not in reaction mode is cleared on the
        // next pass, so switching such a key to reaction shows no leftover glow.
        if (e.mode != kKbReaction || !e.present) {
            s.reactIntensity = 0;
            s.reaction = EKeyReaction::Idle;
        }
        if (!e.present) {
            continue;  // no setting of its own: the effect shows
        }
        // Every mode except flash and static advances its own counters only on passes where the
        // entry is present.
        switch (e.mode) {
            case kKbStatic:
                frame[i] = LedOf(OwnColour(e), Bright(e));
                break;
            case kKbBreathing:
                KeyboardBreathing(e, s);
                frame[i] = BreathingLed(e, s);
                break;
            case kKbFlash:
                frame[i] = FlashLed(e, s);
                break;
            case kKbReaction:
                KeyReaction(s);
                frame[i] = LedOf(WheelOrOwn(e, s.reactHue), Dim(Bright(e), s.reactIntensity));
                break;
            case kKbCycle:
                AdvanceCycle(s, Period(kKeyboardCyclePeriods, e.speed), 1);
                frame[i] = CycleLed(e, s);
                break;
            case kKbOff:
                frame[i] = {};
                break;
            default:
                break;  // a mode of another kind or of a newer version: the effect shows
        }
    }
}

void CLightList::DrawSmall(std::span<SLed> frame, uint32_t nowMs) {
    // Small lists have no reaction mode. Only mouse lists use counted breathing and the mouse
    // cycle periods; hub and device-object lists use per-pass breathing and the hub periods.
    const bool mouse = m_kind == ELightListKind::Mouse;
    const size_t count = std::min(frame.size(), m_entries.size());
    for (size_t i = 0; i < count; ++i) {
        const SLightListEntry& e = m_entries[i];
        SLightListState& s = m_states[i];
        AdvanceFlash(s, Period(kSmallFlashTicks, e.speed) * kFlashMsPerTick, nowMs);
        if (!e.present) {
            continue;
        }
        switch (e.mode) {
            case kSmBreathing:
                if (mouse) {
                    MouseBreathing(e, s);
                    frame[i] = BreathingLed(e, s);
                } else {
                    frame[i] = HubBreathing(e, s);
                }
                break;
            case kSmStatic:
                frame[i] = LedOf(OwnColour(e), Bright(e));
                break;
            case kSmFlash:
                frame[i] = FlashLed(e, s);
                break;
            case kSmCycle:
                AdvanceCycle(s, Period(mouse ? kMouseCyclePeriods : kHubCyclePeriods, e.speed), 1);
                frame[i] = CycleLed(e, s);
                break;
            case kSmOff:
                frame[i] = {};
                break;
            default:
                break;
        }
    }
}

// Entries and States return copies taken under the lock, so a reader never sees a rebuild half
// done.
std::vector<SLightListEntry> CLightList::Entries() const {
    const std::lock_guard lock(m_lock);
    return m_entries;
}

std::vector<SLightListState> CLightList::States() const {
    const std::lock_guard lock(m_lock);
    return m_states;
}

}  // namespace orvex
