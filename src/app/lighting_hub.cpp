/*
 * Builds and runs the application's light pipelines for each main-window kind, the hub, the
 * headset and every device object. In each pipeline an engine produces frames, a sink delivers
 * them to a command channel or the headset library, a stream carries frames from engine to sink on
 * its own thread, and a rig loads the game-mode document into the engine. Every sink checks
 * Allowed(), so the control switch and suspend gate all sends through shared atomics. Start runs
 * engines before streams and Stop halts streams before engines. ArmKind, LoadAll and the object
 * timer feed records in between.
 */
#include "app/lighting_hub.h"

#include <mutex>
#include <span>
#include <string>

#include "audio/headset_library.h"
#include "devices/mousepad_device.h"
#include "devices/usb_device.h"
#include "lighting/keyboard_effects.h"
#include "lighting/light_settings.h"
#include "profiles/profile_document.h"
#include "profiles/storage.h"
#include "protocol/command_channel.h"

namespace orvex {
namespace {

// The headset has no light frame: its colour goes to the headset library.
class CHeadsetLightSink final : public ILightSink {
  public:
    CHeadsetLightSink(CHeadsetLibrary* library, std::function<bool()> ready)
        : m_library(library), m_ready(std::move(ready)) {}
    // Ready needs both a library and the hub's callback, which combines Allowed with the headset
    // being present; with a null library it reports false.
    bool Ready() const override { return m_library != nullptr && m_ready(); }
    // Only the first three bytes are used, as the three colour values of PwmSetRgbColorById; a
    // frame shorter than that is refused without touching the library.
    int Send(std::span<const uint8_t> bytes) override {
        if (bytes.size() < 3) {
            return kResultNoReply;
        }
        // The lock keeps one send's config call and colour call from interleaving with another
        // send's.
        const std::lock_guard lock(m_lock);
        // The colour call is skipped when the config call fails; either failure is reported as no
        // reply.
        const bool ok = m_library->PwmSetConfigById(1, 0) &&
                        m_library->PwmSetRgbColorById(1, bytes[0], bytes[1], bytes[2], 0);
        return ok ? kResultOk : kResultNoReply;
    }

