#pragma once
// The software lighting engines: one per device kind of the main window and one per device
// object. Each owns a frame, reads its light record afresh at every pass and advances the
// record's effect by tick counting. Passes are computed on demand: whoever takes a frame (the
// stream that sends it, the preview) first brings the engine up to the time of its clock by
// the passes that the kind's pass period gives for the time elapsed, so an effect runs at the
// same visible speed as a thread passing at that pace would give it, and no frame is computed
// that nobody takes. Readers never wait for a device.
//
// Time is injected (ILightClock): the passes owed and the flashing effects' clock come from
// it, and the streams wait on it, so tests drive time by hand.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>

#include "lighting/light_effects.h"
#include "lighting/light_output.h"

namespace orvex {

// What wakes one waiter of a light clock before its deadline: the waiter's device came, its
// permission to send changed. Only the clock that the waiter waits on touches the members.
struct SLightWake {
    std::mutex lock;
    std::condition_variable_any changed;
    bool signalled = false;
};

// Milliseconds and abortable waits of the light streams.
class ILightClock {
  public:
    virtual ~ILightClock() = default;
    // A monotonic millisecond count (wraps after 49 days, as the effects expect).
    virtual uint32_t NowMs() const = 0;
    // Waits until NowMs() reaches `deadlineMs` (none: without limit), `wake` is signalled or
    // stop is requested, and takes the signal; false when stop was requested.
    virtual bool WaitUntil(std::optional<uint32_t> deadlineMs, SLightWake& wake,
                           const std::stop_token& stop) = 0;
    // Ends the current or next wait on `wake` (any thread).
    virtual void Signal(SLightWake& wake) = 0;

    // Waits `duration`, or less when stop is requested; false when it was.
    bool WaitFor(std::chrono::milliseconds duration, const std::stop_token& stop);
};

// Whether millisecond count `a` comes before `b` on the wrapping clock.
constexpr bool LightTimeBefore(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) < 0;
}

// The steady clock of the system.
class CSteadyLightClock final : public ILightClock {
  public:
    uint32_t NowMs() const override;
    bool WaitUntil(std::optional<uint32_t> deadlineMs, SLightWake& wake,
                   const std::stop_token& stop) override;
    void Signal(SLightWake& wake) override;
};

// How an engine paces its passes.
struct SLightThreadTiming {
    // From Start to the first pass.
    std::chrono::milliseconds startDelay{3000};
    // How long a device that comes back waits for its first pass at most.
    std::chrono::milliseconds idleWait{100};
    // Added to the 1 ms stop check of every pass: 4 ms for the keyboard, 1 ms otherwise.
    std::chrono::milliseconds passSleep{1};
    // Written when the engine stops.
    const char* exitTrace = "";

    // One pass every this many milliseconds.
    uint32_t PassPeriodMs() const { return static_cast<uint32_t>(1 + passSleep.count()); }
};

// Largest frame and output of any engine (the keyboard's 132 positions; device objects have
// at most 126 LEDs).
inline constexpr size_t kMaxLightLeds = kKeyboardLeds;
inline constexpr size_t kMaxLightOutput = 3 * kKeyboardPositions;

// What other parts of the lighting plug into a pass. Every hook runs on the thread that takes a
// frame, with the engine's frame lock held, and must not allocate or block.
struct SLightHooks {
    // Plays the animation of an effect id at or above the kind's built-in count into the
    // frame; false when there is nothing to play (the frame then goes dark).
    std::function<bool(std::span<SLed> frame, const SLightRecord& record, uint32_t nowMs)>
        animation;
    // Draws the per-element light list over the frame after the effect step or animation.
    std::function<void(std::span<SLed> frame, uint32_t nowMs)> overlay;
    // The record's effect id changed since the previous pass.
    std::function<void(uint8_t effect)> effectChanged;
};

class CLightEngine {
  public:
    virtual ~CLightEngine();
    CLightEngine(const CLightEngine&) = delete;
    CLightEngine& operator=(const CLightEngine&) = delete;

