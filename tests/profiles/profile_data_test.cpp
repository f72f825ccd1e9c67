/*
 * Tests the per-device profile objects, each of which owns one element of the "Device" array in a
 * shared profile document. Loading takes that element from the file. If it is missing or of the
 * wrong type, it comes from the defaults template and is written back. Unreadable documents are
 * never touched. Storing and resetting replace only the object's own element, so two devices
 * saving at the same time keep each other's changes. The later tests check how the typed getters
 * and setters pack element members into words, lists and byte arrays and unpack them again.
 */
#include "profiles/profile_data.h"

#include "profiles/json_file.h"
#include "profiles/json_value.h"
#include "profiles_test_support.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orvex {
namespace {

using test::CTempDir;
using test::ReadRaw;
using test::TaggedDocument;
using test::WriteRaw;

class ProfileDataTest : public ::testing::Test {
  protected:
    // m_dir is declared before m_storage, so it already exists when the storage paths are built;
    // the two folders themselves are only created in the body.
    ProfileDataTest()
        : m_storage(CStoragePaths(m_dir / "data", m_dir / "defaults"),
                    std::make_unique<CPosixFileWriter>(false)) {
        std::filesystem::create_directory(m_dir / "data");
        std::filesystem::create_directory(m_dir / "defaults");
        // Every template element carries its index as "Tag" plus "Template": 1, so an element
        // taken from the template can be told apart from one read out of the profile file.
        m_template = TaggedDocument(kDeviceElementCount);
        for (Json::Value& element : m_template["Device"]) {
            element["Template"] = 1;
        }
        // Loads fall back to this defaults file when the profile lacks the element.
        Write(m_storage.Paths().DefaultsFile(kDefaultGameFile), m_template);
    }

    static void Write(const std::filesystem::path& path, const Json::Value& value) {
        // A fatal assertion inside this helper only returns from the helper. The calling test goes
        // on, but it is still marked as failed.
        ASSERT_EQ(wirtejsonFile(path, value), kJsonWriteOk);
    }

    std::filesystem::path Profile() const {
        // Every test of the fixture uses this single profile file name in the data folder.
        return m_storage.Paths().DataFile("2019_03_07_14_05_09_042.json");
    }

    // A keyboard profile object on element `index` whose profile path is Profile().
    template <typename T = CKeyboardProfiledata>
    std::unique_ptr<T> Make(int index) {
        // Every object gets the same profile path and the light-config path, with the second path
        // argument left empty.
        auto data = std::make_unique<T>(m_storage, index);
        data->SetPaths(Profile(), {}, m_storage.Paths().DataFile(kLightConfigFile));
        return data;
    }

