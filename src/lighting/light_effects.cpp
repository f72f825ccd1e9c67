/*
 * Turns a nine-byte light record into frames for the keyboard, mouse, mouse pad, hub and headset.
 * The record converts to and from its byte form field by field in declaration order, and
 * MakeLightRecord fills one from a profile setting plus a direction flag. Each StepEffect overload
 * maps the record's effect id, numbered differently per device, to one of the primitives in the
 * anonymous namespace. Those primitives advance the light's SEffectState counters and rewrite its
 * frame. Flashing effects toggle by the nowMs passed in, while every other effect moves exactly
 * one step per call.
 */
#include "lighting/light_effects.h"

namespace orvex {

// Byte order follows the declaration of SLightRecord, with the slot as byte 0;
// LightRecordFromBytes reads the same order, so the two round-trip.
std::array<uint8_t, 9> LightRecordBytes(const SLightRecord& r) {
    return {r.slot,       r.effect, r.brightness, r.speed, r.direction,
            r.multiColor, r.red,    r.green,      r.blue};
}

SLightRecord LightRecordFromBytes(std::span<const uint8_t, 9> b) {
    return {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]};
}

// The slot is not taken from the setting and stays 0; any true direction is stored as 1, false as
// 0, and the other fields are copied unchanged.
SLightRecord MakeLightRecord(const SLightSetting& s, bool direction) {
    SLightRecord record;
    record.effect = s.effect;
    record.brightness = s.brightness;
    record.speed = s.speed;
    record.direction = direction ? 1 : 0;
    record.multiColor = s.multiColor;
    record.red = s.red;
    record.green = s.green;
    record.blue = s.blue;
    return record;
}

