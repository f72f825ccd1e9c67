#pragma once
// The keyboard page of the main window, without its widgets: the key repeat rate and delay
// (desktop settings kept per game mode), the report rate, the rollover mode and the two key
// locks. Every change is saved into the keyboard element of the edited game mode's document;
// device settings are also written into that game mode's 25-byte record in the keyboard when
// it occupies a device slot; the repeat settings go to the desktop while the devices run the
// game mode (and reach the keyboard with its next record write).
//
// Runs on the user-interface thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "devices/device_records.h"
#include "platform/desktop/desktop_settings.h"
#include "profiles/profile_document.h"
#include "profiles/storage.h"
#include "protocol/command_channel.h"
#include "settings/settings_common.h"

namespace orvex {

inline constexpr int kMaxRepeatRate = 31;
inline constexpr int kMaxRepeatDelay = 3;
inline constexpr const char* kRepeatDelayTextKey = "Repeat_Delay_Time";
inline constexpr const char* kRepeatInputTextKey = "Repeat_input_text";

// Record bytes the page edits besides the light bytes 1-8.
inline constexpr size_t kKeyboardKeyLock = 19;
inline constexpr size_t kKeyboardRollover = 20;
inline constexpr size_t kKeyboardWindowsKeyLock = 21;
inline constexpr size_t kKeyboardRepeatRate = 23;
inline constexpr size_t kKeyboardRepeatDelay = 24;

namespace keyboard_controls {
inline constexpr std::string_view kRepeatSlider = "talmo_kb_repeat_slider";
inline constexpr std::string_view kRepeatDelayOption = "talmo_kb_repeat_delay_option_";
inline constexpr std::string_view kDelayLabel = "repeat_delay_time_label";
inline constexpr std::string_view kReportRateOption = "talmo_kb_polling_rate_option_";
inline constexpr std::string_view kRollover = "talmo_key6flag_option";
inline constexpr std::string_view kKeyLock = "talmo_wflag_option";
inline constexpr std::string_view kWindowsKeyLock = "talmo_winflag_option";
inline constexpr std::string_view kRepeatInput = "talmo_kb_Repeat_input";
inline constexpr std::string_view kTranslator = "str_test";
}  // namespace keyboard_controls

// The delay in ms: 250, 500, 750 or 1000.
int RepeatDelayLabelMs(int delay);
// The label: the translated "Repeat_Delay_Time", the delay in ms, "ms".
std::string RepeatDelayLabel(std::string_view translated, int delay);

class IKeyboardSettingsView {
  public:
    virtual ~IKeyboardSettingsView() = default;
    // A language key's text (the page's translation label); the key itself by default.
    virtual std::string Translate(std::string_view key) { return std::string(key); }
    virtual void ShowRepeatRate(int /*rate*/) {}
    virtual void SelectRepeatDelay(int /*delay*/) {}
    virtual void ShowDelayLabel(const std::string& /*text*/) {}
    virtual void SelectReportRate(int /*option*/) {}
    virtual void ShowSixKeyRollover(bool /*on*/) {}
    virtual void ShowKeyLock(bool /*on*/) {}
    virtual void ShowWindowsKeyLock(bool /*on*/) {}
    virtual void ReportUnsupported(EDesktopSetting /*setting*/) {}
};

class CKeyboardSettingsPage {
  public:
    // `keyboard`, `desktop` and `view` may be null.
    CKeyboardSettingsPage(CStorage& storage, CCommandChannel* keyboard,
                          IDesktopInputSettings* desktop = nullptr,
                          IKeyboardSettingsView* view = nullptr);
    CKeyboardSettingsPage(const CKeyboardSettingsPage&) = delete;
    CKeyboardSettingsPage& operator=(const CKeyboardSettingsPage&) = delete;

    void SetView(IKeyboardSettingsView* view) { m_view = view; }
    void SetChannel(CCommandChannel* keyboard) { m_keyboard = keyboard; }

    // Fills the page state from the keyboard element; false (nothing saved or written until
    // the next successful load) when the document or the element cannot be read.
    bool Load(const SEditedGameMode& edited);
    bool IsLoaded() const { return m_loaded; }
    const SEditedGameMode& Edited() const { return m_edited; }
    void Refresh();
    EStoreResult Save();

    void SetActiveProfile(uint8_t profile) { m_state[0] = profile; }
    // From the lighting controls; saved with the next save.
    void SetLightSetting(const SLightSetting& light);
    SLightSetting LightSetting() const;

    int RepeatRate() const { return m_state[kKeyboardRepeatRate]; }
    int RepeatDelay() const { return m_state[kKeyboardRepeatDelay]; }
    int ReportRate() const { return m_state[kKeyboardReportRate]; }
    bool SixKeyRollover() const { return m_state[kKeyboardRollover] != 0; }
    bool KeyLock() const { return m_state[kKeyboardKeyLock] != 0; }
    bool WindowsKeyLock() const { return m_state[kKeyboardWindowsKeyLock] != 0; }

    // --- user actions; each saves the document ---
    // Held to 0-31.
    void SetRepeatRate(int rate);
    // Refused outside 0-3.
    bool SelectRepeatDelay(int delay);
    // Refused outside 0 to kReportRateOptionCount − 1.
    bool SelectReportRate(int option);
    void SetSixKeyRollover(bool on);
    void SetKeyLock(bool on);
    void SetWindowsKeyLock(bool on);

    // The 25 bytes of the record.
    SKeyboardRecord BuildRecord() const;
    // Writes the record into the game mode's slot: kResultOk, a device error, or 0 when there
    // is no slot, no loaded state or no open keyboard.
    int WriteRecord();

  private:
    IKeyboardSettingsView& View() { return m_view != nullptr ? *m_view : m_noView; }
    void ShowDelay();
    void ApplyDesktop(EDesktopSetting setting);
    void DeviceChange(size_t byte, uint8_t value);

    CStorage& m_storage;
    CCommandChannel* m_keyboard;
    IDesktopInputSettings* m_desktop;
    IKeyboardSettingsView* m_view;
    IKeyboardSettingsView m_noView;

    SEditedGameMode m_edited;
    bool m_loaded = false;
    SKeyboardRecord m_state{};
    bool m_lightChanged = false;
};

}  // namespace orvex