  private:
    CHeadsetLibrary* const m_library;
    std::function<bool()> m_ready;
    std::mutex m_lock;  // the headset's light lock
};

// Classifies by the class-name string; any class other than the two matched is treated as a mouse.
EObjectFamily FamilyOf(const CQuorlineUSBDevice& object) {
    if (object.GetClass() == "QuorlineKeyboardDevice") {
        return EObjectFamily::Keyboard;
    }
    if (object.GetClass() == "QuorlineMousePadDevice") {
        return EObjectFamily::MousePad;
    }
    return EObjectFamily::Mouse;
}

// A mouse pad's working light record is the head of its active profile record.
std::optional<SLightRecord> PadRecord(const CQuorlineUSBDevice& object) {
    // Objects that are not mouse pad devices yield nothing, so ElementRecord falls back to the
    // profile element.
    const auto* pad = dynamic_cast<const CQuorlineMousePadDevice*>(&object);
    if (pad == nullptr) {
        return std::nullopt;
    }
    const SPadLightRecord bytes = pad->LightRecord();
    // The first nine bytes of the pad's record are decoded as a light record.
    SLightRecord record = LightRecordFromBytes(std::span<const uint8_t, 9>(bytes.data(), 9));
    // Brightness and speed are mapped through BrightnessLevel and SpeedLevel after decoding, so
    // the decoded values are not used as they stand.
    record.brightness = BrightnessLevel(record.brightness);
    record.speed = SpeedLevel(record.speed);
    return record;
}

}  // namespace

CLightingHub::CLightingHub(CStorage& storage,
                           const std::array<CQuorlineUSBDevice*, kKindCount>& kinds,
                           CCommandChannel& hub, const std::vector<CQuorlineUSBDevice*>& objects,
                           CHeadsetLibrary* headset, DocumentSource document)
    : m_storage(storage),
      m_kinds(kinds),
      m_objectDevices(objects),
      m_headset(headset),
      m_document(std::move(document)) {
    // Every channel sink gets this same gate, so one change to the atomics stops or resumes all
    // sends.
    const auto allowed = [this] { return Allowed(); };
    // Dereferences the kind's entry at once: the keyboard, mouse, mouse pad and mouse pad object
    // entries must be non-null when the hub is built.
    const auto channelOf = [this](EKind kind) -> CCommandChannel& {
        return m_kinds[kind]->CommandChannel();
    };
    // Fills one SLightOf. The engine and sink are stored before the stream, because the stream is
    // built from references to both. The name becomes the stream's thread name.
    const auto make = [](auto& light, auto engine, std::unique_ptr<ILightSink> sink,
                         std::string name, SLightStreamTiming timing = {}) {
        timing.threadName = std::move(name);
        light.engine = std::move(engine);
        light.sink = std::move(sink);
        light.stream = std::make_unique<CLightStream>(*light.engine, *light.sink, timing);
    };
    make(m_keyboard, std::make_unique<CKeyboardLightEngine>(KindThreadTiming(ELightKind::Keyboard)),
         std::make_unique<CChannelLightSink>(channelOf(kKeyboard), allowed), "light-keyboard");
    // The mouse reached through the receiver gets no frames (slow mode): the wired channel
    // carries them. A failed send is reported and costs 20 ms instead of 200.
    SLightStreamTiming mouseTiming;
    mouseTiming.failureBackoff = std::chrono::milliseconds(20);
    mouseTiming.traceFailures = true;
    make(m_mouse, std::make_unique<CMouseLightEngine>(KindThreadTiming(ELightKind::Mouse)),
         std::make_unique<CChannelLightSink>(channelOf(kMouse), allowed), "light-mouse",
         mouseTiming);
    make(m_pad, std::make_unique<CMousePadLightEngine>(KindThreadTiming(ELightKind::MousePad)),
         std::make_unique<CChannelLightSink>(channelOf(kMousePad), allowed), "light-pad");
    // Unlike the other kinds, the pad object uses an object engine sized by its device's LED
    // count.
    make(
        m_padObject,
        std::make_unique<CObjectLightEngine>(
            EObjectFamily::MousePad, m_kinds[kMousePadObject]->LedCount(), PadObjectThreadTiming()),
        std::make_unique<CChannelLightSink>(channelOf(kMousePadObject), allowed),
        "light-pad-object");
    make(m_hub, std::make_unique<CHubLightEngine>(KindThreadTiming(ELightKind::Hub)),
         std::make_unique<CChannelLightSink>(hub, allowed), "light-hub");
    // m_headset may be null here; the sink's Ready then reports false.
    make(m_headsetLight,
         std::make_unique<CHeadsetLightEngine>(KindThreadTiming(ELightKind::Headset)),
         std::make_unique<CHeadsetLightSink>(
             m_headset, [this] { return Allowed() && m_headsetPresent.load(); }),
         "light-headset");
    // Rigs are built after the engines they drive; the keyboard rig uses its constructor's
    // defaults.
    m_keyboard.rig = std::make_unique<CLightRig>(*m_keyboard.engine);
    m_mouse.rig = std::make_unique<CLightRig>(*m_mouse.engine, ELightKind::Mouse,
                                              EPlayerKind::Mouse, ELightListKind::Mouse);
    m_pad.rig = std::make_unique<CLightRig>(*m_pad.engine, ELightKind::MousePad,
                                            EPlayerKind::MousePad, std::nullopt);
    m_hub.rig = std::make_unique<CLightRig>(*m_hub.engine, ELightKind::Hub, EPlayerKind::Hub,
                                            ELightListKind::Hub);
    m_headsetLight.rig = std::make_unique<CLightRig>(*m_headsetLight.engine, ELightKind::Headset,
                                                     EPlayerKind::Headset, std::nullopt);
    // The pad object rig loads as a mouse pad, plays as a device object and draws no per-element
    // list.
    m_padObject.rig = std::make_unique<CLightRig>(*m_padObject.engine, ELightKind::MousePad,
                                                  EPlayerKind::DeviceObject, std::nullopt);
    // Sized once to match m_objectDevices, so index i names the same object in both vectors.
    m_objects.resize(m_objectDevices.size());
    for (size_t i = 0; i < m_objectDevices.size(); ++i) {
        CQuorlineUSBDevice* object = m_objectDevices[i];
        const EObjectFamily family = FamilyOf(*object);
        // Keyboard objects draw their LEDs but send no frames of their own.
        make(m_objects[i],
             std::make_unique<CObjectLightEngine>(family, object->LedCount(), ObjectThreadTiming()),
             std::make_unique<CChannelLightSink>(object->CommandChannel(),
                                                 [this, object, family] {
                                                     // The gate is evaluated on each check, so an object
                                                     // losing light control holds back its frames without
                                                     // being disarmed.
                                                     return family != EObjectFamily::Keyboard &&
                                                            Allowed() && object->HasLightControl();
                                                 }),
             "light-object" + std::to_string(i));
        // An object's animations come from the light configuration's list of its kind.
        const ELightKind kind = family == EObjectFamily::Keyboard ? ELightKind::Keyboard
                                : family == EObjectFamily::Mouse  ? ELightKind::Mouse
                                                                  : ELightKind::MousePad;
        // Only keyboard-family objects draw a per-element list.
        m_objects[i].rig = std::make_unique<CLightRig>(
            *m_objects[i].engine, kind, EPlayerKind::DeviceObject,
            family == EObjectFamily::Keyboard ? std::optional(ELightListKind::DeviceObject)
                                              : std::nullopt);
    }
}

// Stopping here joins every thread before the members they use are destroyed.
CLightingHub::~CLightingHub() {
    Stop();
}

// The six kind engines in a fixed order; device objects are not in this list and are handled by
// their own loops.
std::vector<CLightEngine*> CLightingHub::KindEngines() const {
    return {m_keyboard.engine.get(),  m_mouse.engine.get(), m_pad.engine.get(),
            m_padObject.engine.get(), m_hub.engine.get(),   m_headsetLight.engine.get()};
}

std::vector<CLightStream*> CLightingHub::KindStreams() const {
    return {m_keyboard.stream.get(),  m_mouse.stream.get(), m_pad.stream.get(),
            m_padObject.stream.get(), m_hub.stream.get(),   m_headsetLight.stream.get()};
}

// Engines start before streams, so each stream starts after the engine it reads from. Both use
// m_clock, so SetClock must come before this.
void CLightingHub::Start() {
    for (CLightEngine* engine : KindEngines()) {
        engine->Start(*m_clock);
    }
    for (CLightStream* stream : KindStreams()) {
        stream->Start(*m_clock);
    }
    for (auto& light : m_objects) {
        light.engine->Start(*m_clock);
        light.stream->Start(*m_clock);
    }
}

// The reverse of Start: streams stop first so no send runs while engines go, and each object's
// stream stops before its engine.
void CLightingHub::Stop() {
    for (CLightStream* stream : KindStreams()) {
        stream->Stop();
    }
    for (auto& light : m_objects) {
        light.stream->Stop();
        light.engine->Stop();
    }
    for (CLightEngine* engine : KindEngines()) {
        engine->Stop();
    }
}

void CLightingHub::SetControl(bool control) {
    m_control.store(control);
    WakeStreams();
}

void CLightingHub::SetSuspended(bool suspended) {
    m_suspended.store(suspended);
    WakeStreams();
}

// Only the headset stream is woken, since presence only feeds the headset sink's gate.
void CLightingHub::SetHeadsetPresent(bool present) {
    m_headsetPresent.store(present);
    m_headsetLight.stream->Wake();
}

// Wakes kind streams and object streams alike, so a change to control or suspend reaches every
// sleeping sender.
void CLightingHub::WakeStreams() {
    for (CLightStream* stream : KindStreams()) {
        stream->Wake();
    }
    for (auto& light : m_objects) {
        light.stream->Wake();
    }
}

CLightEngine& CLightingHub::Engine(ELightKind kind) {
    switch (kind) {
        case ELightKind::Keyboard:
            return *m_keyboard.engine;
        case ELightKind::Mouse:
            return *m_mouse.engine;
        case ELightKind::MousePad:
            return *m_pad.engine;
        case ELightKind::Hub:
            return *m_hub.engine;
        case ELightKind::Headset:
            return *m_headsetLight.engine;
    }
    // An out-of-range enum value falls back to the keyboard engine.
    return *m_keyboard.engine;
}

CLightStream& CLightingHub::Stream(ELightKind kind) const {
    switch (kind) {
        case ELightKind::Keyboard:
            return *m_keyboard.stream;
        case ELightKind::Mouse:
            return *m_mouse.stream;
        case ELightKind::MousePad:
            return *m_pad.stream;
        case ELightKind::Hub:
            return *m_hub.stream;
        case ELightKind::Headset:
            return *m_headsetLight.stream;
    }
    return *m_keyboard.stream;
}

// Only the five ELightKind rigs are reachable here; the pad object's and device objects' rigs are
// used directly, as LoadAll does.
CLightRig& CLightingHub::Rig(ELightKind kind) {
    switch (kind) {
        case ELightKind::Keyboard:
            return *m_keyboard.rig;
        case ELightKind::Mouse:
            return *m_mouse.rig;
        case ELightKind::MousePad:
            return *m_pad.rig;
        case ELightKind::Hub:
            return *m_hub.rig;
        case ELightKind::Headset:
            return *m_headsetLight.rig;
    }
    return *m_keyboard.rig;
}

// Returns null for an index past the objects rather than failing.
CObjectLightEngine* CLightingHub::ObjectEngine(size_t index) {
    return index < m_objects.size() ? m_objects[index].engine.get() : nullptr;
}

// Reports a failure once: a second call returns false until the stream fails again.
bool CLightingHub::TakeMouseFailure() {
    const bool failed = m_mouse.stream->HasFailed();
    m_mouse.stream->ClearFailure();
    return failed;
}

// The receiver maps to the mouse engine, as both serve the same mouse; any other EKind value gets
// the pad object's engine.
CLightEngine& CLightingHub::KindEngine(EKind kind) {
    switch (kind) {
        case kKeyboard:
            return *m_keyboard.engine;
        case kMouse:
        case kReceiver:
            return *m_mouse.engine;
        case kMousePad:
            return *m_pad.engine;
        case kMousePadObject:
        default:
            return *m_padObject.engine;
    }
}

CLightStream& CLightingHub::KindStream(EKind kind) {
    switch (kind) {
        case kKeyboard:
            return *m_keyboard.stream;
        case kMouse:
        case kReceiver:
            return *m_mouse.stream;
        case kMousePad:
            return *m_pad.stream;
        case kMousePadObject:
        default:
            return *m_padObject.stream;
    }
}

// Tries three sources in turn: a mouse pad's own record, then the object's loaded profile element
// if it is a JSON object, then the device's element from the default game file.
SLightRecord CLightingHub::ElementRecord(const CQuorlineUSBDevice& object) const {
    if (const std::optional<SLightRecord> pad = PadRecord(object)) {
        return *pad;
    }
    const Json::Value& element = object.ProfileData().Element();
    if (element.isObject()) {
        return LightRecordFromElement(element);
    }
    // Nothing loaded yet: the defaults, as a new game mode would have them.
    const Json::Value defaults = m_storage.Read(m_storage.Paths().DefaultsFile(kDefaultGameFile));
    return LightRecordFromElement(GetDeviceElement(defaults, object.DocumentIndex()));
}

void CLightingHub::LoadAll() {
    // The mouse's entry 19 shows the selected hardware game mode's colour.
    std::optional<SRgb> indicator;
    // The source fills indicator when there is a colour; it reaches the mouse engine before any
    // rig loads.
    const Json::Value document = m_document(&indicator);
    SetMouseIndicator(indicator);
    for (const ELightKind kind : {ELightKind::Keyboard, ELightKind::Mouse, ELightKind::MousePad,
                                  ELightKind::Hub, ELightKind::Headset}) {
        Rig(kind).Load(m_storage, GetDeviceElement(document, DocumentIndexOf(kind)));
    }
    // Device objects take the element of their own selector row's document index.
    m_padObject.rig->Load(m_storage,
                          GetDeviceElement(document, m_kinds[kMousePadObject]->DocumentIndex()));
    // Bounds both vectors, which have the same size after construction.
    for (size_t i = 0; i < m_objectDevices.size() && i < m_objects.size(); ++i) {
        m_objects[i].rig->Load(m_storage,
                               GetDeviceElement(document, m_objectDevices[i]->DocumentIndex()));
    }
}

void CLightingHub::LoadKind(ELightKind kind) {
    // Passing null asks the source for the document only, so the mouse indicator is left as it is.
    Rig(kind).Load(m_storage, GetDeviceElement(m_document(nullptr), DocumentIndexOf(kind)));
}

void CLightingHub::ArmKind(EKind kind) {
    CQuorlineUSBDevice& object = *m_kinds[kind];
    // Nothing happens unless a channel to the device is open. The mouse and its receiver count as
    // one: with kind kMouse, the mouse channel closed and the receiver open, the check passes and
    // the mouse light loads.
    if (!object.IsCommandOpen() && !(kind == kMouse && m_kinds[kReceiver]->IsCommandOpen()) &&
        !(kind == kReceiver && m_kinds[kMouse]->IsCommandOpen())) {
        return;
    }
    // The keyboard and the mouse take their light from the selected game mode's document;
    // the mouse pads from the record their device holds.
    switch (kind) {
        case kKeyboard:
            LoadKind(ELightKind::Keyboard);
            break;
        case kMouse:
        case kReceiver:
            LoadKind(ELightKind::Mouse);
            break;
        // Pad kinds take the record straight into their engine; no rig load happens for them here.
        default:
            KindEngine(kind).SetRecord(ElementRecord(object));
            break;
    }
    // Armed only after loading, so the frames that follow carry the new record.
    KindStream(kind).SetArmed(true);
}

void CLightingHub::DisarmKind(EKind kind) {
    // Disarming first stops sends before the engine is told the device is gone.
    KindStream(kind).SetArmed(false);
    KindEngine(kind).SetConnected(false);
}

void CLightingHub::SetObjectConnected(size_t index, bool connected) {
    if (index >= m_objects.size()) {
        return;
    }
    // Connecting does not arm the stream; OnObjectLightTimer arms it, and only while the object's
    // channel is open.
    if (!connected) {
        m_objects[index].stream->SetArmed(false);
    }
    m_objects[index].engine->SetConnected(connected);
}

void CLightingHub::OnObjectLightTimer(size_t index) {
    if (index >= m_objects.size() || index >= m_objectDevices.size()) {
        return;
    }
    const CQuorlineUSBDevice& object = *m_objectDevices[index];
    // The record is read again on each tick, so a change in the object's element reaches the
    // engine on the next tick; out-of-range indexes were already ignored above.
    m_objects[index].engine->SetRecord(ElementRecord(object));
    m_objects[index].stream->SetArmed(object.IsCommandOpen());
}

}  // namespace orvex
