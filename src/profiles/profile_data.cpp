/*
 * Maps one device's element of a profile document to the packed records the rest of the program
 * uses, and back. CBasicProfiledata keeps that element in m_element. Load fills it through
 * CStorage, taking the defaults template's element when the profile lacks one. Every getter reads
 * from m_element, every setter writes into it through MutableElement, and the disk is touched
 * again only by SaveElement, StoreElement, WriteDocument or ResetToDefault. Readers accept any
 * document: a missing member or a wrong type reads as zero, and lists are cut to fixed limits. The
 * keyboard and mouse classes add their own sections of the same element.
 */
#include "profiles/profile_data.h"

#include "profiles/json_value.h"

#include <algorithm>

namespace orvex {
namespace {

// Keeps the low 8 bits of the stored int: 300 reads as 44 and -1 as 255.
uint8_t ReadByte(const Json::Value& object, std::string_view key) {
    return static_cast<uint8_t>(static_cast<uint32_t>(ReadInt(object, key)) & 0xFFu);
}

// Keeps the low 16 bits: 70000 reads as 4464 and -1 as 65535.
uint16_t ReadHalf(const Json::Value& object, std::string_view key) {
    return static_cast<uint16_t>(static_cast<uint32_t>(ReadInt(object, key)) & 0xFFFFu);
}

// Saturates instead of masking: 300 reads as 255 and -5 as 0.
uint8_t ClampedByte(const Json::Value& object, std::string_view key) {
    return static_cast<uint8_t>(std::clamp(ReadInt(object, key), 0, 255));
}

uint8_t ReadFlagByte(const Json::Value& object, std::string_view key) {
    return ReadFlag(object, key) ? 1 : 0;
}

// 0 for anything but an array, else its size capped at limit, so a huge list in a file never sizes
// a vector beyond that limit.
Json::ArrayIndex ListLength(const Json::Value& list, size_t limit) {
    if (!list.isArray()) {
        return 0;
    }
    return static_cast<Json::ArrayIndex>(std::min<size_t>(list.size(), limit));
}

}  // namespace

SLightWords PackLightSetting(const SLightSetting& s) {
    SLightWords words;
    // word1 holds effect, brightness and speed in its low three bytes, with the top byte zero;
    // word2 holds multiColor, red, green and blue from low to high. Effect 3, brightness 2 and
    // speed 1 give word1 0x00010203.
    words.word1 = uint32_t{s.effect} | (uint32_t{s.brightness} << 8) | (uint32_t{s.speed} << 16);
    words.word2 = uint32_t{s.multiColor} | (uint32_t{s.red} << 8) | (uint32_t{s.green} << 16) |
                  (uint32_t{s.blue} << 24);
    return words;
}

SLightSetting UnpackLightSetting(SLightWords words) {
    SLightSetting s;
    // Each cast keeps the byte shifted down, so this undoes PackLightSetting exactly; the top byte
    // of word1 is ignored.
    s.effect = static_cast<uint8_t>(words.word1);
    s.brightness = static_cast<uint8_t>(words.word1 >> 8);
    s.speed = static_cast<uint8_t>(words.word1 >> 16);
    s.multiColor = static_cast<uint8_t>(words.word2);
    s.red = static_cast<uint8_t>(words.word2 >> 8);
    s.green = static_cast<uint8_t>(words.word2 >> 16);
    s.blue = static_cast<uint8_t>(words.word2 >> 24);
    return s;
}

std::optional<SAnimationList> AnimationListOfElement(int deviceIndex) {
    switch (deviceIndex) {
        case kKeyboardElement:
            return kKeyboardAnimations;
        case kMouseElement:
            return kMouseAnimations;
        case kMousePadElement:
            return kMousePadAnimations;
        case kHeadsetElement:
            return kHeadsetAnimations;
        case kHubElement:
            return kHubAnimations;
        // Any other index has no animation list, and LoadLightFrames then returns no frames.
        default:
            return std::nullopt;
    }
}

// ---- CBasicProfiledata --------------------------------------------------------------------

CBasicProfiledata::CBasicProfiledata(CStorage& storage, int deviceIndex)
    : m_storage(storage),
      m_defaultPath(storage.Paths().DefaultsFile(kDefaultGameFile)),
      m_lightConfigPath(storage.Paths().DataFile(kLightConfigFile)),
      m_deviceIndex(deviceIndex),
      m_animationList(AnimationListOfElement(deviceIndex)) {}

void CBasicProfiledata::SetPaths(const std::filesystem::path& profile,
                                 const std::filesystem::path& defaults,
                                 const std::filesystem::path& lightConfig) {
    // An empty profile or defaults path keeps the current one, but lightConfig is taken as given,
    // even when empty.
    if (!profile.empty()) {
        m_profilePath = profile;
    }
    if (!defaults.empty()) {
        m_defaultPath = defaults;
    }
    m_lightConfigPath = lightConfig;
}

const Json::Value& CBasicProfiledata::Load(const std::filesystem::path& path) {
    // Cleared first so that every early return, and every case where Modify leaves element
    // untouched, yields the null value.
    m_element = Json::Value();
    if (!IsValidDeviceIndex(m_deviceIndex)) {
        return m_element;
    }
    const auto index = static_cast<Json::ArrayIndex>(m_deviceIndex);
    Json::Value element;
    // The lambda returns true only after it has put the template's element into the document; in
    // every other case it leaves the document as it was.
    m_storage.Modify(path, [&](Json::Value& document) {
        if (!document.isObject()) {
            return false;
        }
        const Json::Value& current = GetDeviceElement(document, m_deviceIndex);
        // An existing object element wins; a null or non-object one is replaced from the template.
        if (current.isObject()) {
            element = current;
            return false;
        }
        const Json::Value templateDocument = m_storage.Read(m_defaultPath);
        const Json::Value& fresh = GetDeviceElement(templateDocument, m_deviceIndex);
        if (!fresh.isObject()) {
            return false;
        }
        element = fresh;
        // SetMember and SetItem turn "Device" into an array if needed and pad it with nulls, so
        // index 3 on a one-entry array adds two null elements before the new one.
        SetItem(SetMember(document, "Device"), index) = fresh;
        return true;
    });
    // element is a local copy, so m_element changes only after Modify has returned.
    m_element = std::move(element);
    return m_element;
}

EStoreResult CBasicProfiledata::SaveElement() {
    return StoreElement(m_element, m_profilePath);
}

EStoreResult CBasicProfiledata::StoreElement(const Json::Value& element,
                                             const std::filesystem::path& path) {
    // Storing a null element would wipe the device's settings from the document.
    if (!element.isObject()) {
        return EStoreResult::NotStored;
    }
    // The lambda overwrites the stored element as a whole, so members absent from element are
    // dropped from the file.
    return ModifyDeviceElement(m_storage, path, m_deviceIndex, [&](Json::Value& stored) {
        stored = element;
        return true;
    });
}

EStoreResult CBasicProfiledata::WriteDocument(const Json::Value& document,
                                              const std::filesystem::path& path) {
    // A non-object document or an empty path gives NotStored; a failed write gives WriteFailed.
    if (!document.isObject() || path.empty()) {
        return EStoreResult::NotStored;
    }
    return m_storage.Write(path, document) ? EStoreResult::Stored : EStoreResult::WriteFailed;
}

EStoreResult CBasicProfiledata::ResetToDefault() {
    Json::Value fresh;
    const EStoreResult result =
        ResetDeviceElement(m_storage, m_profilePath, m_defaultPath, m_deviceIndex, &fresh);
    // On any other result m_element keeps its earlier content.
    if (result == EStoreResult::Stored) {
        m_element = std::move(fresh);
    }
    return result;
}

Json::Value& CBasicProfiledata::MutableElement() {
    // Every setter goes through here, so setting a value after a failed Load starts a fresh object
    // instead of writing into null.
    if (!m_element.isObject()) {
        m_element = Json::Value(Json::objectValue);
    }
    return m_element;
}

SLightSetting ReadLightInfo(const Json::Value& element) {
    const Json::Value& info = GetMember(element, "LightInfo");
    SLightSetting s;
    s.effect = ReadByte(info, "SelectItem");
    // Out-of-range levels fall to 0 (Light 7 reads as 0), the same rule host and device use; the
    // other fields keep their low byte.
    s.brightness = NormalBrightnessLevel(ReadInt(info, "Light"));
    s.speed = NormalSpeedLevel(ReadInt(info, "Speed"));
    s.multiColor = ReadFlagByte(info, "MultiColor");
    s.red = ReadByte(info, "Red");
    s.green = ReadByte(info, "Green");
    s.blue = ReadByte(info, "Blue");
    return s;
}

void WriteLightInfo(Json::Value& element, const SLightSetting& s) {
    Json::Value& info = SetMember(element, "LightInfo");
    // No level normalization happens here: a SetLightInfo with brightness 9 stores 9, which reads
    // back as 0.
    WriteInt(info, "SelectItem", s.effect);
    WriteInt(info, "Light", s.brightness);
    WriteInt(info, "Speed", s.speed);
    WriteFlag(info, "MultiColor", s.multiColor != 0);
    WriteInt(info, "Red", s.red);
    WriteInt(info, "Green", s.green);
    WriteInt(info, "Blue", s.blue);
}

SLightWords CBasicProfiledata::GetLightInfo() const {
    return PackLightSetting(ReadLightInfo(m_element));
}

void CBasicProfiledata::SetLightInfo(SLightWords words) {
    WriteLightInfo(MutableElement(), UnpackLightSetting(words));
}

std::vector<SLightListEntry> ReadLightList(const Json::Value& element) {
    const Json::Value& list = GetMember(element, "LightList");
    const Json::ArrayIndex count = ListLength(list, kMaxListEntries);
    // Non-object items stay default with present false, so indices still match the list positions.
    std::vector<SLightListEntry> entries(count);
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        const Json::Value& item = list[i];
        if (!item.isObject()) {
            continue;
        }
        SLightListEntry& e = entries[i];
        e.present = true;
        e.mode = ReadByte(item, "LEDREGMode");
        e.brightness = ReadByte(item, "LEDBrightness");
        e.speed = ReadByte(item, "LEDSpeed");
        e.multiColor = ReadFlagByte(item, "LEDMultiColor");
        e.direction = ReadFlagByte(item, "LEDDirection");
        e.red = ReadByte(item, "red");
        e.green = ReadByte(item, "green");
        e.blue = ReadByte(item, "blue");
    }
    return entries;
}