    // --- record and state, from any thread ---
    // Taken at the next pass (the passes owed until now still run on the previous record);
    // the slot byte is not kept.
    void SetRecord(const SLightRecord& record);
    SLightRecord Record() const;
    // No pass is owed while the device is absent.
    void SetConnected(bool connected);
    bool IsConnected() const { return m_connected.load(); }
    // While set the engine leaves the frame to synchronised lighting.
    void SetSynchronised(bool synchronised);
    void SetHooks(SLightHooks hooks);

    // --- passes ---
    // One pass at `nowMs`: counts the tick and steps the effect when its tick value is
    // reached, or plays the animation, then draws the overlay. Never allocates.
    void Pass(uint32_t nowMs);
    uint64_t PassCount() const { return m_passes.load(); }

    // Puts the engine on `clock` (which must outlive it): from the start delay on, taking a
    // frame first runs the passes owed. False when started.
    bool Start(ILightClock& clock);
    // No pass is owed any more; the exit trace is written once.
    void Stop();
    bool IsRunning() const;
    // Runs the passes owed at `nowMs` of the clock (none before Start or after Stop, while
    // absent or synchronised). A gap longer than kMaxCatchUpPasses passes, which nobody saw,
    // is skipped except for its last passes.
    void Advance(uint32_t nowMs);
    static constexpr uint32_t kMaxCatchUpPasses = 10000;

    // --- the frame, from any thread; each first brings the passes up to the clock ---
    virtual size_t LedCount() const = 0;
    // Copies the current frame (at most out.size() entries); the number copied.
    size_t Snapshot(std::span<SLed> out);
    // The bytes a device receives for the current frame; their number (0 when `out` is too
    // small).
    size_t Encode(std::span<uint8_t> out);
    // Bytes of one encoded frame.
    virtual size_t OutputSize() const = 0;

  protected:
    explicit CLightEngine(SLightThreadTiming timing);
    // Under the frame lock; `effectChanged` when the record's effect differs from the
    // previous pass's (or this is the first pass).
    virtual void PassLocked(const SLightRecord& record, uint32_t nowMs, bool effectChanged) = 0;
    virtual std::span<const SLed> FrameLocked() const = 0;
    virtual std::span<SLed> MutableFrameLocked() = 0;
    virtual void EncodeLocked(std::span<uint8_t> out) const = 0;
    // An effect id at or above the built-in count: the animation, or dark.
    void PlayAnimationLocked(const SLightRecord& record, uint32_t nowMs);
    const SLightHooks& HooksLocked() const { return m_hooks; }
    // Under the frame lock: the passes owed until the clock's now.
    void CatchUpLocked();

    mutable std::mutex m_frameLock;

  private:
    void AdvanceLocked(uint32_t nowMs);
    void RunPassLocked(uint32_t nowMs);
    // Under the frame lock, after a change of presence or synchronisation.
    void RescheduleLocked();

    const SLightThreadTiming m_timing;
    std::atomic<uint64_t> m_record{0};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_synchronised{false};
    std::atomic<uint64_t> m_passes{0};
    SLightHooks m_hooks;
    std::optional<uint8_t> m_lastEffect;
    // Under the frame lock.
    ILightClock* m_clock = nullptr;
    bool m_stopped = false;
    uint32_t m_startedAtMs = 0;
    // The time of the next pass; none while no pass is owed (absent, synchronised).
    std::optional<uint32_t> m_nextPassMs;
};

// The main-window engine of one device kind over its light state (SKeyboardLight,
// SMouseLight, SMousePadLight, SHubLight or SHeadsetLight).
template <class TLight>
class CKindLightEngine final : public CLightEngine {
  public:
    static constexpr ELightKind kKind = TLight::kKind;
    explicit CKindLightEngine(SLightThreadTiming timing);
    ~CKindLightEngine() override { Stop(); }