    CTempDir m_dir;
    CStorage m_storage;
    Json::Value m_template;
};

// ---- Load, store and reset --------------------------------------------------------------------

TEST_F(ProfileDataTest, LoadReturnsThePresentElementWithoutWriting) {
    // TaggedDocument(9) holds elements 0 to 8, so element 3 is present and needs no repair.
    Write(Profile(), TaggedDocument(9));
    const std::string before = ReadRaw(Profile());
    auto data = Make(3);
    EXPECT_EQ(data->Load(Profile()), TaggedDocument(9)["Device"][3]);
    // Identical raw bytes show that loading a present element does not rewrite the file.
    EXPECT_EQ(ReadRaw(Profile()), before);
}

TEST_F(ProfileDataTest, MissingElementIsTakenFromTheTemplateAndWrittenBack) {
    // TaggedDocument(1) holds only element 0, so each of 1, 5 and 8 is missing and must come from
    // the template.
    for (const int index : {1, 5, 8}) {
        Json::Value document = TaggedDocument(1);
        document["game_mode"] = "mine";
        Write(Profile(), document);
        auto data = Make(index);
        EXPECT_EQ(data->Load(Profile()), m_template["Device"][index]) << index;

        // The write-back keeps the existing element 0 and other top-level members such as
        // game_mode, and puts the template element at the missing index.
        const Json::Value stored = readjsonFile(Profile());
        EXPECT_EQ(stored["Device"][0], document["Device"][0]);
        EXPECT_EQ(stored["Device"][index], m_template["Device"][index]);
        EXPECT_EQ(stored["game_mode"], "mine");
    }
}

TEST_F(ProfileDataTest, ElementOfTheWrongTypeIsRepairedToo) {
    // "Device" is a string here, not an array, yet loading still fills in the template element and
    // keeps game_mode.
    Write(Profile(), ParseJsonText(R"({"Device": "broken", "game_mode": "mine"})"));
    EXPECT_EQ(Make(2)->Load(Profile()), m_template["Device"][2]);
    EXPECT_EQ(readjsonFile(Profile())["game_mode"], "mine");
}

struct SUnreadableCase {
    const char* label;
    const char* content;  // nullptr: no file
};

class UnreadableDocumentTest : public ProfileDataTest,
                               public ::testing::WithParamInterface<SUnreadableCase> {
  protected:
    void Prepare() {
        if (GetParam().content != nullptr) {
            WriteRaw(Profile(), GetParam().content);
        }
    }
};

// Every case must load as a null element with empty light info and key list. Every writing path
// must then report NotStored, so the raw bytes stay the same. When there is no file, those bytes
// are the "<missing>" marker.
TEST_P(UnreadableDocumentTest, IsNeverOverwritten) {
    Prepare();
    const std::string before = ReadRaw(Profile());
    auto data = Make(1);
    EXPECT_TRUE(data->Load(Profile()).isNull());
    EXPECT_EQ(data->GetLightInfo(), SLightWords{});
    EXPECT_TRUE(data->GetKeyList().empty());

    // Even after the element is changed in memory, no save may reach the unreadable file.
    data->SetLightInfo({0x010203, 0x04050601});
    EXPECT_EQ(data->SaveElement(), EStoreResult::NotStored);
    EXPECT_EQ(data->StoreElement(m_template["Device"][1], Profile()), EStoreResult::NotStored);
    EXPECT_EQ(data->ResetToDefault(), EStoreResult::NotStored);
    EXPECT_EQ(ReadRaw(Profile()), before);
}

// An array or a number parses as JSON but is not an object, so it counts as unreadable, just like
// empty or truncated text.
INSTANTIATE_TEST_SUITE_P(Documents, UnreadableDocumentTest,
                         ::testing::Values(SUnreadableCase{"missing", nullptr},
                                           SUnreadableCase{"empty", ""},
                                           SUnreadableCase{"truncated", "{\"Device\": [{"},
                                           SUnreadableCase{"array", "[{}, {}]"},
                                           SUnreadableCase{"number", "17"}),
                         [](const auto& info) { return std::string(info.param.label); });

// The template has no element at 20 or at -1, so loading gives null. With nothing to fill in, the
// file keeps its bytes.
TEST_F(ProfileDataTest, TemplateWithoutTheElementLeavesItNull) {
    Write(Profile(), TaggedDocument(1));
    const std::string before = ReadRaw(Profile());
    EXPECT_TRUE(Make(20)->Load(Profile()).isNull());
    EXPECT_TRUE(Make(-1)->Load(Profile()).isNull());
    EXPECT_EQ(ReadRaw(Profile()), before);
}

TEST_F(ProfileDataTest, StoreReplacesOnlyItsOwnElement) {
    Write(Profile(), TaggedDocument(9));
    auto data = Make(4);
    Json::Value element(Json::objectValue);
    element["Mine"] = 1;
    EXPECT_EQ(data->StoreElement(element, Profile()), EStoreResult::Stored);
    Json::Value expected = TaggedDocument(9);
    expected["Device"][4] = element;
    EXPECT_EQ(readjsonFile(Profile()), expected);
    // A null element would wipe the device's settings.
    EXPECT_EQ(data->StoreElement(Json::Value(), Profile()), EStoreResult::NotStored);
    EXPECT_EQ(readjsonFile(Profile()), expected);
}

TEST_F(ProfileDataTest, WriteDocumentReplacesTheFileWithObjectsOnly) {
    auto data = Make(0);
    // Only an object is written: null and the number 3 are refused, and the two-element document
    // written first stays on disk.
    EXPECT_EQ(data->WriteDocument(TaggedDocument(2), Profile()), EStoreResult::Stored);
    EXPECT_EQ(data->WriteDocument(Json::Value(), Profile()), EStoreResult::NotStored);
    EXPECT_EQ(data->WriteDocument(Json::Value(3), Profile()), EStoreResult::NotStored);
    EXPECT_EQ(readjsonFile(Profile()), TaggedDocument(2));
}

// Elements 0 and 1 both differ from the template. Resetting element 0 must restore it in memory
// and on disk, while element 1 keeps its change.
TEST_F(ProfileDataTest, ResetBringsBackTheTemplateElementOnly) {
    Json::Value document = TaggedDocument(9);
    document["Device"][0]["Changed"] = 1;
    document["Device"][1]["Changed"] = 1;
    Write(Profile(), document);
    auto data = Make(0);
    data->Load(Profile());
    EXPECT_EQ(data->ResetToDefault(), EStoreResult::Stored);
    EXPECT_EQ(data->Element(), m_template["Device"][0]);
    const Json::Value stored = readjsonFile(Profile());
    EXPECT_EQ(stored["Device"][0], m_template["Device"][0]);
    EXPECT_EQ(stored["Device"][1], document["Device"][1]);
}

// Two objects save different elements of one file 40 times each. If a save wrote back a stale copy
// of the whole document, the other device's latest value could be lost. After both threads finish,
// the final value 40 must be on disk for both devices.
TEST_F(ProfileDataTest, ConcurrentSavesOfTwoDevicesKeepBoth) {
    Write(Profile(), TaggedDocument(9));
    auto keyboard = Make<CKeyboardProfiledata>(0);
    auto mouse = Make<CMouseProfiledata>(1);
    keyboard->Load(Profile());
    mouse->Load(Profile());
    constexpr uint32_t kRounds = 40;
    {
        // Each jthread joins when destroyed at the end of the enclosing block, so both are
        // finished before the checks below.
        std::jthread first([&] {
            for (uint32_t i = 1; i <= kRounds; ++i) {
                keyboard->SetLightInfo({i, 0});
                keyboard->SaveElement();
            }
        });
        std::jthread second([&] {
            for (uint32_t i = 1; i <= kRounds; ++i) {
                mouse->SetActiveDpiStage(static_cast<int>(i));
                mouse->SaveElement();
            }
        });
    }
    // Fresh objects reload from disk, so the checks read the file rather than the in-memory state
    // of the objects that saved.
    auto check = Make<CMouseProfiledata>(1);
    check->Load(Profile());
    EXPECT_EQ(check->GetActiveDpiStage(), static_cast<int>(kRounds));
    auto checkKeyboard = Make(0);
    checkKeyboard->Load(Profile());
    EXPECT_EQ(checkKeyboard->GetLightInfo().word1, kRounds);
}

// ---- element contents ------------------------------------------------------------------------

TEST_F(ProfileDataTest, LightInfoWordsRoundTripAsIntegers) {
    Write(Profile(), TaggedDocument(9));
    auto data = Make(0);
    data->Load(Profile());
    // From the low byte up, word 1 0x00020305 gives SelectItem 5, Light 3 and Speed 2. Word 2
    // 0xFF336601 gives MultiColor 0x01, Red 0x66, Green 0x33 and Blue 0xFF.
    const SLightWords words{0x00020305u, 0xFF336601u};
    data->SetLightInfo(words);
    const Json::Value& info = data->Element()["LightInfo"];
    const std::pair<const char*, int> expected[] = {
        {"SelectItem", 5}, {"Light", 3},    {"Speed", 2},  {"MultiColor", 1},
        {"Red", 0x66},     {"Green", 0x33}, {"Blue", 0xFF}};
    for (const auto& [key, number] : expected) {
        // Each member must be stored as an integer, not as a string or a real.
        EXPECT_EQ(info[key].type(), Json::intValue) << key;
        EXPECT_EQ(info[key].asInt(), number) << key;
    }
    ASSERT_EQ(data->SaveElement(), EStoreResult::Stored);
    auto reloaded = Make(0);
    reloaded->Load(Profile());
    EXPECT_EQ(reloaded->GetLightInfo(), words);
    EXPECT_EQ(UnpackLightSetting(words), (SLightSetting{5, 3, 2, 1, 0x66, 0x33, 0xFF}));
    // Unpacking and packing again must give back the same two words.
    EXPECT_EQ(PackLightSetting(UnpackLightSetting(words)), words);
}

TEST_F(ProfileDataTest, LightInfoReadsFlagsAndBytesOfAnyValue) {
    auto data = Make(0);
    data->SetElement(ParseJsonText(R"({"LightInfo": {"SelectItem": 300, "Light": "3",
        "Speed": true, "MultiColor": 2, "Red": -1, "Green": 1.5, "Direction": 1}})"));
    // SelectItem 300 keeps only its low byte, 44. The string "3", the fraction 1.5 and the absent
    // Blue read as 0. Speed true reads as 1, MultiColor 2 counts as a flag and reads as 1, and Red
    // -1 keeps its low byte, 0xFF.
    const SLightSetting s = UnpackLightSetting(data->GetLightInfo());
    EXPECT_EQ(s, (SLightSetting{300 & 0xFF, 0, 1, 1, 0xFF, 0, 0}));
    // A multi-colour of 2 reads as set and is written back as 1.
    data->SetLightInfo(data->GetLightInfo());
    EXPECT_EQ(data->Element()["LightInfo"]["MultiColor"], 1);
    // Direction is not part of the packed words, yet writing the words back leaves it in place.
    EXPECT_EQ(data->Element()["LightInfo"]["Direction"], 1);
}

