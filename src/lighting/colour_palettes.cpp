/*
 * Reads and writes the user's colour palettes inside a JSON document. A constant table gives each
 * palette its keys, swatch count and default selection. ReadPalette turns the document's palettes
 * object into an SColourPalette, and WritePalette merges one palette back while other keys stay as
 * they are. CColourPalettes binds these to storage: Load reads the data file and parses it, and
 * Save runs a read-modify-write through the storage's Modify, moving an unreadable existing file
 * aside first. Colours travel as hexadecimal ARGB strings through FormatArgb and ParseArgb.
 */
#include "lighting/colour_palettes.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/trace.h"
#include "profiles/storage.h"

namespace orvex {

namespace {

// PaletteInfo indexes this table by EColourPalette's value, so its rows must stay in the enum's
// order (Main, Default, Area, Device, PalletDialog). Each count must not exceed
// kMaxPaletteSwatches (14), the size of SColourPalette::colours that ReadPalette fills up to
// count.
constexpr std::array<SColourPaletteInfo, 5> kPalettes = {{
    {"coloroption", "coloroption_selectitem", "color_option_", 13, 0},
    {"defaultcoloroption", "defaultcoloroption_selectitem", "default_color_option_", 13, 0},
    {"areacoloroption", "areacoloroption_selectitem", "area_color_option_", 13, 0},
    {"devciecoloroption", "devciecoloroption_selectitem", "device_color_option_", 13, 0},
    // The colour dialog starts on its fifth favourite until a stored one is loaded.
    {"palletDialogcoloroption", "palletDialogcoloroption_selectitem", "color_option_", 14, 4},
}};

std::string Key(std::string_view key) {
    return std::string(key);
}

}  // namespace

// The enum value is the table index, so callers must pass one of the enum's five members.
const SColourPaletteInfo& PaletteInfo(EColourPalette palette) {
    return kPalettes[static_cast<size_t>(palette)];
}

std::string FormatArgb(uint32_t argb) {
    // Nine bytes hold eight digits plus the terminator, and %08X pads with leading zeros, so 0xFF
    // becomes "000000FF".
    char text[9] = {};
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(argb));
    return text;
}

std::optional<uint32_t> ParseArgb(std::string_view text) {
    // More than eight digits cannot fit in 32 bits, so longer text is refused, and an empty string
    // is not a colour.
    if (text.empty() || text.size() > 8) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (const char c : text) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        // Example: "1aF" gives 1, then 1*16+10 = 26, then 26*16+15 = 431.
        value = value * 16 + digit;
    }
    return value;
}

SColourPalette ReadPalette(const Json::Value& document, EColourPalette palette) {
    const SColourPaletteInfo& info = PaletteInfo(palette);
    SColourPalette out;
    // Starting from the palette's defaults means every early return below yields its count and
    // default selection with every colour empty.
    out.count = info.count;
    out.selected = info.defaultSelected;
    if (!document.isObject()) {
        return out;
    }
    const Json::Value& object = document[kColourPalettesObject];
    if (!object.isObject()) {
        return out;
    }
    const Json::Value& swatches = object[Key(info.key)];
    if (swatches.isArray()) {
        // Stored swatches beyond the palette's count are ignored, and a shorter array leaves the
        // remaining colours empty.
        const Json::ArrayIndex n =
            std::min<Json::ArrayIndex>(swatches.size(), static_cast<Json::ArrayIndex>(info.count));
        for (Json::ArrayIndex i = 0; i < n; ++i) {
            const Json::Value& swatch = swatches[i];
            if (swatch.isObject() && swatch["color"].isString()) {
                // Text that does not parse gives an empty colour, so that swatch keeps its layout
                // colour.
                out.colours[i] = ParseArgb(swatch["color"].asString());
            }
        }
    }
    const Json::Value& selected = object[Key(info.selectKey)];
    // An index that names no swatch would select nothing or the wrong control: the default
    // stands instead.
    if (selected.isInt() && selected.asInt() >= 0 && selected.asInt() < info.count) {
        out.selected = selected.asInt();
        out.selectedStored = true;
    }
    return out;
}

void WritePalette(Json::Value& document, EColourPalette palette, const SColourPalette& value) {
    const SColourPaletteInfo& info = PaletteInfo(palette);
    if (!document.isObject()) {
        document = Json::Value(Json::objectValue);
    }
    Json::Value& object = document[kColourPalettesObject];
    if (!object.isObject()) {
        object = Json::Value(Json::objectValue);
    }
    Json::Value& swatches = object[Key(info.key)];
    if (!swatches.isArray()) {
        swatches = Json::Value(Json::arrayValue);
    }
    // Capping at info.count keeps each index inside both the colours array and the palette.
    const int n = std::min(value.count, info.count);
    for (int i = 0; i < n; ++i) {
        const auto index = static_cast<Json::ArrayIndex>(i);
        // For a swatch without a colour, an existing entry stays as it is. Only when the array is
        // too short is an empty object placed, which keeps later swatches at their indices.
        if (!value.colours[index]) {
            if (swatches.size() <= index) {
                swatches[index] = Json::Value(Json::objectValue);
            }
            continue;
        }
        Json::Value& swatch = swatches[index];
        if (!swatch.isObject()) {
            swatch = Json::Value(Json::objectValue);
        }
        swatch["color"] = FormatArgb(*value.colours[index]);
    }
    // A selection outside the palette leaves any stored selection as it was.
    if (value.selected >= 0 && value.selected < info.count) {
        object[Key(info.selectKey)] = value.selected;
    }
}

CColourPalettes::CColourPalettes(CStorage& storage) : m_storage(storage) {}

SColourPalette CColourPalettes::Load(EColourPalette palette) const {
    // Whatever Read returns is passed straight to ReadPalette, which falls back to the defaults
    // for anything that is not an object.
    return ReadPalette(m_storage.Read(m_storage.Paths().DataFile(kColourPalettesFile)), palette);
}

bool CColourPalettes::Save(EColourPalette palette, const SColourPalette& value) {
    const std::filesystem::path path = m_storage.Paths().DataFile(kColourPalettesFile);
    // This is checked before Modify, so no write is attempted without a data folder.
    if (path.empty() || !m_storage.Paths().EnsureDataDir()) {
        Trace("colour palettes not written: no data folder");
        return false;
    }
    const EModifyResult result = m_storage.Modify(path, [&](Json::Value& document) {
        std::error_code error;
        if (document.isNull() && std::filesystem::exists(path, error)) {
            // Unreadable, yet someone's file: keep it for a look before replacing it.
            std::filesystem::path aside = path;
            aside += ".damaged";
            std::filesystem::rename(path, aside, error);
            if (error) {
                Trace("colour palettes: damaged file could not be kept aside");
                return false;
            }
        }
        WritePalette(document, palette, value);
        return true;
    });
    // Every result other than Written is reported as a failure.
    if (result != EModifyResult::Written) {
        Trace("colour palettes not written");
        return false;
    }
    return true;
}

}  // namespace orvex
