/*
 * Exercises the game mode store against a real temporary data folder. Each test writes a list file
 * and game mode documents through the storage layer and loads them into a store. It then checks
 * the in-memory records, the list as a second store rereads it, and the JSON files left in the
 * folder. A stepping clock makes time-based identifiers predictable, and a writer whose rename
 * fails for one chosen file name lets tests see what a failed list write leaves behind. The
 * fixture builds the writer, storage and store in that order, because the store holds the storage
 * and clock by reference.
 */
#include "gamemodes/game_mode_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "profiles/json_value.h"
#include "profiles/profile_document.h"
#include "profiles/seeding.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

// Every call gives the next millisecond, unless the time is frozen.
class CStepClock : public IClock {
  public:
    // Returns the fixed date with the current millisecond, then advances the counter modulo 1000
    // unless frozen. Successive calls therefore give 000, 001, 002, and after Freeze every call
    // repeats the last value.
    SLocalTime LocalNow() const override {
        SLocalTime time{2024, 5, 6, 7, 8, 9, m_millisecond};
        if (!m_frozen) {
            m_millisecond = (m_millisecond + 1) % 1000;
        }
        return time;
    }
    void Freeze() { m_frozen = true; }

  private:
    // Mutable because LocalNow is const yet must advance the counter.
    mutable int m_millisecond = 0;
    bool m_frozen = false;
};

// The real writer, except that replacing one named file fails.
class CFailingWriter : public CPosixFileWriter {
  public:
    CFailingWriter() : CPosixFileWriter(false) {}
    // Only the destination's file name is compared, so setting m_failFor to the list file's name
    // makes list saves fail while documents in the same folder are still written.
    bool Rename(const fs::path& from, const fs::path& to) override {
        if (to.filename() == m_failFor) {
            return false;
        }
        return CPosixFileWriter::Rename(from, to);
    }
    std::string m_failFor;
};

// Returns the bytes unparsed, or "<missing>" when the input stream has failed, so tests can
// compare a file byte for byte before and after a refused change.
std::string ReadRaw(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : "<missing>";
}

// Keeps only .json entries and sorts them, so comparisons ignore directory order and files with
// other extensions.
std::vector<std::string> JsonFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".json") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Only the name is set; other fields keep their defaults, and Add gives the record its identifier
// (see the clock test).
SGameModeRecord Named(std::string name) {
    SGameModeRecord record;
    record.name = std::move(name);
    return record;
}