TEST_F(ProfileDataTest, LightListKeepsNullEntriesApart) {
    auto data = Make(0);
    data->SetElement(ParseJsonText(R"({"LightList": [null,
        {"LEDREGMode": 2, "LEDBrightness": 3, "LEDSpeed": 1, "LEDMultiColor": 5,
         "LEDDirection": 0, "red": 255, "green": 128, "blue": 7}, 17]})"));
    const std::vector<SLightListEntry> entries = data->GetLightList();
    ASSERT_EQ(entries.size(), 3u);
    // Both null and the number 17 read as a default entry. Only entry 1 has its last field set,
    // and that is what lets SetLightList write nulls back at 0 and 2. LEDMultiColor 5 reads as the
    // flag value 1.
    EXPECT_EQ(entries[0], SLightListEntry{});
    EXPECT_EQ(entries[1], (SLightListEntry{2, 3, 1, 1, 0, 255, 128, 7, true}));
    EXPECT_EQ(entries[2], SLightListEntry{});

    data->SetLightList(entries);
    const Json::Value& list = data->Element()["LightList"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[0].isNull());
    EXPECT_TRUE(list[2].isNull());
    EXPECT_EQ(list[1]["red"], 255);
    EXPECT_EQ(list[1]["green"], 128);
    EXPECT_EQ(list[1]["blue"], 7);
    EXPECT_EQ(list[1]["LEDMultiColor"], 1);
    // The colour members are written in lower case only.
    EXPECT_FALSE(list[1].isMember("Red"));
    EXPECT_EQ(data->GetLightList(), entries);
}

