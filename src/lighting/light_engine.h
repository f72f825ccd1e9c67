#pragma once
// The software lighting engines: one per device kind of the main window and one per device
// object. Each owns a frame, reads its light record afresh at every pass and advances the
// record's effect by tick counting; a light thread of its own runs the passes at the kind's
// pace. Frames leave through a snapshot, so readers (the streams that send them, the preview)
// never wait for a pass and a pass never waits for a device.
//
// Time is injected (ILightClock): the thread's waits and the flashing effects' clock come from
// it, so tests drive passes by hand.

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
#include <thread>

#include "lighting/light_effects.h"
#include "lighting/light_output.h"

namespace orvex {

// Milliseconds and abortable waits of the light threads and streams.
class ILightClock {
  public:
    virtual ~ILightClock() = default;
    // A monotonic millisecond count (wraps after 49 days, as the effects expect).
    virtual uint32_t NowMs() const = 0;
    // Waits `duration`, or less when stop is requested; false when it was.
    virtual bool WaitFor(std::chrono::milliseconds duration, const std::stop_token& stop) = 0;
};

// The steady clock of the system.
class CSteadyLightClock final : public ILightClock {
  public:
    uint32_t NowMs() const override;
    bool WaitFor(std::chrono::milliseconds duration, const std::stop_token& stop) override;
};

// How a light thread paces itself.
struct SLightThreadTiming {
    std::chrono::milliseconds startDelay{3000};
    // While the device is absent.
    std::chrono::milliseconds idleWait{100};
    // Added to the 1 ms stop check of every pass: 4 ms for the keyboard, 1 ms otherwise.
    std::chrono::milliseconds passSleep{1};
    // Written when the thread ends.
    const char* exitTrace = "";
};

// Largest frame and output of any engine (the keyboard's 132 positions; device objects have
// at most 126 LEDs).
inline constexpr size_t kMaxLightLeds = kKeyboardLeds;
inline constexpr size_t kMaxLightOutput = 3 * kKeyboardPositions;

// What other parts of the lighting plug into a pass. Every hook runs on the light thread with
// the engine's frame lock held, and must not allocate or block.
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
    // Taken at the next pass; the slot byte is not kept.
    void SetRecord(const SLightRecord& record);
    SLightRecord Record() const;
    // The thread idles while the device is absent.
    void SetConnected(bool connected) { m_connected.store(connected); }
    bool IsConnected() const { return m_connected.load(); }
    // While set the thread leaves the frame to synchronised lighting.
    void SetSynchronised(bool synchronised) { m_synchronised.store(synchronised); }
    void SetHooks(SLightHooks hooks);

    // --- passes ---
    // One pass at `nowMs`: counts the tick and steps the effect when its tick value is
    // reached, or plays the animation, then draws the overlay. Never allocates.
    void Pass(uint32_t nowMs);
    uint64_t PassCount() const { return m_passes.load(); }

    // Starts the light thread on `clock` (which must outlive it). False when running.
    bool Start(ILightClock& clock);
    // Requests stop (at any moment, the start delay included) and joins.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

    // --- the frame, from any thread ---
    virtual size_t LedCount() const = 0;
    // Copies the current frame (at most out.size() entries); the number copied.
    size_t Snapshot(std::span<SLed> out) const;
    // The bytes a device receives for the current frame; their number (0 when `out` is too
    // small).
    size_t Encode(std::span<uint8_t> out) const;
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

    mutable std::mutex m_frameLock;

  private:
    void Loop(const std::stop_token& stop, ILightClock& clock);

    const SLightThreadTiming m_timing;
    std::atomic<uint64_t> m_record{0};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_synchronised{false};
    std::atomic<uint64_t> m_passes{0};
    SLightHooks m_hooks;
    std::optional<uint8_t> m_lastEffect;
    std::jthread m_thread;
};

// The main-window engine of one device kind over its light state (SKeyboardLight,
// SMouseLight, SMousePadLight, SHubLight or SHeadsetLight).
template <class TLight>
class CKindLightEngine final : public CLightEngine {
  public:
    static constexpr ELightKind kKind = TLight::kKind;
    explicit CKindLightEngine(SLightThreadTiming timing);
    // The thread draws into this object's state: it ends before the state goes.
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
