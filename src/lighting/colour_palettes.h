#pragma once
// The user's colour palettes: "color_option_info.config" in the data folder. One document holds
// every palette of the application (the lighting pages' swatches, the synchronised-lighting
// window's and the colour dialog's favourites); each window changes only its own keys and
// leaves the others as it found them.

#include <json/json.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

class CStorage;

inline constexpr char kColourPalettesFile[] = "color_option_info.config";
inline constexpr char kColourPalettesObject[] = "coloroptioninfo";

enum class EColourPalette { Main, Default, Area, Device, PalletDialog };

struct SColourPaletteInfo {
    std::string_view key;          // array of swatches inside "coloroptioninfo"
    std::string_view selectKey;    // index of the selected swatch
    std::string_view controlName;  // swatch controls: controlName + index
    int count;
    int defaultSelected;  // the selection before (or instead of) a stored one
};

inline constexpr int kMaxPaletteSwatches = 14;

const SColourPaletteInfo& PaletteInfo(EColourPalette palette);

struct SColourPalette {
    int count = 0;
    // Nothing: the swatch keeps the colour its layout gives it.
    std::array<std::optional<uint32_t>, kMaxPaletteSwatches> colours{};
    // The stored selection when it names a swatch of the palette, else the default.
    int selected = 0;
    bool selectedStored = false;
};

// "FFFF0000" for opaque red: eight upper-case hexadecimal digits.
std::string FormatArgb(uint32_t argb);
// A stored colour: one to eight hexadecimal digits, either case; nothing for anything else.
std::optional<uint32_t> ParseArgb(std::string_view text);

// The palette as stored in a palettes document (a missing or damaged document gives the
// default palette).
SColourPalette ReadPalette(const Json::Value& document, EColourPalette palette);
// Writes the palette's keys into document (made an object when it is not one); the other keys
// stay. Swatches without a colour are left as they are in the document.
void WritePalette(Json::Value& document, EColourPalette palette, const SColourPalette& value);

class CColourPalettes {
  public:
    explicit CColourPalettes(CStorage& storage);

    SColourPalette Load(EColourPalette palette) const;
    // Read-modify-write of the file. A file that exists but cannot be read is kept beside the
    // new one as "color_option_info.config.damaged" rather than silently replaced. False when
    // the file could not be written.
    bool Save(EColourPalette palette, const SColourPalette& value);

  private:
    CStorage& m_storage;
};

}  // namespace orvex