class GameModeStoreTest : public ::testing::Test {
  protected:
    // mkdtemp rewrites the trailing XXXXXX in place, so the created directory's name is read back
    // from the same string.
    GameModeStoreTest() {
        std::string pattern = (fs::temp_directory_path() / "orvex-gm-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_root = pattern;
        }
        fs::create_directories(DataDir());
        // The raw pointer is taken before ownership moves into CStorage, so tests can still set
        // m_failFor on the writer that storage uses.
        auto writer = std::make_unique<CFailingWriter>();
        m_writer = writer.get();
        m_storage = std::make_unique<CStorage>(CStoragePaths(DataDir(), ORVEX_DEFAULT_DATA_DIR),
                                               std::move(writer));
        // Built last because it keeps references to m_storage and m_clock, which must already
        // exist and must outlive it.
        m_store = std::make_unique<CGameModeStore>(*m_storage, m_clock);
    }
    // The error_code overload keeps cleanup from throwing out of the destructor.
    ~GameModeStoreTest() override {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    fs::path DataDir() const { return m_root / "data"; }
    fs::path ListPath() const { return DataDir() / kGameModeListFile; }

    // A list of game modes named by `names`, the first `hardware` of them hardware, each
    // identified as "gm_" + name, with a document.
    void WriteList(const std::vector<std::string>& names, int hardware, int selected = 0) {
        // Documents are written before the list, and the store is then loaded, so the store's
        // state matches disk. For example, names {a, f} with hardware 1 give records a* and f,
        // with documents gm_a.json and gm_f.json.
        Json::Value list(Json::objectValue);
        list["GmHardwareSelectIndex"] = selected;
        list["gamemodeinfo"] = Json::Value(Json::arrayValue);
        for (size_t i = 0; i < names.size(); ++i) {
            SGameModeRecord record = Named(names[i]);
            record.uuid = "gm_" + names[i];
            // The first `hardware` entries are marked; a count above names.size() marks all of
            // them.
            record.hardware = static_cast<int>(i) < hardware;
            list["gamemodeinfo"].append(record.ToJson());
            // ASSERT inside a void helper only returns from the helper, which is why it returns
            // nothing.
            ASSERT_EQ(m_store->WriteDocument(record, false), EGameModeResult::Ok);
        }
        ASSERT_TRUE(m_storage->Write(ListPath(), list));
        ASSERT_TRUE(m_store->Load());
    }

    // The "*" suffix marks hardware, matching the expected strings of the placement cases.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const SGameModeRecord& record : m_store->Records()) {
            names.push_back(record.name + (record.hardware ? "*" : ""));
        }
        return names;
    }

    // The list as a fresh load from the file sees it.
    std::vector<std::string> NamesOnDisk() {
        // A second store over the same storage rereads the list file, so this shows what was
        // persisted rather than m_store's memory. Load's result is ignored, so a missing list
        // gives an empty vector.
        CGameModeStore fresh(*m_storage, m_clock);
        fresh.Load();
        std::vector<std::string> names;
        for (const SGameModeRecord& record : fresh.Records()) {
            names.push_back(record.name + (record.hardware ? "*" : ""));
        }
        return names;
    }

    fs::path m_root;
    CStepClock m_clock;
    CFailingWriter* m_writer = nullptr;
    std::unique_ptr<CStorage> m_storage;
    std::unique_ptr<CGameModeStore> m_store;
};

// Seeding a fresh folder must give five hardware slots, 0 to 4, with documents Default_Game1 to
// Default_Game5, plus four special records in slots 5 to 8. Each document's game_uuid plus ".json"
// equals its own file name.
TEST_F(GameModeStoreTest, SeededListsPlaceFivePresetsInSlotsZeroToFourAndSpecialsInFiveToEight) {
    // Every list the seeder reports must have been seeded fresh; result.list names the one that
    // was not.
    for (const SSeedResult& result : SeedDataFolder(*m_storage, nullptr)) {
        EXPECT_EQ(result.outcome, ESeedOutcome::Seeded) << result.list;
    }
    ASSERT_TRUE(m_store->Load());
    ASSERT_TRUE(m_store->LoadSpecial());
    EXPECT_EQ(m_store->HardwareCount(), 5);
    EXPECT_EQ(m_store->SelectedIndex(), 0);
    ASSERT_EQ(m_store->SpecialRecords().size(), 4u);

    const std::vector<std::string> expected = {
        "Default_Game1.json",      "Default_Game2.json",      "Default_Game3.json",
        "Default_Game4.json",      "Default_Game5.json",      "smart_eyes.json",
        "special_game_mode1.json", "special_game_mode2.json", "special_game_mode3.json"};
    const std::vector<int> slots = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    for (size_t i = 0; i < slots.size(); ++i) {
        const fs::path document = m_store->SlotDocumentPath(slots[i]);
        EXPECT_EQ(document.filename(), expected[i]) << slots[i];
        // Each seeded document names itself.
        const Json::Value content = m_storage->Read(document);
        EXPECT_EQ(ReadString(content, "game_uuid") + ".json", expected[i]);
        EXPECT_TRUE(GetDeviceElement(content, kMouseElement).isObject());
    }
    // For hardware, the index and the device slot coincide; slot 9 is past the last special slot,
    // so its document path is empty.
    EXPECT_EQ(m_store->DeviceSlot(4), 4);
    EXPECT_TRUE(m_store->SlotDocumentPath(9).empty());
    EXPECT_EQ(m_store->Records()[0].IndicatorColour(), 0xFF0099FFu);
}

