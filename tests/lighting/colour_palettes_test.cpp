// The colour palettes file: colour text, range-checked selections and read-modify-write that
// keeps the keys of the other palettes.

#include "lighting/colour_palettes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "profiles/json_file.h"
#include "profiles/storage.h"

namespace orvex {
namespace {

class CPaletteFolder {
  public:
    CPaletteFolder() : m_dir(MakeDir()), m_storage(CStoragePaths(m_dir, m_dir)) {}
    ~CPaletteFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    CPaletteFolder(const CPaletteFolder&) = delete;
    CPaletteFolder& operator=(const CPaletteFolder&) = delete;

    std::filesystem::path File() const { return m_dir / kColourPalettesFile; }
    void WriteText(const std::string& text) const { std::ofstream(File()) << text; }
    CStorage& Storage() { return m_storage; }

  private:
    static std::filesystem::path MakeDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "palettesXXXXXX").string();
        return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }

    std::filesystem::path m_dir;
    CStorage m_storage;
};

TEST(ColourPalettes, ColourTextIsEightUpperCaseDigitsAndParsesLeniently) {
    EXPECT_EQ(FormatArgb(0xFFFF0000u), "FFFF0000");
    EXPECT_EQ(FormatArgb(0x0000000Au), "0000000A");
    struct SCase {
        const char* text;
        std::optional<uint32_t> value;
    };
    const SCase cases[] = {
        {"FFFF0000", 0xFFFF0000u}, {"ff00ff00", 0xFF00FF00u},   {"A", 0xAu},
        {"", std::nullopt},        {"123456789", std::nullopt}, {"GG000000", std::nullopt},
        {"-1", std::nullopt},      {"0x12", std::nullopt},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseArgb(c.text), c.value);
    }
}

TEST(ColourPalettes, SelectionOutsideThePaletteReadsAsTheDefault) {
    struct SCase {
        const char* stored;
        int expected;
        bool stored_flag;
    };
    const SCase cases[] = {
        {"0", 0, true},      {"13", 13, true},          {"14", 4, false},  {"-1", 4, false},
        {"\"3\"", 4, false}, {"99999999999", 4, false}, {"2.5", 4, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.stored);
        const Json::Value doc = ParseJsonText(
            std::string(R"({"coloroptioninfo":{"palletDialogcoloroption_selectitem":)") + c.stored +
            "}}");
        const SColourPalette p = ReadPalette(doc, EColourPalette::PalletDialog);
        EXPECT_EQ(p.selected, c.expected);
        EXPECT_EQ(p.selectedStored, c.stored_flag);
    }
    // The 13-swatch palettes end at 12.
    const Json::Value doc = ParseJsonText(R"({"coloroptioninfo":{"coloroption_selectitem":13}})");
    EXPECT_EQ(ReadPalette(doc, EColourPalette::Main).selected, 0);
}

TEST(ColourPalettes, SwatchesWithoutAUsableColourKeepTheSkinColour) {
    const Json::Value doc = ParseJsonText(R"({"coloroptioninfo":{"palletDialogcoloroption":[
        {"color":"FF112233"}, {}, {"color":7}, {"color":"zz"}, null, {"color":"ff0000ff"}]}})");
    const SColourPalette p = ReadPalette(doc, EColourPalette::PalletDialog);
    EXPECT_EQ(p.colours[0], 0xFF112233u);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_FALSE(p.colours[size_t(i)].has_value()) << i;
    }
    EXPECT_EQ(p.colours[5], 0xFF0000FFu);
    EXPECT_FALSE(p.colours[13].has_value());
}

TEST(ColourPalettes, SavingOnePaletteKeepsEverythingElseInTheFile) {
    CPaletteFolder folder;
    folder.WriteText(R"({"coloroptioninfo":{"coloroption":[{"color":"FF010203"}],
        "coloroption_selectitem":7,"palletDialogcoloroption":[{"color":"FF000000"}]},
        "other":{"kept":1}})");
    CColourPalettes palettes(folder.Storage());
    SColourPalette dialog = palettes.Load(EColourPalette::PalletDialog);
    EXPECT_EQ(dialog.selected, 4);
    dialog.colours[0] = 0xFFABCDEFu;
    dialog.colours[13] = 0x80FFFFFFu;
    dialog.selected = 13;
    ASSERT_TRUE(palettes.Save(EColourPalette::PalletDialog, dialog));

    const Json::Value doc = readjsonFile(folder.File());
    EXPECT_EQ(doc["other"]["kept"].asInt(), 1);
    EXPECT_EQ(doc["coloroptioninfo"]["coloroption"][0]["color"].asString(), "FF010203");
    EXPECT_EQ(doc["coloroptioninfo"]["coloroption_selectitem"].asInt(), 7);
    const Json::Value& fav = doc["coloroptioninfo"]["palletDialogcoloroption"];
    ASSERT_EQ(fav.size(), 14u);
    EXPECT_EQ(fav[0]["color"].asString(), "FFABCDEF");
    EXPECT_EQ(fav[13]["color"].asString(), "80FFFFFF");
    EXPECT_TRUE(fav[5].isObject());
    EXPECT_EQ(doc["coloroptioninfo"]["palletDialogcoloroption_selectitem"].asInt(), 13);

    const SColourPalette again = palettes.Load(EColourPalette::PalletDialog);
    EXPECT_EQ(again.selected, 13);
    EXPECT_EQ(again.colours[13], 0x80FFFFFFu);
}

TEST(ColourPalettes, MissingFileGivesDefaultsAndADamagedOneIsKeptAside) {
    CPaletteFolder folder;
    CColourPalettes palettes(folder.Storage());
    const SColourPalette fresh = palettes.Load(EColourPalette::PalletDialog);
    EXPECT_EQ(fresh.selected, 4);
    EXPECT_FALSE(fresh.colours[0].has_value());
    ASSERT_TRUE(palettes.Save(EColourPalette::PalletDialog, fresh));
    EXPECT_EQ(readjsonFile(folder.File())["coloroptioninfo"]["palletDialogcoloroption_selectitem"]
                  .asInt(),
              4);

    folder.WriteText("{ not json");
    SColourPalette p = palettes.Load(EColourPalette::Main);
    p.colours[0] = 0xFF00FF00u;
    ASSERT_TRUE(palettes.Save(EColourPalette::Main, p));
    std::filesystem::path aside = folder.File();
    aside += ".damaged";
    std::ifstream kept(aside);
    std::stringstream text;
    text << kept.rdbuf();
    EXPECT_EQ(text.str(), "{ not json");
    EXPECT_EQ(palettes.Load(EColourPalette::Main).colours[0], 0xFF00FF00u);
}

}  // namespace
}  // namespace orvex