    size_t LedCount() const override { return std::tuple_size_v<decltype(TLight::frame)>; }
    size_t OutputSize() const override;

    // Mouse: entry 19 shows the selected game mode's indicator colour (none: the effect's).
    void SetIndicator(std::optional<SRgb> colour);
    // Mouse: refreshing the mouse page restarts the running light at group 0.
    void RestartRunningLight();
    // Keyboard: a key LED pressed or released (reactive effects); an index outside the
    // frame is ignored.
    using KeyHandler = std::function<void(TLight& light, uint8_t led, bool pressed)>;
    void SetKeyHandler(KeyHandler handler);
    void OnKeyEvent(int led, bool pressed);

    // Changes the light state between two passes (the light loads: a new effect's per-key
    // state, reseeded hues).
    void Update(const std::function<void(TLight& light)>& change);
    // A copy of the whole light state (tests and diagnostics).
    TLight State() const;

  private:
    void PassLocked(const SLightRecord& record, uint32_t nowMs, bool effectChanged) override;
    std::span<const SLed> FrameLocked() const override { return m_light.frame; }
    std::span<SLed> MutableFrameLocked() override { return m_light.frame; }
    void EncodeLocked(std::span<uint8_t> out) const override;

    TLight m_light;
    std::atomic<uint32_t> m_indicator{0};  // bit 24: present; then red, green, blue
    KeyHandler m_keyHandler;
};

using CKeyboardLightEngine = CKindLightEngine<SKeyboardLight>;
using CMouseLightEngine = CKindLightEngine<SMouseLight>;
using CMousePadLightEngine = CKindLightEngine<SMousePadLight>;
using CHubLightEngine = CKindLightEngine<SHubLight>;
using CHeadsetLightEngine = CKindLightEngine<SHeadsetLight>;

// The family a device object belongs to decides which effects it draws itself.
enum class EObjectFamily : uint8_t { Keyboard, Mouse, MousePad };

// Ticks of a device object's own effect at a speed level; nullopt for an id the family does
// not draw itself (the animation player's).
std::optional<uint8_t> ObjectEffectTicks(EObjectFamily family, uint8_t effect, int speed);

// The engine built into a device object: one LED per light point of the device.
class CObjectLightEngine final : public CLightEngine {
  public:
    // `ledCount` is clamped to 0 .. kMaxLightLeds.
    CObjectLightEngine(EObjectFamily family, int ledCount, SLightThreadTiming timing);
    ~CObjectLightEngine() override { Stop(); }

    EObjectFamily Family() const { return m_family; }
    size_t LedCount() const override { return m_ledCount; }
    size_t OutputSize() const override { return 3 * m_ledCount; }

    // Clears the running light's ring and marks position 0 (also done on an effect change).
    void RestartRunningLight();

    struct SState {
        SEffectState effect;
        uint32_t ring = 1;
        std::array<uint8_t, 9> intensity{};
        uint16_t ticks = 0;
    };
    SState State() const;

  private:
    void PassLocked(const SLightRecord& record, uint32_t nowMs, bool effectChanged) override;
    std::span<const SLed> FrameLocked() const override {
        return std::span<const SLed>(m_frame).first(m_ledCount);
    }
    std::span<SLed> MutableFrameLocked() override {
        return std::span<SLed>(m_frame).first(m_ledCount);
    }
    void EncodeLocked(std::span<uint8_t> out) const override;
    void StepLocked(const SLightRecord& record, uint32_t nowMs);
    void RunningLightLocked(const SLightRecord& record);

    const EObjectFamily m_family;
    const size_t m_ledCount;
    SState m_state;
    std::array<SLed, kMaxLightLeds> m_frame{};
};

// Light thread timings of the engines, with their exit texts.
SLightThreadTiming KindThreadTiming(ELightKind kind);
// The main-window thread of the first mouse pad device object.
SLightThreadTiming PadObjectThreadTiming();
// The device objects' own threads.
SLightThreadTiming ObjectThreadTiming();

}  // namespace orvex