// A table row for one placement rule. index -1 selects Add; any other value is the record passed
// to Update. placement is Software() or Hardware(slot), where kNoSlot means hardware with no slot
// picked.
struct SPlacementCase {
    const char* what;
    std::vector<std::string> names;
    int hardware;
    int index;  // -1: add
    SPlacement placement;
    std::vector<std::string> expected;  // "*" marks a hardware game mode
    int expectedIndex;                  // where the new or edited game mode ends up
};

class PlacementTest : public GameModeStoreTest,
                      public ::testing::WithParamInterface<SPlacementCase> {};

TEST_P(PlacementTest, KeepsHardwareGameModesFirstAndLosesNone) {
    const SPlacementCase& c = GetParam();
    WriteList(c.names, c.hardware);
    int index = -1;
    // Add reports where the record landed through its out-parameter. Update has none, so for edits
    // the identifier found at expectedIndex shows the record moved rather than being replaced.
    if (c.index < 0) {
        ASSERT_EQ(m_store->Add(Named("new"), c.placement, &index), EGameModeResult::Ok);
        EXPECT_EQ(index, c.expectedIndex);
    } else {
        ASSERT_EQ(m_store->Update(c.index, Named("new"), c.placement), EGameModeResult::Ok);
        // The edited game mode keeps its identifier.
        EXPECT_EQ(m_store->Records()[static_cast<size_t>(c.expectedIndex)].uuid,
                  "gm_" + c.names[static_cast<size_t>(c.index)]);
    }
    EXPECT_EQ(Names(), c.expected);
    // Memory and a fresh load must agree, so every case also proves the list was written.
    EXPECT_EQ(NamesOnDisk(), c.expected);
    // The game mode's document carries its new name.
    const Json::Value document = m_storage->Read(m_store->DocumentPath(c.expectedIndex));
    EXPECT_EQ(ReadString(document, "game_mode"), "new");
    EXPECT_TRUE(GetDeviceElement(document, kKeyboardElement).isObject());
}

const std::vector<std::string> kFiveHardware = {"a", "b", "c", "d", "e"};
const std::vector<std::string> kFiveAndThree = {"a", "b", "c", "d", "e", "f", "g", "h"};

