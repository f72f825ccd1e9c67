/*
 * Reads and writes the light configuration's per-kind lists of custom animations and the animation
 * files, installs the frames an effect id selects, and plays them back. InstallAnimationForEffect
 * reads the configuration and maps the effect id to a list entry with AnimationEntryForEffect. It
 * then reads the file that the entry's "Guid" names and installs the decoded frames into a
 * CAnimationSlot, whose generation counter rises under a mutex on every install. Each
 * CLightAnimationPlayer holds a reference to one slot. On every Pass it picks up a newer
 * generation, advances a phase counter by its kind's mode table, draws the current frame, and lets
 * EndPeriod move to the next frame as time passes. The slot is the only state shared between the
 * loading side and a player; the player's own state is unlocked and belongs to the thread that
 * calls Pass.
 */
#include "lighting/light_animation.h"

#include <algorithm>

#include "lighting/keyboard_effects.h"
#include "lighting/light_settings.h"
#include "profiles/json_value.h"

namespace orvex {

// ---- light configuration and animation files ----------------------------------------------

size_t AnimationListIndex(ELightKind kind) {
    // The configuration's lists follow the profile document's "Device" order.
    return static_cast<size_t>(DocumentIndexOf(kind));
}

// Only the first kAnimationKinds items of "LightInfo" are read, each giving the list at the same
// index. An item that is not an array is skipped, so that kind's list stays empty rather than
// failing the whole read.
TAnimationLists ReadLightConfig(const Json::Value& config) {
    TAnimationLists lists;
    const Json::Value& kinds = GetMember(config, "LightInfo");
    for (size_t k = 0; k < kAnimationKinds; ++k) {
        const Json::Value& list = GetItem(kinds, static_cast<Json::ArrayIndex>(k));
        if (!list.isArray()) {
            continue;
        }
        // Entries past kMaxListEntries are dropped, so a longer list keeps only its first
        // kMaxListEntries items.
        const auto count =
            static_cast<Json::ArrayIndex>(std::min<size_t>(list.size(), kMaxListEntries));
        lists[k].reserve(count);
        for (Json::ArrayIndex i = 0; i < count; ++i) {
            // Each entry keeps just the two strings, read with ReadString, in the file's order.
            // Effect ids select entries by this position.
            lists[k].push_back({ReadString(list[i], "LightName"), ReadString(list[i], "Guid")});
        }
    }
    return lists;
}

// Writes the inverse of ReadLightConfig: all kAnimationKinds arrays are always written, empty ones
// included, so each list keeps the index ReadLightConfig reads it from.
Json::Value LightConfigDocument(const TAnimationLists& lists) {
    Json::Value config(Json::objectValue);
    Json::Value& kinds = SetMember(config, "LightInfo");
    // Replaces whatever SetMember returned with a fresh empty array, so later appends start from
    // nothing.
    kinds = Json::Value(Json::arrayValue);
    for (size_t k = 0; k < kAnimationKinds; ++k) {
        Json::Value& list = SetItem(kinds, static_cast<Json::ArrayIndex>(k));
        list = Json::Value(Json::arrayValue);
        for (const SAnimationListEntry& entry : lists[k]) {
            Json::Value item(Json::objectValue);
            WriteString(item, "LightName", entry.name);
            WriteString(item, "Guid", entry.guid);
            list.append(std::move(item));
        }
    }
    return config;
}

// The light loads and the profile data read the same lists with the same offsets.
static_assert(BuiltInEffectCount(ELightKind::Keyboard) == kKeyboardAnimations.effectOffset);
static_assert(BuiltInEffectCount(ELightKind::Mouse) == kMouseAnimations.effectOffset);
static_assert(BuiltInEffectCount(ELightKind::MousePad) == kMousePadAnimations.effectOffset);
static_assert(BuiltInEffectCount(ELightKind::Headset) == kHeadsetAnimations.effectOffset);
static_assert(BuiltInEffectCount(ELightKind::Hub) == kHubAnimations.effectOffset);

// An id at or above the kind's built-in count selects entry id minus that count. For example, with
// 10 built-in effects, id 12 selects entry 2. A built-in id yields no entry.
std::optional<size_t> AnimationEntryForEffect(ELightKind kind, uint8_t effect) {
    if (IsBuiltInEffect(kind, effect)) {
        return std::nullopt;
    }
    return size_t{effect} - BuiltInEffectCount(kind);
}

// The one new-frame rule, for the editor and the files alike: "LEDDirection" 1 (the moving
// modes start in their forward direction), with the other values of the format's new frame.
SLightFrame NewAnimationFrame() {
    // Every field is set explicitly, so the result does not depend on SLightFrame's member
    // defaults.
    SLightFrame f;
    f.mode = 0;
    f.brightness = 3;
    f.speed = 2;
    f.direction = 1;
    f.multiColor = 1;
    f.red = 0;
    f.green = 153;
    f.blue = 255;
    f.time = 5000;
    f.cycle = 0;
    f.cycleTime = 1;
    return f;
}

// One object per frame under "LEDEffectList", in frame order. The key spellings ("Cyle",
// "CyleTime", "ActualCyle") are the format's and must stay as written. Direction and multi-colour
// are written as flags, so any nonzero value becomes true. "ActualCyle" is always 0.
Json::Value AnimationDocument(std::span<const SLightFrame> frames) {
    Json::Value document(Json::objectValue);
    Json::Value& list = SetMember(document, "LEDEffectList");
    list = Json::Value(Json::arrayValue);
    for (const SLightFrame& f : frames) {
        Json::Value item(Json::objectValue);
        WriteInt(item, "LEDREGMode", f.mode);
        WriteInt(item, "LEDBrightness", f.brightness);
        WriteInt(item, "LEDSpeed", f.speed);
        WriteFlag(item, "LEDDirection", f.direction != 0);
        WriteFlag(item, "LEDMultiColor", f.multiColor != 0);
        WriteInt(item, "red", f.red);
        WriteInt(item, "green", f.green);
        WriteInt(item, "blue", f.blue);
        WriteInt(item, "Time", f.time);
        WriteInt(item, "Cyle", f.cycle);
        WriteInt(item, "CyleTime", f.cycleTime);
        WriteInt(item, "ActualCyle", 0);
        list.append(std::move(item));
    }
    return document;
}

// ---- installed animation ------------------------------------------------------------------

void CAnimationSlot::Install(std::vector<SLightFrame> frames) {
    // The shared vector is built before the lock is taken, so the mutex only guards a pointer
    // swap. A player still holding the previous pointer keeps that const vector alive until it
    // takes the new one.
    auto shared = std::make_shared<const std::vector<SLightFrame>>(std::move(frames));
    const std::lock_guard lock(m_lock);
    m_frames = std::move(shared);
    // The counter rises on every install, even of identical or empty frames, so each install makes
    // every player restart its frame sequence.
    ++m_generation;
}

uint64_t CAnimationSlot::Generation() const {
    const std::lock_guard lock(m_lock);
    return m_generation;
}

// The comparison and the pointer copy happen under the same lock, so `seen` and `frames` always
// belong to one install. Both the slot and the player state start at generation 0, so nothing is
// taken before the first install.
bool CAnimationSlot::TakeIfNewer(uint64_t& seen, TFrames& frames) const {
    const std::lock_guard lock(m_lock);
    if (seen == m_generation) {
        return false;
    }
    seen = m_generation;
    frames = m_frames;
    return true;
}

EAnimationLoad InstallAnimationForEffect(const CStorage& storage, ELightKind kind, uint8_t effect,
                                         CAnimationSlot& slot) {
    // When the configuration cannot be read as an object, the slot is left as it was and NoConfig
    // is returned.
    const Json::Value config = storage.Read(storage.Paths().DataFile(kLightConfigFile));
    if (!config.isObject()) {
        return EAnimationLoad::NoConfig;
    }
    const std::optional<size_t> entry = AnimationEntryForEffect(kind, effect);
    if (!entry) {
        // Players that draw whatever is installed (the device objects') must not go on with
        // the last custom animation.
        slot.InstallEmpty();
        return EAnimationLoad::BuiltIn;
    }
    // The list is chosen by the kind's document index and the entry by the effect's offset into
    // it. The "Guid" read there is turned into a path only through IdentifierFile.
    const Json::Value& list = GetItem(GetMember(config, "LightInfo"),
                                      static_cast<Json::ArrayIndex>(AnimationListIndex(kind)));
    const Json::Value& item = GetItem(list, static_cast<Json::ArrayIndex>(*entry));
    // Identifiers may come from shared downloads: only a safe one names a file.
    const std::filesystem::path file =
        storage.Paths().IdentifierFile(ReadString(item, "Guid"), kLightAnimationExtension);
    const Json::Value animation = storage.Read(file);
    // Anything but an object here installs an empty animation, so players go dark instead of
    // keeping the previous frames.
    if (!animation.isObject()) {
        slot.InstallEmpty();
        return EAnimationLoad::Missing;
    }
    // Frames are decoded once here. Players only share the resulting vector.
    slot.Install(ReadLightFrames(animation));
    return EAnimationLoad::Installed;
}

// ---- player -------------------------------------------------------------------------------

namespace {

// A table entry per frame mode. `ticks` is the number of passes between phase steps, indexed by
// speed level. `step` is added to the phase each time, and `limit` sets where the phase wraps to
// 0. `known` false means the mode is never advanced or drawn.
struct SModeSpec {
    bool known = false;
    TTicks ticks{};
    uint8_t step = 0;
    uint8_t limit = 0;
    bool zeroAt = false;     // back to 0 on reaching the limit rather than above it
    bool everyPass = false;  // advanced and drawn at every pass
};

// Wraps only above the limit. With step 1 and limit 8, the phase runs 0..8 (nine values). With
// step 4 and limit 127, it runs 0, 4, ... 124, then 128 > 127 sends it back to 0.
constexpr SModeSpec Mode(TTicks ticks, uint8_t step, uint8_t limit) {
    return {true, ticks, step, limit, false, false};
}
// Wraps on reaching the limit. With limit 128, the phase runs 0..127.
constexpr SModeSpec ModeAt(TTicks ticks, uint8_t step, uint8_t limit) {
    return {true, ticks, step, limit, true, false};
}
// Ignores ticks: the phase moves by 1 and the frame is drawn on every pass.
constexpr SModeSpec EveryPass(uint8_t limit, bool zeroAt) {
    return {true, {}, 1, limit, zeroAt, true};
}

// Each table is indexed by the frame's mode number. The three tick counts per entry get smaller as
// the speed level index grows, so level 0 waits the most passes, for example 20 for keyboard mode
// 0. Every limit keeps the phase at or below 191, within the colour-wheel hues used by the
// colour-cycle modes.
constexpr std::array<SModeSpec, 7> kKeyboardModes = {
    Mode({20, 12, 5}, 4, 127), Mode({12, 8, 4}, 1, 8),  Mode({21, 12, 5}, 1, 191),
    Mode({5, 3, 0}, 1, 51),    Mode({2, 1, 0}, 1, 191), Mode({2, 1, 0}, 1, 191),
    Mode({12, 8, 5}, 1, 191)};
constexpr std::array<SModeSpec, 4> kHeadsetModes = {
    Mode({21, 14, 7}, 4, 127), Mode({21, 14, 7}, 1, 8), Mode({12, 8, 4}, 1, 191),
    Mode({21, 14, 7}, 1, 191)};
constexpr std::array<SModeSpec, 6> kMouseModes = {
    Mode({28, 21, 14}, 4, 127), Mode({21, 14, 7}, 1, 8),   EveryPass(127, false),
    Mode({44, 37, 30}, 1, 8),   Mode({21, 14, 7}, 1, 191), Mode({28, 21, 14}, 1, 191)};
constexpr std::array<SModeSpec, 5> kHubModes = {
    Mode({21, 14, 7}, 1, 127), Mode({21, 14, 7}, 1, 8), Mode({21, 14, 7}, 1, 127),
    Mode({28, 21, 14}, 1, 191), Mode({21, 14, 7}, 1, 191)};
constexpr std::array<SModeSpec, 5> kMousePadModes = {
    Mode({21, 14, 7}, 4, 127), Mode({21, 14, 7}, 1, 8), EveryPass(127, false),
    Mode({21, 14, 7}, 1, 191), Mode({5, 3, 0}, 1, 191)};
// Mode 3 is an unknown spec, so device objects never advance or draw a frame in that mode, and
// Draw has no case for it.
constexpr std::array<SModeSpec, 6> kDeviceObjectModes = {
    ModeAt({21, 14, 7}, 1, 128), Mode({84, 70, 56}, 1, 8), EveryPass(128, true), SModeSpec{},
    ModeAt({21, 14, 7}, 1, 192), ModeAt({2, 1, 0}, 1, 192)};

// A mode number past the table's end gives an unknown spec rather than reading out of range.
template <size_t N>
SModeSpec Lookup(const std::array<SModeSpec, N>& modes, uint8_t mode) {
    return mode < N ? modes[mode] : SModeSpec{};
}

// An EPlayerKind outside the listed values falls out of the switch to an unknown spec.
SModeSpec ModeOf(EPlayerKind kind, uint8_t mode) {
    switch (kind) {
        case EPlayerKind::Keyboard:
            return Lookup(kKeyboardModes, mode);
        case EPlayerKind::Mouse:
            return Lookup(kMouseModes, mode);
        case EPlayerKind::MousePad:
            return Lookup(kMousePadModes, mode);
        case EPlayerKind::Hub:
            return Lookup(kHubModes, mode);
        case EPlayerKind::Headset:
            return Lookup(kHeadsetModes, mode);
        case EPlayerKind::DeviceObject:
            return Lookup(kDeviceObjectModes, mode);
    }
    return {};
}

// Flash periods are these tick counts times kFlashMsPerTick. Keyboard speed level 0 gives 21 × 200
// = 4200 ms between toggles.
constexpr TTicks kFlashTicksKeyboard = {21, 12, 5};
constexpr TTicks kFlashTicksOther = {21, 14, 7};
constexpr uint32_t kFlashMsPerTick = 200;
// Nine brightness levels rising by 28 from 31 to 255, used by the mouse trail's groups.
constexpr std::array<uint8_t, 9> kTrailRamp = {31, 59, 87, 115, 143, 171, 199, 227, 255};

SRgb Fixed(const SLightFrame& f) {
    return {f.red, f.green, f.blue};
}
SRgb WheelOrFixed(const SLightFrame& f, uint8_t hue) {
    return f.multiColor != 0 ? kColourWheel[hue] : Fixed(f);
}
uint8_t Bright(const SLightFrame& f) {
    return BrightnessValue(f.brightness);
}
bool DirectionSet(const SLightFrame& f) {
    return f.direction != 0;
}
SLed LedOf(SRgb colour, uint8_t brightness) {
    return {colour.red, colour.green, colour.blue, brightness};
}
void Fill(std::span<SLed> frame, SLed led) {
    std::fill(frame.begin(), frame.end(), led);
}
// An index past the frame is skipped, so the key and group tables can name more entries than a
// given frame holds.
void Put(std::span<SLed> frame, size_t index, SLed led) {
    if (index < frame.size()) {
        frame[index] = led;
    }
}

// The breathing-curve index of the keyboard's and the mouse's breathing modes.
uint8_t BreathIndex(const SLightFrame& f, uint8_t phase) {
    if (!DirectionSet(f)) {
        return phase + 1 >= 128 ? 0 : static_cast<uint8_t>(phase + 1);
    }
    return phase == 0 || phase > 128 ? 127 : static_cast<uint8_t>(128 - phase);
}

// Start of the moving modes: phase + 1, or 192 - phase with the direction set.
uint8_t WaveStart(const SLightFrame& f, uint8_t phase) {
    if (!DirectionSet(f)) {
        return phase + 1u >= kWheelHues ? 0 : static_cast<uint8_t>(phase + 1);
    }
    return phase == 0 || phase > kWheelHues ? kWheelHues - 1
                                            : static_cast<uint8_t>(kWheelHues - phase);
}

// The unsigned subtraction measures elapsed time correctly even after nowMs wraps. A toggle flips
// `on` and restarts the wait from now. toggledAt starts at 0, so the first toggle comes one period
// after the clock's zero.
bool FlashDue(SAnimationPlayerState& s, uint32_t periodMs, uint32_t nowMs) {
    if (nowMs - s.toggledAt < periodMs) {
        return false;
    }
    s.on = !s.on;
    s.toggledAt = nowMs;
    return true;
}

void DrawFlash(std::span<SLed> frame, const SLightFrame& f, const SAnimationPlayerState& s) {
    Fill(frame, s.on ? LedOf(WheelOrFixed(f, s.hue), Bright(f)) : SLed{});
}

// Keyboard and headset: the hue moves by 14 within its range and starts again otherwise.
void KeyboardFlash(std::span<SLed> frame, const SLightFrame& f, SAnimationPlayerState& s,
                   uint32_t periodMs, uint32_t nowMs) {
    if (FlashDue(s, periodMs, nowMs)) {
        // The hue changes only at a toggle, not on every draw. Below 178 it rises by 14, and from
        // 178 through 241 it restarts at 0. For example, 168 goes to 182, and 182 then goes to 0.
        s.hue = s.hue < 178 || s.hue > 241 ? static_cast<uint8_t>(s.hue + 14) : 0;
    }
    DrawFlash(frame, f, s);
}

// Mouse, mouse pad, hub and device objects: the hue follows the phase.
void PhaseFlash(std::span<SLed> frame, const SLightFrame& f, SAnimationPlayerState& s,
                uint32_t periodMs, uint32_t nowMs) {
    if (FlashDue(s, periodMs, nowMs)) {
        // The hue is reset from the phase at each toggle, not accumulated. For example, phase 20
        // gives hue 34, and a sum at or past kWheelHues gives 0.
        const unsigned hue = s.phase + 14u;
        s.hue = hue >= kWheelHues ? 0 : static_cast<uint8_t>(hue);
    }
    DrawFlash(frame, f, s);
}

// The same curve index chooses the brightness from the breathing curve and, in multi-colour, the
// wheel hue, so the colour moves with the breath.
void KeyboardBreathing(std::span<SLed> frame, const SLightFrame& f, SAnimationPlayerState& s) {
    if (s.phase == 0) {
        s.colourIndex = static_cast<uint8_t>((s.colourIndex + 1) % 3);
    }
    const uint8_t c = BreathIndex(f, s.phase);
    Fill(frame, LedOf(WheelOrFixed(f, c), Dim(Bright(f), kBreathingCurve[c])));
}

// Lights one table row per draw and lets every key fade. Forward, the row is phase + 1, wrapping
// to 0 at kSweepRows. With the direction, it is phase − 1, with phase 0 going to the last row.
// Intensity persists across draws in the player state.
void KeyboardSweep(std::span<SLed> frame, const SLightFrame& f, SAnimationPlayerState& s) {
    uint8_t row = 0;
    if (!DirectionSet(f)) {
        row = s.phase + 1u >= kSweepRows ? 0 : static_cast<uint8_t>(s.phase + 1);
    } else {
        row = s.phase == 0 ? kSweepRows - 1 : static_cast<uint8_t>(s.phase - 1);
    }
    for (uint8_t key : kSweepTable[row % kSweepRows]) {
        // Table entries past the intensity array are ignored.
        if (key < s.intensity.size()) {
            s.intensity[key] = 255;
        }
    }
    for (size_t key = 0; key < s.intensity.size(); ++key) {
        uint8_t& level = s.intensity[key];
        // Each draw takes 5 off every key, so a key set to 255 fades to dark over 51 draws unless
        // its row is lit again.
        level = level >= 5 ? level - 5 : 0;
        Put(frame, key, LedOf(Fixed(f), Dim(Bright(f), level)));
    }
}

// All keys of a matrix column share one colour. In multi-colour, the hue is start + 7 × column, so
// start 10 gives column 3 hue 31. Otherwise the brightness comes from the wave curve at start + 7
// × (column + 1), taken modulo the curve size.
void KeyboardColumnWave(std::span<SLed> frame, const SLightFrame& f, uint8_t start) {
    for (size_t c = 0; c < kMatrixColumns; ++c) {
        SLed led;
        if (f.multiColor != 0) {
            led = LedOf(kColourWheel[(start + 7 * c) % kWheelHues], Bright(f));
        } else {
            // The start runs over the wheel's 192 hues; the curve has 96 entries.
            led = LedOf(Fixed(f),
                        Dim(Bright(f), kWaveCurve[(start + 7 * (c + 1)) % kWaveCurve.size()]));
        }
        for (uint8_t key : kKeyMatrix[c]) {
            Put(frame, key, led);
        }
    }
}

// Uses the phase directly, not WaveStart, so the direction flag has no effect. The hue depends
// only on the row (phase + 14 × row), so every column shows the same colour in a given row.
void KeyboardRowWave(std::span<SLed> frame, const SLightFrame& f, uint8_t phase) {
    for (size_t c = 0; c < kMatrixColumns; ++c) {
        for (size_t r = 0; r < kMatrixRows; ++r) {
            Put(frame, kKeyMatrix[c][r],
                LedOf(kColourWheel[(phase + 14 * r) % kWheelHues], Bright(f)));
        }
    }
}

void DrawGroup(std::span<SLed> frame, size_t group, SLed led) {
    for (uint8_t entry : kMouseGroups[group]) {
        Put(frame, entry, led);
    }
}

// Gives each mouse group a brightness from the ramp, rotated by the phase. The ramp is reversed
// when the direction is set. The shift is the phase capped at 8, and the ramp is rotated by (shift
// + 1) mod 9. For example, with the direction clear and phase 0, the ramp becomes 255, 31, 59 ...
// 227, and phase 8 leaves it unrotated. Group g's hue is shift + 14 × (g + 1), so shift 2 gives
// group 0 hue 16.
void MouseTrail(std::span<SLed> frame, const SLightFrame& f, const SAnimationPlayerState& s) {
    std::array<uint8_t, kTrailRamp.size()> ramp = kTrailRamp;
    if (DirectionSet(f)) {
        std::reverse(ramp.begin(), ramp.end());
    }
    const size_t shift = std::min<size_t>(s.phase, 8);
    const size_t turns = (shift + 1) % ramp.size();
    if (DirectionSet(f)) {
        std::rotate(ramp.begin(), ramp.begin() + static_cast<std::ptrdiff_t>(turns), ramp.end());
    } else {
        std::rotate(ramp.rbegin(), ramp.rbegin() + static_cast<std::ptrdiff_t>(turns), ramp.rend());
    }
    for (size_t g = 0; g < kMouseGroups.size(); ++g) {
        const auto hue = static_cast<uint8_t>(shift + 14 * (g + 1));
        DrawGroup(frame, g, LedOf(WheelOrFixed(f, hue), Dim(Bright(f), ramp[g])));
    }
}

// In multi-colour, each group is drawn at the current hue and the hue then advances by 14. In
// fixed colour, the curve index advances by 10 before drawing, taken modulo the curve size, so a
// start above the curve's range still lands inside it.
void MouseGroupWave(std::span<SLed> frame, const SLightFrame& f, uint8_t phase) {
    unsigned c = WaveStart(f, phase);
    for (size_t g = 0; g < kMouseGroups.size(); ++g) {
        if (f.multiColor != 0) {
            DrawGroup(frame, g, LedOf(kColourWheel[c], Bright(f)));
            c = (c + 14) % kWheelHues;
        } else {
            c = (c + 10) % kWaveCurve.size();
            DrawGroup(frame, g, LedOf(Fixed(f), Dim(Bright(f), kWaveCurve[c])));
        }
    }
}

// Per entry in order; `multiStep` and `fixedStep` are the hue and curve advances.
void EntryWave(std::span<SLed> frame, const SLightFrame& f, unsigned c, unsigned multiStep,
               unsigned multiWrap, unsigned fixedStep) {
    for (SLed& led : frame) {
        if (f.multiColor != 0) {
            led = LedOf(kColourWheel[c % kColourWheel.size()], Bright(f));
            c = (c + multiStep) % multiWrap;
        } else {
            c = (c + fixedStep) % kWaveCurve.size();
            led = LedOf(Fixed(f), Dim(Bright(f), kWaveCurve[c]));
        }
    }
}

// In multi-colour, an entry takes its colour at c, but its brightness is taken from the curve at
// the hue after stepping by 16. In fixed colour, the curve index steps by 7 before drawing.
void HubWave(std::span<SLed> frame, const SLightFrame& f, uint8_t phase) {
    unsigned c = WaveStart(f, phase);
    for (SLed& led : frame) {
        if (f.multiColor != 0) {
            const SRgb colour = kColourWheel[c];
            c = (c + 16) % kWheelHues;
            // The hue runs over 192 values, the curve over 96.
            led = LedOf(colour, Dim(Bright(f), kWaveCurve[c % kWaveCurve.size()]));
        } else {
            c = (c + 7) % kWaveCurve.size();
            led = LedOf(Fixed(f), Dim(Bright(f), kWaveCurve[c]));
        }
    }
}

}  // namespace

// Only a reference to the slot is kept, so the slot must outlive the player. No frames are held
// until the first Pass takes them.
CLightAnimationPlayer::CLightAnimationPlayer(EPlayerKind kind, const CAnimationSlot& slot)
    : m_kind(kind), m_slot(slot) {}

// A new install resets the frame index and period timing but not the phase, hue, pass count or
// flash state. Those carry over into the new animation.
bool CLightAnimationPlayer::Pass(std::span<SLed> frame, const SLightRecord& own, uint32_t nowMs) {
    if (m_slot.TakeIfNewer(m_state.generation, m_frames)) {
        m_state.frameIndex = 0;
        m_state.periodStart = nowMs;
        m_state.periodCount = 0;
    }
    const size_t count = FrameCount();
    // Keeps the index within the current frame count before it is used to pick a frame.
    if (m_state.frameIndex >= count) {
        m_state.frameIndex = 0;
    }
    // No frames: every key 0, so mode 0 in colour 0, 0, 0 keeps the LEDs dark.
    static constexpr SLightFrame kEmptyFrame{};
    const SLightFrame& f = count > 0 ? (*m_frames)[m_state.frameIndex] : kEmptyFrame;
    // Saturates at 65535, so a mode that never reaches its tick count cannot wrap the counter back
    // to 0.
    if (m_state.passes < UINT16_MAX) {
        ++m_state.passes;
    }
    bool drawn = false;
    const SModeSpec mode = ModeOf(m_kind, f.mode);
    // A frame is drawn only when its phase steps, so a pass between steps returns false. For
    // example, keyboard mode 0 at speed level 0 draws every 20th pass, moving the phase by 4.
    if (mode.known && (mode.everyPass || m_state.passes >= mode.ticks[SpeedLevel(f.speed)])) {
        const unsigned next = m_state.phase + unsigned{mode.step};
        const bool wrap = mode.zeroAt ? next >= mode.limit : next > mode.limit;
        m_state.phase = wrap ? 0 : static_cast<uint8_t>(next);
        m_state.passes = 0;
        drawn = Draw(frame, f, own, nowMs);
    }
    // Runs on every pass, drawn or not, so frame changes follow elapsed time rather than draws.
    EndPeriod(f, nowMs);
    return drawn;
}

// A negative time counts as 0. A period ends only when elapsed time strictly exceeds it, and the
// next period starts from now. A nonzero "Cyle" keeps keyboard, mouse, mouse pad, hub and headset
// players on the current frame indefinitely. Device objects move on after every period.
void CLightAnimationPlayer::EndPeriod(const SLightFrame& f, uint32_t nowMs) {
    const auto periodMs = static_cast<uint32_t>(std::max(f.time, 0));
    if (nowMs - m_state.periodStart <= periodMs) {
        return;
    }
    m_state.periodStart = nowMs;
    bool next = false;
    switch (m_kind) {
        case EPlayerKind::Keyboard:
        case EPlayerKind::Mouse:
            // Every frame lasts "CyleTime" + 1 periods, the first as well as the later ones.
            if (f.cycle == 0 && ++m_state.periodCount > f.cycleTime) {
                next = true;
            }
            break;
        case EPlayerKind::MousePad:
        case EPlayerKind::Hub:
        case EPlayerKind::Headset:
            next = f.cycle == 0;
            break;
        case EPlayerKind::DeviceObject:
            next = true;
            break;
    }
    if (next) {
        m_state.periodCount = 0;
        const size_t count = FrameCount();
        // After the last frame, playback wraps to the first.
        m_state.frameIndex = count > 0 ? (m_state.frameIndex + 1) % count : 0;
    }
}

// Dispatches on the player kind, then on the frame's mode number. A mode with no drawing returns
// false. `cycle` is the wheel colour at the current phase, shared by each kind's colour-cycle
// mode.
bool CLightAnimationPlayer::Draw(std::span<SLed> frame, const SLightFrame& f,
                                 const SLightRecord& own, uint32_t nowMs) {
    SAnimationPlayerState& s = m_state;
    const uint8_t speed = SpeedLevel(f.speed);
    const SLed fixed = LedOf(Fixed(f), Bright(f));
    const SLed cycle = LedOf(kColourWheel[s.phase], Bright(f));
    switch (m_kind) {
        case EPlayerKind::Keyboard:
            switch (f.mode) {
                case 0:
                    KeyboardBreathing(frame, f, s);
                    return true;
                case 1:
                    Fill(frame, fixed);
                    return true;
                case 2:
                    // The flash period uses the frame's own speed. The mouse pad and device
                    // objects use the light record's speed instead.
                    KeyboardFlash(frame, f, s, kFlashTicksKeyboard[speed] * kFlashMsPerTick, nowMs);
                    return true;
                case 3:
                    KeyboardSweep(frame, f, s);
                    return true;
                case 4:
                    KeyboardColumnWave(frame, f, WaveStart(f, s.phase));
                    return true;
                case 5:
                    KeyboardRowWave(frame, f, s.phase);
                    return true;
                case 6:
                    Fill(frame, cycle);
                    return true;
                default:
                    return false;
            }
        case EPlayerKind::Headset:
            switch (f.mode) {
                case 0:
                    KeyboardBreathing(frame, f, s);
                    return true;
                case 1:
                    Fill(frame, fixed);
                    return true;
                case 2:
                    KeyboardFlash(frame, f, s, kFlashTicksOther[speed] * kFlashMsPerTick, nowMs);
                    return true;
                case 3:
                    Fill(frame, cycle);
                    return true;
                default:
                    return false;
            }
        case EPlayerKind::Mouse:
            switch (f.mode) {
                case 0: {
                    // The breathing hue moves on by 16 each time the phase returns to 0, so each
                    // breath has its own colour in multi-colour.
                    if (s.phase == 0) {
                        const unsigned hue = s.hue + 16u;
                        s.hue = hue > kWheelHues ? 0 : static_cast<uint8_t>(hue);
                    }
                    const uint8_t c = BreathIndex(f, s.phase);
                    Fill(frame, LedOf(WheelOrFixed(f, s.hue), Dim(Bright(f), kBreathingCurve[c])));
                    return true;
                }
                case 1:
                    Fill(frame, fixed);
                    return true;
                case 2:
                    PhaseFlash(frame, f, s, kFlashTicksOther[speed] * kFlashMsPerTick, nowMs);
                    return true;
                case 3:
                    MouseTrail(frame, f, s);
                    return true;
                case 4:
                    MouseGroupWave(frame, f, s.phase);
                    return true;
                case 5:
                    Fill(frame, cycle);
                    return true;
                default:
                    return false;
            }
        case EPlayerKind::Hub:
            switch (f.mode) {
                case 0: {
                    // The hub steps the hue on every draw, not once per breath, with DirectedStep
                    // taking the frame's direction.
                    s.hue = DirectedStep(s.hue, 1, kWheelHues, DirectionSet(f));
                    const uint8_t c = BreathIndex(f, s.phase);
                    Fill(frame, LedOf(WheelOrFixed(f, s.hue), Dim(Bright(f), kBreathingCurve[c])));
                    return true;
                }
                case 1:
                    Fill(frame, fixed);
                    return true;
                case 2:
                    PhaseFlash(frame, f, s, kFlashTicksOther[speed] * kFlashMsPerTick, nowMs);
                    return true;
                case 3:
                    HubWave(frame, f, s.phase);
                    return true;
                case 4:
                    Fill(frame, cycle);
                    return true;
                default:
                    return false;
            }
        case EPlayerKind::MousePad:
            switch (f.mode) {
                case 0: {
                    const uint8_t c = BreathIndex(f, s.phase);
                    // The mouse pad steps the hue only when the curve index equals its end value
                    // for the direction: 127 with the direction set, 0 without.
                    if (c == (DirectionSet(f) ? 127 : 0)) {
                        s.hue = DirectedStep(s.hue, 1, kWheelHues, DirectionSet(f));
                    }
                    Fill(frame, LedOf(WheelOrFixed(f, s.hue), Dim(Bright(f), kBreathingCurve[c])));
                    return true;
                }
                case 1:
                    Fill(frame, fixed);
                    return true;
                case 2:
                    PhaseFlash(frame, f, s,
                               kFlashTicksOther[SpeedLevel(own.speed)] * kFlashMsPerTick, nowMs);
                    return true;
                case 3: {
                    unsigned c = 0;
                    if (!DirectionSet(f)) {
                        // The start runs over a wider range than the wheel's hues: phase + 1
                        // forward, or 255 − phase with the direction set. EntryWave wraps it by
                        // the wheel's size.
                        c = s.phase + 1u >= 254 ? 0 : s.phase + 1u;
                    } else {
                        c = s.phase == 0 ? 254 : 255u - s.phase;
                    }
                    EntryWave(frame, f, c, 12, kColourWheel.size(), 12);
                    return true;
                }
                case 4:
                    Fill(frame, cycle);
                    return true;
                default:
                    return false;
            }
        case EPlayerKind::DeviceObject:
            switch (f.mode) {
                case 0:
                    // The breathing curve is indexed by the phase directly. The hue is read but
                    // not stepped here, so it keeps whatever the flash mode last set.
                    Fill(frame,
                         LedOf(WheelOrFixed(f, s.hue),
                               Dim(Bright(f), kBreathingCurve[s.phase % kBreathingCurve.size()])));
                    return true;
                case 1:
                    Fill(frame, fixed);
                    return true;
                case 2:
                    PhaseFlash(frame, f, s,
                               kFlashTicksOther[SpeedLevel(own.speed)] * kFlashMsPerTick, nowMs);
                    return true;
                // Device objects have no mode 3 (its table entry is unknown), so the wave is mode
                // 4.
                case 4:
                    EntryWave(frame, f, WaveStart(f, s.phase), 12, kWheelHues, 12);
                    return true;
                case 5:
                    Fill(frame, cycle);
                    return true;
                default:
                    return false;
            }
    }
    return false;
}

}  // namespace orvex