void WriteLightList(Json::Value& element, std::span<const SLightListEntry> entries) {
    Json::Value list(Json::arrayValue);
    // Entries beyond kMaxListEntries are dropped; the list is rebuilt, not merged.
    const size_t count = std::min(entries.size(), kMaxListEntries);
    for (size_t i = 0; i < count; ++i) {
        const SLightListEntry& e = entries[i];
        Json::Value& item = list[static_cast<Json::ArrayIndex>(i)];
        if (!e.present) {
            continue;  // stays null: the element has no setting of its own
        }
        WriteInt(item, "LEDREGMode", e.mode);
        WriteInt(item, "LEDBrightness", e.brightness);
        WriteInt(item, "LEDSpeed", e.speed);
        WriteFlag(item, "LEDMultiColor", e.multiColor != 0);
        WriteFlag(item, "LEDDirection", e.direction != 0);
        WriteInt(item, "red", e.red);
        WriteInt(item, "green", e.green);
        WriteInt(item, "blue", e.blue);
    }
    SetMember(element, "LightList") = std::move(list);
}

std::vector<SLightListEntry> CBasicProfiledata::GetLightList() const {
    return ReadLightList(m_element);
}

void CBasicProfiledata::SetLightList(std::span<const SLightListEntry> entries) {
    WriteLightList(MutableElement(), entries);
}

