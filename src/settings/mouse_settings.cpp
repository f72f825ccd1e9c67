/*
 * Backs the mouse page without its widgets. It keeps a device-record image, m_record, holding the
 * profile, the light bytes, the active DPI stage, the report rate, the packed DPI stages and the
 * screen and calibration values. The desktop-side slider values are kept in m_system. Load fills
 * both from the mouse element of the edited document. Each user action changes state, then pushes
 * a desktop setting or schedules a record write, then saves the document. Record writes are folded
 * together by a timer when a timer host exists. They go to the wired channel if it is open,
 * otherwise to the receiver when its link answers.
 */
#include "settings/mouse_settings.h"

#include <algorithm>
#include <cctype>

#include "platform/trace.h"
#include "profiles/json_value.h"
#include "protocol/result_codes.h"

namespace orvex {
namespace {

constexpr int kStageCount = static_cast<int>(kDpiStageCount);
constexpr size_t kLightEffect = 1;
constexpr size_t kLightSpeed = 3;
constexpr size_t kLightMultiColour = 5;
// Byte 9 is cleared whenever an image is taken in and before every record write.
constexpr size_t kZeroedByte = 9;

bool IsStage(int stage) {
    return stage >= 0 && stage < kStageCount;
}

uint8_t ToByte(int value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

uint16_t ToWord(int value) {
    return static_cast<uint16_t>(std::clamp(value, 0, 0xFFFF));
}

// Optional blanks, an optional sign, digits, optional blanks; very long numbers saturate.
bool ParseNumber(std::string_view text, long long* value) {
    // The cast to unsigned char keeps std::isspace defined for bytes above 127.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A string that is only blanks or only a sign is rejected.
    if (text.empty()) {
        return false;
    }
    long long number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        // Saturating at one billion keeps number * 10 far from long long overflow. "12345678901"
        // yields 1000000000, or -1000000000 with a minus sign, and the caller's clamp then brings
        // it into range.
        number = std::min(number * 10 + (c - '0'), 1'000'000'000LL);
    }
    *value = negative ? -number : number;
    return true;
}

}  // namespace

int PointerSpeedFromSlider(int slider) {
    // The slider is first held to ±1000 and then doubled plus 2: slider 4 gives 10 before the
    // clamp to kMinPointerSpeed..kMaxPointerSpeed.
    return std::clamp(std::clamp(slider, -1000, 1000) * 2 + 2, kMinPointerSpeed, kMaxPointerSpeed);
}

int WheelLinesFromSlider(int slider, bool scrollPage) {
    if (scrollPage) {
        // Scroll-page mode ignores the slider entirely.
        return kWheelScrollsPage;
    }
    // Slider 2 gives 3 lines. The upper clamp stops a line count from ever equalling the
    // kWheelScrollsPage marker.
    return std::clamp(std::clamp(slider, -1000, 1000) + 1, 1, kWheelScrollsPage - 1);
}

int DoubleClickMsFromSlider(int slider, int sliderMaximum) {
    const int maximum = std::max(sliderMaximum, 0);
    // The slider is inverted. With maximum 9, slider 0 gives 1000 ms and slider 9 gives 100 ms. A
    // negative maximum counts as 0, which always gives 100 ms.
    return (maximum - std::clamp(slider, 0, maximum) + 1) * 100;
}

CMouseSettingsPage::CMouseSettingsPage(CStorage& storage, SMouseChannels channels,
                                       IDesktopInputSettings* desktop, ITimerHost* timers,
                                       IMouseSettingsView* view)
    : m_storage(storage),
      m_channels(channels),
      m_desktop(desktop),
      m_timers(timers),
      m_view(view) {}

CMouseSettingsPage::~CMouseSettingsPage() {
    if (m_timers != nullptr) {
        // Killing the timer here means its callback, which captures `this`, cannot run after
        // destruction.
        m_timers->KillTimer(kTimerMouseRecordWrite);
    }
}

void CMouseSettingsPage::SetView(IMouseSettingsView* view) {
    m_view = view;
}

void CMouseSettingsPage::SetDoubleClickSliderMaximum(int maximum) {
    m_doubleClickMaximum = std::max(maximum, 0);
}

void CMouseSettingsPage::SetDpiLimits(int lowest, int highest) {
    // A bad range is ignored and the earlier limits are kept. A lowest value above 0 is what marks
    // the limits as known.
    if (lowest <= 0 || highest < lowest) {
        TraceF("mouse page: DPI range %d-%d ignored", lowest, highest);
        return;
    }
    m_lowestDpi = lowest;
    m_highestDpi = highest;
    View().SetDpiLimits(lowest, highest);
}

std::pair<int, int> CMouseSettingsPage::DpiRange(bool typed) const {
    const bool known = m_lowestDpi > 0;
    if (!typed) {
        // Slider input uses the device limits once they are known; otherwise it uses the typed
        // constants.
        return known ? std::pair{m_lowestDpi, m_highestDpi} : std::pair{kMinTypedDpi, kMaxTypedDpi};
    }
    if (!known) {
        return {kMinTypedDpi, kMaxTypedDpi};
    }
    // A typed value stays within both the page's range and what the device accepts.
    const int lowest = std::max(kMinTypedDpi, m_lowestDpi);
    const int highest = std::min(kMaxTypedDpi, m_highestDpi);
    if (lowest > highest) {
        // If the typed constants and the device limits do not overlap, the device limits win.
        return {m_lowestDpi, m_highestDpi};
    }
    return {lowest, highest};
}

bool CMouseSettingsPage::Load(const SEditedGameMode& edited) {
    // The pending write goes out before m_edited and m_record are replaced, so it reaches the old
    // game mode's slot with that mode's own state.
    FlushRecordWrite();
    m_edited = edited;
    m_loaded = false;
    m_lightChanged = false;
    const Json::Value document = m_storage.Read(edited.document);
    const Json::Value& element = GetDeviceElement(document, kMouseElement);
    if (!element.isObject()) {
        TraceF("mouse page: no mouse settings in %s", edited.document.c_str());
        return false;
    }

    const Json::Value& dpi = GetMember(element, "DPIStages");
    const int active = ReadInt(dpi, "StageActive");
    // An active stage outside 0..kDpiStageCount − 1 falls back to stage 0.
    m_record[kMouseActiveDpiStage] = ToByte(IsStage(active) ? active : 0);
    const int report = ReadInt(GetMember(element, "ReportStages"), "StageActive");
    m_record[kMouseReportRate] =
        ToByte(report >= 0 && report < kReportRateOptionCount ? report : 0);
    const Json::Value& stages = GetMember(dpi, "StageDPIs");
    for (int s = 0; s < kStageCount; ++s) {
        const Json::Value& entry = GetItem(stages, static_cast<Json::ArrayIndex>(s));
        SDpiStage stage;
        stage.enabled = ReadFlag(entry, "StageActive") ? 1 : 0;
        stage.xy = ReadFlag(entry, "StageXY") ? 1 : 0;
        stage.dpiX = ToWord(ReadInt(entry, "StageDPIX"));
        stage.dpiY = ToWord(ReadInt(entry, "StageDPIY"));
        stage.red = ToByte(ReadInt(entry, "StageColorR"));
        stage.green = ToByte(ReadInt(entry, "StageColorG"));
        stage.blue = ToByte(ReadInt(entry, "StageColorB"));
        // Stages live only in packed form inside m_record; SetStage is the single way in.
        SetStage(s, stage);
    }

    const Json::Value& light = GetMember(element, "LightInfo");
    m_record[kLightEffect] = ToByte(ReadInt(light, "SelectItem"));
    m_record[2] = NormalBrightnessLevel(ReadInt(light, "Light"));
    m_record[kLightSpeed] = NormalSpeedLevel(ReadInt(light, "Speed"));
    m_record[4] = 0;
    m_record[kLightMultiColour] = ReadFlag(light, "MultiColor") ? 1 : 0;
    m_record[6] = ToByte(ReadInt(light, "Red"));
    m_record[7] = ToByte(ReadInt(light, "Green"));
    m_record[8] = ToByte(ReadInt(light, "Blue"));

    const Json::Value& system = GetMember(element, "SystemStages");
    m_system.pointerSpeed = ReadInt(system, "MouseSpeed");
    m_system.pointerPrecision = ReadFlag(system, "PointerPrecision");
    // These keys must keep exactly the spelling that Save writes, or the values are lost on the
    // next load.
    m_system.wheelLines = ReadInt(system, "WheelScorlllinse");
    m_system.scrollPage = ReadFlag(system, "ScorllPage");
    m_system.doubleClick = ReadInt(system, "DoubleClickTime");

    if (m_lowestDpi > 0) {
        View().SetDpiLimits(m_lowestDpi, m_highestDpi);
    }
    // Set only after every field is filled, so a failed load never marks the page loaded.
    m_loaded = true;
    return true;
}

void CMouseSettingsPage::Refresh() {
    IMouseSettingsView& view = View();
    view.ShowDoubleClick(m_system.doubleClick);
    view.SelectReportRate(ReportRate());
    view.ShowWheelLines(m_system.wheelLines);
    view.ShowScrollPage(m_system.scrollPage);
    view.ShowPointerSpeed(m_system.pointerSpeed);
    view.ShowPointerPrecision(m_system.pointerPrecision);
    // Each desktop push does nothing unless the game mode is active.
    ApplyDesktop(EDesktopSetting::PointerSpeed);
    ApplyDesktop(EDesktopSetting::PointerAcceleration);
    ApplyDesktop(EDesktopSetting::WheelLines);
    ApplyDesktop(EDesktopSetting::DoubleClickTime);
    ShowStages();
    view.RestartRunningLight();
}

void CMouseSettingsPage::ShowStages() {
    IMouseSettingsView& view = View();
    const int enabledCount = EnabledStageCount();
    for (int s = 0; s < kStageCount; ++s) {
        const SDpiStage stage = Stage(s);
        view.ShowStageEnabled(s, stage.enabled != 0);
        // The only enabled stage gets its check disabled, so the last stage cannot be switched off
        // from the view.
        view.EnableStageCheck(s, !(stage.enabled != 0 && enabledCount == 1));
        // Stages up to the active one get the reached colour. Example: with active stage 2, stages
        // 0, 1 and 2 are reached and the rest are above.
        view.ShowStageIndicator(s, s <= ActiveStage() ? kStageReachedColour : kStageAboveColour);
        view.ShowStageDpi(s, stage.dpiX, s == ActiveStage());
    }
}

EStoreResult CMouseSettingsPage::Save() {
    if (!m_loaded) {
        return EStoreResult::NotStored;
    }
    const EStoreResult result = ModifyDeviceElement(
        m_storage, m_edited.document, kMouseElement, [this](Json::Value& element) {
            Json::Value& dpi = SetMember(element, "DPIStages");
            // Only dpiX is written back by the DPI edits; dpiY keeps whatever was loaded.
            WriteInt(dpi, "StageActive", ActiveStage());
            Json::Value& stages = SetMember(dpi, "StageDPIs");
            for (int s = 0; s < kStageCount; ++s) {
                Json::Value& entry = SetItem(stages, static_cast<Json::ArrayIndex>(s));
                const SDpiStage stage = Stage(s);
                WriteInt(entry, "StageActive", stage.enabled);
                WriteInt(entry, "StageXY", stage.xy);
                WriteInt(entry, "StageDPIX", stage.dpiX);
                WriteInt(entry, "StageDPIY", stage.dpiY);
                WriteInt(entry, "StageColorR", stage.red);
                WriteInt(entry, "StageColorG", stage.green);
                WriteInt(entry, "StageColorB", stage.blue);
            }
            WriteInt(SetMember(element, "ReportStages"), "StageActive", ReportRate());
            Json::Value& system = SetMember(element, "SystemStages");
            WriteInt(system, "DoubleClickTime", m_system.doubleClick);
            WriteInt(system, "MouseSpeed", m_system.pointerSpeed);
            WriteInt(system, "PointerPrecision", m_system.pointerPrecision ? 1 : 0);
            WriteInt(system, "ScorllPage", m_system.scrollPage ? 1 : 0);
            WriteInt(system, "WheelScorlllinse", m_system.wheelLines);
            // The light keys only when they were set here: the lighting controls may have
            // stored newer ones meanwhile.
            if (m_lightChanged) {
                WriteLightInfo(element, LightSetting());
            }
            return true;
        });
    if (result == EStoreResult::Stored) {
        m_lightChanged = false;
    } else {
        TraceF("mouse page: settings not saved into %s", m_edited.document.c_str());
    }
    return result;
}

void CMouseSettingsPage::SetRecordImage(std::span<const uint8_t> record) {
    // A shorter input leaves the rest of the image unchanged, and a longer one is cut to the image
    // size.
    std::copy_n(record.begin(), std::min(record.size(), m_record.size()), m_record.begin());
    m_record[kZeroedByte] = 0;
}

void CMouseSettingsPage::SetLightSetting(const SLightSetting& light) {
    SetLightSettingOfRecord(m_record, light);
    m_lightChanged = true;
}

SLightSetting CMouseSettingsPage::LightSetting() const {
    return LightSettingOfRecord(m_record);
}

SDpiStage CMouseSettingsPage::Stage(int stage) const {
    if (!IsStage(stage)) {
        // An out-of-range stage reads as a default-constructed stage.
        return {};
    }
    std::array<uint8_t, kMouseDpiStageSize> bytes{};
    // Stage s starts at kMouseDpiStages + kMouseDpiStageSize × s in the image.
    std::copy_n(m_record.begin() +
                    static_cast<std::ptrdiff_t>(kMouseDpiStages + kMouseDpiStageSize * stage),
                bytes.size(), bytes.begin());
    return SDpiStage::Unpack(bytes);
}

void CMouseSettingsPage::SetStage(int stage, const SDpiStage& value) {
    // There is no range check here, so callers must check IsStage first, as every caller in this
    // file does.
    const std::array<uint8_t, kMouseDpiStageSize> bytes = value.Pack();
    std::copy(bytes.begin(), bytes.end(),
              m_record.begin() +
                  static_cast<std::ptrdiff_t>(kMouseDpiStages + kMouseDpiStageSize * stage));
}

int CMouseSettingsPage::EnabledStageCount() const {
    int count = 0;
    for (int s = 0; s < kStageCount; ++s) {
        count += Stage(s).enabled != 0 ? 1 : 0;
    }
    return count;
}

bool CMouseSettingsPage::SetStageEnabled(int stage, bool enabled) {
    if (!IsStage(stage)) {
        return false;
    }
    IMouseSettingsView& view = View();
    SDpiStage value = Stage(stage);
    if (enabled) {
        value.enabled = 1;
        SetStage(stage, value);
        for (int s = 0; s < kStageCount; ++s) {
            view.EnableStageCheck(s, true);
        }
        view.ShowStageEnabled(stage, true);
    } else {
        // Counts the enabled stages other than this one. Example: with stages 0 and 3 enabled,
        // disabling 3 gives others = 1. The disable is allowed, and stage 0's check is then
        // locked.
        const int others = EnabledStageCount() - (value.enabled != 0 ? 1 : 0);
        if (others == 0) {
            // One stage always stays on.
            view.ShowStageEnabled(stage, true);
            view.EnableStageCheck(stage, false);
            return false;
        }
        value.enabled = 0;
        SetStage(stage, value);
        view.ShowStageEnabled(stage, false);
        // When one stage is left on, its check is disabled so it cannot be turned off too.
        if (others == 1) {
            for (int s = 0; s < kStageCount; ++s) {
                if (Stage(s).enabled != 0) {
                    view.EnableStageCheck(s, false);
                }
            }
        }
    }
    StartRecordWrite();
    Save();
    return true;
}

bool CMouseSettingsPage::SetStageDpi(int stage, int dpi) {
    if (!IsStage(stage)) {
        return false;
    }
    // Slider input is clamped to the device range; only dpiX changes.
    const auto [lowest, highest] = DpiRange(false);
    SDpiStage value = Stage(stage);
    value.dpiX = ToWord(std::clamp(dpi, lowest, highest));
    SetStage(stage, value);
    View().ShowStageDpi(stage, value.dpiX, stage == ActiveStage());
    StartRecordWrite();
    Save();
    return true;
}

EDpiEntry CMouseSettingsPage::EnterStageDpi(int stage, std::string_view text, int* taken) {
    if (!IsStage(stage)) {
        return EDpiEntry::BadStage;
    }
    SDpiStage value = Stage(stage);
    long long typed = 0;
    if (!ParseNumber(text, &typed)) {
        View().ShowStageDpi(stage, value.dpiX, stage == ActiveStage());
        return EDpiEntry::NotANumber;
    }
    const auto [lowest, highest] = DpiRange(true);
    // The clamp is done in long long before narrowing to int. If the lowest allowed is 100, typing
    // 50 stores 100 and returns Clamped.
    const int dpi = static_cast<int>(std::clamp<long long>(typed, lowest, highest));
    value.dpiX = ToWord(dpi);
    SetStage(stage, value);
    View().ShowStageDpi(stage, dpi, stage == ActiveStage());
    if (taken != nullptr) {
        *taken = dpi;
    }
    // Every accepted value schedules a record write and saves the document, including clamped
    // values.
    StartRecordWrite();
    Save();
    return dpi == typed ? EDpiEntry::Taken : EDpiEntry::Clamped;
}

bool CMouseSettingsPage::SelectReportRate(int option) {
    if (option < 0 || option >= kReportRateOptionCount) {
        View().SelectReportRate(ReportRate());
        return false;
    }
    // Unlike the keyboard page, the report rate goes through the delayed record write rather than
    // an immediate one.
    m_record[kMouseReportRate] = static_cast<uint8_t>(option);
    StartRecordWrite();
    Save();
    return true;
}

void CMouseSettingsPage::SetPointerSpeed(int slider) {
    // The raw slider position is stored; conversion happens only when the value is applied to the
    // desktop.
    m_system.pointerSpeed = slider;
    ApplyDesktop(EDesktopSetting::PointerSpeed);
    Save();
}

void CMouseSettingsPage::SetPointerPrecision(bool on) {
    m_system.pointerPrecision = on;
    ApplyDesktop(EDesktopSetting::PointerAcceleration);
    Save();
}

void CMouseSettingsPage::SetWheelLines(int slider) {
    m_system.wheelLines = slider;
    ApplyDesktop(EDesktopSetting::WheelLines);
    Save();
}

void CMouseSettingsPage::SetScrollPage(bool on) {
    m_system.scrollPage = on;
    // Scroll-page mode shares the wheel-lines desktop setting with the slider.
    ApplyDesktop(EDesktopSetting::WheelLines);
    Save();
}

void CMouseSettingsPage::SetDoubleClick(int slider) {
    m_system.doubleClick = slider;
    ApplyDesktop(EDesktopSetting::DoubleClickTime);
    Save();
}

void CMouseSettingsPage::ApplyDesktop(EDesktopSetting setting) {
    if (!m_loaded || !m_edited.active || m_desktop == nullptr) {
        return;
    }
    int value = 0;
    switch (setting) {
        case EDesktopSetting::PointerSpeed:
            value = PointerSpeedFromSlider(m_system.pointerSpeed);
            break;
        case EDesktopSetting::PointerAcceleration:
            value = m_system.pointerPrecision ? 1 : 0;
            break;
        case EDesktopSetting::WheelLines:
            value = WheelLinesFromSlider(m_system.wheelLines, m_system.scrollPage);
            break;
        case EDesktopSetting::DoubleClickTime:
            value = DoubleClickMsFromSlider(m_system.doubleClick, m_doubleClickMaximum);
            break;
        case EDesktopSetting::KeyboardSpeed:
        case EDesktopSetting::KeyboardDelay:
            // Keyboard repeat settings do not belong to this page, so nothing is applied.
            return;
    }
    if (m_desktop->Apply(setting, value) == EDesktopResult::Unsupported) {
        View().ReportUnsupported(setting);
    }
}

void CMouseSettingsPage::StartRecordWrite() {
    // Nothing is scheduled without a loaded state or a device slot.
    if (!m_loaded || !m_edited.deviceSlot) {
        return;
    }
    if (m_timers == nullptr) {
        // Without a timer host, the record is written right away.
        WriteRecord();
        return;
    }
    // The flag lets the timer and FlushRecordWrite agree: whichever runs first writes, and the
    // other sees false.
    m_writePending = true;
    // Restarting the timer folds a burst of changes into one write.
    m_timers->SetTimer(kTimerMouseRecordWrite, kMouseRecordWriteDelay, [this] {
        // The timer is killed first so it fires only once per burst of changes.
        m_timers->KillTimer(kTimerMouseRecordWrite);
        if (m_writePending) {
            m_writePending = false;
            WriteRecord();
        }
    });
}

void CMouseSettingsPage::FlushRecordWrite() {
    if (!m_writePending) {
        return;
    }
    m_writePending = false;
    if (m_timers != nullptr) {
        m_timers->KillTimer(kTimerMouseRecordWrite);
    }
    WriteRecord();
}

std::array<uint8_t, kMouseRecordWriteSize> CMouseSettingsPage::BuildRecord() const {
    // BuildRecord copies every field of the image into the source that BuildMouseRecord packs. The
    // screen size is read as little-endian words.
    SMouseRecordSource source;
    source.profileNumber = m_record[0];
    source.light = LightSetting();
    source.reportRate = m_record[kMouseReportRate];
    source.activeDpiStage = m_record[kMouseActiveDpiStage];
    for (int s = 0; s < kStageCount; ++s) {
        source.stages.push_back(Stage(s));
    }
    source.gameModeCount = m_record[kMouseGameModeCount];
    source.screenWidth = ReadLe16(m_record, kMouseScreenWidth);
    source.screenHeight = ReadLe16(m_record, kMouseScreenHeight);
    source.calibrationMinSq = m_record[kMouseCalibrationMinSq];
    source.calibrationPixThresh = m_record[kMouseCalibrationPixThresh];
    std::array<uint8_t, kMouseRecordWriteSize> record = BuildMouseRecord(source);
    // The stored speed level is reversed for the device form, as on the keyboard page.
    record[kLightSpeed] = ReversedSpeedLevel(m_record[kLightSpeed]);
    return record;
}

CCommandChannel* CMouseSettingsPage::ReachableChannel() const {
    // The wired channel is preferred. The receiver is used only when it is open and QueryLink
    // succeeds.
    if (m_channels.wired != nullptr && m_channels.wired->IsOpen()) {
        return m_channels.wired;
    }
    if (m_channels.receiver != nullptr && m_channels.receiver->IsOpen() &&
        m_channels.receiver->QueryLink()) {
        return m_channels.receiver;
    }
    return nullptr;
}

int CMouseSettingsPage::WriteRecord() {
    if (!m_loaded || !m_edited.deviceSlot || !IsProfileSlot(*m_edited.deviceSlot)) {
        return kResultNoReply;
    }
    // Byte 9 is cleared even when no channel is reachable.
    m_record[kZeroedByte] = 0;
    CCommandChannel* channel = ReachableChannel();
    if (channel == nullptr) {
        return kResultNoReply;
    }
    std::array<uint8_t, kMouseRecordWriteSize> record = BuildRecord();
    const int slot = *m_edited.deviceSlot;
    // The offset is slot × kMouseRecordStride, and the write result goes back to the caller. A
    // timer-driven write drops it.
    return WriteProfileRecord(*channel, record,
                              static_cast<uint16_t>(slot * static_cast<int>(kMouseRecordStride)));
}

}  // namespace orvex
