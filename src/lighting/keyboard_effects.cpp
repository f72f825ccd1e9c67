/*
 * Runs the keyboard effects that depend on where keys sit. Each StepKeyMatrixEffect call advances
 * one frame of the chosen effect: it updates the per-key intensity, hue and fade bytes and the
 * ripple masks in SKeyMatrixState, then writes colour and brightness into the light's frame. Key
 * presses reach this state through OnKeyboardKeyEvent, which only the reactive glow and the ripple
 * answer; DecodeKeyEvent first turns a device event code into a logical key. SelectKeyboardEffect
 * resets the engine state when the effect changes. The header's constant tables drive the
 * geometry, and kKeyCells inverts the key matrix at compile time.
 */
#include "lighting/keyboard_effects.h"

#include <algorithm>

#include "lighting/light_effects.h"

namespace orvex {

// A key's index is also its LED index in frame[key], so the two counts must match.
static_assert(kKeyboardKeys == kKeyboardLeds);

namespace {

constexpr std::array<SMatrixCell, kKeyboardKeys + 1> MakeKeyCells() {
    // Entry kKeyboardKeys stands for "no cell".
    std::array<SMatrixCell, kKeyboardKeys + 1> cells{};
    for (auto& cell : cells) {
        cell = {0xFF, 0xFF};
    }
    // Inverts kKeyMatrix: for example, key 0 at column 2, row 0 gets cells[0] = {2, 0}. Keys that
    // never appear keep {0xFF, 0xFF}.
    for (size_t c = 0; c < kMatrixColumns; ++c) {
        for (size_t r = 0; r < kMatrixRows; ++r) {
            const uint8_t key = kKeyMatrix[c][r];
            // kNoKey entries (126) are skipped, so the extra slot always stays "no cell".
            if (key < kKeyboardKeys) {
                cells[key] = {static_cast<uint8_t>(c), static_cast<uint8_t>(r)};
            }
        }
    }
    return cells;
}

constexpr auto kKeyCells = MakeKeyCells();

// The reactive glow's neighbourhood of a pressed key: what each neighbour gains on a press and
// loses on a release.
struct SNeighbour {
    int8_t dc;
    int8_t dr;
    uint8_t gain;
    uint8_t loss;
};
// Offsets are (column, row). The four direct neighbours gain 150 on a press and lose only 15 on a
// release. The two-row and diagonal offsets gain 90, and the two-column offsets gain 60.
constexpr std::array<SNeighbour, 12> kGlowNeighbours = {{
    {0, -1, 150, 15},
    {0, 1, 150, 15},
    {-1, 0, 150, 15},
    {1, 0, 150, 15},
    {0, -2, 90, 90},
    {0, 2, 90, 90},
    {-1, -1, 90, 90},
    {-1, 1, 90, 90},
    {1, -1, 90, 90},
    {1, 1, 90, 90},
    {-2, 0, 60, 90},
    {2, 0, 60, 90},
}};

// Off-matrix cells read as kNoKey, which every caller rejects with its key < kKeyboardKeys test.
uint8_t KeyAt(int column, int row) {
    if (column < 0 || row < 0 || column >= static_cast<int>(kMatrixColumns) ||
        row >= static_cast<int>(kMatrixRows)) {
        return kNoKey;
    }
    return kKeyMatrix[static_cast<size_t>(column)][static_cast<size_t>(row)];
}

bool Forward(const SLightRecord& r) {
    return r.direction != 0;
}

uint8_t Bright(const SLightRecord& r) {
    return BrightnessValue(r.brightness);
}

SRgb KeyColour(const SKeyMatrixState& keys, const SLightRecord& r, size_t key) {
    // With multiColor set, each key shows its own wheel hue; otherwise every key takes the
    // record's single colour.
    return r.multiColor != 0 ? kColourWheel[keys.hue[key]] : SRgb{r.red, r.green, r.blue};
}

// Every key in its own colour (wheel[hue] or the fixed colour) dimmed by its intensity.
void DrawIntensities(SKeyboardLight& light, const SLightRecord& r) {
    const SKeyMatrixState& keys = light.keys;
    for (size_t key = 0; key < kKeyboardKeys; ++key) {
        const SRgb colour = KeyColour(keys, r, key);
        light.frame[key] = {colour.red, colour.green, colour.blue,
                            Dim(Bright(r), keys.intensity[key])};
    }
}

// ---- column wave --------------------------------------------------------------------------

void ColumnWave(SKeyboardLight& light, const SLightRecord& r) {
    uint8_t& phase = light.state.phase;
    const bool multi = r.multiColor != 0;
    // The phase advances one step per frame, within the wheel's hue count in colour or the curve's
    // length otherwise, in the direction Forward(r) gives.
    phase = DirectedStep(phase, 1, multi ? kWheelHues : kWaveCurve.size(), Forward(r));
    for (size_t c = 0; c < kMatrixColumns; ++c) {
        SLed led;
        if (multi) {
            // Column c shows hue phase + 7c, wrapped at kWheelHues, so neighbouring columns sit
            // seven hues apart.
            const SRgb colour = kColourWheel[(phase + 7 * c) % kWheelHues];
            led = {colour.red, colour.green, colour.blue, Bright(r)};
        } else {
            // A phase left over from the multi-colour wave may lie above the curve.
            const size_t index = (phase + 7 * (c + 1)) % kWaveCurve.size();
            led = {r.red, r.green, r.blue, Dim(Bright(r), kWaveCurve[index])};
        }
        // Every key in the column gets the same LED, and kNoKey cells are skipped.
        for (uint8_t key : kKeyMatrix[c]) {
            if (key < kKeyboardKeys) {
                light.frame[key] = led;
            }
        }
    }
}

// ---- diagonal sweep -----------------------------------------------------------------------

void Sweep(SKeyboardLight& light, const SLightRecord& r) {
    SKeyMatrixState& keys = light.keys;
    // Direction flag clear runs the rows upwards; set runs them downwards.
    uint8_t& row = light.state.phase;
    row = DirectedStep(row, 1, kSweepRows, !Forward(r));
    // The modulo keeps the table index in range whatever value phase holds.
    for (uint8_t key : kSweepTable[row % kSweepRows]) {
        if (key < kKeyboardKeys) {
            // Keys at the current sweep position restart at full intensity and hue 0. The loop
            // below then takes 5 from every key each frame, so a lit key goes dark after 51 frames
            // (255 / 5). In colour mode the brightness stays constant and the hue drifts upward by
            // 3, capped at 255.
            keys.intensity[key] = 255;
            keys.hue[key] = 0;
        }
    }
    for (size_t key = 0; key < kKeyboardKeys; ++key) {
        keys.intensity[key] = keys.intensity[key] >= 5 ? keys.intensity[key] - 5 : 0;
        keys.hue[key] = static_cast<uint8_t>(std::min(255, keys.hue[key] + 3));
        if (r.multiColor != 0) {
            const SRgb colour = kColourWheel[keys.hue[key]];
            light.frame[key] = {colour.red, colour.green, colour.blue, Bright(r)};
        } else {
            light.frame[key] = {r.red, r.green, r.blue, Dim(Bright(r), keys.intensity[key])};
        }
    }
}

// ---- per-key hue cycle --------------------------------------------------------------------

void KeyHueCycle(SKeyboardLight& light, const SLightRecord& r) {
    SKeyMatrixState& keys = light.keys;
    for (size_t key = 0; key < kKeyboardKeys; ++key) {
        const unsigned hue = keys.hue[key] + 1u;
        // Wrapping at kWheelHues lets each key cycle on its own from the start ReseedKeyHues gave
        // it.
        keys.hue[key] = hue >= kWheelHues ? 0 : static_cast<uint8_t>(hue);
        const SRgb colour = kColourWheel[keys.hue[key]];
        light.frame[key] = {colour.red, colour.green, colour.blue, Bright(r)};
    }
}

// ---- reactive glow ------------------------------------------------------------------------

void ReactiveGlow(SKeyboardLight& light, const SLightRecord& r) {
    SKeyMatrixState& keys = light.keys;
    for (size_t key = 0; key < kKeyboardKeys; ++key) {
        uint8_t& level = keys.intensity[key];
        // Rising keys climb 15 per frame and stay at 255. Falling keys drop 5 per frame and turn
        // Idle at 0, so a released key at 255 takes 51 frames to go dark. Idle keys keep their
        // level.
        if (keys.fade[key] == EKeyFade::Rising) {
            level = static_cast<uint8_t>(std::min(255, level + 15));
        } else if (keys.fade[key] == EKeyFade::Falling) {
            level = level > 5 ? level - 5 : 0;
            if (level == 0) {
                keys.fade[key] = EKeyFade::Idle;
            }
        }
    }
    DrawIntensities(light, r);
}

// Whether a held key other than `except` lies in the neighbourhood of the cell.
bool NearHeldKey(const SKeyMatrixState& keys, SMatrixCell cell, uint8_t except) {
    const auto held = [&](int column, int row) {
        const uint8_t key = KeyAt(column, row);
        return key < kKeyboardKeys && key != except && keys.held[key];
    };
    // The cell's own key counts when held, so a neighbour that is itself held down never starts
    // falling.
    if (held(cell.column, cell.row)) {
        return true;
    }
    return std::any_of(kGlowNeighbours.begin(), kGlowNeighbours.end(), [&](const SNeighbour& n) {
        return held(cell.column + n.dc, cell.row + n.dr);
    });
}

void GlowKeyEvent(SKeyMatrixState& keys, uint8_t key, SMatrixCell cell, bool pressed) {
    // On a press, each neighbour gains its amount, capped at 255: a direct neighbour at 50 reaches
    // 200, and one at 200 reaches 255. On a release, the key and each neighbour start falling only
    // if no other held key lies near them.
    if (pressed) {
        keys.intensity[key] = 255;
        keys.fade[key] = EKeyFade::Rising;
    } else if (!NearHeldKey(keys, cell, key)) {
        keys.fade[key] = EKeyFade::Falling;
    }
    for (const SNeighbour& n : kGlowNeighbours) {
        const int column = cell.column + n.dc;
        const int row = cell.row + n.dr;
        const uint8_t other = KeyAt(column, row);
        if (other >= kKeyboardKeys) {
            continue;
        }
        if (pressed) {
            keys.intensity[other] =
                static_cast<uint8_t>(std::min(255, keys.intensity[other] + n.gain));
            keys.fade[other] = EKeyFade::Rising;
        } else if (!NearHeldKey(keys, {static_cast<uint8_t>(column), static_cast<uint8_t>(row)},
                                key)) {
            keys.fade[other] = EKeyFade::Falling;
            keys.intensity[other] =
                keys.intensity[other] > n.loss ? keys.intensity[other] - n.loss : 0;
        }
    }
}

// ---- ripple -------------------------------------------------------------------------------

void MarkCell(SKeyMatrixState& keys, SMatrixCell cell) {
    // The same bit goes into all four masks, so one press starts a ripple spreading in four
    // diagonal directions.
    for (TRippleMask& mask : keys.masks) {
        mask[cell.column] |= static_cast<uint8_t>(1u << cell.row);
    }
}

// Lights a key as the ripple and the show do: full intensity and, in colour, the next hue.
void LightKey(SKeyMatrixState& keys, const SLightRecord& r, uint8_t key) {
    if (key >= kKeyboardKeys) {
        return;
    }
    keys.intensity[key] = 255;
    if (r.multiColor != 0) {
        keys.hue[key] = keys.hueCounter;
        // The counter wraps modulo 256, so successive lit keys get hues 0, 11, 22 and so on from a
        // fresh state.
        keys.hueCounter = static_cast<uint8_t>(keys.hueCounter + 11);
    }
}

void LightMarkedKeys(SKeyMatrixState& keys, const SLightRecord& r) {
    for (size_t c = 0; c < kMatrixColumns; ++c) {
        // This is the union of the four masks for one column. Bits 6 and 7 are never read, because
        // row stops at 5, and kNoKey cells are ignored by LightKey.
        uint8_t marked = 0;
        for (const TRippleMask& mask : keys.masks) {
            marked |= mask[c];
        }
        for (size_t row = 0; row < kMatrixRows; ++row) {
            if ((marked >> row) & 1u) {
                LightKey(keys, r, kKeyMatrix[c][row]);
            }
        }
    }
}

// Shifting left moves a bit towards row 5; past bit 7 it drops out.
uint8_t ShiftDown(uint8_t bits) {
    return static_cast<uint8_t>(bits << 1);
}
// Shifting right moves a bit towards row 0, where it drops out.
uint8_t ShiftUp(uint8_t bits) {
    return static_cast<uint8_t>(bits >> 1);
}

// Spreads towards lower columns: each column takes its own bits shifted plus its right
// neighbour's old bits.
void SpreadLeft(TRippleMask& m, uint8_t (*shift)(uint8_t)) {
    // Ascending order reads m[c+1] before it changes. One down-left step turns a bit at column 5,
    // row 2 into bits at column 4, row 2 and column 5, row 3.
    for (size_t c = 0; c + 1 < kMatrixColumns; ++c) {
        m[c] = static_cast<uint8_t>(shift(m[c]) | m[c + 1]);
    }
    m[kMatrixColumns - 1] = shift(m[kMatrixColumns - 1]);
}

// Spreads towards higher columns: each column hands its bits to the right, then shifts.
void SpreadRight(TRippleMask& m, uint8_t (*shift)(uint8_t)) {
    // Descending order shifts column c+1 before it receives m[c]'s unshifted bits. One down-right
    // step turns column 5, row 2 into column 6, row 2 and column 5, row 3.
    m[kMatrixColumns - 1] = shift(m[kMatrixColumns - 1]);
    for (size_t c = kMatrixColumns - 1; c-- > 0;) {
        m[c + 1] |= m[c];
        m[c] = shift(m[c]);
    }
}

void SpreadMasks(SKeyMatrixState& keys) {
    SpreadLeft(keys.masks[kDownLeft], ShiftDown);
    SpreadRight(keys.masks[kDownRight], ShiftDown);
    SpreadRight(keys.masks[kUpRight], ShiftUp);
    SpreadLeft(keys.masks[kUpLeft], ShiftUp);
}

uint8_t RippleDecay(uint8_t level) {
    // The steps shrink with the level, so fades slow near dark: 255, 225, 195, 165, 135, 105, 85,
    // 65, 45, 35, 25, 20, 15, 11, 7, then 0.
    if (level >= 128) {
        return level - 30;
    }
    if (level >= 64) {
        return level - 20;
    }
    if (level >= 32) {
        return level - 10;
    }
    if (level >= 17) {
        return level - 5;
    }
    if (level >= 9) {
        return level - 4;
    }
    return 0;
}

void DecayAll(SKeyMatrixState& keys) {
    for (uint8_t& level : keys.intensity) {
        level = RippleDecay(level);
    }
}

void RippleStep(SKeyboardLight& light, const SLightRecord& r) {
    // Lighting comes before spreading, so a key pressed since the last frame lights now. Decay
    // comes after lighting, so a newly lit key draws at 225.
    LightMarkedKeys(light.keys, r);
    SpreadMasks(light.keys);
    DecayAll(light.keys);
    DrawIntensities(light, r);
}

// Column 9 feeds itself: once only the top or only the hidden row 6 is left, all four masks
// get it again.
void FeedEndlessRipple(SKeyMatrixState& keys) {
    constexpr size_t kColumn = 9;
    uint8_t together = 0;
    for (const TRippleMask& mask : keys.masks) {
        together |= mask[kColumn];
    }
    // Any other combination, an empty column included, leaves the masks alone; ArmEndlessRipple
    // supplies the first 0x40.
    if (together == 0x01 || together == 0x40) {
        for (TRippleMask& mask : keys.masks) {
            mask[kColumn] |= together;
        }
    }
}

// ---- show ---------------------------------------------------------------------------------

constexpr uint8_t kShowOpeningSteps = 20;
constexpr uint8_t kShowPairSteps = 31;
constexpr uint8_t kShowFadeKey = 72;
constexpr uint8_t kShowRippleKey = 52;
constexpr uint8_t kShowEndKey = 124;

void Show(SKeyboardLight& light, const SLightRecord& r) {
    SKeyMatrixState& keys = light.keys;
    // Stage 0 lights one opening row per frame for 20 frames. Stage 1 lights 31 pairs, cycling the
    // 16-entry pair table, then waits for key 72 to reach 0. Stage 2 seeds a ripple at key 52's
    // cell. Stage 3 spreads it until key 124 lights, and stage 4 until it is dark again. An
    // unknown stage restarts at 0.
    switch (keys.showStage) {
        case 0:
            // Slots of 255 are ignored by LightKey's range check.
            for (uint8_t key : kShowTable[keys.showStep % kShowTable.size()]) {
                LightKey(keys, r, key);
            }
            if (++keys.showStep >= kShowOpeningSteps) {
                keys.showStage = 1;
                keys.showStep = 0;
            }
            break;
        case 1:
            if (keys.showStep < kShowPairSteps) {
                for (uint8_t key : kShowPairs[keys.showStep % kShowPairs.size()]) {
                    LightKey(keys, r, key);
                }
                ++keys.showStep;
            } else if (keys.intensity[kShowFadeKey] == 0) {
                keys.showStage = 2;
                keys.showStep = 0;
            }
            break;
        case 2:
            if (const auto cell = KeyCell(kShowRippleKey)) {
                MarkCell(keys, *cell);
            }
            // The stage advances even when the key has no cell.
            keys.showStage = 3;
            break;
        case 3:
        case 4:
            LightMarkedKeys(keys, r);
            SpreadMasks(keys);
            if (keys.showStage == 3 && keys.intensity[kShowEndKey] != 0) {
                keys.showStage = 4;
            }
            break;
        default:
            keys.showStage = 0;
            keys.showStep = 0;
            break;
    }
    DecayAll(keys);
    // This runs after DecayAll, so it sees this frame's decayed level.
    if (keys.showStage == 4 && keys.intensity[kShowEndKey] == 0) {
        keys.showStage = 0;
        keys.showStep = 0;
    }
    DrawIntensities(light, r);
}

}  // namespace

std::optional<SMatrixCell> KeyCell(uint8_t key) {
    // A column of 0xFF marks a key absent from the matrix.
    if (key >= kKeyboardKeys || kKeyCells[key].column == 0xFF) {
        return std::nullopt;
    }
    return kKeyCells[key];
}

bool IsKeyMatrixEffect(uint8_t effect) {
    switch (effect) {
        case kEffectRipple:
        case kEffectSweep:
        case kEffectColumnWave:
        case kEffectReactiveGlow:
        case kEffectKeyHueCycle:
        case kEffectEndlessRipple:
        case kEffectShow:
            return true;
        default:
            return false;
    }
}

bool StepKeyMatrixEffect(SKeyboardLight& light, const SLightRecord& r) {
    switch (r.effect) {
        case kEffectRipple:
            RippleStep(light, r);
            return true;
        case kEffectSweep:
            Sweep(light, r);
            return true;
        case kEffectColumnWave:
            ColumnWave(light, r);
            return true;
        case kEffectReactiveGlow:
            ReactiveGlow(light, r);
            return true;
        case kEffectKeyHueCycle:
            KeyHueCycle(light, r);
            return true;
        case kEffectEndlessRipple:
            if (!light.keys.endlessArmed) {
                ArmEndlessRipple(light.keys);
            }
            // Feeding runs before RippleStep, so a bit returned to column 9 is spread and lit in
            // the same frame.
            FeedEndlessRipple(light.keys);
            RippleStep(light, r);
            return true;
        case kEffectShow:
            Show(light, r);
            return true;
        default:
            return false;
    }
}

void ReseedKeyHues(SKeyMatrixState& keys) {
    uint8_t running = 0;
    for (uint8_t& hue : keys.hue) {
        // The choice of step depends on the value before the addition, and uint8_t arithmetic
        // wraps past 255.
        running = static_cast<uint8_t>(running + (running >= 160 && running <= 222 ? 97 : 33));
        hue = running;
    }
}

void ArmEndlessRipple(SKeyMatrixState& keys) {
    for (TRippleMask& mask : keys.masks) {
        // 0x40 is column 9's hidden row 6, the value FeedEndlessRipple looks for. It only lights
        // keys once the upward masks shift it into row 5.
        mask[9] |= 0x40;
    }
    keys.endlessArmed = true;
}

void SelectKeyboardEffect(SKeyboardLight& light, uint8_t effect) {
    ResetKeyboardEffect(light);
    if (effect == kEffectEndlessRipple) {
        ArmEndlessRipple(light.keys);
    }
}

void OnKeyboardKeyEvent(SKeyboardLight& light, uint8_t effect, uint8_t key, bool pressed) {
    const auto cell = KeyCell(key);
    if (!cell) {
        return;
    }
    // The held state is recorded under every effect, before the glow's release check, so that
    // check sees keys that went down while another effect ran.
    light.keys.held[key] = pressed;
    if (effect == kEffectReactiveGlow) {
        GlowKeyEvent(light.keys, key, *cell, pressed);
    } else if (effect == kEffectRipple && pressed) {
        MarkCell(light.keys, *cell);
    }
}

std::optional<SDeviceKeyEvent> DecodeKeyEvent(uint16_t code,
                                              std::span<const uint8_t> keyPositionMap) {
    bool pressed = false;
    // 0x500–0x5FF are presses and 0x600–0x6FF are releases. For example, 0x61A is a release at
    // position 0x1A.
    if (code >= kKeyPressedCode && code < kKeyPressedCode + 0x100) {
        pressed = true;
    } else if (code < kKeyReleasedCode || code >= kKeyReleasedCode + 0x100) {
        return std::nullopt;
    }
    const auto position = static_cast<uint8_t>(code & 0xFF);
    if (position == kNoKey) {
        return std::nullopt;  // the map's mark for "no position"
    }
    // The search scans the map up to the key count, and the first logical key whose entry equals
    // the position wins. If map[3] is 0x1A, code 0x61A gives key 3 released.
    const size_t keys = std::min(keyPositionMap.size(), kKeyboardKeys);
    for (size_t key = 0; key < keys; ++key) {
        if (keyPositionMap[key] == position) {
            return SDeviceKeyEvent{static_cast<uint8_t>(key), pressed};
        }
    }
    return std::nullopt;
}

}  // namespace orvex