// Traced rows: with a to e all hardware, Hardware(2) puts new in slot 2 and sends c to the end as
// software. With {a*, f}, Hardware(kNoSlot) appends new unstarred at index 2. Moving h (index 7)
// to slot 2 swaps it with c. Turning b software shifts c, d and e down one slot and puts new last
// at 7.
INSTANTIATE_TEST_SUITE_P(
    Rules, PlacementTest,
    ::testing::Values(
        SPlacementCase{"add software",
                       kFiveHardware,
                       5,
                       -1,
                       SPlacement::Software(),
                       {"a*", "b*", "c*", "d*", "e*", "new"},
                       5},
        // The replaced game mode stays, as a software game mode.
        SPlacementCase{"add hardware, only hardware",
                       kFiveHardware,
                       5,
                       -1,
                       SPlacement::Hardware(2),
                       {"a*", "b*", "new*", "d*", "e*", "c"},
                       2},
        SPlacementCase{"add hardware, one hardware",
                       {"a", "f"},
                       1,
                       -1,
                       SPlacement::Hardware(0),
                       {"new*", "f", "a"},
                       0},
        SPlacementCase{"add hardware, no slot picked",
                       {"a", "f"},
                       1,
                       -1,
                       SPlacement::Hardware(kNoSlot),
                       {"a*", "f", "new"},
                       2},
        SPlacementCase{
            "first hardware game mode", {"f"}, 0, -1, SPlacement::Hardware(0), {"new*", "f"}, 0},
        SPlacementCase{"software 7 to slot 2 swaps",
                       kFiveAndThree,
                       5,
                       7,
                       SPlacement::Hardware(2),
                       {"a*", "b*", "new*", "d*", "e*", "f", "g", "c"},
                       2},
        SPlacementCase{"hardware 1 to software moves to the end",
                       kFiveAndThree,
                       5,
                       1,
                       SPlacement::Software(),
                       {"a*", "c*", "d*", "e*", "f", "g", "h", "new"},
                       7},
        SPlacementCase{"hardware stays hardware in place",
                       kFiveAndThree,
                       5,
                       3,
                       SPlacement::Hardware(0),
                       {"a*", "b*", "c*", "new*", "e*", "f", "g", "h"},
                       3},
        SPlacementCase{"software, hardware without slot, stays",
                       kFiveAndThree,
                       5,
                       6,
                       SPlacement::Hardware(kNoSlot),
                       {"a*", "b*", "c*", "d*", "e*", "f", "new", "h"},
                       6}),
    [](const auto& info) {
        // Test parameter names may only use letters, digits and underscores, so every other
        // character becomes '_'. The unsigned char cast keeps isalnum from receiving a negative
        // value.
        std::string name = info.param.what;
        for (char& ch : name) {
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

// Every refused call must return its own code and leave Count at 4, the list bytes unchanged and
// the set of JSON files unchanged.
TEST_F(GameModeStoreTest, BadInputIsRefusedAndChangesNothing) {
    WriteList({"a", "b", "c", "Shooter"}, 3);
    const std::string before = ReadRaw(ListPath());
    const std::vector<std::string> files = JsonFiles(DataDir());

    // Thirty is the largest length accepted: thirty plus one character is refused, and thirty
    // alone is added at the end.
    const std::string thirty(30, 'x');
    struct SCase {
        const char* what;
        std::string name;
        SPlacement placement;
        EGameModeResult expected;
    };
    // With three hardware records only slots 0 to 2 exist, so Hardware(3) is refused. Slot 5 is in
    // the special range, which Add does not take. The duplicate check ignores case, so sHOOTER
    // clashes with Shooter.
    const SCase cases[] = {
        {"slot past the hardware list", "n", SPlacement::Hardware(3), EGameModeResult::BadSlot},
        {"special slot", "n", SPlacement::Hardware(5), EGameModeResult::BadSlot},
        {"negative slot", "n", SPlacement::Hardware(-2), EGameModeResult::BadSlot},
        {"empty name", "", SPlacement::Software(), EGameModeResult::EmptyName},
        {"31 characters", thirty + "y", SPlacement::Software(), EGameModeResult::NameTooLong},
        {"500 characters", std::string(500, 'n'), SPlacement::Software(),
         EGameModeResult::NameTooLong},
        {"same name in other case", "sHOOTER", SPlacement::Software(),
         EGameModeResult::DuplicateName},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_store->Add(Named(c.name), c.placement), c.expected);
        EXPECT_EQ(m_store->Count(), 4);
    }
    // Index 1 renamed to SHOOTER clashes with record 3. Index 4 equals Count, so it is out of
    // range. Hardware(4) for record 3 is past the three hardware slots.
    EXPECT_EQ(m_store->Update(1, Named("SHOOTER"), SPlacement::Hardware(kNoSlot)),
              EGameModeResult::DuplicateName);
    EXPECT_EQ(m_store->Update(4, Named("z"), SPlacement::Software()), EGameModeResult::BadIndex);
    EXPECT_EQ(m_store->Update(3, Named("z"), SPlacement::Hardware(4)), EGameModeResult::BadSlot);
    EXPECT_EQ(ReadRaw(ListPath()), before);
    EXPECT_EQ(JsonFiles(DataDir()), files);

    // Thirty characters of two bytes each are still thirty characters.
    std::string accented;
    // Each pair is one two-byte UTF-8 character, so these 60 bytes make 30 characters. Their
    // acceptance shows the limit counts characters, not bytes.
    for (int i = 0; i < 30; ++i) {
        accented += "\xC3\xA9";
    }
    EXPECT_EQ(m_store->Add(Named(accented), SPlacement::Software()), EGameModeResult::Ok);
    EXPECT_EQ(m_store->Add(Named(thirty), SPlacement::Software()), EGameModeResult::Ok);
}

TEST_F(GameModeStoreTest, IdentifiersThatCannotNameAFileAreRefused) {
    // A file beside the data folder that a crafted identifier would reach.
    const fs::path victim = m_root / "victim.json";
    { std::ofstream(victim) << "{}"; }
    Json::Value list(Json::objectValue);
    list["gamemodeinfo"] = Json::Value(Json::arrayValue);
    for (const char* uuid : {"Default_Game1", "../victim", "", "a b", "x/../../victim"}) {
        SGameModeRecord record =
            Named(std::string("n") + std::to_string(list["gamemodeinfo"].size()));
        record.uuid = uuid;
        // Only the first record, "Default_Game1", is hardware, since the array is still empty when
        // it is built.
        record.hardware = list["gamemodeinfo"].empty();
        list["gamemodeinfo"].append(record.ToJson());
    }
    ASSERT_TRUE(m_storage->Write(ListPath(), list));
    ASSERT_TRUE(m_store->Load());
    const std::string before = ReadRaw(ListPath());

    // Index 0 is skipped; it is the one record with a plain identifier. For each of the others,
    // every path-taking call must refuse before touching any file.
    for (int index = 1; index < m_store->Count(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(m_store->DocumentPath(index).empty());
        EXPECT_EQ(m_store->Update(index, Named("renamed"), SPlacement::Software()),
                  EGameModeResult::BadIdentifier);
        EXPECT_EQ(m_store->Delete(index), EGameModeResult::BadIdentifier);
        EXPECT_EQ(m_store->WriteDocument(m_store->Records()[static_cast<size_t>(index)], true),
                  EGameModeResult::BadIdentifier);
    }
    EXPECT_EQ(ReadRaw(ListPath()), before);
    // The file outside the data folder must keep its content. No document may appear inside the
    // folder either, because the list was written without any.
    EXPECT_EQ(ReadRaw(victim), "{}");
    EXPECT_TRUE(JsonFiles(DataDir()).empty());
}

// With a as the only hardware record, neither deleting it nor editing it to software may leave the
// list without hardware.
TEST_F(GameModeStoreTest, DeleteGuardsTheOnlyHardwareGameModeAndRemovesTheDocument) {
    WriteList({"a", "f", "g"}, 1);
    EXPECT_EQ(m_store->CheckDelete(0), EGameModeResult::LastHardware);
    EXPECT_EQ(GameModeResultMessageKey(m_store->Delete(0)), "message_text_11");
    // Making it software would leave no hardware game mode either.
    EXPECT_EQ(m_store->Update(0, Named("a"), SPlacement::Software()),
              EGameModeResult::LastHardware);
    // Index 3 equals Count, so it is out of range.
    EXPECT_EQ(m_store->Delete(3), EGameModeResult::BadIndex);
    EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"a*", "f", "g"}));

    // Deleting software f also removes gm_f.json; the other documents stay.
    ASSERT_EQ(m_store->Delete(1), EGameModeResult::Ok);
    EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"a*", "g"}));
    EXPECT_EQ(JsonFiles(DataDir()), (std::vector<std::string>{"gm_a.json", "gm_g.json"}));
}

