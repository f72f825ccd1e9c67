/*
 * Keeps the keyboard page's state in m_state, a 25-byte image laid out like the device record.
 * Byte 0 holds the profile, bytes 1–8 the light, and the page's own bytes sit at the record
 * indices from the header. Load fills the image from the keyboard element and must succeed first;
 * until it does, Save, ApplyDesktop and WriteRecord do nothing. Each user action changes one byte.
 * Repeat settings then go to the desktop and the other settings go to the device through
 * DeviceChange, and every action then saves the document. BuildRecord turns the image into the
 * device form.
 */
#include "settings/keyboard_settings.h"

#include <algorithm>

#include "platform/trace.h"
#include "profiles/json_value.h"
#include "protocol/result_codes.h"

namespace orvex {
namespace {

constexpr size_t kLightEffect = 1;
constexpr size_t kLightSpeed = 3;
constexpr size_t kLightMultiColour = 5;

uint8_t ToByte(int value) {
    // Out-of-range values saturate: -5 becomes 0 and 300 becomes 255.
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

}  // namespace

int RepeatDelayLabelMs(int delay) {
    // Delay 0..3 maps to 250..1000 ms, for example 2 gives 2 × 250 + 250 = 750. Out-of-range
    // values are clamped first, so -1 gives 250 and 9 gives 1000.
    return std::clamp(delay, 0, kMaxRepeatDelay) * 250 + 250;
}

std::string RepeatDelayLabel(std::string_view translated, int delay) {
    std::string label(translated);
    label += std::to_string(RepeatDelayLabelMs(delay));
    label += "ms";
    return label;
}

CKeyboardSettingsPage::CKeyboardSettingsPage(CStorage& storage, CCommandChannel* keyboard,
                                             IDesktopInputSettings* desktop,
                                             IKeyboardSettingsView* view)
    : m_storage(storage), m_keyboard(keyboard), m_desktop(desktop), m_view(view) {}

bool CKeyboardSettingsPage::Load(const SEditedGameMode& edited) {
    m_edited = edited;
    m_loaded = false;
    m_lightChanged = false;
    const Json::Value document = m_storage.Read(edited.document);
    const Json::Value& element = GetDeviceElement(document, kKeyboardElement);
    // If the element is missing or is not an object, m_loaded stays false and the state from the
    // previous load remains.
    if (!element.isObject()) {
        TraceF("keyboard page: no keyboard settings in %s", edited.document.c_str());
        return false;
    }
    const Json::Value& system = GetMember(element, "SystemStages");
    m_state[kKeyboardKeyLock] = ReadFlag(system, "WFlag") ? 1 : 0;
    m_state[kKeyboardRollover] = ReadFlag(system, "Key6Flag") ? 1 : 0;
    m_state[kKeyboardWindowsKeyLock] = ReadFlag(system, "WinFlag") ? 1 : 0;
    const int report = ReadInt(system, "PollingRate");
    // A report rate outside the option list falls back to option 0 instead of being clamped: 7
    // with four options becomes 0, not 3.
    m_state[kKeyboardReportRate] =
        ToByte(report >= 0 && report < kReportRateOptionCount ? report : 0);
    m_state[kKeyboardRepeatRate] =
        static_cast<uint8_t>(std::clamp(ReadInt(system, "Repeat"), 0, kMaxRepeatRate));
    m_state[kKeyboardRepeatDelay] =
        static_cast<uint8_t>(std::clamp(ReadInt(system, "RepeatDelay"), 0, kMaxRepeatDelay));

    const Json::Value& light = GetMember(element, "LightInfo");
    m_state[kLightEffect] = ToByte(ReadInt(light, "SelectItem"));
    // Brightness and speed pass through the level normalisers; byte 4 is always cleared.
    m_state[2] = NormalBrightnessLevel(ReadInt(light, "Light"));
    m_state[kLightSpeed] = NormalSpeedLevel(ReadInt(light, "Speed"));
    m_state[4] = 0;
    m_state[kLightMultiColour] = ReadFlag(light, "MultiColor") ? 1 : 0;
    m_state[6] = ToByte(ReadInt(light, "Red"));
    m_state[7] = ToByte(ReadInt(light, "Green"));
    m_state[8] = ToByte(ReadInt(light, "Blue"));
    // Set only after every byte is filled, so a load that fails never marks the page loaded.
    m_loaded = true;
    return true;
}

void CKeyboardSettingsPage::Refresh() {
    IKeyboardSettingsView& view = View();
    view.ShowRepeatRate(RepeatRate());
    view.SelectRepeatDelay(RepeatDelay());
    ShowDelay();
    // Each desktop push is skipped unless the page is loaded, the game mode is active and a
    // desktop interface exists.
    ApplyDesktop(EDesktopSetting::KeyboardSpeed);
    ApplyDesktop(EDesktopSetting::KeyboardDelay);
    view.SelectReportRate(ReportRate());
    view.ShowSixKeyRollover(SixKeyRollover());
    view.ShowKeyLock(KeyLock());
    view.ShowWindowsKeyLock(WindowsKeyLock());
}

void CKeyboardSettingsPage::ShowDelay() {
    IKeyboardSettingsView& view = View();
    view.ShowDelayLabel(RepeatDelayLabel(view.Translate(kRepeatDelayTextKey), RepeatDelay()));
}

EStoreResult CKeyboardSettingsPage::Save() {
    // Before a successful Load nothing is written, so a default state cannot overwrite the
    // document.
    if (!m_loaded) {
        return EStoreResult::NotStored;
    }
    const EStoreResult result = ModifyDeviceElement(
        m_storage, m_edited.document, kKeyboardElement, [this](Json::Value& element) {
            Json::Value& system = SetMember(element, "SystemStages");
            WriteInt(system, "Repeat", RepeatRate());
            WriteInt(system, "RepeatDelay", RepeatDelay());
            WriteInt(system, "Key6Flag", SixKeyRollover() ? 1 : 0);
            WriteInt(system, "PollingRate", ReportRate());
            WriteInt(system, "WFlag", KeyLock() ? 1 : 0);
            WriteInt(system, "WinFlag", WindowsKeyLock() ? 1 : 0);
            // Only light set here: the lighting controls may have stored newer values.
            if (m_lightChanged) {
                WriteLightInfo(element, LightSetting());
            }
            return true;
        });
    if (result == EStoreResult::Stored) {
        // The light flag is cleared only on Stored, so after a failed save the light keys are
        // written again on the next try.
        m_lightChanged = false;
    } else {
        TraceF("keyboard page: settings not saved into %s", m_edited.document.c_str());
    }
    return result;
}

void CKeyboardSettingsPage::SetLightSetting(const SLightSetting& light) {
    SetLightSettingOfRecord(m_state, light);
    m_lightChanged = true;
}

SLightSetting CKeyboardSettingsPage::LightSetting() const {
    return LightSettingOfRecord(m_state);
}

void CKeyboardSettingsPage::SetRepeatRate(int rate) {
    // The rate is held to 0–31, not refused. It is not written to the device here and reaches the
    // keyboard with the next record write.
    m_state[kKeyboardRepeatRate] = static_cast<uint8_t>(std::clamp(rate, 0, kMaxRepeatRate));
    ApplyDesktop(EDesktopSetting::KeyboardSpeed);
    Save();
}

bool CKeyboardSettingsPage::SelectRepeatDelay(int delay) {
    if (delay < 0 || delay > kMaxRepeatDelay) {
        // A refused delay puts the view's selection back to the stored value.
        View().SelectRepeatDelay(RepeatDelay());
        return false;
    }
    m_state[kKeyboardRepeatDelay] = static_cast<uint8_t>(delay);
    ShowDelay();
    ApplyDesktop(EDesktopSetting::KeyboardDelay);
    Save();
    return true;
}

bool CKeyboardSettingsPage::SelectReportRate(int option) {
    if (option < 0 || option >= kReportRateOptionCount) {
        View().SelectReportRate(ReportRate());
        return false;
    }
    // The device write happens before the save, and its result is ignored. The document is
    // therefore saved even when the keyboard is closed or has no slot.
    DeviceChange(kKeyboardReportRate, static_cast<uint8_t>(option));
    return true;
}

void CKeyboardSettingsPage::SetSixKeyRollover(bool on) {
    DeviceChange(kKeyboardRollover, on ? 1 : 0);
}

void CKeyboardSettingsPage::SetKeyLock(bool on) {
    DeviceChange(kKeyboardKeyLock, on ? 1 : 0);
}

void CKeyboardSettingsPage::SetWindowsKeyLock(bool on) {
    DeviceChange(kKeyboardWindowsKeyLock, on ? 1 : 0);
}

void CKeyboardSettingsPage::DeviceChange(size_t byte, uint8_t value) {
    m_state[byte] = value;
    WriteRecord();
    Save();
}

void CKeyboardSettingsPage::ApplyDesktop(EDesktopSetting setting) {
    if (!m_loaded || !m_edited.active || m_desktop == nullptr) {
        return;
    }
    const int value = setting == EDesktopSetting::KeyboardSpeed ? RepeatRate() : RepeatDelay();
    // Only Unsupported is reported to the view; other results are ignored.
    if (m_desktop->Apply(setting, value) == EDesktopResult::Unsupported) {
        View().ReportUnsupported(setting);
    }
}

SKeyboardRecord CKeyboardSettingsPage::BuildRecord() const {
    // The base record comes from the profile byte, the light setting and the report rate. The page
    // then overwrites the light speed and the five bytes it edits.
    SKeyboardRecord record =
        BuildKeyboardRecord(m_state[0], LightSetting(), m_state[kKeyboardReportRate]);
    // The stored speed level is reversed for the device form.
    record[kLightSpeed] = ReversedSpeedLevel(m_state[kLightSpeed]);
    record[kKeyboardKeyLock] = m_state[kKeyboardKeyLock];
    record[kKeyboardRollover] = m_state[kKeyboardRollover];
    record[kKeyboardWindowsKeyLock] = m_state[kKeyboardWindowsKeyLock];
    record[kKeyboardRepeatRate] = m_state[kKeyboardRepeatRate];
    record[kKeyboardRepeatDelay] = m_state[kKeyboardRepeatDelay];
    return record;
}

int CKeyboardSettingsPage::WriteRecord() {
    // Every check fails with kResultNoReply, so callers cannot tell a missing slot from a closed
    // keyboard.
    if (!m_loaded || !m_edited.deviceSlot || !IsProfileSlot(*m_edited.deviceSlot) ||
        m_keyboard == nullptr || !m_keyboard->IsOpen()) {
        return kResultNoReply;
    }
    SKeyboardRecord record = BuildRecord();
    const int slot = *m_edited.deviceSlot;
    // The byte offset is slot × record size. With the 25-byte record, slot 2 starts at offset 50.
    return WriteProfileRecord(*m_keyboard, record,
                              static_cast<uint16_t>(slot * static_cast<int>(kKeyboardRecordSize)));
}

}  // namespace orvex
