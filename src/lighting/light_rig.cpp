#include "lighting/light_rig.h"

#include "lighting/keyboard_effects.h"
#include "lighting/light_settings.h"

namespace orvex {

CLightRig::CLightRig(CLightEngine& engine, ELightKind animationKind, EPlayerKind playerKind,
                     std::optional<ELightListKind> listKind)
    : m_engine(engine), m_animationKind(animationKind), m_player(playerKind, m_slot) {
    if (listKind) {
        m_list = std::make_unique<CLightList>(*listKind);
    }
    InstallHooks();
}

CLightRig::CLightRig(CKeyboardLightEngine& keyboard)
    : CLightRig(keyboard, ELightKind::Keyboard, EPlayerKind::Keyboard, ELightListKind::Keyboard) {
    m_keyboard = &keyboard;
    CLightList* list = m_list.get();
    keyboard.SetKeyHandler([&keyboard, list](SKeyboardLight& light, uint8_t key, bool pressed) {
        OnKeyboardKeyEvent(light, keyboard.Record().effect, key, pressed);
        list->OnKeyEvent(key, pressed);
    });
}

CLightRig::~CLightRig() {
    // The engine may outlive the rig: its pass must not reach into a rig that is gone.
    m_engine.SetHooks({});
    if (m_keyboard != nullptr) {
        m_keyboard->SetKeyHandler(nullptr);
    }
}

void CLightRig::InstallHooks() {
    SLightHooks hooks;
    // The player keeps its frame between its steps and draws an animation it cannot play
    // (none installed, an empty or broken one) dark by itself.
    hooks.animation = [this](std::span<SLed> frame, const SLightRecord& record, uint32_t nowMs) {
        m_player.Pass(frame, record, nowMs);
        return true;
    };
    if (m_list) {
        hooks.overlay = [this](std::span<SLed> frame, uint32_t nowMs) {
            m_list->Draw(frame, nowMs);
        };
    }
    m_engine.SetHooks(std::move(hooks));
}

EAnimationLoad CLightRig::Load(const CStorage& storage, const Json::Value& element) {
    const SLightRecord record = LightRecordFromElement(element);
    if (m_list) {
        m_list->Rebuild(ReadLightList(element));
    }
    const EAnimationLoad animation =
        InstallAnimationForEffect(storage, m_animationKind, record.effect, m_slot);
    if (m_keyboard != nullptr) {
        const bool newEffect = record.effect != m_keyboard->Record().effect;
        m_keyboard->Update([&record, newEffect](SKeyboardLight& light) {
            if (newEffect) {
                // A newly chosen effect starts from its beginning (hues reseeded), the endless
                // ripple armed.
                SelectKeyboardEffect(light, record.effect);
            } else if (record.effect != kEffectEndlessRipple) {
                // Every load but the endless ripple's gives the keys their seed hues again.
                ReseedKeyHues(light.keys);
            }
        });
    }
    m_engine.SetRecord(record);
    return animation;
}

void CLightRig::Preview(const SLightRecord& record, std::vector<SLightFrame> frames) {
    m_slot.Install(std::move(frames));
    m_engine.SetRecord(record);
}

}  // namespace orvex
