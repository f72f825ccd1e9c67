/*
 * Checks CMacroStore, which keeps the macro list file, one event file per macro named by its
 * identifier, and the macro numbers that game-mode profile documents bind to keys. Each test
 * builds a private folder with CMacroFolder and writes JSON into it. It then loads a store over
 * that folder's storage and clock and inspects both the store's answers and the files left on
 * disk. Deleting a macro takes the longest path: the store reads both game-mode lists and
 * renumbers the assignments of each listed document, and a failed write leaves the macro and every
 * document unchanged.
 */
#include "macros/macro_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "gamemodes/game_mode_record.h"
#include "macros_test_support.h"
#include "profiles/json_value.h"

namespace orvex {
namespace {

using test::CMacroFolder;
using test::Key;

// Builds a list document in the shape CMacroStore reads: an object whose MacroInfo array holds one
// MacroName and Guid pair per entry, in the order given; no entries still yields an empty array.
Json::Value MacroList(std::initializer_list<std::pair<const char*, const char*>> entries) {
    Json::Value list(Json::objectValue);
    Json::Value& info = list["MacroInfo"];
    info = Json::Value(Json::arrayValue);
    for (const auto& [name, guid] : entries) {
        Json::Value entry;
        entry["MacroName"] = name;
        entry["Guid"] = guid;
        info.append(entry);
    }
    return list;
}

TEST(MacroStore, MissingListAndEmptyListAreBothEmpty) {
    CMacroFolder folder;
    CMacroStore store(folder.Storage(), folder.Clock());
    // With no list file yet, Load reports false and the store stays empty, whereas an empty list
    // loads successfully.
    EXPECT_FALSE(store.Load());
    EXPECT_EQ(store.Count(), 0u);
    folder.Write(kMacroListFile, MacroList({}));
    EXPECT_TRUE(store.Load());
    EXPECT_EQ(store.Count(), 0u);
}

TEST(MacroStore, ListRoundTripKeepsOrderAndUnknownMembers) {
    CMacroFolder folder;
    Json::Value list =
        MacroList({{"B", "2024_01_01_00_00_00_001"}, {"A", "2024_01_01_00_00_00_002"}});
    list["Extra"] = 7;
    // A damaged element keeps its place, so that the macro after it keeps its number.
    list["MacroInfo"].insert(1, Json::Value(5));
    folder.Write(kMacroListFile, list);
    CMacroStore store(folder.Storage(), folder.Clock());
    ASSERT_TRUE(store.Load());
    ASSERT_EQ(store.Names(), (std::vector<std::string>{"B", "", "A"}));
    EXPECT_TRUE(store.MacroFilePath(1).empty());
    // Unknown top-level members such as Extra survive the Save.
    ASSERT_TRUE(store.Save());
    const Json::Value saved = folder.Read(kMacroListFile);
    EXPECT_EQ(saved["Extra"], 7);
    EXPECT_EQ(saved["MacroInfo"], MacroList({{"B", "2024_01_01_00_00_00_001"},
                                             {"", ""},
                                             {"A", "2024_01_01_00_00_00_002"}})["MacroInfo"]);
}

TEST(MacroStore, NameRules) {
    CMacroFolder folder;
    CMacroStore store(folder.Storage(), folder.Clock());
    ASSERT_EQ(store.Add("Reload"), EMacroResult::Ok);
    struct SCase {
        std::string name;
        EMacroResult result;
    };
    // Names compare without regard to case but with blanks intact; line breaks and tabs are
    // refused; 64 characters pass while 1000 do not; non-ASCII letters pass.
    const SCase cases[] = {
        {"reLOAD", EMacroResult::DuplicateName},
        {"Reload ", EMacroResult::Ok},  // a trailing blank makes another name
        {"", EMacroResult::EmptyName},
        {"Line\nbreak", EMacroResult::BadName},
        {std::string("Tab\there"), EMacroResult::BadName},
        {std::string(1000, 'x'), EMacroResult::NameTooLong},
        {std::string(64, 'x'), EMacroResult::Ok},
        {"Größe", EMacroResult::Ok},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        const size_t before = store.Count();
        EXPECT_EQ(store.Add(c.name), c.result);
        // The count grows by one only for Ok, so every refusal leaves the list unchanged.
        EXPECT_EQ(store.Count(), before + (c.result == EMacroResult::Ok ? 1 : 0));
    }
    // Each result maps to a translation key and an optional argument for the message shown to the
    // user.
    EXPECT_EQ(MacroResultMessage(EMacroResult::DuplicateName),
              (SUserMessage{"message_text_5", {}}));
}

TEST(MacroStore, TheFiftyFirstMacroIsRefusedWithItsMessage) {
    CMacroFolder folder;
    CMacroStore store(folder.Storage(), folder.Clock());
    // Fills the list to its limit of 50.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(store.Add("m" + std::to_string(i)), EMacroResult::Ok);
    }
    EXPECT_EQ(store.Add("one more"), EMacroResult::ListFull);
    EXPECT_EQ(store.Count(), 50u);
    // The message carries the limit, 50, as its argument.
    EXPECT_EQ(MacroResultMessage(EMacroResult::ListFull), (SUserMessage{"message_text_17", 50}));
    // Every macro got an identifier of its own.
    std::set<std::string> guids;
    // The store is given the counting clock, which returns a new millisecond on each call; the set
    // checks that no two identifiers coincide.
    for (const SMacroEntry& e : store.Entries()) {
        EXPECT_TRUE(IsValidIdentifier(e.guid));
        guids.insert(e.guid);
    }
    EXPECT_EQ(guids.size(), 50u);
}

TEST(MacroStore, RenameKeepsTheFileUntilEventsAreSavedAgain) {
    CMacroFolder folder;
    CMacroStore store(folder.Storage(), folder.Clock());
    size_t n = 0;
    // Add reports the new macro's index through n.
    ASSERT_EQ(store.Add("Old", &n), EMacroResult::Ok);
    ASSERT_EQ(store.Add("Other"), EMacroResult::Ok);
    ASSERT_EQ(store.SaveEvents(n, {Key(4, true, 30), Key(4, false)}), EMacroResult::Ok);
    const std::filesystem::path file = store.MacroFilePath(n);
    // Another macro's name in different case is refused for a rename too.
    EXPECT_EQ(store.Rename(n, "other"), EMacroResult::DuplicateName);
    ASSERT_EQ(store.Rename(n, "New"), EMacroResult::Ok);
    // The file is named by the identifier, so renaming leaves its path alone; the name stored
    // inside changes only when the events are written again.
    EXPECT_EQ(store.MacroFilePath(n), file);
    EXPECT_EQ(readjsonFile(file)["MacroName"], "Old");
    // Rewriting the loaded events is enough to carry the new name into the file.
    ASSERT_EQ(store.SaveEvents(n, store.LoadEvents(n).events), EMacroResult::Ok);
    const Json::Value saved = readjsonFile(file);
    EXPECT_EQ(saved["MacroName"], "New");
    EXPECT_EQ(saved["Version"], 64);
    EXPECT_EQ(saved["Events"][0]["Delay"], "30");  // a string, never a number
    EXPECT_EQ(saved["Events"][0]["Action"], "down");
    EXPECT_EQ(saved["Events"][1]["Action"], "up");
}

TEST(MacroStore, EventFilesAreReadDefensively) {
    CMacroFolder folder;
    folder.Write(kMacroListFile, MacroList({{"M", "m1"}}));
    Json::Value file(Json::objectValue);
    Json::Value& events = file["Events"];
    const auto add = [&](Json::Value record) { events.append(record); };
    Json::Value r;
    // Every record below reuses r, so each keeps Action down, Button 4 and Type 10 unless changed;
    // only Delay or Type differ from one to the next.
    r["Action"] = "down", r["Button"] = 4, r["Type"] = 10, r["Delay"] = "70000";
    add(r);
    r["Delay"] = "abc";
    add(r);
    r["Delay"] = "99999999999999999999999";
    add(r);
    r["Delay"] = 120;  // a number from another writer
    add(r);
    r["Delay"] = "-5";
    add(r);
    add(Json::Value(Json::objectValue));  // every key missing: Type 0 is no event
    r["Type"] = 77;
    add(r);
    r["Type"] = "10";
    add(r);
    add(Json::Value("text"));
    Json::Value kept;
    kept["Action"] = "up", kept["Button"] = 1, kept["Type"] = 3;  // no delay: 0
    add(kept);
    folder.Write("m1.mac", file);

    CMacroStore store(folder.Storage(), folder.Clock());
    ASSERT_TRUE(store.Load());
    const SMacroEventsRead read = store.LoadEvents(0);
    // Delays: 70000 and the 23-digit string clamp to 65535, abc and -5 read as 0, and the number
    // 120 is taken as it is. The four skipped records are the empty object, Type 77, Type given as
    // a string, and the bare string.
    const std::vector<SMacroEvent> expected = {Key(4, true, 65535), Key(4, true, 0),
                                               Key(4, true, 65535), Key(4, true, 120),
                                               Key(4, true, 0),     {3, 1, false, 0}};
    EXPECT_EQ(read.events, expected);
    EXPECT_EQ(read.skipped, 4u);
    // fileRead stays true although some records were skipped.
    EXPECT_TRUE(read.fileRead);
}

TEST(MacroStore, AHugeMacroFileKeepsTheFirst2000Events) {
    CMacroFolder folder;
    folder.Write(kMacroListFile, MacroList({{"M", "m1"}}));
    Json::Value file;
    Json::Value record = MacroEventToJson(Key(5, true, 1));
    // 100000 copies of one record, far over the 2000 the store keeps.
    for (int i = 0; i < 100000; ++i) {
        file["Events"].append(record);
    }
    folder.Write("m1.mac", file);
    CMacroStore store(folder.Storage(), folder.Clock());
    store.Load();
    const SMacroEventsRead read = store.LoadEvents(0);
    EXPECT_EQ(read.events.size(), kMaxMacroEvents);
    // dropped counts what was cut: 100000 - 2000 = 98000.
    EXPECT_EQ(read.dropped, 100000u - kMaxMacroEvents);
    // Saving 2001 events is refused before anything is written, so the oversized file is still on
    // disk unchanged.
    EXPECT_EQ(store.SaveEvents(0, std::vector<SMacroEvent>(2001)), EMacroResult::TooManyEvents);
    EXPECT_EQ(readjsonFile(folder.Dir() / "m1.mac")["Events"].size(), 100000u);
}

TEST(MacroStore, OnlySafeIdentifiersReachTheFileSystem) {
    CMacroFolder folder;
    std::filesystem::create_directory(folder.Dir() / "sub");
    // A file that an identifier with a slash would reach, to see that it is neither read nor
    // overwritten.
    folder.Write("sub/victim.mac", MacroEventToJson(Key(4, true)));
    folder.Write(kMacroListFile,
                 MacroList({{"Up", "../outside"}, {"Into", "sub/victim"}, {"", ""}}));
    CMacroStore store(folder.Storage(), folder.Clock());
    ASSERT_TRUE(store.Load());
    // For every entry: no path, no events, and saving is refused with BadIdentifier.
    for (size_t n = 0; n < store.Count(); ++n) {
        EXPECT_TRUE(store.MacroFilePath(n).empty());
        EXPECT_TRUE(store.LoadEvents(n).events.empty());
        EXPECT_EQ(store.SaveEvents(n, {Key(4, true)}), EMacroResult::BadIdentifier);
    }
    // Nothing was created one level above the folder, where ../outside would have led.
    EXPECT_FALSE(std::filesystem::exists(folder.Dir().parent_path() / "outside.mac"));
    EXPECT_EQ(folder.Read("sub/victim.mac"), MacroEventToJson(Key(4, true)));
}

// A profile document whose keyboard (element 0) and mouse (element 1, or `mouseElement`) carry
// the given assignments, each with default 0x200004.
Json::Value Document(const std::vector<int>& keyboard, const std::vector<int>& mouse,
                     int mouseElement = 1) {
    Json::Value document(Json::objectValue);
    const auto keys = [](const std::vector<int>& assignments) {
        Json::Value list(Json::arrayValue);
        for (const int a : assignments) {
            Json::Value key;
            key["Assignment"] = a;
            key["DefaultAssignment"] = 0x200004;
            list.append(key);
        }
        return list;
    };
    document["Device"][0]["DeviceBasicInfo"]["DeviceType"] = "keyboard";
    document["Device"][0]["KeyList"] = keys(keyboard);
    // With mouseElement past 2, JsonCpp fills the gap in the Device array with null elements,
    // which Delete meets in Special.json.
    document["Device"][mouseElement]["DeviceBasicInfo"]["DeviceType"] = "mouse";
    document["Device"][mouseElement]["KeyList"] = keys(mouse);
    // A mouse pad never holds bindings, whatever its keys say.
    document["Device"][2]["DeviceBasicInfo"]["DeviceType"] = "mousepad";
    document["Device"][2]["KeyList"] = keys({0x700300});
    return document;
}

// Names each uuid as both game_uuid and game_mode, and sets the select index under the key that
// this list uses.
Json::Value GameModeList(std::initializer_list<const char*> uuids, const char* selectKey) {
    Json::Value list(Json::objectValue);
    for (const char* uuid : uuids) {
        Json::Value record;
        record["game_uuid"] = uuid;
        record["game_mode"] = uuid;
        record["GamePosition"] = true;
        list["gamemodeinfo"].append(record);
    }
    list[selectKey] = 0;
    return list;
}

// Reads the Assignment of every key of one device element, in order.
std::vector<int> Assignments(const Json::Value& document, int element) {
    std::vector<int> out;
    for (const Json::Value& key : document["Device"][element]["KeyList"]) {
        out.push_back(key["Assignment"].asInt());
    }
    return out;
}

TEST(MacroStore, DeletingRenumbersEveryGameModeDocumentIncludingTheSpecialOnes) {
    CMacroFolder folder;
    // Five macros, of which macro 2 is deleted below.
    folder.Write(kMacroListFile,
                 MacroList({{"m0", "g0"}, {"m1", "g1"}, {"m2", "g2"}, {"m3", "g3"}, {"m4", "g4"}}));
    // "Shared" is named by both lists: its bindings must move once.
    folder.Write(kGameModeListFile, GameModeList({"Hard", "Shared"}, "GmHardwareSelectIndex"));
    folder.Write(kSpecialGameModeListFile,
                 GameModeList({"Special", "Shared"}, "SpecialGmSelectIndex"));
    const std::vector<int> keyboard = {0x700000, 0x700101, 0x700202, 0x710305,
                                       0x700403, 0x200004, 0x130300};
    folder.Write("Hard.json", Document(keyboard, {0x710200}));
    folder.Write("Shared.json", Document({0x700300}, {0x700400}));
    folder.Write("Special.json", Document({}, {0x710401, 0x700200}, 6));
    Json::Value untouched = Document({0x700300}, {});
    folder.Write("Unlisted.json", untouched);

    CMacroStore store(folder.Storage(), folder.Clock());
    ASSERT_TRUE(store.Load());
    size_t changed = 0;
    ASSERT_EQ(store.Delete(2, &changed), EMacroResult::Ok);
    // Hard, Shared and Special changed; Shared counts once although both lists name it.
    EXPECT_EQ(changed, 3u);
    EXPECT_EQ(store.Names(), (std::vector<std::string>{"m0", "m1", "m3", "m4"}));

    const Json::Value hard = folder.Read("Hard.json");
    // 0x700202 falls back to the default 0x200004, later numbers shift down, as 0x710305 becomes
    // 0x710205 and 0x700403 becomes 0x700303, while 0x700000, 0x700101, 0x200004 and 0x130300
    // stay.
    EXPECT_EQ(Assignments(hard, 0), (std::vector<int>{0x700000, 0x700101, 0x200004, 0x710205,
                                                      0x700303, 0x200004, 0x130300}));
    // The mouse's 0x710200 falls back to the default as well.
    EXPECT_EQ(Assignments(hard, 1), (std::vector<int>{0x200004}));
    // The mouse pad element keeps 0x700300, which would otherwise have shifted like Shared's
    // keyboard.
    EXPECT_EQ(Assignments(hard, 2), (std::vector<int>{0x700300}));
    const Json::Value shared = folder.Read("Shared.json");
    // Shared moved exactly once, 0x700300 to 0x700200 and 0x700400 to 0x700300; a second pass
    // would have moved them again.
    EXPECT_EQ(Assignments(shared, 0), (std::vector<int>{0x700200}));
    EXPECT_EQ(Assignments(shared, 1), (std::vector<int>{0x700300}));
    // The mouse at element 6 is found past the null elements: 0x710401 shifts to 0x710301, and
    // 0x700200 falls back to the default as in Hard.json.
    EXPECT_EQ(Assignments(folder.Read("Special.json"), 6), (std::vector<int>{0x710301, 0x200004}));
    EXPECT_EQ(folder.Read("Unlisted.json"), untouched);
    // The list itself reaches the file only when it is saved; the macro file stays.
    EXPECT_EQ(folder.Read(kMacroListFile)["MacroInfo"].size(), 5u);
}

// The real writer, except that replacing the file named `failing` fails (a full disk or a
// read-only file).
class CFailingWriter : public CPosixFileWriter {
  public:
    explicit CFailingWriter(std::string failing) : CPosixFileWriter(false), m_failing(failing) {}
    // Refuses only the final rename onto the named file, so the other documents' renames succeed.
    bool Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (to.filename() == m_failing) {
            return false;
        }
        return CPosixFileWriter::Rename(from, to);
    }