TEST_F(GameModeStoreTest, DeletingAHardwareGameModeShiftsTheLaterOnesDown) {
    // Selection 2 points at c, the third hardware record.
    WriteList({"a", "b", "c", "f"}, 3, 2);
    ASSERT_EQ(m_store->Delete(0), EGameModeResult::Ok);
    EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"b*", "c*", "f"}));
    EXPECT_EQ(m_store->HardwareCount(), 2);
    // Slot 2 no longer exists; the selection falls back to the first game mode.
    EXPECT_EQ(m_store->SelectedIndex(), 0);
    // b and c each moved down one slot, so slot 1 now resolves to c's document.
    EXPECT_EQ(m_store->SlotDocumentPath(1).filename(), "gm_c.json");
}

TEST_F(GameModeStoreTest, ADocumentTwoRecordsNameStaysWhileOneRemains) {
    WriteList({"a", "b", "c"}, 2);
    Json::Value list = m_storage->Read(ListPath());
    // Record 2 now shares identifier gm_b with record 1. Deleting it must keep gm_b.json because
    // record 1 still uses it.
    list["gamemodeinfo"][2]["game_uuid"] = "gm_b";
    ASSERT_TRUE(m_storage->Write(ListPath(), list));
    ASSERT_TRUE(m_store->Load());
    ASSERT_EQ(m_store->Delete(2), EGameModeResult::Ok);
    EXPECT_TRUE(fs::exists(DataDir() / "gm_b.json"));
    EXPECT_EQ(m_store->Count(), 2);
}