TEST_F(ProfileDataTest, KeyListPacksThreeBytesHighToLow) {
    auto data = Make(0);
    data->SetElement(ParseJsonText(R"({"KeyList": [
        {"Assignment": 66051, "DefaultAssignment": 2097193},
        {"Assignment": 2130772483},
        "junk"]})"));
    const std::vector<SKeyEntry> keys = data->GetKeyList();
    ASSERT_EQ(keys.size(), 3u);
    // 66051 is 0x010203, giving {1, 2, 3} from high byte to low; 2097193 is 0x200029, giving
    // {0x20, 0x00, 0x29}. The first field is the list position.
    EXPECT_EQ(keys[0], (SKeyEntry{0, {1, 2, 3}, {0x20, 0x00, 0x29}}));
    // Only 24 bits are used.
    EXPECT_EQ(keys[1], (SKeyEntry{1, {1, 2, 3}, {0, 0, 0}}));
    EXPECT_EQ(keys[2], (SKeyEntry{2, {0, 0, 0}, {0, 0, 0}}));

    const SKeyEntry changed{4, {0xA0, 0x1B, 0x00}, {0x10, 0x01, 0x00}};
    // One entry with position 4, written to a three-item list, grows it to five items and leaves
    // entry 0 as it was.
    data->SetKeyList(std::span(&changed, 1));
    const Json::Value& list = data->Element()["KeyList"];
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[4]["Assignment"], 0xA01B00);
    EXPECT_EQ(list[4]["DefaultAssignment"], 0x100100);
    EXPECT_EQ(list[0]["Assignment"], 66051);
    EXPECT_EQ(data->GetKeyList()[4], changed);
}

TEST_F(ProfileDataTest, KeyboardSystemWords) {
    auto data = Make<CKeyboardProfiledata>(0);
    // With no SystemStages member, all three words read as zero.
    EXPECT_EQ(data->GetSystemStages(), (SSystemWords{0, 0, 0}));
    data->SetElement(ParseJsonText(R"({"SystemStages": {"Repeat": 31, "RepeatDelay": 3,
        "Key6Flag": 2, "PollingRate": 4, "WFlag": 0, "WinFlag": true}})"));
    const SSystemWords words = data->GetSystemStages();
    // Repeat 31 and RepeatDelay 3 fill the low and high halves of word 0. Key6Flag 2 becomes flag
    // 1 in the low half of word 1, beside PollingRate 4. WFlag 0 and WinFlag true fill word 2 as 0
    // and 1.
    EXPECT_EQ(words, (SSystemWords{0x0003001Fu, 0x00040001u, 0x00010000u}));
    data->SetSystemStages(words);
    const Json::Value& stages = data->Element()["SystemStages"];
    EXPECT_EQ(stages["Key6Flag"], 1);
    EXPECT_EQ(stages["WinFlag"], 1);
    EXPECT_EQ(stages["WinFlag"].type(), Json::intValue);
    EXPECT_EQ(stages["RepeatDelay"], 3);
    EXPECT_EQ(data->GetSystemStages(), words);
}

