// Light settings: the working record read from a profile document, the page's copy of it and
// the effect names installed in the defaults folder.

#include <gtest/gtest.h>

#include <filesystem>

#include "lighting/light_settings.h"

#include "lighting/light_animation.h"
#include "profiles/storage.h"
#include "profiles/storage_paths.h"

namespace orvex {
namespace {

// Parses JSON text with jsoncpp. A parse error fails the current test with the reader's message,
// and whatever value the reader left is returned.
Json::Value Parse(const char* text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const std::string s(text);
    EXPECT_TRUE(reader->parse(s.data(), s.data() + s.size(), &value, &errors)) << errors;
    return value;
}

// Expected records follow SLightRecord's field order: a leading zero, effect 7, brightness 2, the
// three ones of the speed, multicolour and direction keys, then the colour 10, 20, 30.
TEST(LightSettings, TheRecordOfAnElementTakesLevelsOutsideTheirTablesAsLevelZero) {
    struct SCase {
        const char* info;
        SLightRecord expected;
    };
    // Light 4 and Speed 3 are past brightness levels 0 to 3 and speed levels 0 to 2, so both read
    // as 0. Negative values, an effect of 256 and strings or arrays also read as 0, while an
    // effect of 20 is kept. A null LightInfo gives the default record.
    const SCase cases[] = {
        {R"({"SelectItem": 7, "Light": 2, "Speed": 1, "MultiColor": 1, "Red": 10, "Green": 20,
             "Blue": 30, "Direction": 1})",
         {0, 7, 2, 1, 1, 1, 10, 20, 30}},
        {R"({"SelectItem": 3, "Light": 4, "Speed": 3})", {0, 3, 0, 0, 0, 0, 0, 0, 0}},
        // 259 and 258 would be levels 3 and 2 if only their low byte were read.
        {R"({"SelectItem": 1, "Light": 259, "Speed": 258})", {0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {R"({"SelectItem": 256, "Light": -1, "Speed": -2})", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {R"({"SelectItem": 20, "Light": "3", "Speed": [2]})", {0, 20, 0, 0, 0, 0, 0, 0, 0}},
        {R"(null)", {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.info);
        Json::Value element(Json::objectValue);
        element["LightInfo"] = Parse(c.info);
        EXPECT_EQ(LightRecordFromElement(element), c.expected);
    }
    // An element that is null as a whole also gives the default record.
    EXPECT_EQ(LightRecordFromElement(Json::Value()), SLightRecord{});
}

// Each of the five document indices maps to a kind and back. A record stored into Device[index]
// reads back through that kind, and the element's KeyList survives the store.
TEST(LightSettings, EachKindReadsItsOwnElementAndAStoredRecordReadsBack) {
    Json::Value document(Json::objectValue);
    const SLightRecord records[] = {{0, 1, 1, 1, 0, 0, 1, 1, 1},
                                    {0, 2, 2, 2, 1, 1, 2, 2, 2},
                                    {0, 3, 3, 0, 0, 0, 3, 3, 3},
                                    {0, 4, 0, 1, 1, 0, 4, 4, 4},
                                    {0, 5, 1, 2, 0, 1, 5, 5, 5}};
    for (int index = 0; index < 5; ++index) {
        Json::Value& element = document["Device"][index];
        element["KeyList"] = Json::arrayValue;
        StoreLightRecord(element, records[index]);
    }
    for (int index = 0; index < 5; ++index) {
        const ELightKind kind = *KindOfDocumentIndex(index);
        EXPECT_EQ(DocumentIndexOf(kind), index);
        EXPECT_EQ(LoadLightRecord(document, kind), records[index]) << KindName(kind);
        EXPECT_TRUE(document["Device"][index]["KeyList"].isArray()) << "other keys kept";
    }
    // Indices outside 0 to 4 map to no kind.
    EXPECT_FALSE(KindOfDocumentIndex(5));
    EXPECT_FALSE(KindOfDocumentIndex(-1));
    EXPECT_EQ(LoadLightRecord(Json::Value(), ELightKind::Hub), SLightRecord{});
}

// An effect at or past a kind's built-in count is a custom animation whose entry is the effect
// minus that count: keyboard 14 gives 0, mouse 10 gives 1, hub 255 gives 249. In these cases the
// page shows 0 for keyboard and mouse animations, and the other kinds keep the effect number.
TEST(LightSettings, CustomAnimationsStartAtEachKindsBuiltInCountAndThePageShowsThemAsZero) {
    struct SCase {
        ELightKind kind;
        uint8_t effect;
        std::optional<size_t> animation;
        uint8_t page;
    };
    const SCase cases[] = {
        {ELightKind::Keyboard, 13, std::nullopt, 13},
        {ELightKind::Keyboard, 14, 0, 0},
        {ELightKind::Mouse, 8, std::nullopt, 8},
        {ELightKind::Mouse, 10, 1, 0},
        {ELightKind::MousePad, 6, 0, 6},
        {ELightKind::Hub, 255, 249, 255},
        {ELightKind::Headset, 5, 0, 5},
        {ELightKind::Headset, 4, std::nullopt, 4},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(KindName(c.kind)) + " " + std::to_string(c.effect));
        EXPECT_EQ(AnimationEntryForEffect(c.kind, c.effect), c.animation);
        EXPECT_EQ(PageEffect(c.kind, c.effect), c.page);
    }
}

TEST(LightSettings, TheInstalledEffectNamesCoverEveryBuiltInEffect) {
    // The data folder is a path that is never created, so the names come only from the defaults
    // folder given by ORVEX_DEFAULTS_SOURCE_DIR.
    CStorage storage(CStoragePaths(std::filesystem::temp_directory_path() / "orvex-no-data",
                                   ORVEX_DEFAULTS_SOURCE_DIR));
    const SEffectNames names = LoadEffectNames(storage);
    ASSERT_FALSE(names.Empty());
    for (int index = 0; index < 5; ++index) {
        const ELightKind kind = *KindOfDocumentIndex(index);
        SCOPED_TRACE(KindName(kind));
        // Each kind must have exactly one non-empty name per built-in effect.
        ASSERT_EQ(names.BuiltIn(kind).size(), BuiltInEffectCount(kind));
        for (const SEffectName& name : names.BuiltIn(kind)) {
            EXPECT_FALSE(name.name.empty());
        }
    }
    EXPECT_EQ(names.BuiltIn(ELightKind::Keyboard)[13].name, "Off");
}

TEST(LightSettings, EffectNamesOfADamagedOrMissingFileAreNoRows) {
    // A null document gives no rows, and so does one whose name lists have the wrong types.
    EXPECT_TRUE(ParseEffectNames(Json::Value()).Empty());
    EXPECT_TRUE(
        ParseEffectNames(Parse(R"({"DefaultLightName": 3, "AreaLightName": [1, "x"]})")).Empty());
    // Rows beyond a kind's built-in count are not effects of it; odd rows read as empty.
    const SEffectNames names = ParseEffectNames(Parse(
        R"({"DefaultLightName": [[], [], [], [{"LightName": "a", "visible": 0}, 7,
            {"LightName": "b"}, {}, {}, {}, {}]]})"));
    // List 3 of DefaultLightName is the headset's. Its seven rows are cut to the headset's five
    // built-in effects, and the non-object row 7 reads as an empty name. A row without visible
    // counts as not visible.
    const auto& headset = names.BuiltIn(ELightKind::Headset);
    ASSERT_EQ(headset.size(), 5u);
    EXPECT_EQ(headset[0], (SEffectName{"a", false}));
    EXPECT_EQ(headset[1], (SEffectName{"", false}));
    EXPECT_EQ(headset[2], (SEffectName{"b", false}));
    // The empty leading lists leave the keyboard with no rows.
    EXPECT_TRUE(names.BuiltIn(ELightKind::Keyboard).empty());
}

}  // namespace
}  // namespace orvex