std::vector<SKeyEntry> CBasicProfiledata::GetKeyList() const {
    const Json::Value& list = GetMember(m_element, "KeyList");
    const Json::ArrayIndex count = ListLength(list, kMaxListEntries);
    std::vector<SKeyEntry> entries(count);
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        const Json::Value& item = list[i];
        SKeyEntry& e = entries[i];
        // keyIndex is the list position; for a non-object item both assignments are unpacked from
        // 0.
        e.keyIndex = static_cast<uint16_t>(i);
        // The int is reinterpreted as uint32: a stored -1 becomes 0xFFFFFFFF, which undoes the int
        // cast that SetKeyList applies to packed values above INT_MAX.
        e.assignment = UnpackAssignment(static_cast<uint32_t>(ReadInt(item, "Assignment")));
        e.defaultAssignment =
            UnpackAssignment(static_cast<uint32_t>(ReadInt(item, "DefaultAssignment")));
    }
    return entries;
}

void CBasicProfiledata::SetKeyList(std::span<const SKeyEntry> entries) {
    Json::Value& list = SetMember(MutableElement(), "KeyList");
    if (!list.isArray()) {
        list = Json::Value(Json::arrayValue);
    }
    // Unlike the light list, this merges: only the listed keyIndex slots are rewritten, and the
    // others keep what the document had.
    for (const SKeyEntry& e : entries) {
        if (e.keyIndex >= kMaxListEntries) {
            continue;
        }
        // SetItem pads with nulls up to keyIndex, so sparse entries leave null gaps that
        // GetKeyList reads as 0.
        Json::Value& item = SetItem(list, e.keyIndex);
        WriteInt(item, "Assignment", static_cast<int>(PackAssignment(e.assignment)));
        WriteInt(item, "DefaultAssignment", static_cast<int>(PackAssignment(e.defaultAssignment)));
    }
}