// Only a leading run of hardware records stays hardware. Here d at index 3 breaks the run, so e to
// h load as software even though they are marked.
TEST_F(GameModeStoreTest, LoadKeepsOnlyALeadingRunOfFiveInTheirSlots) {
    Json::Value list(Json::objectValue);
    list["GmHardwareSelectIndex"] = 4;
    list["Extra"] = "kept";
    Json::Value& records = list["gamemodeinfo"] = Json::Value(Json::arrayValue);
    const bool hardware[] = {true, true, true, false, true, true, true, true};
    for (int i = 0; i < 8; ++i) {
        SGameModeRecord record = Named(std::string(1, static_cast<char>('a' + i)));
        record.uuid = "gm_" + record.name;
        record.hardware = hardware[i];
        Json::Value element = record.ToJson();
        element["Downloaded"] = i;
        records.append(element);
    }
    // A non-object element; Names still lists eight records, so Load skips it.
    records.append("not a record");
    ASSERT_TRUE(m_storage->Write(ListPath(), list));

    ASSERT_TRUE(m_store->Load());
    EXPECT_EQ(Names(), (std::vector<std::string>{"a*", "b*", "c*", "d", "e", "f", "g", "h"}));
    // Selection 4 is past the three hardware game modes.
    EXPECT_EQ(m_store->SelectedIndex(), 0);
    EXPECT_FALSE(m_store->DeviceSlot(4).has_value());
    EXPECT_TRUE(m_store->SlotDocumentPath(4).empty());

    // Seven marked hardware: five slots.
    for (Json::Value& element : records) {
        if (element.isObject()) {
            // Setting GamePosition on every record makes all eight hardware. The run is capped at
            // five, so index 5 onward loads as software and selection 4 becomes valid again.
            element["GamePosition"] = true;
        }
    }
    ASSERT_TRUE(m_storage->Write(ListPath(), list));
    ASSERT_TRUE(m_store->Load());
    EXPECT_EQ(m_store->HardwareCount(), 5);
    EXPECT_EQ(m_store->SelectedIndex(), 4);
    EXPECT_FALSE(m_store->Records()[5].hardware);

    // What this program does not know survives a save.
    ASSERT_EQ(m_store->Select(1), EGameModeResult::Ok);
    const Json::Value saved = m_storage->Read(ListPath());
    EXPECT_EQ(saved["Extra"], "kept");
    EXPECT_EQ(saved["gamemodeinfo"][7]["Downloaded"], 7);
    EXPECT_EQ(saved["GmHardwareSelectIndex"], 1);
}

