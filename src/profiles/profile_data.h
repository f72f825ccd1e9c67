#pragma once
// Profile data classes: the device element of one device in a profile document, with the
// packed forms in which device objects exchange its settings.

#include "profiles/light_levels.h"
#include "profiles/profile_document.h"
#include "profiles/storage.h"

#include <json/json.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvex {

// Lists longer than this are not ours (the keyboard has 126 keys); the rest is ignored.
inline constexpr size_t kMaxListEntries = 1024;
inline constexpr size_t kMaxLightFrames = 4096;

constexpr uint32_t PackHalves(uint32_t low, uint32_t high) {
    return (low & 0xFFFFu) | ((high & 0xFFFFu) << 16);
}
constexpr uint16_t LowHalf(uint32_t word) {
    return static_cast<uint16_t>(word & 0xFFFFu);
}
constexpr uint16_t HighHalf(uint32_t word) {
    return static_cast<uint16_t>(word >> 16);
}

// "LightInfo" as two words. Word 1: SelectItem bits 0-7, Light 8-15, Speed 16-23.
// Word 2: MultiColor 0-7, Red 8-15, Green 16-23, Blue 24-31.
struct SLightWords {
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    bool operator==(const SLightWords&) const = default;
};

struct SLightSetting {
    uint8_t effect = 0;
    uint8_t brightness = 0;
    uint8_t speed = 0;
    uint8_t multiColor = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const SLightSetting&) const = default;
};

SLightWords PackLightSetting(const SLightSetting& setting);
SLightSetting UnpackLightSetting(SLightWords words);

// The "LightInfo" object of a device element: the one place its keys are read and written.
// The animation list of the document's element `deviceIndex`: the kind's for 0 to 4; none for
// the device objects' elements, whose family decides.
std::optional<SAnimationList> AnimationListOfElement(int deviceIndex);

SLightSetting ReadLightInfo(const Json::Value& element);
void WriteLightInfo(Json::Value& element, const SLightSetting& setting);

// One "LightList" entry; a null entry has `present` false and every field 0.
struct SLightListEntry {
    uint8_t mode = 0;
    uint8_t brightness = 0;
    uint8_t speed = 0;
    uint8_t multiColor = 0;
    uint8_t direction = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool present = false;
    bool operator==(const SLightListEntry&) const = default;
};

// Three assignment bytes: type, first value, second value. In documents the integer
// type × 65536 + first × 256 + second.
using SAssignment = std::array<uint8_t, 3>;
constexpr uint32_t PackAssignment(const SAssignment& a) {
    return (uint32_t{a[0]} << 16) | (uint32_t{a[1]} << 8) | uint32_t{a[2]};
}
constexpr SAssignment UnpackAssignment(uint32_t packed) {
    return {static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 8),
            static_cast<uint8_t>(packed)};
}

struct SKeyEntry {
    uint16_t keyIndex = 0;
    SAssignment assignment{};
    SAssignment defaultAssignment{};
    bool operator==(const SKeyEntry&) const = default;
};

// One frame of a custom light animation.
struct SLightFrame {
    uint8_t mode = 0;
    uint8_t brightness = 0;
    uint8_t speed = 0;
    uint8_t direction = 0;
    uint8_t multiColor = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    int32_t time = 0;       // "Time", ms
    int32_t cycle = 0;      // "Cyle"
    int32_t cycleTime = 0;  // "CyleTime"
    bool operator==(const SLightFrame&) const = default;
};

// "LightList" of a device element (at most kMaxListEntries entries): the one place its keys
// are read and written. Reading gives an empty list when the element or the key is null;
// writing replaces the whole list, entries not present becoming null.
std::vector<SLightListEntry> ReadLightList(const Json::Value& element);
void WriteLightList(Json::Value& element, std::span<const SLightListEntry> entries);

// The frames of an animation document ("LEDEffectList", at most kMaxLightFrames). Animations
// are shared between users, so numbers outside a field's range are held at its nearest end
// rather than wrapped: a colour of 300 reads as 255, a mode of -1 as 0, a level of 256 as 255
// (no level, which the player treats as level 0). A frame that is not an object reads as all 0.
std::vector<SLightFrame> ReadLightFrames(const Json::Value& animation);

// Three words of system settings, each a low and a high 16-bit half.
using SSystemWords = std::array<uint32_t, 3>;

class CBasicProfiledata {
  public:
    // `deviceIndex` is the element's index in "Device". The default document path starts as
    // the defaults folder's "DefaultGame.json", the light configuration path as the data
    // folder's "talmo_light.config"; the profile path starts empty.
    CBasicProfiledata(CStorage& storage, int deviceIndex);
    virtual ~CBasicProfiledata() = default;
    CBasicProfiledata(const CBasicProfiledata&) = delete;
    CBasicProfiledata& operator=(const CBasicProfiledata&) = delete;

