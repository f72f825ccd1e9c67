#pragma once
// What the light loads change on one device's software lighting besides its record: the
// per-element light list and the installed animation, plugged into the engine's pass through
// its hooks. The keyboard's rig also hands key events to the reactive effects and the list.

#include <memory>
#include <optional>
#include <vector>

#include <json/json.h>

#include "lighting/light_animation.h"
#include "lighting/light_engine.h"
#include "lighting/light_list.h"
#include "profiles/storage.h"

namespace orvex {

class CLightRig {
  public:
    // `animationKind` names the light configuration's list the animations come from; no
    // list kind: the device has no per-element lights.
    CLightRig(CLightEngine& engine, ELightKind animationKind, EPlayerKind playerKind,
              std::optional<ELightListKind> listKind);
    // The keyboard's rig: key events reach its key-matrix effects and its list.
    explicit CLightRig(CKeyboardLightEngine& keyboard);
    ~CLightRig();
    CLightRig(const CLightRig&) = delete;
    CLightRig& operator=(const CLightRig&) = delete;

    // The light load of one device element: the working record, the per-element list and
    // the animation the effect selects (an empty one when its file cannot be read).
    EAnimationLoad Load(const CStorage& storage, const Json::Value& element);

    // Lights the device as being edited: `record` at the next pass and `frames` as the
    // animation its custom effect plays, until the next light load.
    void Preview(const SLightRecord& record, std::vector<SLightFrame> frames);

    CLightEngine& Engine() { return m_engine; }
    CLightList* List() { return m_list.get(); }
    const CAnimationSlot& Slot() const { return m_slot; }

  private:
    void InstallHooks();

    CLightEngine& m_engine;
    CKeyboardLightEngine* m_keyboard = nullptr;
    const ELightKind m_animationKind;
    std::unique_ptr<CLightList> m_list;
    CAnimationSlot m_slot;
    CLightAnimationPlayer m_player;
};

}  // namespace orvex
