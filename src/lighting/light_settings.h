#pragma once
// Light settings of the device kinds: where each kind's setting lives in a profile document,
// the light record loaded from it, the effect catalogue with the names installed in the
// defaults folder, and the copy of a setting that the device pages show.

#include <json/json.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "lighting/light_effects.h"
#include "lighting/light_tables.h"
#include "profiles/storage.h"

namespace orvex {

inline constexpr const char* kDefaultLightFile = "talmo_default_light.json";
inline constexpr size_t kLightKindCount = 5;

// The element of a kind in a profile document's "Device" array (0 keyboard, 1 mouse, 2 mouse
// pad, 3 headset, 4 hub), and back.
int DocumentIndexOf(ELightKind kind);
std::optional<ELightKind> KindOfDocumentIndex(int index);
const char* KindName(ELightKind kind);

// The working record of a device element's "LightInfo" (with its "Direction"). A brightness
// or speed level outside its table reads as level 0, an effect id outside 0-255 as effect 0.
SLightRecord LightRecordFromElement(const Json::Value& element);
// The record of `kind` in a whole profile document; effect 0 and zeros when the element is
// missing.
SLightRecord LoadLightRecord(const Json::Value& document, ELightKind kind);
// Writes the record into the element's "LightInfo" (with "Direction"); other keys stay.
void StoreLightRecord(Json::Value& element, const SLightRecord& record);

// The effect the kind's page shows for a stored effect: the keyboard and the mouse show 0 for
// a custom animation, while the working record keeps the stored id.
uint8_t PageEffect(ELightKind kind, uint8_t effect);

// One row of an effect list.
struct SEffectName {
    std::string name;
    bool visible = true;
    bool operator==(const SEffectName&) const = default;
};

// The names of "talmo_default_light.json", per kind in document order.
struct SEffectNames {
    // The built-in effects in effect-id order, at most the kind's built-in count.
    std::array<std::vector<SEffectName>, kLightKindCount> builtIn;
    // The effects offered for a separately lit area.
    std::array<std::vector<SEffectName>, kLightKindCount> area;
    // The entries of the light-mode drop-down list.
    std::array<std::vector<SEffectName>, kLightKindCount> modes;

    const std::vector<SEffectName>& BuiltIn(ELightKind kind) const {
        return builtIn[static_cast<size_t>(DocumentIndexOf(kind))];
    }
    // Whether the file held nothing at all (the page then shows "light_no_date").
    bool Empty() const;
};

// Reads the names from a document of that file; anything missing or of the wrong type reads
// as no rows.
SEffectNames ParseEffectNames(const Json::Value& document);
// The file in the defaults folder.
SEffectNames LoadEffectNames(CStorage& storage);

}  // namespace orvex