TEST_F(ProfileDataTest, MouseSystemWordsUseTheDocumentsSpelling) {
    auto data = Make<CMouseProfiledata>(1);
    data->SetElement(ParseJsonText(R"({"SystemStages": {"DoubleClickTime": 500,
        "MouseSpeed": 10, "PointerPrecision": 1, "ScorllPage": 1, "WheelScorlllinse": 3}})"));
    // DoubleClickTime 500 and MouseSpeed 10 fill word 0's low and high halves. PointerPrecision 1
    // and ScorllPage 1 give 0x00010001, and WheelScorlllinse 3 is the low half of word 2.
    EXPECT_EQ(data->GetSystemStages(), (SSystemWords{(10u << 16) | 500u, 0x00010001u, 3u}));
    // When written back, the high half of word 2 (2) goes to ReportStages.StageActive rather than
    // to SystemStages.
    data->SetSystemStages({(4u << 16) | 6u, 0x00000001u, (2u << 16) | 2u});
    const Json::Value& element = data->Element();
    EXPECT_EQ(element["SystemStages"]["DoubleClickTime"], 6);
    EXPECT_EQ(element["SystemStages"]["MouseSpeed"], 4);
    EXPECT_EQ(element["SystemStages"]["ScorllPage"], 0);
    EXPECT_EQ(element["SystemStages"]["WheelScorlllinse"], 2);
    EXPECT_EQ(element["ReportStages"]["StageActive"], 2);
}

TEST_F(ProfileDataTest, DpiStagesMergeIntoTheKeptStages) {
    auto data = Make<CMouseProfiledata>(1);
    const std::vector<SDpiStage> kept = {
        {1, 0, 400, 400, 255, 0, 0}, {1, 0, 800, 800, 0, 255, 0}, {1, 1, 1600, 3200, 0, 0, 255}};
    data->SetDpiStages(kept);
    // The element lists only one stage. Stage 0 is taken from it, stages 1 and 2 keep the values
    // set before, and its StageActive 1 becomes both the kept and the active stage.
    data->SetElement(ParseJsonText(R"({"DPIStages": {"StageActive": 1, "StageDPIs": [
        {"StageActive": 0, "StageXY": 0, "StageDPIX": 1000, "StageDPIY": 1000,
         "StageColorR": 1, "StageColorG": 2, "StageColorB": 3}]}})"));
    const std::vector<SDpiStage>& stages = data->GetDpiStages();
    ASSERT_EQ(stages.size(), 3u);
    EXPECT_EQ(stages[0], (SDpiStage{0, 0, 1000, 1000, 1, 2, 3}));
    EXPECT_EQ(stages[1], kept[1]);
    EXPECT_EQ(stages[2], kept[2]);
    EXPECT_EQ(data->KeptActiveDpiStage(), 1);
    EXPECT_EQ(data->GetActiveDpiStage(), 1);

    // Writing all three stages and active stage 2 puts all three into StageDPIs, including stage
    // 2's separate X and Y values.
    data->SetDpiStages(stages);
    data->SetActiveDpiStage(2);
    const Json::Value& written = data->Element()["DPIStages"];
    EXPECT_EQ(written["StageActive"], 2);
    ASSERT_EQ(written["StageDPIs"].size(), 3u);
    EXPECT_EQ(written["StageDPIs"][2]["StageDPIY"], 3200);
    EXPECT_EQ(written["StageDPIs"][2]["StageXY"], 1);
    EXPECT_EQ(written["StageDPIs"][2]["StageColorB"], 255);
}