namespace {

// Wheel moves the hue by 16 when a breath ends, SevenColour and FourColour step a colour-list
// index there instead, and Drifting moves the hue on every step.
enum class EBreathing { Wheel, SevenColour, FourColour, Drifting };
enum class EFlash { Wheel, FourColour };

SRgb FixedColour(const SLightRecord& r) {
    return {r.red, r.green, r.blue};
}

// Any non-zero direction byte counts as forward.
bool Forward(const SLightRecord& r) {
    return r.direction != 0;
}

// The record's brightness byte is passed through BrightnessValue before it is used as an LED
// brightness.
uint8_t Bright(const SLightRecord& r) {
    return BrightnessValue(r.brightness);
}

// The colour-list index is shared by the seven- and four-colour effects; read it within the
// list at hand.
template <size_t N>
SRgb ListColour(const std::array<SRgb, N>& list, uint8_t index) {
    // Taking the index modulo N means an index left at 5 by the seven-colour effect reads entry 1
    // of a four-entry list.
    return list[index % N];
}

// Writes the same colour and brightness to every LED of the span; an empty span is left as it is.
void Fill(std::span<SLed> frame, SRgb colour, uint8_t brightness) {
    for (SLed& led : frame) {
        led = {colour.red, colour.green, colour.blue, brightness};
    }
}

void Static(std::span<SLed> frame, const SLightRecord& r) {
    Fill(frame, FixedColour(r), Bright(r));
}

// Off is every LED black at brightness 0.
void Off(std::span<SLed> frame) {
    Fill(frame, {}, 0);
}

// phaseStep sets how far the phase moves per call within 0 to 127; the headset passes 4, so
// forward it runs 0, 4, …, 124 and a breath takes 32 steps instead of 128.
void Breathing(std::span<SLed> frame, SEffectState& s, const SLightRecord& r, EBreathing variant,
               uint8_t phaseStep = 1) {
    // Forward the phase wraps to 0; backward it wraps to 128 - phaseStep. A breath therefore ends
    // each time the phase comes back to 0.
    s.phase = DirectedStep(s.phase, phaseStep, 128, Forward(r));
    // Drifting ignores breath boundaries and moves the hue one wheel entry per step, so the colour
    // changes during the breath.
    if (variant == EBreathing::Drifting) {
        s.hue = DirectedStep(s.hue, 1, kWheelHues, Forward(r));
    } else if (s.phase == 0) {
        switch (variant) {
            case EBreathing::Wheel: {
                // The sum is computed in unsigned so it does not wrap at 256 before the
                // comparison; a sum past kWheelHues restarts the hue at 0.
                const unsigned hue = s.hue + 16u;
                s.hue = hue > kWheelHues ? 0 : static_cast<uint8_t>(hue);
                break;
            }
            case EBreathing::SevenColour:
                // The index wraps to 0 at the end of kSevenColours.
                s.colourIndex = static_cast<uint8_t>((s.colourIndex + 1) % kSevenColours.size());
                break;
            case EBreathing::FourColour:
                s.colourIndex = static_cast<uint8_t>((s.colourIndex + 1) % kFourColours.size());
                break;
            case EBreathing::Drifting:
                break;
        }
    }
    const bool multi = r.multiColor != 0;
    // Colour precedence is as follows. FourColour always uses its list, even with multiColor off.
    // SevenColour uses its list only with multiColor set. Wheel and Drifting take the wheel hue
    // with multiColor set. Anything else uses the record's fixed RGB.
    SRgb colour = FixedColour(r);
    if (variant == EBreathing::FourColour) {
        colour = ListColour(kFourColours, s.colourIndex);
    } else if (multi && variant == EBreathing::SevenColour) {
        colour = ListColour(kSevenColours, s.colourIndex);
    } else if (multi) {
        colour = kColourWheel[s.hue];
    }
    // The LED brightness is the record's brightness scaled by the curve value at the phase; the
    // modulo keeps the read inside kBreathingCurve whatever its length.
    Fill(frame, colour, Dim(Bright(r), kBreathingCurve[s.phase % kBreathingCurve.size()]));
}

// Toggles by elapsed time rather than by passes, so the rhythm holds whatever the pass rate.
void Flash(std::span<SLed> frame, SEffectState& s, const SLightRecord& r, uint32_t nowMs,
           uint32_t periodMs, EFlash variant) {
    // Unsigned subtraction keeps the elapsed time right across a wrap of the millisecond count,
    // e.g. toggledAt 4294967290 and nowMs 10 give 16. With on false and toggledAt 0, the first
    // call at or after one period turns the light on.
    if (nowMs - s.toggledAt >= periodMs) {
        s.on = !s.on;
        s.toggledAt = nowMs;
        // The wheel variant moves the hue 14 on every toggle. The four-colour variant moves to the
        // next colour only when going dark, so each colour lasts a whole on-phase.
        if (variant == EFlash::Wheel) {
            const unsigned hue = s.hue + 14u;
            s.hue = hue >= kWheelHues ? 0 : static_cast<uint8_t>(hue);
        } else if (!s.on) {
            s.colourIndex = s.colourIndex >= kFourColours.size() - 1
                                ? 0
                                : static_cast<uint8_t>(s.colourIndex + 1);
        }
    }
    // While off, the frame is blanked on every step, whatever the colour state.
    if (!s.on) {
        Off(frame);
        return;
    }
    SRgb colour = FixedColour(r);
    if (variant == EFlash::FourColour) {
        colour = ListColour(kFourColours, s.colourIndex);
    } else if (r.multiColor != 0) {
        colour = kColourWheel[s.hue];
    }
    Fill(frame, colour, Bright(r));
}

// Moves the hue one wheel entry per call and paints every LED that colour. Keyboard, mouse and
// mouse pad always pass true here; hub and headset pass the record's direction.
void ColourCycle(std::span<SLed> frame, SEffectState& s, const SLightRecord& r, bool forward) {
    s.hue = DirectedStep(s.hue, 1, kWheelHues, forward);
    Fill(frame, kColourWheel[s.hue], Bright(r));
}

// The period is the effect's ticks at the record's speed times milliseconds per tick, e.g. 6 ticks
// at 50 ms gives a 300 ms toggle period.
uint32_t FlashPeriod(ELightKind kind, const SLightRecord& r, uint32_t msPerTick) {
    return EffectTicks(kind, r.effect, r.speed) * msPerTick;
}

// Paints the three frame entries of one group. Entry 17 appears in groups 0 and 1, so group 1,
// drawn later, decides its colour.
void DrawGroup(SMouseLight& light, size_t group, SRgb colour, uint8_t brightness) {
    for (uint8_t entry : kMouseGroups[group]) {
        light.frame[entry] = {colour.red, colour.green, colour.blue, brightness};
    }
}

// With multiColor set, each group gets a wheel hue 14 beyond the previous one. Otherwise each
// group gets the fixed colour dimmed by the wave curve, at a phase 10 beyond the previous group.
// In that case the first group already sits 10 past the stepped phase.
void GroupWave(SMouseLight& light, const SLightRecord& r) {
    SEffectState& s = light.state;
    if (r.multiColor != 0) {
        // The 9 × 14 added by the groups carry into the next step.
        s.hue = DirectedStep(s.hue, 2, kWheelHues, Forward(r));
        for (size_t g = 0; g < kMouseGroups.size(); ++g) {
            DrawGroup(light, g, kColourWheel[s.hue], Bright(r));
            s.hue = static_cast<uint8_t>((s.hue + 14u) % kWheelHues);
        }
        return;
    }
    // Like the hue above, the phase keeps its 9 × 10 offset from the group loop into the next
    // step.
    s.phase = DirectedStep(s.phase, 2, kWaveCurve.size(), Forward(r));
    for (size_t g = 0; g < kMouseGroups.size(); ++g) {
        s.phase = static_cast<uint8_t>((s.phase + 10u) % kWaveCurve.size());
        DrawGroup(light, g, FixedColour(r), Dim(Bright(r), kWaveCurve[s.phase]));
    }
}

// Fade steps for the main-window mouse: 15, 10, 7 and 3 for intensities from 128, 64, 32 and 17
// up, so 255 becomes 240.
uint8_t Decayed(uint8_t intensity) {
    return DecayedBy(intensity, {15, 10, 7, 3});
}

// Marked ring positions 0 to 8 relight their group at 255, then the ring rotates one position over
// 23 and every group fades. Positions 9 to 22 light nothing, so a single mark spends 14 steps away
// from the groups before it returns.
void RunningLight(SMouseLight& light, const SLightRecord& r) {
    constexpr uint32_t kAll = (1u << kRunningLightRing) - 1;
    constexpr unsigned kLast = kRunningLightRing - 1;
    SEffectState& s = light.state;
    s.hue = DirectedStep(s.hue, 2, kWheelHues, Forward(r));
    for (size_t g = 0; g < light.intensity.size(); ++g) {
        // The mark lights its group before the ring rotates, so the ring of 1 set by
        // RestartRunningLight lights group 0 on the next step.
        if ((light.ring >> g) & 1u) {
            light.intensity[g] = 255;
        }
    }
    // Bits above position 22 are dropped before rotating so they cannot rotate into the ring.
    const uint32_t ring = light.ring & kAll;
    light.ring =
        Forward(r) ? (ring >> 1) | ((ring & 1u) << kLast) : ((ring << 1) | (ring >> kLast)) & kAll;
    for (size_t g = 0; g < light.intensity.size(); ++g) {
        light.intensity[g] = Decayed(light.intensity[g]);
        SRgb colour = FixedColour(r);
        if (r.multiColor != 0) {
            // Group g takes hue s.hue + 14 × (g + 1), reduced modulo 256 by the byte cast.
            auto hue = static_cast<uint8_t>(s.hue + 14 * (g + 1));
            colour = kColourWheel[hue == 255 ? 0 : hue];
        }
        DrawGroup(light, g, colour, Dim(Bright(r), light.intensity[g]));
    }
}

// The hue moves on each of the 11 steps whose phase is 0 to 10, not once per breath. Forward it
// adds 15, and values from 240 up restart at 0; backward it adds 13 with byte wrap.
void MousePadBreathing(SMousePadLight& light, const SLightRecord& r) {
    SEffectState& s = light.state;
    s.phase = DirectedStep(s.phase, 1, kBreathingCurve.size(), Forward(r));
    if (s.phase <= 10) {
        if (Forward(r)) {
            s.hue = s.hue >= 240 ? 0 : static_cast<uint8_t>(s.hue + 15);
        } else {
            s.hue = static_cast<uint8_t>(s.hue + 13);
        }
    }
    const SRgb colour = r.multiColor != 0 ? kColourWheel[s.hue] : FixedColour(r);
    Fill(light.frame, colour, Dim(Bright(r), kBreathingCurve[s.phase % kBreathingCurve.size()]));
}

// No counter is stepped before the loop. Each LED moves the hue or phase 12 on from the previous
// LED, and with 15 LEDs the next call starts 180 further on, which is what moves the wave. The
// direction byte is not read.
void MousePadWave(SMousePadLight& light, const SLightRecord& r) {
    SEffectState& s = light.state;
    for (SLed& led : light.frame) {
        if (r.multiColor != 0) {
            const SRgb colour = kColourWheel[s.hue];
            s.hue = static_cast<uint8_t>((s.hue + 12u) % kWheelHues);
            led = {colour.red, colour.green, colour.blue, Bright(r)};
        } else {
            s.phase = static_cast<uint8_t>((s.phase + 12u) % kWaveCurve.size());
            led = {r.red, r.green, r.blue, Dim(Bright(r), kWaveCurve[s.phase])};
        }
    }
}

// With multiColor set, the base hue moves one entry in the record's direction and LED i shows the
// hue 16 × i further on, leaving the base itself unchanged. Otherwise the phase moves 2,
// restarting at 0 at the curve's end regardless of direction, and then 7 per LED, which carries
// into the next call.
void HubWave(SHubLight& light, const SLightRecord& r) {
    SEffectState& s = light.state;
    if (r.multiColor != 0) {
        s.hue = DirectedStep(s.hue, 1, kWheelHues, Forward(r));
        for (size_t i = 0; i < light.frame.size(); ++i) {
            const SRgb colour = kColourWheel[(s.hue + 16 * i) % kWheelHues];
            light.frame[i] = {colour.red, colour.green, colour.blue, Bright(r)};
        }
        return;
    }
    const unsigned start = s.phase + 2u;
    s.phase = start >= kWaveCurve.size() ? 0 : static_cast<uint8_t>(start);
    for (SLed& led : light.frame) {
        s.phase = static_cast<uint8_t>((s.phase + 7u) % kWaveCurve.size());
        led = {r.red, r.green, r.blue, Dim(Bright(r), kWaveCurve[s.phase])};
    }
}

}  // namespace