std::vector<SLightFrame> CBasicProfiledata::LoadLightFrames() {
    // The light configuration is reread on every call, even when there is no animation list, so
    // each call sees the file as it is now.
    m_lightConfig = m_storage.Read(m_lightConfigPath);
    std::vector<SLightFrame> frames;
    if (!m_animationList) {
        return frames;
    }
    // Custom animations come after the built-in effects: on a keyboard (offset 14), effect 16
    // selects entry 2, while effect 5 gives -9, a built-in effect with no frames.
    const int entry =
        static_cast<int>(UnpackLightSetting(GetLightInfo()).effect) - m_animationList->effectOffset;
    if (entry < 0) {
        return frames;
    }
    const Json::Value& kinds = GetMember(m_lightConfig, "LightInfo");
    // Missing kinds, lists or entries give the null value, so the Guid reads as empty.
    const Json::Value& item =
        GetItem(GetItem(kinds, static_cast<Json::ArrayIndex>(m_animationList->list)),
                static_cast<Json::ArrayIndex>(entry));
    // The identifier may come from a shared download: only a safe one names a file.
    const std::filesystem::path file =
        m_storage.Paths().IdentifierFile(ReadString(item, "Guid"), ".light");
    return ReadLightFrames(m_storage.Read(file));
}

std::vector<SLightFrame> ReadLightFrames(const Json::Value& animation) {
    const Json::Value& list = GetMember(animation, "LEDEffectList");
    const Json::ArrayIndex count = ListLength(list, kMaxLightFrames);
    std::vector<SLightFrame> frames(count);
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        const Json::Value& f = list[i];
        SLightFrame& frame = frames[i];
        // Frame colors and levels saturate at 0 and 255 rather than wrapping like the light info
        // bytes.
        frame.mode = ClampedByte(f, "LEDREGMode");
        frame.brightness = ClampedByte(f, "LEDBrightness");
        frame.speed = ClampedByte(f, "LEDSpeed");
        frame.direction = ReadFlagByte(f, "LEDDirection");
        frame.multiColor = ReadFlagByte(f, "LEDMultiColor");
        frame.red = ClampedByte(f, "red");
        frame.green = ClampedByte(f, "green");
        frame.blue = ClampedByte(f, "blue");
        // Time and the two Cyle values keep the full int range.
        frame.time = ReadInt(f, "Time");
        frame.cycle = ReadInt(f, "Cyle");
        frame.cycleTime = ReadInt(f, "CyleTime");
    }
    return frames;
}

// ---- CKeyboardProfiledata -----------------------------------------------------------------

