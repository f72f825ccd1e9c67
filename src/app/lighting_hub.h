#pragma once
// CLightingHub: every light engine, stream and rig of the application. Each main-window kind
// (keyboard, mouse, mouse pad, mouse pad object, hub, headset) and each device object has an
// engine with its own thread and a stream that sends the engine's frames to the device from a
// worker thread of its own. Streams are armed when a device has been initialised and
// disarmed when it goes; the light-control switch and a suspend hold them back without
// stopping them. Arming and loading are called on the user interface thread; the frames never
// go out on it.

#include <json/json.h>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/main_kinds.h"
#include "lighting/light_engine.h"
#include "lighting/light_rig.h"
#include "lighting/light_stream.h"

namespace orvex {

class CCommandChannel;
class CHeadsetLibrary;
class CQuorlineUSBDevice;
class CStorage;

class CLightingHub : public SMainKinds {
  public:
    // The document of the game mode shown on the devices; with a non-null argument also the
    // selected hardware game mode's colour.
    using DocumentSource = std::function<Json::Value(std::optional<SRgb>* indicator)>;

    // `kinds`, `hub`, `objects` and `headset` (may be null) must outlive the hub.
    CLightingHub(CStorage& storage, const std::array<CQuorlineUSBDevice*, kKindCount>& kinds,
                 CCommandChannel& hub, const std::vector<CQuorlineUSBDevice*>& objects,
                 CHeadsetLibrary* headset, DocumentSource document);
    ~CLightingHub();
    CLightingHub(const CLightingHub&) = delete;
    CLightingHub& operator=(const CLightingHub&) = delete;

    // The clock of the light threads and streams; before Start. Must outlive the hub.
    void SetClock(ILightClock& clock) { m_clock = &clock; }
    void Start();
    // Joins every light thread; the channels should be closed first so no send waits.
    void Stop();

    // Each of these wakes the streams that sleep while they may not send.
    void SetControl(bool control);
    bool HasControl() const { return m_control.load(); }
    void SetSuspended(bool suspended);
    void SetHeadsetPresent(bool present);

    CLightEngine& Engine(ELightKind kind);
    CLightStream& Stream(ELightKind kind) const;
    CLightRig& Rig(ELightKind kind);
    CKeyboardLightEngine& KeyboardEngine() { return *m_keyboard.engine; }
    CObjectLightEngine& PadObjectEngine() { return *m_padObject.engine; }
    bool IsPadObjectStreamArmed() const { return m_padObject.stream->IsArmed(); }
    CObjectLightEngine* ObjectEngine(size_t index);
    bool IsObjectStreamArmed(size_t index) const {
        return index < m_objects.size() && m_objects[index].stream->IsArmed();
    }

    // The engine and stream of a main-window kind (the receiver shares the mouse's).
    CLightEngine& KindEngine(EKind kind);
    CLightStream& KindStream(EKind kind);
    // A kind's device was initialised: its lights load and its frames start.
    void ArmKind(EKind kind);
    void DisarmKind(EKind kind);
    // A device object came or went.
    void SetObjectConnected(size_t index, bool connected);
    // A device object's light-frame timer: the object's record into its engine, its stream
    // armed while the object's channel is open.
    void OnObjectLightTimer(size_t index);

    // The light loads: every kind and every device object takes its record, per-element list
    // and animation from the selected game mode's document.
    void LoadAll();
    // Loads one kind from the document shown now (hub and headset arrivals).
    void LoadKind(ELightKind kind);
    void SetMouseIndicator(std::optional<SRgb> colour) { m_mouse.engine->SetIndicator(colour); }
    bool TakeMouseFailure();

  private:
    template <class TEngine>
    struct SLightOf {
        std::unique_ptr<TEngine> engine;
        std::unique_ptr<ILightSink> sink;
        std::unique_ptr<CLightStream> stream;
        std::unique_ptr<CLightRig> rig;  // last: unhooks itself before the engine goes
    };

    // Whether frames may go out at all (light control on, not suspended).
    bool Allowed() const { return m_control.load() && !m_suspended.load(); }
    // The working record of an object's loaded element (or the default document's).
    SLightRecord ElementRecord(const CQuorlineUSBDevice& object) const;
    std::vector<CLightEngine*> KindEngines() const;
    std::vector<CLightStream*> KindStreams() const;
    void WakeStreams();

    CStorage& m_storage;
    const std::array<CQuorlineUSBDevice*, kKindCount> m_kinds;
    const std::vector<CQuorlineUSBDevice*> m_objectDevices;
    CHeadsetLibrary* const m_headset;
    const DocumentSource m_document;

    // The clock outlives the threads that wait on it.
    CSteadyLightClock m_steadyClock;
    ILightClock* m_clock = &m_steadyClock;
    std::atomic<bool> m_control{true};
    std::atomic<bool> m_suspended{false};
    std::atomic<bool> m_headsetPresent{false};

    SLightOf<CKeyboardLightEngine> m_keyboard;
    SLightOf<CMouseLightEngine> m_mouse;
    SLightOf<CMousePadLightEngine> m_pad;
    SLightOf<CHubLightEngine> m_hub;
    SLightOf<CHeadsetLightEngine> m_headsetLight;
    SLightOf<CObjectLightEngine> m_padObject;
    // One per device object, same order.
    std::vector<SLightOf<CObjectLightEngine>> m_objects;
};

}  // namespace orvex
