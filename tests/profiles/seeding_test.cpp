/*
 * Tests first-run seeding of the user data folder from the shipped defaults folder. The fixture
 * ships a distinct small document for every list and document named in kSeedGroups, builds a
 * CStorage over a CFaultyWriter, and prepares the folder through PrepareDataFolder. Each test then
 * checks three things: the outcome reported for each group, the contents of the data folder, and
 * the order in which the writer renamed its temporaries into place. After editing files by hand, a
 * test calls MakeStorage again so the next run starts with an empty rename log.
 */
#include "profiles/seeding.h"

#include "profiles/json_file.h"
#include "profiles_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvex {
namespace {

using test::CFaultyWriter;
using test::CTempDir;
using test::EFaultStep;

// A defaults folder with a distinct document for every seeded file.
class SeedingTest : public ::testing::Test {
  protected:
    // m_dir is declared before m_paths, so the temporary folder exists by the time its path is
    // used here. The data folder itself is not created; making it is left to the code under test.
    SeedingTest() : m_paths(m_dir / "home" / "ORVEX", m_dir / "DefaultData") {
        std::filesystem::create_directories(m_paths.DefaultsDir());
        // Every group's list and each of its documents is shipped, so a run without faults can
        // seed both groups.
        for (const SSeedGroup& group : kSeedGroups) {
            ShipDefault(group.list);
            for (const std::string_view document : group.documents) {
                ShipDefault(document);
            }
        }
        MakeStorage();
    }

    // ASSERT inside a void helper only returns from the helper, so the calling test keeps running
    // after a failed write.
    void ShipDefault(std::string_view name) {
        ASSERT_EQ(wirtejsonFile(m_paths.DefaultsFile(name), Shipped(name)), kJsonWriteOk);
    }

    // Each shipped document holds only its own file name, e.g. {"file": "m1.mac"}. Comparing
    // contents therefore shows which default ended up in which data file.
    static Json::Value Shipped(std::string_view name) {
        Json::Value value(Json::objectValue);
        value["file"] = std::string(name);
        return value;
    }

    // The raw pointer stays valid while m_storage owns the writer. Replacing m_storage destroys
    // the previous writer together with its record of renames.
    void MakeStorage() {
        auto writer = std::make_unique<CFaultyWriter>();
        m_writer = writer.get();
        m_storage = std::make_unique<CStorage>(m_paths, std::move(writer));
    }

    Json::Value Seeded(std::string_view name) const { return readjsonFile(m_paths.DataFile(name)); }

    void ExpectGroupSeeded(const SSeedGroup& group) const {
        EXPECT_EQ(Seeded(group.list), Shipped(group.list));
        for (const std::string_view document : group.documents) {
            EXPECT_EQ(Seeded(document), Shipped(document)) << document;
        }
    }

    // Resets the counter so each run reports only its own callbacks. The tests expect one callback
    // per group that gets seeded: 2 on a first run, 1 when one group is repaired, and 0 when
    // everything is present.
    SDataFolderReport Prepare() {
        m_progress = 0;
        return PrepareDataFolder(*m_storage, [this] { ++m_progress; });
    }