TEST_F(GameModeStoreTest, SelectTakesHardwareAndSpecialSlotsOnly) {
    WriteList({"a", "b", "f"}, 2);
    // With two hardware records, index 2 is the software record f. Indexes 3 and 9 are in neither
    // the hardware nor the special range. Index 6 is a special slot and is accepted even though no
    // special records were loaded.
    EXPECT_EQ(m_store->Select(1), EGameModeResult::Ok);
    EXPECT_EQ(m_store->Select(2), EGameModeResult::NotHardware);
    EXPECT_EQ(m_store->Select(3), EGameModeResult::BadIndex);
    EXPECT_EQ(m_store->Select(9), EGameModeResult::BadIndex);
    EXPECT_EQ(m_store->Select(6), EGameModeResult::Ok);
    EXPECT_EQ(ReadInt(m_storage->Read(ListPath()), "GmHardwareSelectIndex"), 6);
    // A special selection survives the next load; only other out-of-range ones read as 0.
    for (const auto& [stored, read] : std::vector<std::pair<int, int>>{
             {5, 5}, {6, 6}, {8, 8}, {1, 1}, {2, 0}, {4, 0}, {9, 0}, {-1, 0}}) {
        Json::Value list = m_storage->Read(ListPath());
        list["GmHardwareSelectIndex"] = stored;
        ASSERT_TRUE(m_storage->Write(ListPath(), list));
        CGameModeStore fresh(*m_storage, m_clock);
        fresh.Load();
        EXPECT_EQ(fresh.SelectedIndex(), read) << stored;
    }
}

TEST_F(GameModeStoreTest, SelectingFromAnOlderLoadKeepsWhatOthersChangedSince) {
    WriteList({"a", "b"}, 2);
    // The window's list was loaded first; then a script added a game mode.
    CGameModeStore script(*m_storage, m_clock);
    ASSERT_TRUE(script.Load());
    // The second store saves a list with c that m_store never loaded.
    ASSERT_EQ(script.Add(Named("c"), SPlacement::Software()), EGameModeResult::Ok);

    // For c to survive, Select must save the selection without writing back m_store's older record
    // list.
    EXPECT_EQ(m_store->Select(1), EGameModeResult::Ok);
    EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"a*", "b*", "c"}));
    EXPECT_EQ(ReadInt(m_storage->Read(ListPath()), "GmHardwareSelectIndex"), 1);

    m_writer->m_failFor = kGameModeListFile;
    // When the list write fails, both the in-memory selection and the file stay at 1.
    EXPECT_EQ(m_store->Select(0), EGameModeResult::ListFailed);
    EXPECT_EQ(m_store->SelectedIndex(), 1);
    EXPECT_EQ(ReadInt(m_storage->Read(ListPath()), "GmHardwareSelectIndex"), 1);
}

TEST_F(GameModeStoreTest, GameModesAddedInOneMillisecondGetTheirOwnDocuments) {
    WriteList({"a"}, 1);
    // Freezing makes every later Add read the same time, so a second identifier can differ only by
    // something other than the millisecond.
    m_clock.Freeze();
    ASSERT_EQ(m_store->Add(Named("one"), SPlacement::Software()), EGameModeResult::Ok);
    ASSERT_EQ(m_store->Add(Named("two"), SPlacement::Software()), EGameModeResult::Ok);
    const std::string first = m_store->Records()[1].uuid;
    const std::string second = m_store->Records()[2].uuid;
    // The identifier is the clock's time formatted as
    // year_month_day_hour_minute_second_millisecond.
    EXPECT_EQ(first, "2024_05_06_07_08_09_000");
    EXPECT_NE(first, second);
    EXPECT_TRUE(IsValidIdentifier(second));
    EXPECT_EQ(ReadString(m_storage->Read(m_store->DocumentPath(2)), "game_mode"), "two");
    EXPECT_EQ(ReadString(m_storage->Read(m_store->DocumentPath(1)), "game_mode"), "one");
}

