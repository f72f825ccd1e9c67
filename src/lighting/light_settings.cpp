/*
 * Maps each light kind to its element of a profile document's device array, converts that
 * element's light info to and from the working record, and reads the per-kind effect name lists of
 * the defaults file. LoadLightRecord reaches LightRecordFromElement through the kind's document
 * index. ParseEffectNames walks the five document indices through KindOfDocumentIndex and cuts
 * each kind's lists to a row limit.
 */
#include "lighting/light_settings.h"

#include "profiles/json_value.h"
#include "profiles/profile_data.h"
#include "profiles/profile_document.h"

namespace orvex {

int DocumentIndexOf(ELightKind kind) {
    switch (kind) {
        case ELightKind::Keyboard:
            return 0;
        case ELightKind::Mouse:
            return 1;
        case ELightKind::MousePad:
            return 2;
        case ELightKind::Headset:
            return 3;
        case ELightKind::Hub:
            return 4;
    }
    // Only reached for a value outside the enumerators, which then falls back to the keyboard's
    // element.
    return 0;
}

std::optional<ELightKind> KindOfDocumentIndex(int index) {
    constexpr std::array<ELightKind, kLightKindCount> kKinds = {
        ELightKind::Keyboard, ELightKind::Mouse, ELightKind::MousePad, ELightKind::Headset,
        ELightKind::Hub};
    // Negative or past the five kinds gives no kind, so index 5 yields nullopt.
    if (index < 0 || static_cast<size_t>(index) >= kKinds.size()) {
        return std::nullopt;
    }
    return kKinds[static_cast<size_t>(index)];
}

const char* KindName(ELightKind kind) {
    switch (kind) {
        case ELightKind::Keyboard:
            return "keyboard";
        case ELightKind::Mouse:
            return "mouse";
        case ELightKind::MousePad:
            return "mousepad";
        case ELightKind::Headset:
            return "headset";
        case ELightKind::Hub:
            return "hub";
    }
    return "";
}

SLightRecord LightRecordFromElement(const Json::Value& element) {
    const Json::Value& info = GetMember(element, "LightInfo");
    const SLightSetting setting = ReadLightInfo(element);
    SLightRecord record = MakeLightRecord(setting, ReadFlag(info, "Direction"));
    // Levels index tables of four and three entries: anything else is the lowest level, as
    // the page's sliders show it. Raw numbers, so that 259 does not become level 3.
    record.brightness = BrightnessLevel(ReadInt(info, "Light"));
    record.speed = SpeedLevel(ReadInt(info, "Speed"));
    const int effect = ReadInt(info, "SelectItem");
    // Clamped rather than truncated: 300 becomes effect 0, not 44.
    record.effect = effect >= 0 && effect <= 255 ? static_cast<uint8_t>(effect) : 0;
    return record;
}

SLightRecord LoadLightRecord(const Json::Value& document, ELightKind kind) {
    return LightRecordFromElement(GetDeviceElement(document, DocumentIndexOf(kind)));
}

void StoreLightRecord(Json::Value& element, const SLightRecord& record) {
    SLightSetting setting;
    setting.effect = record.effect;
    setting.brightness = record.brightness;
    setting.speed = record.speed;
    setting.multiColor = record.multiColor;
    setting.red = record.red;
    setting.green = record.green;
    setting.blue = record.blue;
    WriteLightInfo(element, setting);
    // Written after WriteLightInfo into the same "LightInfo" member; any non-zero direction is
    // stored as a set flag.
    WriteFlag(SetMember(element, "LightInfo"), "Direction", record.direction != 0);
}

uint8_t PageEffect(ELightKind kind, uint8_t effect) {
    // Only the keyboard and the mouse hide custom ids; the mouse pad, headset and hub pages show
    // the stored id unchanged.
    if ((kind == ELightKind::Keyboard || kind == ELightKind::Mouse) &&
        !IsBuiltInEffect(kind, effect)) {
        return 0;
    }
    return effect;
}

namespace {

std::vector<SEffectName> ParseRows(const Json::Value& lists, int kind, size_t limit) {
    const Json::Value& rows = GetItem(lists, static_cast<Json::ArrayIndex>(kind));
    std::vector<SEffectName> names;
    if (!rows.isArray()) {
        return names;
    }
    // Stops at `limit` rows, so a list with more rows keeps only its first ones.
    for (Json::ArrayIndex i = 0; i < rows.size() && names.size() < limit; ++i) {
        const Json::Value& row = rows[i];
        names.push_back({ReadString(row, "LightName"), ReadFlag(row, "visible")});
    }
    return names;
}

}  // namespace

bool SEffectNames::Empty() const {
    for (size_t kind = 0; kind < kLightKindCount; ++kind) {
        // A single row in any of the three lists of any kind makes the names non-empty.
        if (!builtIn[kind].empty() || !area[kind].empty() || !modes[kind].empty()) {
            return false;
        }
    }
    return true;
}

SEffectNames ParseEffectNames(const Json::Value& document) {
    // Lists of a few dozen rows; anything longer is not ours.
    constexpr size_t kMaxRows = 64;
    SEffectNames names;
    for (int index = 0; index < static_cast<int>(kLightKindCount); ++index) {
        // Always a kind here, since the index stays within 0 to 4.
        const ELightKind kind = *KindOfDocumentIndex(index);
        const auto slot = static_cast<size_t>(index);
        // Built-in names are capped at the kind's built-in effect count, so each row's position is
        // its effect id; the other two lists are capped only at 64 rows.
        names.builtIn[slot] =
            ParseRows(GetMember(document, "DefaultLightName"), index, BuiltInEffectCount(kind));
        names.area[slot] = ParseRows(GetMember(document, "AreaLightName"), index, kMaxRows);
        names.modes[slot] = ParseRows(GetMember(document, "CustomLightName"), index, kMaxRows);
    }
    return names;
}

SEffectNames LoadEffectNames(CStorage& storage) {
    return ParseEffectNames(storage.Read(storage.Paths().DefaultsFile(kDefaultLightFile)));
}

}  // namespace orvex