// Bands are tried from the highest down. With steps {15, 10, 7, 3}, 100 falls in the 64 band and
// becomes 90, 20 becomes 17, 10 becomes 9, and 0 stays 0.
uint8_t DecayedBy(uint8_t intensity, const std::array<uint8_t, 4>& steps) {
    constexpr std::array<uint8_t, 4> kBands = {128, 64, 32, 17};
    for (size_t band = 0; band < kBands.size(); ++band) {
        if (intensity >= kBands[band]) {
            return static_cast<uint8_t>(intensity - steps[band]);
        }
    }
    return intensity >= 1 ? intensity - 1 : 0;
}

// The held keys are copied out before the key-matrix state is cleared, then put back, and the hues
// are reseeded on the cleared state. Of SEffectState only the phase is reset; hue, colour index,
// flash state and tick count carry over.
void ResetKeyboardEffect(SKeyboardLight& light) {
    light.state.phase = 0;
    const std::array<bool, kKeyboardKeys> held = light.keys.held;
    light.keys = {};
    light.keys.held = held;
    ReseedKeyHues(light.keys);
}

// Ids 0, 1, 2, 7, 11, 12 and 13 use the shared primitives, and every other id goes to
// StepKeyMatrixEffect. The flash period counts 50 ms per tick.
void StepEffect(SKeyboardLight& light, const SLightRecord& r, uint32_t nowMs) {
    constexpr uint32_t kMsPerTick = 50;
    switch (r.effect) {
        case 0:
            Breathing(light.frame, light.state, r, EBreathing::SevenColour);
            break;
        case 1:
            Static(light.frame, r);
            break;
        case 2:
            Flash(light.frame, light.state, r, nowMs, FlashPeriod(light.kKind, r, kMsPerTick),
                  EFlash::Wheel);
            break;
        case 7:
            ColourCycle(light.frame, light.state, r, true);
            break;
        case 11:
            Breathing(light.frame, light.state, r, EBreathing::FourColour);
            break;
        case 12:
            Flash(light.frame, light.state, r, nowMs, FlashPeriod(light.kKind, r, kMsPerTick),
                  EFlash::FourColour);
            break;
        case 13:
            Off(light.frame);
            break;
        default:
            StepKeyMatrixEffect(light, r);
            break;
    }
}