TEST_F(GameModeStoreTest, AFailedListWriteUndoesTheChange) {
    WriteList({"a", "b", "f"}, 2);
    const std::vector<std::string> files = JsonFiles(DataDir());
    m_writer->m_failFor = kGameModeListFile;
    // Adding to slot 1 would displace b, and the later Update would rewrite gm_f.json before the
    // list save. After each ListFailed, the records must read as before.
    EXPECT_EQ(m_store->Add(Named("new"), SPlacement::Hardware(1)), EGameModeResult::ListFailed);
    EXPECT_EQ(m_store->Update(2, Named("renamed"), SPlacement::Hardware(0)),
              EGameModeResult::ListFailed);
    EXPECT_EQ(m_store->Delete(2), EGameModeResult::ListFailed);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a*", "b*", "f"}));
    // No document was left behind, none was deleted, and the renamed one took its name back.
    EXPECT_EQ(JsonFiles(DataDir()), files);
    EXPECT_EQ(ReadString(m_storage->Read(DataDir() / "gm_f.json"), "game_mode"), "f");
}

TEST_F(GameModeStoreTest, DocumentsAreMadeFromTheTemplateAndNeverOverwriteUnreadableOnes) {
    WriteList({"a"}, 1);
    SGameModeRecord record = Named("Linked");
    record.appLink = true;
    record.appPath = "/opt/game/run";
    record.appName = "run";
    int index = -1;
    ASSERT_EQ(m_store->Add(record, SPlacement::Software(), &index), EGameModeResult::Ok);
    const Json::Value document = m_storage->Read(m_store->DocumentPath(index));
    // The template comes from the defaults location through Paths().DefaultsFile. The new document
    // copies its Device section and takes its identifier, app link fields and image path from the
    // record.
    const Json::Value templateDocument =
        m_storage->Read(m_storage->Paths().DefaultsFile(kDefaultGameFile));
    EXPECT_EQ(document["Device"], templateDocument["Device"]);
    EXPECT_EQ(document["game_uuid"], m_store->Records()[1].uuid);
    EXPECT_EQ(document["AppLink"], true);
    EXPECT_EQ(document["AppPath"], "/opt/game/run");
    EXPECT_EQ(document["GameImagePath"], kNoImagePath);

    // A damaged document is left for the user to rescue.
    { std::ofstream(m_store->DocumentPath(index)) << "{ damaged"; }
    // The document cannot be parsed, so Update refuses with DocumentFailed, writes nothing over
    // the file, and keeps the record's old name.
    EXPECT_EQ(m_store->Update(index, Named("Renamed"), SPlacement::Software()),
              EGameModeResult::DocumentFailed);
    EXPECT_EQ(ReadRaw(m_store->DocumentPath(index)), "{ damaged");
    EXPECT_EQ(m_store->Records()[1].name, "Linked");

    // A missing one is made again from the template.
    fs::remove(m_store->DocumentPath(index));
    // A missing document, unlike a damaged one, is rebuilt with the template's Device section and
    // the update goes ahead.
    EXPECT_EQ(m_store->Update(index, Named("Renamed"), SPlacement::Software()),
              EGameModeResult::Ok);
    EXPECT_EQ(m_storage->Read(m_store->DocumentPath(index))["Device"], templateDocument["Device"]);
}

TEST_F(GameModeStoreTest, AMissingListReadsAsEmpty) {
    // With no list file, Load and LoadSpecial both return false, leaving no records, no hardware
    // and no special slot paths.
    EXPECT_FALSE(m_store->Load());
    EXPECT_EQ(m_store->Count(), 0);
    EXPECT_EQ(m_store->HardwareCount(), 0);
    EXPECT_FALSE(m_store->LoadSpecial());
    EXPECT_TRUE(m_store->SlotDocumentPath(5).empty());
}

}  // namespace
}  // namespace orvex
