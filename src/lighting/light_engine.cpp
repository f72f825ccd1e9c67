/*
 * Runs light effects on a schedule derived from a millisecond clock rather than from a thread
 * loop. CLightEngine keeps the packed record in an atomic, along with the connected and
 * synchronised flags and the time of the next pass. SetRecord, SetConnected, SetSynchronised,
 * Snapshot, Encode, OnKeyEvent and Update take m_frameLock and first run, at their scheduled
 * times, up to kMaxCatchUpPasses passes owed since the last call. Each pass reads the record,
 * reports an effect change through the hooks, lets the derived class step its light, then applies
 * the overlay hook. CKindLightEngine wraps one main-window light struct and encodes it for its
 * device, while CObjectLightEngine draws device objects with its own tick table and effect
 * mapping. Nothing is scheduled before Start, and Stop halts catching up until Start is called
 * again.
 */
#include "lighting/light_engine.h"

#include <algorithm>
#include <type_traits>

#include "platform/trace.h"

namespace orvex {

// ---- clock -------------------------------------------------------------------------------

uint32_t CSteadyLightClock::NowMs() const {
    // Milliseconds since the steady clock's epoch, truncated to 32 bits, so the value wraps about
    // every 49.7 days. The engine compares such times through LightTimeBefore or unsigned
    // differences.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Returns true after Signal or at the deadline, and false once stop is requested. The predicate is
// checked before sleeping, so a Signal given before the wait ends that wait at once instead of
// being lost.
bool CSteadyLightClock::WaitUntil(std::optional<uint32_t> deadlineMs, SLightWake& wake,
                                  const std::stop_token& stop) {
    // Each waiter waits on its own condition: a dozen streams do not queue on one lock.
    std::unique_lock lock(wake.lock);
    const auto woken = [&wake] { return wake.signalled; };
    if (deadlineMs) {
        // The deadline as a point of the steady clock, at the start of its millisecond.
        using std::chrono::milliseconds;
        const auto now = std::chrono::steady_clock::now();
        const int64_t nowMs =
            std::chrono::duration_cast<milliseconds>(now.time_since_epoch()).count();
        // The difference, read as signed, reaches about ±24.8 days. A deadline just past a wrap
        // therefore still lands ahead, e.g. deadline 5 with now at 4294967290 gives 11. A deadline
        // already passed gives a past time point and an immediate return.
        const int32_t ahead = static_cast<int32_t>(*deadlineMs - static_cast<uint32_t>(nowMs));
        // The time point is rebuilt from the full 64-bit now, so it stays right when the 32-bit
        // value has wrapped.
        const std::chrono::steady_clock::time_point at{milliseconds(nowMs + ahead)};
        wake.changed.wait_until(lock, stop, at, woken);
    } else {
        wake.changed.wait(lock, stop, woken);
    }
    // The flag is cleared on every return, so each Signal wakes one wait at most.
    wake.signalled = false;
    return !stop.stop_requested();
}

// The flag is set under the lock so a waiter between its predicate check and its sleep cannot miss
// it; the notification follows after the lock is released.
void CSteadyLightClock::Signal(SLightWake& wake) {
    {
        const std::lock_guard lock(wake.lock);
        wake.signalled = true;
    }
    wake.changed.notify_all();
}

// Nothing can signal this local SLightWake, so only the duration running out or a stop request
// ends the wait.
bool ILightClock::WaitFor(std::chrono::milliseconds duration, const std::stop_token& stop) {
    SLightWake nobody;
    return WaitUntil(NowMs() + static_cast<uint32_t>(duration.count()), nobody, stop);
}

// ---- timings ------------------------------------------------------------------------------

SLightThreadTiming KindThreadTiming(ELightKind kind) {
    using std::chrono::milliseconds;
    switch (kind) {
        case ELightKind::Keyboard:
            return {milliseconds(3000), milliseconds(100), milliseconds(4), "键盘灯光线程设定退出"};
        case ELightKind::Mouse:
            return {milliseconds(3000), milliseconds(100), milliseconds(1), "鼠标灯光线程设定退出"};
        case ELightKind::MousePad:
            return {milliseconds(3000), milliseconds(1000), milliseconds(1),
                    "鼠标垫灯光线程设定退出"};
        case ELightKind::Hub:
            return {milliseconds(3000), milliseconds(100), milliseconds(1), "HUB灯光线程设定退出"};
        case ELightKind::Headset:
            return {milliseconds(3000), milliseconds(100), milliseconds(1),
                    "HeadSet灯光线程设定退出"};
    }
    // A kind value outside the enumerators gets a value-initialised timing.
    return {};
}

SLightThreadTiming PadObjectThreadTiming() {
    using std::chrono::milliseconds;
    return {milliseconds(3000), milliseconds(1000), milliseconds(1), "硬板鼠标垫灯光线程设定退出"};
}

SLightThreadTiming ObjectThreadTiming() {
    using std::chrono::milliseconds;
    return {milliseconds(0), milliseconds(100), milliseconds(1), "MS灯光线程设定退出"};
}

// ---- engine base --------------------------------------------------------------------------

namespace {

// Record bytes 1 to 8 in one word, so that a pass never sees half of a change.
uint64_t PackRecord(const SLightRecord& r) {
    // Byte 0, the slot, is left out; bytes 1 to 8 fill bits 0 to 63 in order, e.g. effect 3 and
    // brightness 2 give the low bits 0x0203.
    const std::array<uint8_t, 9> b = LightRecordBytes(r);
    uint64_t word = 0;
    for (size_t i = 1; i < b.size(); ++i) {
        word |= uint64_t{b[i]} << (8 * (i - 1));
    }
    return word;
}

// The slot comes back as 0, so Record never reports the slot given to SetRecord.
SLightRecord UnpackRecord(uint64_t word) {
    std::array<uint8_t, 9> b{};
    for (size_t i = 1; i < b.size(); ++i) {
        b[i] = static_cast<uint8_t>(word >> (8 * (i - 1)));
    }
    return LightRecordFromBytes(b);
}

void Fill(std::span<SLed> frame, SRgb colour, uint8_t brightness) {
    for (SLed& led : frame) {
        led = {colour.red, colour.green, colour.blue, brightness};
    }
}

SRgb FixedColour(const SLightRecord& r) {
    return {r.red, r.green, r.blue};
}

uint8_t Bright(const SLightRecord& r) {
    return BrightnessValue(r.brightness);
}

}  // namespace

CLightEngine::CLightEngine(SLightThreadTiming timing) : m_timing(timing) {}

CLightEngine::~CLightEngine() {
    Stop();
}

// The store happens after the lock is released; Record reads the whole word at once, so a pass
// sees either the old or the new record entirely.
void CLightEngine::SetRecord(const SLightRecord& record) {
    {
        // The passes owed so far ran on the previous record.
        const std::lock_guard lock(m_frameLock);
        CatchUpLocked();
    }
    m_record.store(PackRecord(record));
}

SLightRecord CLightEngine::Record() const {
    return UnpackRecord(m_record.load());
}

void CLightEngine::SetHooks(SLightHooks hooks) {
    const std::lock_guard lock(m_frameLock);
    m_hooks = std::move(hooks);
}

void CLightEngine::Pass(uint32_t nowMs) {
    const std::lock_guard lock(m_frameLock);
    RunPassLocked(nowMs);
}

// An effect change is detected against the id seen by the previous pass, so the hook fires on the
// first pass after a switch, not inside SetRecord. A switch away and back between two passes
// reports nothing.
void CLightEngine::RunPassLocked(uint32_t nowMs) {
    const SLightRecord record = Record();
    const bool changed = m_lastEffect != record.effect;
    m_lastEffect = record.effect;
    if (changed && m_hooks.effectChanged) {
        m_hooks.effectChanged(record.effect);
    }
    PassLocked(record, nowMs, changed);
    // The overlay runs after the effect step, so it draws on top of this pass's frame and may
    // change it.
    if (m_hooks.overlay) {
        m_hooks.overlay(MutableFrameLocked(), nowMs);
    }
    // Relaxed ordering is enough because the counter orders no other data.
    m_passes.fetch_add(1, std::memory_order_relaxed);
}

// Used for ids that are not built-in. The frame is blanked when no animation hook is set or the
// hook returns false.
void CLightEngine::PlayAnimationLocked(const SLightRecord& record, uint32_t nowMs) {
    // Nothing to play is a dark device, not the last frame of the previous effect.
    if (!m_hooks.animation || !m_hooks.animation(MutableFrameLocked(), record, nowMs)) {
        Fill(MutableFrameLocked(), {}, 0);
    }
}

// A second Start while running is refused. After Stop the engine may start again, possibly on
// another clock, with the start time reset and no pass scheduled. The clock is kept by address, so
// it must outlive the engine's use of it.
bool CLightEngine::Start(ILightClock& clock) {
    const std::lock_guard lock(m_frameLock);
    if (m_clock != nullptr && !m_stopped) {
        return false;
    }
    m_clock = &clock;
    m_stopped = false;
    m_startedAtMs = clock.NowMs();
    m_nextPassMs.reset();
    return true;
}

// A second Stop, or a Stop before any Start, returns early without tracing; a null or empty
// exitTrace writes nothing.
void CLightEngine::Stop() {
    {
        const std::lock_guard lock(m_frameLock);
        if (m_clock == nullptr || m_stopped) {
            return;
        }
        m_stopped = true;
        m_nextPassMs.reset();
    }
    if (m_timing.exitTrace != nullptr && *m_timing.exitTrace != '\0') {
        Trace(m_timing.exitTrace);
    }
}

bool CLightEngine::IsRunning() const {
    const std::lock_guard lock(m_frameLock);
    return m_clock != nullptr && !m_stopped;
}

// Passes owed under the old state run first; the flag change then reschedules.
void CLightEngine::SetConnected(bool connected) {
    const std::lock_guard lock(m_frameLock);
    CatchUpLocked();
    m_connected.store(connected);
    RescheduleLocked();
}

void CLightEngine::SetSynchronised(bool synchronised) {
    const std::lock_guard lock(m_frameLock);
    CatchUpLocked();
    m_synchronised.store(synchronised);
    RescheduleLocked();
}

// Disconnected or synchronised means no pass is pending. Otherwise a pending time is kept, and
// only a missing one is set, to now plus one period or to the first pass if that is later. For
// example, with start 1000, start delay 3000 and period 100, the first pass is 4100, so
// reconnecting at 2000 schedules 4100 rather than 2100.
void CLightEngine::RescheduleLocked() {
    if (m_clock == nullptr || m_stopped) {
        return;
    }
    if (!m_connected.load() || m_synchronised.load()) {
        m_nextPassMs.reset();
        return;
    }
    // Back: the first pass one period from now, and not before the start delay's.
    const uint32_t period = m_timing.PassPeriodMs();
    const uint32_t firstPass =
        m_startedAtMs + static_cast<uint32_t>(m_timing.startDelay.count()) + period;
    const uint32_t next = m_clock->NowMs() + period;
    if (!m_nextPassMs) {
        m_nextPassMs = LightTimeBefore(next, firstPass) ? firstPass : next;
    }
}

void CLightEngine::Advance(uint32_t nowMs) {
    const std::lock_guard lock(m_frameLock);
    AdvanceLocked(nowMs);
}

void CLightEngine::CatchUpLocked() {
    if (m_clock != nullptr && !m_stopped) {
        AdvanceLocked(m_clock->NowMs());
    }
}

void CLightEngine::AdvanceLocked(uint32_t nowMs) {
    if (m_clock == nullptr || m_stopped) {
        return;
    }
    const uint32_t period = m_timing.PassPeriodMs();
    // The first pass comes one period after the start delay, as from a thread that waited
    // the delay and then slept its first period.
    const uint32_t firstPass =
        m_startedAtMs + static_cast<uint32_t>(m_timing.startDelay.count()) + period;
    // Before the first pass time nothing is owed and no pass is scheduled.
    if (LightTimeBefore(nowMs, firstPass)) {
        return;
    }
    // Synchronised lighting draws this frame meanwhile; an absent device owes nothing.
    if (!m_connected.load() || m_synchronised.load()) {
        m_nextPassMs.reset();
        return;
    }
    if (!m_nextPassMs) {
        // Present since before the first pass.
        m_nextPassMs = firstPass;
    }
    // The passes owed are the scheduled times at or before now. With next at 4100, period 100 and
    // now 4350, 250 / 100 + 1 = 3 passes run, at 4100, 4200 and 4300, leaving next at 4400.
    uint32_t owed =
        LightTimeBefore(nowMs, *m_nextPassMs) ? 0 : (nowMs - *m_nextPassMs) / period + 1;
    // Beyond kMaxCatchUpPasses the oldest passes are skipped by moving the schedule forward, so
    // only the most recent ones run.
    if (owed > kMaxCatchUpPasses) {
        *m_nextPassMs += (owed - kMaxCatchUpPasses) * period;
        owed = kMaxCatchUpPasses;
    }
    for (; owed > 0; --owed) {
        // Each pass gets its own scheduled time, not nowMs, so flash toggles land where a live
        // loop would have put them.
        RunPassLocked(*m_nextPassMs);
        *m_nextPassMs += period;
    }
}

// Copies as many LEDs as both spans hold and returns that count, e.g. a 15-LED frame into a
// 12-entry span copies 12.
size_t CLightEngine::Snapshot(std::span<SLed> out) {
    const std::lock_guard lock(m_frameLock);
    CatchUpLocked();
    const std::span<const SLed> frame = FrameLocked();
    const size_t count = std::min(out.size(), frame.size());
    std::copy_n(frame.begin(), count, out.begin());
    return count;
}

// Returns 0 and writes nothing when out is shorter than OutputSize; otherwise only the first
// OutputSize bytes are written. OutputSize is read before the lock is taken.
size_t CLightEngine::Encode(std::span<uint8_t> out) {
    const size_t size = OutputSize();
    if (out.size() < size) {
        return 0;
    }
    const std::lock_guard lock(m_frameLock);
    CatchUpLocked();
    EncodeLocked(out.first(size));
    return size;
}

// ---- main-window engines ------------------------------------------------------------------

template <class TLight>
CKindLightEngine<TLight>::CKindLightEngine(SLightThreadTiming timing) : CLightEngine(timing) {}

template <class TLight>
size_t CKindLightEngine<TLight>::OutputSize() const {
    // Three bytes per LED position sent; the headset sends a single colour.
    switch (kKind) {
        case ELightKind::Keyboard:
            return 3 * kKeyboardPositions;
        case ELightKind::Mouse:
            return 3 * kMouseLeds;
        case ELightKind::MousePad:
            return 3 * kMousePadSentLeds;
        case ELightKind::Hub:
            return 3 * kHubLeds;
        case ELightKind::Headset:
            return 3;
    }
    return 0;
}

template <class TLight>
void CKindLightEngine<TLight>::SetIndicator(std::optional<SRgb> colour) {
    // Bit 24 marks a colour as present, which keeps black distinct from having no indicator; the
    // RGB sits in the low 24 bits. The store is atomic and takes no frame lock.
    m_indicator.store(colour ? (1u << 24) | (uint32_t{colour->red} << 16) |
                                   (uint32_t{colour->green} << 8) | colour->blue
                             : 0u);
}

template <class TLight>
void CKindLightEngine<TLight>::RestartRunningLight() {
    // For any light other than the mouse this does nothing and takes no lock.
    if constexpr (std::is_same_v<TLight, SMouseLight>) {
        const std::lock_guard lock(m_frameLock);
        CatchUpLocked();
        orvex::RestartRunningLight(m_light);
    }
}

template <class TLight>
void CKindLightEngine<TLight>::SetKeyHandler(KeyHandler handler) {
    const std::lock_guard lock(m_frameLock);
    m_keyHandler = std::move(handler);
}

template <class TLight>
void CKindLightEngine<TLight>::OnKeyEvent(int led, bool pressed) {
    // LED indices outside the light's LED count are dropped before the lock is taken.
    if (led < 0 || static_cast<size_t>(led) >= LedCount()) {
        return;
    }
    const std::lock_guard lock(m_frameLock);
    CatchUpLocked();
    if (m_keyHandler) {
        // The handler runs under the frame lock after the catch-up, so its change is what the next
        // pass sees.
        m_keyHandler(m_light, static_cast<uint8_t>(led), pressed);
    }
}

template <class TLight>
void CKindLightEngine<TLight>::Update(const std::function<void(TLight& light)>& change) {
    const std::lock_guard lock(m_frameLock);
    CatchUpLocked();
    // The callback runs with the frame lock held, after the owed passes.
    change(m_light);
}

template <class TLight>
TLight CKindLightEngine<TLight>::State() const {
    const std::lock_guard lock(m_frameLock);
    // Returns a copy without running owed passes first.
    return m_light;
}

template <class TLight>
void CKindLightEngine<TLight>::PassLocked(const SLightRecord& record, uint32_t nowMs,
                                          bool effectChanged) {
    // On the keyboard an effect switch resets the effect state before the pass, so the new effect
    // starts from phase 0 on this very pass.
    if constexpr (std::is_same_v<TLight, SKeyboardLight>) {
        if (effectChanged) {
            ResetKeyboardEffect(m_light);
        }
    }
    // RunPass counts the tick even for ids it does not step. Ids that are not built-in are drawn
    // by the animation hook on every pass instead.
    RunPass(m_light, record, nowMs);
    if (!IsBuiltInEffect(kKind, record.effect)) {
        PlayAnimationLocked(record, nowMs);
    }
}

template <class TLight>
void CKindLightEngine<TLight>::EncodeLocked(std::span<uint8_t> out) const {
    if constexpr (std::is_same_v<TLight, SKeyboardLight>) {
        const auto bytes = EncodeKeyboardFrame(m_light.frame);
        std::copy(bytes.begin(), bytes.end(), out.begin());
    } else if constexpr (std::is_same_v<TLight, SMouseLight>) {
        // The mouse encoding also takes the indicator colour, when bit 24 is set, and the record's
        // raw brightness byte.
        const uint32_t word = m_indicator.load();
        std::optional<SRgb> indicator;
        if ((word >> 24) != 0) {
            indicator = SRgb{static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
                             static_cast<uint8_t>(word)};
        }
        const auto bytes = EncodeMouseFrame(m_light.frame, indicator, Record().brightness);
        std::copy(bytes.begin(), bytes.end(), out.begin());
    } else if constexpr (std::is_same_v<TLight, SMousePadLight>) {
        const auto bytes = EncodeMousePadFrame(m_light.frame);
        std::copy(bytes.begin(), bytes.end(), out.begin());
    } else if constexpr (std::is_same_v<TLight, SHubLight>) {
        const auto bytes = EncodeHubFrame(m_light.frame);
        std::copy(bytes.begin(), bytes.end(), out.begin());
    } else {
        // The headset's one LED is turned into its three output bytes through HeadsetColour.
        const SRgb colour = HeadsetColour(m_light.frame[0]);
        out[0] = colour.red;
        out[1] = colour.green;
        out[2] = colour.blue;
    }
}

// The template's members are defined only in this file, so these five light types are the ones
// CKindLightEngine can be used with.
template class CKindLightEngine<SKeyboardLight>;
template class CKindLightEngine<SMouseLight>;
template class CKindLightEngine<SMousePadLight>;
template class CKindLightEngine<SHubLight>;
template class CKindLightEngine<SHeadsetLight>;

// ---- device-object engine -----------------------------------------------------------------

namespace {

// Rows are indexed by SpeedLevel, e.g. level 1 of the standard row gives 14 ticks.
constexpr TTicks kObjectStandard = {21, 14, 7};
constexpr TTicks kObjectSlow = {28, 21, 14};
constexpr TTicks kObjectFlash = {12, 8, 4};
// kNoLed marks an unused entry in a group.
constexpr uint8_t kNoLed = 0xFF;

// The running light's groups of LED indices on a device object.
constexpr std::array<std::array<uint8_t, 3>, 9> kObjectMouseGroups = {{{0, 18, 18},
                                                                       {1, kNoLed, 17},
                                                                       {2, kNoLed, 16},
                                                                       {3, kNoLed, 15},
                                                                       {4, kNoLed, 14},
                                                                       {5, kNoLed, 13},
                                                                       {6, kNoLed, 12},
                                                                       {7, 9, 11},
                                                                       {8, 9, 10}}};

// Keyboard ids 0, 1, 2, 5 and 7 use the standard row, and 13 uses a row of 0, 0, 21, so Off steps
// on every pass at the first two speed levels. Mouse ids split between the standard, flash and
// slow rows, and mouse pad ids index kMousePadTicks. An id with no row is handed to the animation
// hook.
std::optional<TTicks> ObjectTickRow(EObjectFamily family, uint8_t effect) {
    switch (family) {
        case EObjectFamily::Keyboard:
            switch (effect) {
                case 0:
                case 1:
                case 2:
                case 5:
                case 7:
                    return kObjectStandard;
                case 13:
                    return TTicks{0, 0, 21};
                default:
                    return std::nullopt;
            }
        case EObjectFamily::Mouse:
            switch (effect) {
                case 0:
                case 3:
                case 8:
                    return kObjectStandard;
                case 1:
                case 7:
                    return kObjectFlash;
                case 2:
                case 4:
                case 5:
                case 6:
                    return kObjectSlow;
                default:
                    return std::nullopt;
            }
        case EObjectFamily::MousePad:
            if (effect < kMousePadTicks.size()) {
                return kMousePadTicks[effect];
            }
            return std::nullopt;
    }
    return std::nullopt;
}

enum class EObjectEffect {
    Breathing,
    BreathingFour,
    Static,
    Flash,
    FlashFour,
    Wave,
    LedWave,
    Cycle,
    RunningLight,
    Off,
    None
};

// Maps each family's ids to one drawing routine. This must agree with ObjectTickRow: an id that
// has a tick row but maps to None here counts ticks and draws nothing.
EObjectEffect ObjectEffect(EObjectFamily family, uint8_t effect) {
    switch (family) {
        case EObjectFamily::Keyboard:
            switch (effect) {
                case 0:
                    return EObjectEffect::Breathing;
                case 1:
                    return EObjectEffect::Static;
                case 2:
                    return EObjectEffect::Flash;
                case 5:
                    return EObjectEffect::Wave;
                case 7:
                    return EObjectEffect::Cycle;
                case 13:
                    return EObjectEffect::Off;
                default:
                    return EObjectEffect::None;
            }
        case EObjectFamily::Mouse: {
            constexpr std::array<EObjectEffect, 9> kMouse = {
                EObjectEffect::LedWave,       EObjectEffect::Flash,        EObjectEffect::Breathing,
                EObjectEffect::Static,        EObjectEffect::RunningLight, EObjectEffect::Cycle,
                EObjectEffect::BreathingFour, EObjectEffect::FlashFour,    EObjectEffect::Off};
            return effect < kMouse.size() ? kMouse[effect] : EObjectEffect::None;
        }
        case EObjectFamily::MousePad: {
            constexpr std::array<EObjectEffect, 6> kPad = {
                EObjectEffect::Breathing, EObjectEffect::Static, EObjectEffect::Flash,
                EObjectEffect::Wave,      EObjectEffect::Cycle,  EObjectEffect::Off};
            return effect < kPad.size() ? kPad[effect] : EObjectEffect::None;
        }
    }
    return EObjectEffect::None;
}

// The object fade is steeper than the main-window mouse's: 255 becomes 215.
uint8_t ObjectDecayed(uint8_t intensity) {
    return DecayedBy(intensity, {40, 30, 10, 8});
}

}  // namespace

// Returns nullopt for ids with no tick row, which makes PassLocked hand the pass to the animation
// hook.
std::optional<uint8_t> ObjectEffectTicks(EObjectFamily family, uint8_t effect, int speed) {
    const std::optional<TTicks> row = ObjectTickRow(family, effect);
    if (!row) {
        return std::nullopt;
    }
    return (*row)[SpeedLevel(speed)];
}

// ledCount is clamped to 0 through kMaxLightLeds, so a negative count gives no LEDs.
CObjectLightEngine::CObjectLightEngine(EObjectFamily family, int ledCount,
                                       SLightThreadTiming timing)
    : CLightEngine(timing),
      m_family(family),
      m_ledCount(static_cast<size_t>(std::clamp(ledCount, 0, static_cast<int>(kMaxLightLeds)))) {}

// Unlike the main-window engine, this resets the ring without running the owed passes first.
void CObjectLightEngine::RestartRunningLight() {
    const std::lock_guard lock(m_frameLock);
    m_state.ring = 1;
}

CObjectLightEngine::SState CObjectLightEngine::State() const {
    const std::lock_guard lock(m_frameLock);
    return m_state;
}

void CObjectLightEngine::PassLocked(const SLightRecord& record, uint32_t nowMs,
                                    bool effectChanged) {
    // An effect switch restarts only the running light's ring; the other counters carry over into
    // the new effect.
    if (effectChanged) {
        m_state.ring = 1;
    }
    if (m_state.ticks < UINT16_MAX) {
        ++m_state.ticks;
    }
    // With no tick row the count is never reset and saturates at UINT16_MAX. The next built-in
    // effect then steps on its first pass, because the comparison below is >= rather than ==.
    const std::optional<uint8_t> ticks = ObjectEffectTicks(m_family, record.effect, record.speed);
    if (!ticks) {
        PlayAnimationLocked(record, nowMs);
        return;
    }
    if (m_state.ticks >= *ticks) {
        StepLocked(record, nowMs);
        m_state.ticks = 0;
    }
}

void CObjectLightEngine::StepLocked(const SLightRecord& r, uint32_t nowMs) {
    const std::span<SLed> frame = MutableFrameLocked();
    SEffectState& s = m_state.effect;
    const bool forward = r.direction != 0;
    const bool multi = r.multiColor != 0;
    switch (ObjectEffect(m_family, r.effect)) {
        case EObjectEffect::Breathing:
        case EObjectEffect::BreathingFour: {
            const bool four = ObjectEffect(m_family, r.effect) == EObjectEffect::BreathingFour;
            s.phase = DirectedStep(s.phase, 1, kBreathingCurve.size(), forward);
            if (s.phase == 0) {
                if (four) {
                    // The four-colour index runs 0 to 3 and then wraps; reads still take it modulo
                    // the list size.
                    s.colourIndex =
                        s.colourIndex >= 3 ? 0 : static_cast<uint8_t>(s.colourIndex + 1);
                } else {
                    const unsigned hue = s.hue + 16u;
                    s.hue = hue > kWheelHues ? 0 : static_cast<uint8_t>(hue);
                }
            }
            SRgb colour = FixedColour(r);
            if (four) {
                colour = kFourColours[s.colourIndex % kFourColours.size()];
            } else if (multi) {
                colour = kColourWheel[s.hue];
            }
            Fill(frame, colour, Dim(Bright(r), kBreathingCurve[s.phase % kBreathingCurve.size()]));
            break;
        }
        case EObjectEffect::Static:
            Fill(frame, FixedColour(r), Bright(r));
            break;
        case EObjectEffect::Flash:
        case EObjectEffect::FlashFour: {
            const bool four = ObjectEffect(m_family, r.effect) == EObjectEffect::FlashFour;
            // The period always comes from the standard row at 200 ms per tick, whichever row sets
            // the effect's ticks. Speed level 0 therefore gives 21 × 200 = 4200 ms.
            const uint32_t period = uint32_t{kObjectStandard[SpeedLevel(r.speed)]} * 200;
            if (nowMs - s.toggledAt >= period) {
                s.on = !s.on;
                s.toggledAt = nowMs;
                if (four) {
                    s.colourIndex =
                        s.colourIndex >= 3 ? 0 : static_cast<uint8_t>(s.colourIndex + 1);
                } else {
                    const unsigned hue = s.hue + 14u;
                    s.hue = hue > 191 ? 0 : static_cast<uint8_t>(hue);
                }
            }
            if (!s.on) {
                Fill(frame, {}, 0);
                break;
            }
            SRgb colour = FixedColour(r);
            if (four) {
                colour = kFourColours[s.colourIndex % kFourColours.size()];
            } else if (multi) {
                colour = kColourWheel[s.hue];
            }
            Fill(frame, colour, Bright(r));
            break;
        }
        // Each LED moves the hue or phase 12 on from the previous LED, and the offset carries into
        // the next step; that carry is the only thing that moves the wave.
        case EObjectEffect::Wave:
            for (SLed& led : frame) {
                if (multi) {
                    const SRgb colour = kColourWheel[s.hue];
                    s.hue = static_cast<uint8_t>((s.hue + 12u) % kWheelHues);
                    led = {colour.red, colour.green, colour.blue, Bright(r)};
                } else {
                    s.phase = static_cast<uint8_t>((s.phase + 12u) % kWaveCurve.size());
                    led = {r.red, r.green, r.blue, Dim(Bright(r), kWaveCurve[s.phase])};
                }
            }
            break;
        // The base moves by 1 per step, then each LED is 10 further on; the per-LED 10 also
        // carries into the next step.
        case EObjectEffect::LedWave:
            if (multi) {
                s.hue = static_cast<uint8_t>((s.hue + 1u) % kWheelHues);
                for (SLed& led : frame) {
                    const SRgb colour = kColourWheel[s.hue];
                    led = {colour.red, colour.green, colour.blue, Bright(r)};
                    s.hue = static_cast<uint8_t>((s.hue + 10u) % kWheelHues);
                }
            } else {
                s.phase = static_cast<uint8_t>((s.phase + 1u) % kWaveCurve.size());
                for (SLed& led : frame) {
                    led = {r.red, r.green, r.blue, Dim(Bright(r), kWaveCurve[s.phase])};
                    s.phase = static_cast<uint8_t>((s.phase + 10u) % kWaveCurve.size());
                }
            }
            break;
        case EObjectEffect::Cycle:
            // The hue moves two wheel entries per step, twice as far as the main-window cycle.
            s.hue = DirectedStep(s.hue, 2, kWheelHues, forward);
            Fill(frame, kColourWheel[s.hue], Bright(r));
            break;
        case EObjectEffect::RunningLight:
            RunningLightLocked(r);
            break;
        case EObjectEffect::Off:
            Fill(frame, {}, 0);
            break;
        case EObjectEffect::None:
            break;
    }
}

// As on the main-window mouse, marks light their group at 255 and the ring rotates over 23
// positions. Here, though, the hue moves 1 per step, the fade uses the object steps, and groups
// map to kObjectMouseGroups.
void CObjectLightEngine::RunningLightLocked(const SLightRecord& r) {
    constexpr uint32_t kAll = (1u << kRunningLightRing) - 1;
    constexpr unsigned kLast = kRunningLightRing - 1;
    const std::span<SLed> frame = MutableFrameLocked();
    const bool forward = r.direction != 0;
    SEffectState& s = m_state.effect;
    s.hue = DirectedStep(s.hue, 1, kWheelHues, forward);
    for (size_t g = 0; g < m_state.intensity.size(); ++g) {
        if ((m_state.ring >> g) & 1u) {
            m_state.intensity[g] = 255;
        }
    }
    // Towards higher positions with the direction flag set, the other way round from the
    // main window's mouse.
    const uint32_t ring = m_state.ring & kAll;
    m_state.ring =
        forward ? ((ring << 1) | (ring >> kLast)) & kAll : (ring >> 1) | ((ring & 1u) << kLast);
    for (uint8_t& intensity : m_state.intensity) {
        intensity = ObjectDecayed(intensity);
    }
    // While the group at the far end still glows, every group keeps the colour it shows.
    const bool hold = m_state.intensity[forward ? 0 : 8] != 0;
    // Each group's hue is 12 beyond the previous one, with the first already 12 past the stepped
    // hue. Held groups instead reread their colour from their first LED.
    unsigned hue = s.hue;
    for (size_t g = 0; g < kObjectMouseGroups.size(); ++g) {
        hue = (hue + 12u) % kWheelHues;
        const uint8_t first = kObjectMouseGroups[g][0];
        SRgb colour = FixedColour(r);
        if (hold && first < frame.size()) {
            colour = {frame[first].red, frame[first].green, frame[first].blue};
        } else if (r.multiColor != 0) {
            colour = kColourWheel[hue];
        }
        // The brightness follows the group's intensity even while its colour is held.
        const uint8_t brightness = Dim(Bright(r), m_state.intensity[g]);
        for (const uint8_t led : kObjectMouseGroups[g]) {
            // Skips kNoLed and any index at or beyond this object's LED count.
            if (led != kNoLed && led < frame.size()) {
                frame[led] = {colour.red, colour.green, colour.blue, brightness};
            }
        }
    }
}

// Writes 3 bytes per LED for the object's clamped LED count, so out must hold at least that many
// bytes.
void CObjectLightEngine::EncodeLocked(std::span<uint8_t> out) const {
    EncodeIdentityFrame(FrameLocked(), out.first(3 * m_ledCount));
}

}  // namespace orvex
