#pragma once
// One game mode as the lists "talmo_gm.config" and "talmo_special_gm.config" hold it: a name,
// a picture, an optional linked program and an indicator colour, plus the identifier that
// names its profile document.

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvex {

inline constexpr const char* kGameModeListFile = "talmo_gm.config";
inline constexpr const char* kSpecialGameModeListFile = "talmo_special_gm.config";
inline constexpr const char* kNoImagePath = "gamemode/no_image.png";
// Characters (not bytes) of a name.
inline constexpr size_t kMaxGameModeNameLength = 30;

struct SGameModeRecord {
    std::string uuid;                      // "game_uuid": names the profile document
    std::string name;                      // "game_mode"
    bool hardware = false;                 // "GamePosition"
    std::string imagePath = kNoImagePath;  // "GameImagePath"
    bool appLink = false;                  // "AppLink"
    std::string appName;                   // "AppName"
    std::string appPath;                   // "AppPath": the executable
    std::string desktopId;                 // "AppDesktopId": its desktop entry, when chosen there
    uint8_t red = 0;  // "GameLEDColourRed", "GameLEDColourGreen", "GameLEDColourBlue"
    uint8_t green = 153;
    uint8_t blue = 255;
    // Members of the record this program has no use for, kept as they were read.
    Json::Value other = Json::Value(Json::objectValue);

    // The button colour: opaque 0xAARRGGBB.
    uint32_t IndicatorColour() const {
        return 0xFF000000u | (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
    }

    // From a list element; an element that is not an object gives an empty record.
    static SGameModeRecord FromJson(const Json::Value& element);
    Json::Value ToJson() const;
    bool operator==(const SGameModeRecord&) const = default;
};

// Characters of UTF-8 text (invalid bytes count one each).
size_t CountCharacters(std::string_view text);

// Whether two names are the same without regard to letter case (ASCII letters fold; other
// characters must match exactly).
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace orvex
