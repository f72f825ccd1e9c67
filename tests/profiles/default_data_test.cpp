// The defaults folder that ships beside the executables.

#include "profiles/json_file.h"
#include "profiles/json_value.h"
#include "profiles/profile_data.h"
#include "profiles/seeding.h"
#include "profiles/storage_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvex {
namespace {

// Resolves the paths with no overrides, the real executable location and a home folder that does
// not exist. The tests read only through DefaultsFile, which gives the defaults folder beside the
// executables.
CStoragePaths ShippedPaths() {
    SStorageEnvironment environment;
    environment.executable = SStorageEnvironment::FromProcess().executable;
    environment.home = "/nonexistent";
    return CStoragePaths::Resolve({}, environment);
}

// The default game file comes first, then every document of every seed group. Each name becomes
// one instantiation of the suite below.
std::vector<std::string> ShippedDocuments() {
    std::vector<std::string> names = {kDefaultGameFile};
    for (const SSeedGroup& group : kSeedGroups) {
        names.insert(names.end(), group.documents.begin(), group.documents.end());
    }
    return names;
}

// Numbers and flags are JSON integers; only the game-mode flag "AppLink" is a boolean.
void ExpectIntegersOnly(const Json::Value& value, const std::string& where) {
    // Recurses through objects by member name and arrays by index, so a failure message carries a
    // path such as "doc.Device[0].LightInfo". Every numeric or boolean leaf must be
    // Json::intValue, so true, 1.0 or an unsigned value fails. Strings and nulls pass unchecked,
    // and an "AppLink" member is checked as a boolean and not descended into.
    if (value.isObject()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.name() == "AppLink") {
                EXPECT_TRUE(it->isBool()) << where;
                continue;
            }
            ExpectIntegersOnly(*it, where + "." + it.name());
        }
    } else if (value.isArray()) {
        for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
            ExpectIntegersOnly(value[i], where + "[" + std::to_string(i) + "]");
        }
    } else if (value.isNumeric() || value.isBool()) {
        EXPECT_EQ(value.type(), Json::intValue) << where;
    }
}

class ShippedDocumentTest : public ::testing::TestWithParam<std::string> {};

// Each document must be an object whose "Device" array has exactly kDeviceElementCount entries.
// Entry i must have the DeviceType kinds[i], e.g. index 4 is "hub" and index 8 is "keyboard", and
// must carry a LightInfo object and a LightList array.
TEST_P(ShippedDocumentTest, CarriesEveryDevicePage) {
    const CStoragePaths paths = ShippedPaths();
    const Json::Value document = readjsonFile(paths.DefaultsFile(GetParam()));
    ASSERT_TRUE(document.isObject()) << paths.DefaultsFile(GetParam());
    ExpectIntegersOnly(document, GetParam());

    const char* kinds[kDeviceElementCount] = {"keyboard", "mouse", "mousepad", "headset", "hub",
                                              "mousepad", "mouse", "mouse",    "keyboard"};
    ASSERT_EQ(GetMember(document, "Device").size(),
              static_cast<Json::ArrayIndex>(kDeviceElementCount));
    for (int index = 0; index < kDeviceElementCount; ++index) {
        const Json::Value& element = GetDeviceElement(document, index);
        EXPECT_EQ(ReadString(GetMember(element, "DeviceBasicInfo"), "DeviceType"), kinds[index]);
        EXPECT_TRUE(GetMember(element, "LightInfo").isObject()) << index;
        EXPECT_TRUE(GetMember(element, "LightList").isArray()) << index;
    }
}

// Indexes 0 and 8 are the "keyboard" slots in the kinds table, and 1, 6 and 7 are the "mouse"
// slots. Each page is loaded through its profile class.
TEST_P(ShippedDocumentTest, KeyboardsAndMiceCarryTheirFactoryKeys) {
    CStorage storage(ShippedPaths());
    const std::filesystem::path path = storage.Paths().DefaultsFile(GetParam());
    for (const int index : {0, 8}) {
        CKeyboardProfiledata keyboard(storage, index);
        ASSERT_TRUE(keyboard.Load(path).isObject());
        const std::vector<SKeyEntry> keys = keyboard.GetKeyList();
        // A keyboard page has 126 keys and 126 lights, and every key must still hold its factory
        // assignment. Five keys are pinned to exact values.
        ASSERT_EQ(keys.size(), 126u);
        EXPECT_EQ(keyboard.GetLightList().size(), 126u);
        for (const SKeyEntry& key : keys) {
            EXPECT_EQ(key.assignment, key.defaultAssignment) << key.keyIndex;
        }
        EXPECT_EQ(keys[0].assignment, (SAssignment{0x20, 0x00, 0x29}));
        EXPECT_EQ(keys[16].assignment, (SAssignment{0xA0, 0x1B, 0x00}));
        EXPECT_EQ(keys[84].assignment, (SAssignment{0x20, 0x02, 0x00}));
        EXPECT_EQ(keys[120].assignment, (SAssignment{0xD0, 0xA2, 0x01}));
        EXPECT_EQ(keys[125].assignment, (SAssignment{0x20, 0x80, 0x00}));
        const SSystemWords system = keyboard.GetSystemStages();
        // The first system word packs two settings in its halves, and each half is bounded
        // separately.
        EXPECT_LE(LowHalf(system[0]), 31);  // repeat rate
        EXPECT_LE(HighHalf(system[0]), 3);  // repeat delay
    }
    for (const int index : {1, 6, 7}) {
        CMouseProfiledata mouse(storage, index);
        ASSERT_TRUE(mouse.Load(path).isObject());
        const std::vector<SKeyEntry> keys = mouse.GetKeyList();
        // A mouse page has 10 keys, two of them with pinned defaults. Every DPI stage lies within
        // 200..6500, and the active stage index is below the stage count.
        ASSERT_EQ(keys.size(), 10u);
        EXPECT_EQ(keys[0].defaultAssignment, (SAssignment{0x10, 0x01, 0x00}));
        EXPECT_EQ(keys[9].defaultAssignment, (SAssignment{0x16, 0x90, 0x01}));
        const std::vector<SDpiStage>& stages = mouse.GetDpiStages();
        ASSERT_EQ(stages.size(), kDpiStageCount);
        for (const SDpiStage& stage : stages) {
            EXPECT_GE(stage.dpiX, 200);
            EXPECT_LE(stage.dpiX, 6500);
        }
        EXPECT_LT(mouse.GetActiveDpiStage(), static_cast<int>(kDpiStageCount));
    }
}

// Test names may not contain '.', so each dot in a file name becomes '_', e.g. "doc.json" becomes
// "doc_json".
INSTANTIATE_TEST_SUITE_P(Files, ShippedDocumentTest, ::testing::ValuesIn(ShippedDocuments()),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (c == '.') {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
}  // namespace orvex