  private:
    std::string m_failing;
};

TEST(MacroStore, ADeleteWhoseRenumberingCannotBeWrittenChangesNothing) {
    CMacroFolder folder;
    folder.Write(kMacroListFile, MacroList({{"m0", "g0"}, {"m1", "g1"}, {"m2", "g2"}}));
    folder.Write(kGameModeListFile, GameModeList({"Hard", "Shared"}, "GmHardwareSelectIndex"));
    folder.Write(kSpecialGameModeListFile, GameModeList({"Special"}, "SpecialGmSelectIndex"));
    // Every document calls macro 2; "Special" (written last) cannot be replaced.
    const std::vector<std::string> names = {"Hard.json", "Shared.json", "Special.json"};
    std::vector<Json::Value> before;
    for (const std::string& name : names) {
        // All three documents bind 0x700202, so each would change on delete.
        folder.Write(name, Document({0x700202}, {}));
        before.push_back(folder.Read(name));
    }
    // Same folder, but a storage whose writer cannot replace Special.json.
    CStorage storage(CStoragePaths(folder.Dir(), folder.Dir()),
                     std::make_unique<CFailingWriter>("Special.json"));
    CMacroStore store(storage, folder.Clock());
    ASSERT_TRUE(store.Load());
    // Starts at 9 so the check below sees Delete set it to 0.
    size_t changed = 9;
    size_t failed = 0;
    // Deleting macro 1 would renumber every document; one failed write makes the whole delete fail
    // and leaves the other two as they were.
    EXPECT_EQ(store.Delete(1, &changed, &failed), EMacroResult::WriteFailed);
    EXPECT_EQ(changed, 0u);
    // failed counts the documents that could not be written.
    EXPECT_EQ(failed, 1u);
    // The macro stays, and so does every binding: macro 2 is still macro 2 everywhere.
    EXPECT_EQ(store.Names(), (std::vector<std::string>{"m0", "m1", "m2"}));
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(folder.Read(names[i]), before[i]) << names[i];
    }
}