    // Empty profile and default paths are ignored; the light configuration path is taken.
    void SetPaths(const std::filesystem::path& profile, const std::filesystem::path& defaults,
                  const std::filesystem::path& lightConfig);
    const std::filesystem::path& ProfilePath() const { return m_profilePath; }
    const std::filesystem::path& DefaultPath() const { return m_defaultPath; }
    const std::filesystem::path& LightConfigPath() const { return m_lightConfigPath; }
    int DeviceIndex() const { return m_deviceIndex; }
    // The custom animations this element selects from (light_levels.h): its kind's for the
    // elements 0 to 4, none for the others until the device object names its family's.
    const std::optional<SAnimationList>& AnimationList() const { return m_animationList; }
    void SetAnimationList(std::optional<SAnimationList> list) { m_animationList = list; }

    // Reads the document at `path` and keeps and returns its "Device"[index]. A missing
    // element is taken from the default document and written back at once. When the
    // document is not a readable JSON object the element is null and the file is left alone.
    const Json::Value& Load(const std::filesystem::path& path);

    const Json::Value& Element() const { return m_element; }
    // Takes an element read elsewhere (the light loads hand device objects theirs).
    void SetElement(Json::Value element) { m_element = std::move(element); }

    // Stores the kept element into the document at the profile path.
    virtual EStoreResult SaveElement();
    // Replaces "Device"[index] of the document at `path` with `element` (an object), under
    // the document's lock, only when the document reads as a JSON object.
    virtual EStoreResult StoreElement(const Json::Value& element,
                                      const std::filesystem::path& path);
    // Writes `document` (an object) as the whole file at `path`.
    virtual EStoreResult WriteDocument(const Json::Value& document,
                                       const std::filesystem::path& path);

    // Factory reset: this element of the profile document becomes the default document's,
    // and is kept.
    EStoreResult ResetToDefault();

    // Setters change the kept element only; SaveElement persists it.
    SLightWords GetLightInfo() const;
    void SetLightInfo(SLightWords words);

    std::vector<SLightListEntry> GetLightList() const;
    // Replaces the whole list; entries not present are written as null.
    void SetLightList(std::span<const SLightListEntry> entries);

    std::vector<SKeyEntry> GetKeyList() const;
    // Writes both assignments of each entry at its key index; other entries are kept.
    void SetKeyList(std::span<const SKeyEntry> entries);

    // The frames of the custom animation that the light setting selects: entry (effect −
    // effect offset) of the animation list's entries in the light configuration, whose "Guid"
    // names the animation file. Empty for a built-in effect or when any of it is missing.
    // Rereads the configuration.
    std::vector<SLightFrame> LoadLightFrames();
    const Json::Value& LightConfig() const { return m_lightConfig; }

  protected:
    CStorage& Storage() const { return m_storage; }
    Json::Value& MutableElement();

  private:
    CStorage& m_storage;
    std::filesystem::path m_profilePath;
    std::filesystem::path m_defaultPath;
    std::filesystem::path m_lightConfigPath;
    int m_deviceIndex;
    std::optional<SAnimationList> m_animationList;
    Json::Value m_element;
    Json::Value m_lightConfig;
};

class CKeyboardProfiledata : public CBasicProfiledata {
  public:
    using CBasicProfiledata::CBasicProfiledata;

    // "SystemStages": Repeat | RepeatDelay << 16; Key6Flag | PollingRate << 16;
    // WFlag | WinFlag << 16.
    SSystemWords GetSystemStages() const;
    void SetSystemStages(const SSystemWords& words);
};

// One DPI stage as the device record holds it: enabled, XY flag, X low, X high, Y low,
// Y high, red, green, blue.
struct SDpiStage {
    uint8_t enabled = 0;
    uint8_t xy = 0;
    uint16_t dpiX = 0;
    uint16_t dpiY = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    std::array<uint8_t, 9> Pack() const;
    static SDpiStage Unpack(const std::array<uint8_t, 9>& bytes);
    bool operator==(const SDpiStage&) const = default;
};

inline constexpr size_t kDpiStageCount = 5;

struct SCalibration {
    uint8_t pixThresh = 0;
    uint8_t minSq = 0;
    uint8_t select = 0;
    std::string name;
    bool operator==(const SCalibration&) const = default;
};

class CMouseProfiledata : public CBasicProfiledata {
  public:
    using CBasicProfiledata::CBasicProfiledata;

    // Reads "DPIStages" into the kept stages position by position: positions present in the
    // document are overwritten, further ones appended, surplus kept stages stay as they are.
    // The document's "StageActive" becomes the kept active stage.
    const std::vector<SDpiStage>& GetDpiStages();
    // Replaces the kept stages (at most kDpiStageCount) and writes each one's seven keys.
    void SetDpiStages(std::span<const SDpiStage> stages);
    int GetActiveDpiStage() const;
    void SetActiveDpiStage(int stage);
    int KeptActiveDpiStage() const { return m_activeStage; }

    // DoubleClickTime | MouseSpeed << 16; PointerPrecision | ScorllPage << 16;
    // WheelScorlllinse | "ReportStages"."StageActive" << 16.
    SSystemWords GetSystemStages() const;
    void SetSystemStages(const SSystemWords& words);

    std::vector<SCalibration> GetCalibrations() const;
    void SetCalibrations(std::span<const SCalibration> calibrations);

  private:
    std::vector<SDpiStage> m_dpiStages;
    int m_activeStage = 0;
};

}  // namespace orvex