SSystemWords CKeyboardProfiledata::GetSystemStages() const {
    const Json::Value& stages = GetMember(Element(), "SystemStages");
    // Each word pairs two fields, matched in SetSystemStages by LowHalf for the first and HighHalf
    // for the second; the Key6, W and Win flags enter as 0 or 1.
    return {PackHalves(ReadHalf(stages, "Repeat"), ReadHalf(stages, "RepeatDelay")),
            PackHalves(ReadFlagByte(stages, "Key6Flag"), ReadHalf(stages, "PollingRate")),
            PackHalves(ReadFlagByte(stages, "WFlag"), ReadFlagByte(stages, "WinFlag"))};
}

void CKeyboardProfiledata::SetSystemStages(const SSystemWords& words) {
    Json::Value& stages = SetMember(MutableElement(), "SystemStages");
    WriteInt(stages, "Repeat", LowHalf(words[0]));
    WriteInt(stages, "RepeatDelay", HighHalf(words[0]));
    WriteFlag(stages, "Key6Flag", LowHalf(words[1]) != 0);
    WriteInt(stages, "PollingRate", HighHalf(words[1]));
    WriteFlag(stages, "WFlag", LowHalf(words[2]) != 0);
    WriteFlag(stages, "WinFlag", HighHalf(words[2]) != 0);
}

// ---- CMouseProfiledata --------------------------------------------------------------------

std::array<uint8_t, 9> SDpiStage::Pack() const {
    // Nine bytes: enabled, xy, dpiX low then high, dpiY low then high, red, green, blue; dpiX 1600
    // (0x0640) gives 0x40 then 0x06.
    return {enabled,
            xy,
            static_cast<uint8_t>(dpiX & 0xFFu),
            static_cast<uint8_t>(dpiX >> 8),
            static_cast<uint8_t>(dpiY & 0xFFu),
            static_cast<uint8_t>(dpiY >> 8),
            red,
            green,
            blue};
}

SDpiStage SDpiStage::Unpack(const std::array<uint8_t, 9>& b) {
    SDpiStage s;
    s.enabled = b[0];
    s.xy = b[1];
    // Reassembles the little-endian halves, so Unpack(Pack(s)) gives back s.
    s.dpiX = static_cast<uint16_t>(b[2] | (b[3] << 8));
    s.dpiY = static_cast<uint16_t>(b[4] | (b[5] << 8));
    s.red = b[6];
    s.green = b[7];
    s.blue = b[8];
    return s;
}

const std::vector<SDpiStage>& CMouseProfiledata::GetDpiStages() {
    const Json::Value& dpi = GetMember(Element(), "DPIStages");
    // Without a DPIStages object, the cached stages and m_activeStage stay as they were.
    if (!dpi.isObject()) {
        return m_dpiStages;
    }
    // Refreshes the cached active stage as well.
    m_activeStage = ReadInt(dpi, "StageActive");
    const Json::Value& list = GetMember(dpi, "StageDPIs");
    const Json::ArrayIndex count = ListLength(list, kDpiStageCount);
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        const Json::Value& item = list[i];
        SDpiStage stage;
        stage.enabled = ReadFlagByte(item, "StageActive");
        stage.xy = ReadFlagByte(item, "StageXY");
        stage.dpiX = ReadHalf(item, "StageDPIX");
        stage.dpiY = ReadHalf(item, "StageDPIY");
        stage.red = ReadByte(item, "StageColorR");
        stage.green = ReadByte(item, "StageColorG");
        stage.blue = ReadByte(item, "StageColorB");
        // Cached stages are overwritten in place; when the document holds fewer stages than the
        // cache, the extra cached ones survive.
        if (i < m_dpiStages.size()) {
            m_dpiStages[i] = stage;
        } else {
            m_dpiStages.push_back(stage);
        }
    }
    return m_dpiStages;
}