// Only the ring is reset; intensities, hue and tick count keep their values, so groups still lit
// fade out normally.
void RestartRunningLight(SMouseLight& light) {
    light.ring = 1;
}

// Mouse ids 0 to 8, with the flash period at 50 ms per tick; any higher id leaves the frame
// untouched.
void StepEffect(SMouseLight& light, const SLightRecord& r, uint32_t nowMs) {
    constexpr uint32_t kMsPerTick = 50;
    switch (r.effect) {
        case 0:
            GroupWave(light, r);
            break;
        case 1:
            Flash(light.frame, light.state, r, nowMs, FlashPeriod(light.kKind, r, kMsPerTick),
                  EFlash::Wheel);
            break;
        case 2:
            Breathing(light.frame, light.state, r, EBreathing::Wheel);
            break;
        case 3:
            Static(light.frame, r);
            break;
        case 4:
            RunningLight(light, r);
            break;
        case 5:
            ColourCycle(light.frame, light.state, r, true);
            break;
        case 6:
            Breathing(light.frame, light.state, r, EBreathing::FourColour);
            break;
        case 7:
            Flash(light.frame, light.state, r, nowMs, FlashPeriod(light.kKind, r, kMsPerTick),
                  EFlash::FourColour);
            break;
        case 8:
            Off(light.frame);
            break;
        default:
            break;
    }
}

