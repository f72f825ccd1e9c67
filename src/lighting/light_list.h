#pragma once
// Per-element light lists: single keys of the keyboard and single LEDs of the mouse, the USB hub
// and the keyboard device objects with a light setting of their own, drawn over the device's
// frame after every effect pass. List modes are numbered per kind and are not effect ids.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "lighting/light_effects.h"
#include "profiles/profile_data.h"

namespace orvex {

enum class ELightListKind : uint8_t {
    Keyboard,      // 126 keys: 0 static, 1 breathing, 2 flash, 3 key reaction, 4 cycle, 5 off
    Mouse,         // 26 entries: 0 breathing, 1 static, 2 flash, 3 cycle, 4 off
    Hub,           // 12 entries: 0 breathing, 1 static, 2 flash, 3 cycle, 4 off
    DeviceObject,  // the hub's modes, over the object's own LEDs
};

// Entries a list of the kind holds at most; the rest of a longer "LightList" is ignored.
size_t LightListLength(ELightListKind kind);

enum class EKeyReaction : uint8_t { Idle, Held, Released };

// What each element keeps between passes. Every mode has its own state, so an element
// changing mode starts from that mode's.
struct SLightListState {
    uint8_t breathPhase = 0;
    uint8_t breathHue = 0;
    uint8_t breathCount = 0;
    bool flashOn = false;
    uint8_t flashHue = 0;
    uint32_t flashStamp = 0;
    uint8_t reactIntensity = 0;
    EKeyReaction reaction = EKeyReaction::Idle;
    uint8_t reactHue = 0;
    uint8_t cycleHue = 0;
    uint8_t cycleCount = 0;
    bool operator==(const SLightListState&) const = default;
};

// One kind's list with its per-element state. Rebuild (the light load), key events (the
// event reader) and Draw (the light thread) may come from different threads: each takes the
// list's lock. Storage is sized by Rebuild only, so a pass allocates nothing.
class CLightList {
  public:
    explicit CLightList(ELightListKind kind);
    CLightList(const CLightList&) = delete;
    CLightList& operator=(const CLightList&) = delete;

    ELightListKind Kind() const { return m_kind; }

    // Takes the records built from "LightList" (see ReadLightList) and clears the breathing,
    // flash and colour-cycle state. Key reactions under way are kept.
    void Rebuild(std::span<const SLightListEntry> entries);

    // Keyboard: a key went down or up (key LED index). Ignored on other kinds and for keys
    // beyond the list.
    void OnKeyEvent(uint8_t key, bool pressed);

    // Draws the elements with a setting of their own over `frame`; elements beyond the frame
    // or the list are left alone. `nowMs` drives the flashing modes.
    void Draw(std::span<SLed> frame, uint32_t nowMs);

    std::vector<SLightListEntry> Entries() const;
    std::vector<SLightListState> States() const;

  private:
    void DrawKeyboard(std::span<SLed> frame, uint32_t nowMs);
    void DrawSmall(std::span<SLed> frame, uint32_t nowMs);

    const ELightListKind m_kind;
    mutable std::mutex m_lock;
    std::vector<SLightListEntry> m_entries;
    std::vector<SLightListState> m_states;
};

// The engine's entry after each effect step or animation pass.
inline void DrawLightList(std::span<SLed> frame, CLightList& list, uint32_t nowMs) {
    list.Draw(frame, nowMs);
}

}  // namespace orvex