TEST(MacroStore, RenumberingSkipsKeysWithoutADefaultAndDamagedDocuments) {
    CMacroFolder folder;
    folder.Write(kMacroListFile, MacroList({{"m0", "g0"}, {"m1", "g1"}}));
    folder.Write(kGameModeListFile, GameModeList({"A", "B"}, "GmHardwareSelectIndex"));
    Json::Value a = Document({0x700100}, {});
    // A second key with an Assignment but no DefaultAssignment.
    a["Device"][0]["KeyList"][1]["Assignment"] = 0x700100;  // no default: left alone
    folder.Write("A.json", a);
    // Text that is not JSON, so the store cannot parse B.json.
    std::ofstream(folder.Dir() / "B.json") << "{ not json";
    CMacroStore store(folder.Storage(), folder.Clock());
    store.Load();
    size_t changed = 0;
    // The damaged document does not make the delete fail; only A.json counts as changed.
    ASSERT_EQ(store.Delete(0, &changed), EMacroResult::Ok);
    EXPECT_EQ(changed, 1u);
    // The key with a default shifts from 0x700100 to 0x700000 once macro 0 goes; the key without a
    // default keeps 0x700100.
    EXPECT_EQ(Assignments(folder.Read("A.json"), 0), (std::vector<int>{0x700000, 0x700100}));
    std::ifstream in(folder.Dir() / "B.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // B.json is left byte for byte as written.
    EXPECT_EQ(text, "{ not json");
}

}  // namespace
}  // namespace orvex