// Mouse pad ids 0 to 5, at 200 ms per tick; breathing and wave use the pad's own versions.
void StepEffect(SMousePadLight& light, const SLightRecord& r, uint32_t nowMs) {
    constexpr uint32_t kMsPerTick = 200;
    switch (r.effect) {
        case 0:
            MousePadBreathing(light, r);
            break;
        case 1:
            Static(light.frame, r);
            break;
        case 2:
            Flash(light.frame, light.state, r, nowMs, FlashPeriod(light.kKind, r, kMsPerTick),
                  EFlash::Wheel);
            break;
        case 3:
            MousePadWave(light, r);
            break;
        case 4:
            ColourCycle(light.frame, light.state, r, true);
            break;
        case 5:
            Off(light.frame);
            break;
        default:
            break;
    }
}

// Hub breathing is the drifting variant, and its colour cycle follows the record's direction.
void StepEffect(SHubLight& light, const SLightRecord& r, uint32_t nowMs) {
    constexpr uint32_t kMsPerTick = 200;
    switch (r.effect) {
        case 0:
            Breathing(light.frame, light.state, r, EBreathing::Drifting);
            break;
        case 1:
            Static(light.frame, r);
            break;
        case 2:
            Flash(light.frame, light.state, r, nowMs, FlashPeriod(light.kKind, r, kMsPerTick),
                  EFlash::Wheel);
            break;
        case 3:
            HubWave(light, r);
            break;
        case 4:
            ColourCycle(light.frame, light.state, r, Forward(r));
            break;
        case 5:
            Off(light.frame);
            break;
        default:
            break;
    }
}

// Headset breathing is the wheel variant moving four phase units per step.
void StepEffect(SHeadsetLight& light, const SLightRecord& r, uint32_t nowMs) {
    constexpr uint32_t kMsPerTick = 200;
    switch (r.effect) {
        case 0:
            Breathing(light.frame, light.state, r, EBreathing::Wheel, 4);
            break;
        case 1:
            Static(light.frame, r);
            break;
        case 2:
            Flash(light.frame, light.state, r, nowMs, FlashPeriod(light.kKind, r, kMsPerTick),
                  EFlash::Wheel);
            break;
        case 3:
            ColourCycle(light.frame, light.state, r, Forward(r));
            break;
        case 4:
            Off(light.frame);
            break;
        default:
            break;
    }
}

}  // namespace orvex