    CTempDir m_dir;
    CStoragePaths m_paths;
    CFaultyWriter* m_writer = nullptr;
    std::unique_ptr<CStorage> m_storage;
    int m_progress = 0;
};

const SSeedGroup& SpecialGroup() {
    return kSeedGroups[0];
}
const SSeedGroup& GameGroup() {
    return kSeedGroups[1];
}

TEST_F(SeedingTest, FirstRunCreatesTheFolderAndSeedsBothGroups) {
    const SDataFolderReport report = Prepare();
    ASSERT_TRUE(report.Ok());
    ASSERT_EQ(report.groups.size(), 2u);
    for (const SSeedResult& result : report.groups) {
        EXPECT_EQ(result.outcome, ESeedOutcome::Seeded) << result.list;
    }
    EXPECT_EQ(m_progress, 2);
    ExpectGroupSeeded(SpecialGroup());
    ExpectGroupSeeded(GameGroup());
}

// A file becomes visible at its rename, so the rename log is the order of writes. Within each
// group every document must come before its list, and the groups must follow table order.
TEST_F(SeedingTest, ListsAreWrittenAfterTheirDocuments) {
    ASSERT_TRUE(Prepare().Ok());
    const std::vector<std::string> order = m_writer->Renamed();
    size_t position = 0;
    for (const SSeedGroup& group : kSeedGroups) {
        for (const std::string_view document : group.documents) {
            ASSERT_LT(position, order.size());
            EXPECT_EQ(order[position++], document);
        }
        ASSERT_LT(position, order.size());
        EXPECT_EQ(order[position++], group.list);
    }
}

// A user's edit to a seeded document must survive the second run, which finds everything present
// and renames nothing.
TEST_F(SeedingTest, LaterRunsKeepTheUsersFiles) {
    ASSERT_TRUE(Prepare().Ok());
    Json::Value edited = Shipped("Default_Game3.json");
    edited["changed"] = 1;
    ASSERT_EQ(wirtejsonFile(m_paths.DataFile("Default_Game3.json"), edited), kJsonWriteOk);
    MakeStorage();

    const SDataFolderReport report = Prepare();
    EXPECT_TRUE(report.Ok());
    for (const SSeedResult& result : report.groups) {
        EXPECT_EQ(result.outcome, ESeedOutcome::Present);
    }
    EXPECT_EQ(m_progress, 0);
    EXPECT_TRUE(m_writer->Renamed().empty());
    EXPECT_EQ(Seeded("Default_Game3.json"), edited);
}

// The game group's list is cut short, one of its documents is emptied and another is removed, and
// one document per group is edited. Only the damaged group is reseeded. Within it, only unreadable
// or missing files are replaced, as the rename log shows: the two damaged documents first, then
// the list.
TEST_F(SeedingTest, DamagedListReseedsOnlyItsGroup) {
    ASSERT_TRUE(Prepare().Ok());
    Json::Value editedSpecial = Shipped("smart_eyes.json");
    editedSpecial["changed"] = 1;
    Json::Value editedGame = Shipped("Default_Game2.json");
    editedGame["changed"] = 2;
    ASSERT_EQ(wirtejsonFile(m_paths.DataFile("smart_eyes.json"), editedSpecial), kJsonWriteOk);
    ASSERT_EQ(wirtejsonFile(m_paths.DataFile("Default_Game2.json"), editedGame), kJsonWriteOk);
    test::WriteRaw(m_paths.DataFile("talmo_gm.config"), "{\"gamemodeinfo\": [");
    test::WriteRaw(m_paths.DataFile("Default_Game4.json"), "");
    std::filesystem::remove(m_paths.DataFile("Default_Game5.json"));
    MakeStorage();

    const SDataFolderReport report = Prepare();
    ASSERT_TRUE(report.Ok());
    EXPECT_EQ(report.groups[0].outcome, ESeedOutcome::Present);
    EXPECT_EQ(report.groups[1].outcome, ESeedOutcome::Seeded);
    EXPECT_EQ(m_progress, 1);
    EXPECT_EQ(Seeded("talmo_gm.config"), Shipped("talmo_gm.config"));
    EXPECT_EQ(Seeded("Default_Game4.json"), Shipped("Default_Game4.json"));
    EXPECT_EQ(Seeded("Default_Game5.json"), Shipped("Default_Game5.json"));
    // A readable document of the damaged group may hold the user's changes: kept.
    EXPECT_EQ(Seeded("Default_Game2.json"), editedGame);
    EXPECT_EQ(Seeded("smart_eyes.json"), editedSpecial);
    const std::vector<std::string> renamed = m_writer->Renamed();
    EXPECT_EQ(renamed, (std::vector<std::string>{"Default_Game4.json", "Default_Game5.json",
                                                 "talmo_gm.config"}));
}

// "[]" parses but is not an object, so the special group's list is rewritten. The storage and
// writer from the first run are reused here.
TEST_F(SeedingTest, ListOfTheWrongTypeCountsAsDamaged) {
    ASSERT_TRUE(Prepare().Ok());
    test::WriteRaw(m_paths.DataFile("talmo_special_gm.config"), "[]");
    const SDataFolderReport report = Prepare();
    EXPECT_EQ(report.groups[0].outcome, ESeedOutcome::Seeded);
    EXPECT_EQ(Seeded("talmo_special_gm.config"), Shipped("talmo_special_gm.config"));
}

// Only the game group's list fails to rename, so its documents are in place but the list is
// absent. That absent list is what makes the next start seed the group again.
TEST_F(SeedingTest, InterruptedSeedingIsCompletedAtTheNextStart) {
    m_writer->FailAt(EFaultStep::Rename, "talmo_gm.config");
    SDataFolderReport report = Prepare();
    EXPECT_FALSE(report.Ok());
    EXPECT_EQ(report.groups[1].outcome, ESeedOutcome::Failed);
    EXPECT_EQ(report.groups[1].failedFiles, std::vector<std::string>{"talmo_gm.config"});
    EXPECT_FALSE(std::filesystem::exists(m_paths.DataFile("talmo_gm.config")));

    MakeStorage();
    report = Prepare();
    EXPECT_TRUE(report.Ok());
    EXPECT_EQ(report.groups[1].outcome, ESeedOutcome::Seeded);
    ExpectGroupSeeded(GameGroup());
}

// With one shipped document gone, the special group's list must not be written, since it would
// name a file that is not there. The other group is unaffected.
TEST_F(SeedingTest, MissingDefaultLeavesTheListUnwritten) {
    std::filesystem::remove(m_paths.DefaultsFile("special_game_mode2.json"));
    const SDataFolderReport report = Prepare();
    EXPECT_FALSE(report.Ok());
    EXPECT_EQ(report.groups[0].outcome, ESeedOutcome::Failed);
    EXPECT_EQ(report.groups[0].failedFiles, std::vector<std::string>{"special_game_mode2.json"});
    EXPECT_FALSE(std::filesystem::exists(m_paths.DataFile("talmo_special_gm.config")));
    EXPECT_EQ(report.groups[1].outcome, ESeedOutcome::Seeded);
}

// A plain file sits where the data folder should be. Preparation must report this and leave that
// file exactly as it was.
TEST_F(SeedingTest, DataFolderThatCannotBeCreatedIsReported) {
    std::filesystem::create_directories(m_paths.DataDir().parent_path());
    test::WriteRaw(m_paths.DataDir(), "a file");
    const SDataFolderReport report = Prepare();
    EXPECT_FALSE(report.folderReady);
    EXPECT_FALSE(report.Ok());
    EXPECT_EQ(test::ReadRaw(m_paths.DataDir()), "a file");
}

// SeedDataFolder is called directly with a one-entry table holding a list and one document, so the
// data folder is made first with EnsureDataDir.
TEST_F(SeedingTest, NewGroupsNeedOnlyATableEntry) {
    ShipDefault("talmo_macro.config");
    ShipDefault("m1.mac");
    ASSERT_TRUE(m_paths.EnsureDataDir());
    constexpr std::array<std::string_view, 1> kMacros = {"m1.mac"};
    const std::array<SSeedGroup, 1> groups = {{{"talmo_macro.config", kMacros}}};
    const auto results = SeedDataFolder(*m_storage, {}, groups);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, ESeedOutcome::Seeded);
    EXPECT_EQ(Seeded("m1.mac"), Shipped("m1.mac"));
}

}  // namespace
}  // namespace orvex
