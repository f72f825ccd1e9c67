#pragma once
// The mouse page of the main window, without its widgets: five DPI stages, the report rate
// and the desktop's pointer, wheel and double-click settings. Every change is saved into the
// mouse element of the edited game mode's document; device changes are also written, 10 ms
// later, into that game mode's 66-byte record in the mouse (on the wired mouse, else through
// a receiver whose mouse is linked) when it occupies a device slot; pointer settings go to
// the desktop while the devices run the game mode.
//
// The page state is an image of the mouse's profile record (71 bytes as read). The page
// edits the light bytes 1-8, the report-rate option (11), the active stage (12) and the
// stage records (14-58); the other bytes keep what the last read of the device left.
//
// Runs on the user-interface thread, as do the timer callbacks it is given.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "devices/device_records.h"
#include "devices/device_view.h"
#include "platform/desktop/desktop_settings.h"
#include "profiles/profile_document.h"
#include "profiles/storage.h"
#include "protocol/command_channel.h"
#include "settings/settings_common.h"

namespace orvex {

// Timer of the record write after a change (the original's id).
inline constexpr int kTimerMouseRecordWrite = 1021;
inline constexpr std::chrono::milliseconds kMouseRecordWriteDelay{10};

// A typed DPI is held to this range (and to the device's own, when it is narrower).
inline constexpr int kMinTypedDpi = 200;
inline constexpr int kMaxTypedDpi = 6500;
// The double-click slider's maximum when the page does not say otherwise.
inline constexpr int kDefaultDoubleClickSliderMax = 10;
// Stage indicators: up to the active stage, and above it.
inline constexpr uint32_t kStageReachedColour = 0x99FF00;
inline constexpr uint32_t kStageAboveColour = 0xFFFFFF;

// The page's controls (the skin's names); repeated ones take the stage or option number.
namespace mouse_controls {
inline constexpr std::string_view kStageEnable = "talmo_DPI_enable_check_";
inline constexpr std::string_view kStageRow = "talmo_DPI_layout_";
inline constexpr std::string_view kStageSlider = "talmo_DPI_slider_";
inline constexpr std::string_view kStageEdit = "talmo_DPI_edit_";
inline constexpr std::string_view kStageIndicator = "talmoms_DPIlank_";
inline constexpr std::string_view kReportRateOption = "talmo_polling_rate_option_";
inline constexpr std::string_view kPointerSpeed = "talmo_pointer_speed_slider";
inline constexpr std::string_view kPointerPrecision = "talmo_pointer_precision_check";
inline constexpr std::string_view kWheelLines = "talmo_scroll_speed_slider";
inline constexpr std::string_view kScrollPage = "talmo_scrolls_page_check";
inline constexpr std::string_view kDoubleClick = "talmo_double_click_slider";
inline constexpr std::string_view kActiveSliderImage = "common/SliderBar_BK3.png";
inline constexpr std::string_view kActiveSliderThumb = "common/SliderBar2_Thumb.png";
inline constexpr std::string_view kSliderImage = "common/SliderBar_BK1.png";
inline constexpr std::string_view kSliderThumb = "common/SliderBar1_Thumb.png";
}  // namespace mouse_controls

// --- slider positions to the desktop's units ---
// slider × 2 + 2, held to 1-20.
int PointerSpeedFromSlider(int slider);
// A page when page scrolling is set, else slider + 1, held to 1-254 so that a line count
// never turns into a page.
int WheelLinesFromSlider(int slider, bool scrollPage);
// (maximum − slider + 1) × 100 ms, the slider held to 0..maximum.
int DoubleClickMsFromSlider(int slider, int sliderMaximum);

using SMouseRecordImage = std::array<uint8_t, kMouseRecordReadSize>;

struct SMouseSystemSettings {
    int pointerSpeed = 0;  // slider positions
    bool pointerPrecision = false;
    int wheelLines = 0;
    bool scrollPage = false;
    int doubleClick = 0;
    bool operator==(const SMouseSystemSettings&) const = default;
};

// What the page shows. Every operation does nothing by default.
class IMouseSettingsView {
  public:
    virtual ~IMouseSettingsView() = default;
    // Minimum and maximum of every stage's slider and edit.
    virtual void SetDpiLimits(int /*lowest*/, int /*highest*/) {}
    // Stage check box checked and its row enabled, or neither.
    virtual void ShowStageEnabled(int /*stage*/, bool /*enabled*/) {}
    // Whether the stage's check box can be used: the last enabled stage's cannot.
    virtual void EnableStageCheck(int /*stage*/, bool /*usable*/) {}
    virtual void ShowStageIndicator(int /*stage*/, uint32_t /*rgb*/) {}
    // The stage's slider and edit ("%d"); `active` picks the active stage's images.
    virtual void ShowStageDpi(int /*stage*/, int /*dpi*/, bool /*active*/) {}
    virtual void SelectReportRate(int /*option*/) {}
    virtual void ShowPointerSpeed(int /*slider*/) {}
    virtual void ShowPointerPrecision(bool /*on*/) {}
    virtual void ShowWheelLines(int /*slider*/) {}
    virtual void ShowScrollPage(bool /*on*/) {}
    virtual void ShowDoubleClick(int /*slider*/) {}
    // The mouse's running-light effect starts over.
    virtual void RestartRunningLight() {}
    // The desktop keeps no such setting: the page's value changes nothing there.
    virtual void ReportUnsupported(EDesktopSetting /*setting*/) {}
};

// The channels by which the main window reaches a mouse; either may be null.
struct SMouseChannels {
    CCommandChannel* wired = nullptr;
    CCommandChannel* receiver = nullptr;  // slow mode; used while its mouse is linked
};

enum class EDpiEntry {
    Taken,       // the number as typed
    Clamped,     // held to the allowed range
    NotANumber,  // refused; the edit shows the stage's value again
    BadStage,
};

class CMouseSettingsPage {
  public:
    // `desktop`, `timers` and `view` may be null: no desktop settings, record writes at once,
    // nothing shown.
    CMouseSettingsPage(CStorage& storage, SMouseChannels channels,
                       IDesktopInputSettings* desktop = nullptr, ITimerHost* timers = nullptr,
                       IMouseSettingsView* view = nullptr);
    ~CMouseSettingsPage();
    CMouseSettingsPage(const CMouseSettingsPage&) = delete;
    CMouseSettingsPage& operator=(const CMouseSettingsPage&) = delete;