void CMouseProfiledata::SetDpiStages(std::span<const SDpiStage> stages) {
    const size_t count = std::min(stages.size(), kDpiStageCount);
    // The cache is replaced with at most kDpiStageCount stages.
    m_dpiStages.assign(stages.begin(), stages.begin() + static_cast<std::ptrdiff_t>(count));
    Json::Value& list = SetMember(SetMember(MutableElement(), "DPIStages"), "StageDPIs");
    if (!list.isArray()) {
        list = Json::Value(Json::arrayValue);
    }
    // Only the first count items are rewritten; items beyond count that are already in the
    // document are kept.
    for (size_t i = 0; i < count; ++i) {
        const SDpiStage& s = m_dpiStages[i];
        Json::Value& item = SetItem(list, static_cast<Json::ArrayIndex>(i));
        WriteFlag(item, "StageActive", s.enabled != 0);
        WriteFlag(item, "StageXY", s.xy != 0);
        WriteInt(item, "StageDPIX", s.dpiX);
        WriteInt(item, "StageDPIY", s.dpiY);
        WriteInt(item, "StageColorR", s.red);
        WriteInt(item, "StageColorG", s.green);
        WriteInt(item, "StageColorB", s.blue);
    }
}

int CMouseProfiledata::GetActiveDpiStage() const {
    // Reads the document, not m_activeStage.
    return ReadInt(GetMember(Element(), "DPIStages"), "StageActive");
}

void CMouseProfiledata::SetActiveDpiStage(int stage) {
    // Both the cache and the document get the stage.
    m_activeStage = stage;
    WriteInt(SetMember(MutableElement(), "DPIStages"), "StageActive", stage);
}

SSystemWords CMouseProfiledata::GetSystemStages() const {
    const Json::Value& stages = GetMember(Element(), "SystemStages");
    const Json::Value& report = GetMember(Element(), "ReportStages");
    // The third word mixes sections: its high half is ReportStages' StageActive, not a
    // SystemStages member.
    return {
        PackHalves(ReadHalf(stages, "DoubleClickTime"), ReadHalf(stages, "MouseSpeed")),
        PackHalves(ReadFlagByte(stages, "PointerPrecision"), ReadFlagByte(stages, "ScorllPage")),
        PackHalves(ReadHalf(stages, "WheelScorlllinse"), ReadHalf(report, "StageActive"))};
}

void CMouseProfiledata::SetSystemStages(const SSystemWords& words) {
    Json::Value& element = MutableElement();
    Json::Value& stages = SetMember(element, "SystemStages");
    WriteInt(stages, "DoubleClickTime", LowHalf(words[0]));
    WriteInt(stages, "MouseSpeed", HighHalf(words[0]));
    WriteFlag(stages, "PointerPrecision", LowHalf(words[1]) != 0);
    WriteFlag(stages, "ScorllPage", HighHalf(words[1]) != 0);
    WriteInt(stages, "WheelScorlllinse", LowHalf(words[2]));
    // Matches GetSystemStages: the high half of word 2 goes to ReportStages.
    WriteInt(SetMember(element, "ReportStages"), "StageActive", HighHalf(words[2]));
}

std::vector<SCalibration> CMouseProfiledata::GetCalibrations() const {
    const Json::Value& list = GetMember(Element(), "CorrectInfo");
    const Json::ArrayIndex count = ListLength(list, kMaxListEntries);
    std::vector<SCalibration> calibrations(count);
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        const Json::Value& item = list[i];
        SCalibration& c = calibrations[i];
        c.pixThresh = ReadByte(item, "CorrectPixThresh");
        c.minSq = ReadByte(item, "CorrectMinSq");
        c.select = ReadByte(item, "CorrectSelect");
        // A non-string name reads as empty.
        c.name = ReadString(item, "CorrectName");
    }
    return calibrations;
}

void CMouseProfiledata::SetCalibrations(std::span<const SCalibration> calibrations) {
    // The list is rebuilt, so calibrations beyond the given count are removed; WriteString stores
    // names that are not valid UTF-8 in repaired form.
    Json::Value list(Json::arrayValue);
    const size_t count = std::min(calibrations.size(), kMaxListEntries);
    for (size_t i = 0; i < count; ++i) {
        const SCalibration& c = calibrations[i];
        Json::Value& item = list[static_cast<Json::ArrayIndex>(i)];
        WriteInt(item, "CorrectPixThresh", c.pixThresh);
        WriteInt(item, "CorrectMinSq", c.minSq);
        WriteInt(item, "CorrectSelect", c.select);
        WriteString(item, "CorrectName", c.name);
    }
    SetMember(MutableElement(), "CorrectInfo") = std::move(list);
}

}  // namespace orvex