TEST(DpiStageTest, PacksLittleEndian) {
    const SDpiStage stage{1, 0, 1600, 0x1234, 9, 8, 7};
    const std::array<uint8_t, 9> bytes = stage.Pack();
    // 1600 is 0x0640 and goes out as 0x40, 0x06, and 0x1234 goes out as 0x34, 0x12. The first two
    // and the last three bytes are single-byte fields.
    EXPECT_EQ(bytes, (std::array<uint8_t, 9>{1, 0, 0x40, 0x06, 0x34, 0x12, 9, 8, 7}));
    EXPECT_EQ(SDpiStage::Unpack(bytes), stage);
}

TEST_F(ProfileDataTest, CalibrationsAcceptBooleanSelection) {
    auto data = Make<CMouseProfiledata>(1);
    data->SetElement(ParseJsonText(R"({"CorrectInfo": [
        {"CorrectName": "Desk", "CorrectMinSq": 12, "CorrectPixThresh": 34, "CorrectSelect": true},
        {"CorrectName": "Caf\u00e9", "CorrectMinSq": 1, "CorrectPixThresh": 2, "CorrectSelect": false}
    ]})"));
    std::vector<SCalibration> calibrations = data->GetCalibrations();
    ASSERT_EQ(calibrations.size(), 2u);
    EXPECT_EQ(calibrations[0], (SCalibration{34, 12, 1, "Desk"}));
    EXPECT_EQ(calibrations[1], (SCalibration{2, 1, 0, "Caf\xC3\xA9"}));

    calibrations.push_back({5, 6, 0, "Mat\xE9"});
    data->SetCalibrations(calibrations);
    EXPECT_EQ(data->Element()["CorrectInfo"][0]["CorrectSelect"], 1);
    // The lone byte 0xE9 in the added name is replaced with U+FFFD when it is set.
    EXPECT_EQ(data->GetCalibrations()[2].name, "Mat\xEF\xBF\xBD");
    Json::Value element = data->Element();
    element["CorrectInfo"] = Json::Value();
    data->SetElement(element);
    // A null CorrectInfo reads as no calibrations.
    EXPECT_TRUE(data->GetCalibrations().empty());
}

TEST_F(ProfileDataTest, LightFramesOfTheSelectedAnimation) {
    const std::filesystem::path config = m_storage.Paths().DataFile(kLightConfigFile);
    Write(config, ParseJsonText(R"({"LightInfo": [[], [
        {"LightName": "first", "Guid": "2020_01_01_00_00_00_001"},
        {"LightName": "second", "Guid": "2020_01_01_00_00_00_002"},
        {"LightName": "escape", "Guid": "../2020_01_01_00_00_00_002"}]]})"));
    Write(m_storage.Paths().IdentifierFile("2020_01_01_00_00_00_002", ".light"),
          ParseJsonText(R"({"LEDEffectList": [
        {"LEDREGMode": 3, "LEDBrightness": 3, "LEDSpeed": 2, "LEDDirection": 1,
         "LEDMultiColor": 1, "red": 0, "green": 153, "blue": 255, "Time": 5000, "Cyle": 1},
        null]})"));
    // The mouse's custom animations start at effect 9, after its built-in effects; a device
    // page's element (6) reads its family's list once the device object names it.
    auto mouse = Make<CMouseProfiledata>(1);
    auto page = Make<CMouseProfiledata>(6);
    EXPECT_EQ(mouse->AnimationList(), kMouseAnimations);
    EXPECT_EQ(page->AnimationList(), std::nullopt);
    page->SetAnimationList(kMouseAnimations);
    for (CMouseProfiledata* data : {mouse.get(), page.get()}) {
        const auto select = [&](uint32_t effect) {
            data->SetLightInfo({effect, 0});
            return data->LoadLightFrames();
        };
        // Effect 10 minus the first custom effect 9 selects the second entry, whose identifier
        // names the .light file written above. Effects 9, 11 and 16 select the first entry, the
        // "../" entry and a seventh entry that does not exist.
        const std::vector<SLightFrame> frames = select(10);
        ASSERT_EQ(frames.size(), 2u);
        // The null frame reads as a default frame, so the list keeps its length of two.
        EXPECT_EQ(frames[0], (SLightFrame{3, 3, 2, 1, 1, 0, 153, 255, 5000, 1}));
        EXPECT_EQ(frames[1], SLightFrame{});
        EXPECT_TRUE(select(1).empty());   // a built-in effect
        EXPECT_TRUE(select(9).empty());   // its file is missing
        EXPECT_TRUE(select(11).empty());  // its identifier is not a safe file name
        EXPECT_TRUE(select(16).empty());  // no such entry
    }
}

}  // namespace
}  // namespace orvex