    void SetView(IMouseSettingsView* view);
    void SetChannels(SMouseChannels channels) { m_channels = channels; }
    void SetDoubleClickSliderMaximum(int maximum);
    // The device's DPI range (device information bytes 14 and 12); a range that is not one
    // (0, or lowest above highest) is ignored.
    void SetDpiLimits(int lowest, int highest);
    // Lowest and highest; 0 and 0 until the device gave a range.
    std::pair<int, int> DpiLimits() const { return {m_lowestDpi, m_highestDpi}; }

    // Fills the page state from the mouse element of the edited game mode's document. A
    // write still waiting for the previous game mode is made first. False, with nothing
    // saved or written until the next successful load, when the document or its mouse
    // element cannot be read.
    bool Load(const SEditedGameMode& edited);
    bool IsLoaded() const { return m_loaded; }
    const SEditedGameMode& Edited() const { return m_edited; }
    // Shows the state and, while the devices run the game mode, applies the desktop settings.
    void Refresh();
    // Writes the page's keys into the mouse element of the document.
    EStoreResult Save();

    // The record as the mouse's re-synchronisation read it (71 bytes; byte 9 becomes 0).
    void SetRecordImage(std::span<const uint8_t> record);
    void SetActiveProfile(uint8_t profile) { m_record[0] = profile; }
    // The light setting, from the lighting controls; saved with the next save.
    void SetLightSetting(const SLightSetting& light);
    SLightSetting LightSetting() const;

    const SMouseRecordImage& RecordImage() const { return m_record; }
    SDpiStage Stage(int stage) const;
    int ActiveStage() const { return m_record[kMouseActiveDpiStage]; }
    int ReportRate() const { return m_record[kMouseReportRate]; }
    const SMouseSystemSettings& System() const { return m_system; }

    // --- user actions; each saves the document ---
    // Refused (false) for the last enabled stage: one stage always stays on.
    bool SetStageEnabled(int stage, bool enabled);
    // The stage's slider; the value is held to the slider's range.
    bool SetStageDpi(int stage, int dpi);
    // The stage's edit when editing ends. `taken` receives the value stored.
    EDpiEntry EnterStageDpi(int stage, std::string_view text, int* taken = nullptr);
    // Refused for an option outside 0 to kReportRateOptionCount − 1.
    bool SelectReportRate(int option);
    void SetPointerSpeed(int slider);
    void SetPointerPrecision(bool on);
    void SetWheelLines(int slider);
    void SetScrollPage(bool on);
    void SetDoubleClick(int slider);

    // --- the record write ---
    // Arms the 10 ms record write (at once without a timer host) when the game mode holds a
    // device slot.
    void StartRecordWrite();
    bool IsRecordWritePending() const { return m_writePending; }
    // The 66 bytes the record write sends.
    std::array<uint8_t, kMouseRecordWriteSize> BuildRecord() const;
    // Writes the record now: kResultOk, a device error, or 0 when there is no slot, no
    // loaded state or no reachable mouse.
    int WriteRecord();

  private:
    IMouseSettingsView& View() { return m_view != nullptr ? *m_view : m_noView; }
    void SetStage(int stage, const SDpiStage& value);
    // The range a DPI value is held to.
    std::pair<int, int> DpiRange(bool typed) const;
    int EnabledStageCount() const;
    void ShowStages();
    void ApplyDesktop(EDesktopSetting setting);
    CCommandChannel* ReachableChannel() const;
    void FlushRecordWrite();

    CStorage& m_storage;
    SMouseChannels m_channels;
    IDesktopInputSettings* m_desktop;
    ITimerHost* m_timers;
    IMouseSettingsView* m_view;
    IMouseSettingsView m_noView;

    SEditedGameMode m_edited;
    bool m_loaded = false;
    SMouseRecordImage m_record{};
    SMouseSystemSettings m_system;
    bool m_lightChanged = false;
    int m_doubleClickMaximum = kDefaultDoubleClickSliderMax;
    int m_lowestDpi = 0;
    int m_highestDpi = 0;
    bool m_writePending = false;
};

}  // namespace orvex
