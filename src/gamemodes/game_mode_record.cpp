/*
 * Converts game-mode records to and from their list elements and supplies the two text helpers the
 * store uses when checking names. FromJson reads each known member through the json_value helpers,
 * clamps the colours and puts the no-image path in place of an empty picture. It gathers every
 * member it does not read into `other`. ToJson starts from `other` and writes the known members
 * over it, so a record read and written back keeps members this program has no use for.
 */
#include "gamemodes/game_mode_record.h"

#include <algorithm>

#include "profiles/json_value.h"

namespace orvex {
namespace {

// The members FromJson reads itself; every other member name goes into `other`. A name added here
// must also be read and written explicitly, or it is dropped on a round trip.
constexpr const char* kKnownKeys[] = {"game_uuid",         "game_mode",        "GamePosition",
                                      "GameImagePath",     "AppLink",          "AppName",
                                      "AppPath",           "GameLEDColourRed", "GameLEDColourGreen",
                                      "GameLEDColourBlue", "AppDesktopId"};

uint8_t ReadColour(const Json::Value& element, std::string_view key) {
    // Out-of-range values are clamped rather than wrapped: 300 gives 255 and -5 gives 0, where a
    // plain cast of 300 would give 44.
    return static_cast<uint8_t>(std::clamp(ReadInt(element, key), 0, 255));
}

// Only 'A' to 'Z' change, so bytes of multibyte UTF-8 characters pass through unchanged.
char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

SGameModeRecord SGameModeRecord::FromJson(const Json::Value& element) {
    SGameModeRecord record;
    if (!element.isObject()) {
        return record;
    }
    record.uuid = ReadString(element, "game_uuid");
    record.name = ReadString(element, "game_mode");
    record.hardware = ReadFlag(element, "GamePosition");
    record.imagePath = ReadString(element, "GameImagePath");
    // An empty picture path read from the file becomes the no-image path, so a round trip never
    // writes an empty "GameImagePath".
    if (record.imagePath.empty()) {
        record.imagePath = kNoImagePath;
    }
    record.appLink = ReadFlag(element, "AppLink");
    record.appName = ReadString(element, "AppName");
    record.appPath = ReadString(element, "AppPath");
    record.desktopId = ReadString(element, "AppDesktopId");
    record.red = ReadColour(element, "GameLEDColourRed");
    record.green = ReadColour(element, "GameLEDColourGreen");
    record.blue = ReadColour(element, "GameLEDColourBlue");
    // Known keys are skipped so they live only in the typed fields and are not duplicated in
    // `other`.
    for (const std::string& key : element.getMemberNames()) {
        if (std::find(std::begin(kKnownKeys), std::end(kKnownKeys), key) == std::end(kKnownKeys)) {
            record.other[key] = element[key];
        }
    }
    return record;
}

Json::Value SGameModeRecord::ToJson() const {
    // Writing the known members after copying `other` means their typed values win, while unknown
    // members keep the values they were read with.
    Json::Value element = other.isObject() ? other : Json::Value(Json::objectValue);
    WriteString(element, "game_uuid", uuid);
    WriteString(element, "game_mode", name);
    element["GamePosition"] = hardware;
    WriteString(element, "GameImagePath", imagePath.empty() ? kNoImagePath : imagePath);
    element["AppLink"] = appLink;
    WriteString(element, "AppName", appName);
    WriteString(element, "AppPath", appPath);
    // An empty desktop entry is left out rather than written as an empty string.
    if (!desktopId.empty()) {
        WriteString(element, "AppDesktopId", desktopId);
    }
    WriteInt(element, "GameLEDColourRed", red);
    WriteInt(element, "GameLEDColourGreen", green);
    WriteInt(element, "GameLEDColourBlue", blue);
    return element;
}

size_t CountCharacters(std::string_view text) {
    // Continuation bytes (10xxxxxx) do not start a character.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // For example "é" is 0xC3 0xA9: 0xC3 counts and 0xA9 is a continuation byte, so the two
        // bytes count as one character.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    // Equal byte counts are required first, which lets std::equal compare the two strings byte by
    // byte.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldAscii(x) == FoldAscii(y);
           });
}

}  // namespace orvex
