// Sharing against a real orvex-cloud on loopback: items uploaded from one data folder are
// listed, downloaded into a second one (a usable game mode, a bindable macro, an animation
// file), graded and deleted; a hostile list cannot make the client write outside its data
// folder or keep the identifiers it sent.

#include "cloud/cloud_sharing.h"

#include <gtest/gtest.h>

#include <random>

#include "gamemodes/game_mode_store.h"
#include "macros/macro_store.h"
#include "profiles/identifier.h"
#include "profiles/json_file.h"
#include "profiles/seeding.h"
#include "profiles/storage.h"
#include "support/cloud_server_process.h"

namespace orvex {
namespace {

using test::CCloudServerProcess;
using test::CTempFolder;

std::string UniqueName(const char* prefix) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string name = prefix;
    for (int i = 0; i < 8; ++i) {
        name.push_back(kLetters[random() % 36]);
    }
    return name;
}

// One user's computer: a seeded data folder, its stores and a logged-in account.
struct SComputer {
    CTempFolder folder;
    CSystemClock clock;
    CStorage storage{CStoragePaths(folder.Path() / "data", ORVEX_DEFAULT_DATA_DIR)};
    CGameModeStore gameModes{storage, clock};
    CMacroStore macros{storage, clock};
    std::unique_ptr<CCloudAccount> account;

    explicit SComputer(const std::string& server) {
        storage.Paths().EnsureDataDir();
        SeedDataFolder(storage, {});
        SeedDataFolder(storage, {}, kAnimationSeedGroups);
        gameModes.Load();
        macros.Load();
        account = std::make_unique<CCloudAccount>(
            CHttpClient(), server, storage.Paths().DataDir(),
            std::make_unique<CFileSecretStore>(storage.Paths().DataDir()));
    }
    bool LogIn(const std::string& name) {
        if (!account->Register({name, name + "@example.org", "secret1", "secret1", true}).Ok() &&
            !account->Login(name, "secret1", false).Ok()) {
            return false;
        }
        return account->Login(name, "secret1", false).Ok();
    }
    const std::filesystem::path& Data() const { return storage.Paths().DataDir(); }
};

const SCloudItem* Named(const std::vector<SCloudItem>& items, const std::string& name) {
    for (const SCloudItem& item : items) {
        if (item.name == name) {
            return &item;
        }
    }
    return nullptr;
}

class CloudSharingTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        std::vector<std::string> extra;
        if (GetParam() == "postgresql") {
            if (test::TestPostgresUrl().empty()) {
                GTEST_SKIP() << "ORVEX_TEST_POSTGRES_URL is not set: run the tests under "
                                "scripts/with-postgres.sh to include PostgreSQL";
            }
            extra = {"--database", test::TestPostgresUrl()};
        }
        m_server = std::make_unique<CCloudServerProcess>(m_serverDir.Path(), extra);
        ASSERT_TRUE(m_server->Running());
    }

    CTempFolder m_serverDir;
    std::unique_ptr<CCloudServerProcess> m_server;
};

TEST_P(CloudSharingTest, UploadListDownloadIntoAnotherFolderGradeDelete) {
    SComputer first(m_server->Url());
    SComputer second(m_server->Url());
    ASSERT_TRUE(first.LogIn(UniqueName("a")));
    ASSERT_TRUE(second.LogIn(UniqueName("b")));
    CCloudSharing upload(*first.account, first.storage);
    CCloudSharing fetch(*second.account, second.storage);

    // A macro with events, the first game mode and an animation of the first computer.
    size_t macro = 0;
    ASSERT_EQ(first.macros.Add("Combo", &macro), EMacroResult::Ok);
    const std::vector<SMacroEvent> events = {{kEventKey, 4, true, 10}, {kEventKey, 4, false, 20}};
    ASSERT_EQ(first.macros.SaveEvents(macro, events), EMacroResult::Ok);
    const std::string gameMode = first.gameModes.Records().at(0).name;
    const auto light = first.Data() / "2019_01_01_00_00_00_001.light";
    ASSERT_TRUE(std::filesystem::exists(light));
    const std::string suffix = UniqueName("");
    ASSERT_TRUE(
        upload.Upload(first.macros.MacroFilePath(macro), "Combo" + suffix, kCloudMacro, true).Ok());
    double total = 0;
    double sent = 0;
    ASSERT_TRUE(upload
                    .Upload(first.gameModes.DocumentPath(0), "Mode" + suffix, kCloudGameMode, true,
                            {}, [&](double t, double r) { total = t, sent = r; })
                    .Ok());
    EXPECT_GT(total, 0);
    EXPECT_EQ(sent, total);
    ASSERT_TRUE(upload.Upload(light, "Light" + suffix, kCloudLight, false).Ok());
    // Files outside the data folder are not sent.
    EXPECT_EQ(upload.Upload("/etc/passwd", "x", kCloudMacro, true).result, ECloudResult::Refused);

    // The public lists hold the shared two; the personal list of the uploader all three.
    std::vector<SCloudItem> macros;
    std::vector<SCloudItem> modes;
    std::vector<SCloudItem> mine;
    ASSERT_TRUE(fetch.List(kCloudMacro, false, macros).Ok());
    ASSERT_TRUE(fetch.List(kCloudGameMode, false, modes).Ok());
    ASSERT_TRUE(upload.List(kCloudLight, true, mine).Ok());
    const SCloudItem* sharedMacro = Named(macros, "Combo" + suffix);
    const SCloudItem* sharedMode = Named(modes, "Mode" + suffix);
    const SCloudItem* ownLight = Named(mine, "Light" + suffix);
    ASSERT_NE(sharedMacro, nullptr);
    ASSERT_NE(sharedMode, nullptr);
    ASSERT_NE(ownLight, nullptr);
    std::vector<SCloudItem> publicLights;
    ASSERT_TRUE(fetch.List(kCloudLight, false, publicLights).Ok());
    EXPECT_EQ(Named(publicLights, "Light" + suffix), nullptr);

    // Downloads: a macro that can be bound, a software game mode with the document's
    // settings, each under a fresh identifier.
    std::string added;
    const int modesBefore = second.gameModes.Count();
    ASSERT_TRUE(fetch.Download(*sharedMacro, second.gameModes, second.macros, added).Ok());
    const auto macroNumber = second.macros.FindByName("Combo");
    ASSERT_TRUE(macroNumber.has_value());
    EXPECT_EQ(second.macros.LoadEvents(*macroNumber).events, events);
    EXPECT_NE(second.macros.Entries()[*macroNumber].guid, first.macros.Entries()[macro].guid);
    ASSERT_TRUE(fetch.Download(*sharedMode, second.gameModes, second.macros, added).Ok());
    ASSERT_EQ(second.gameModes.Count(), modesBefore + 1);
    const int index = second.gameModes.FindByName(added);
    ASSERT_GE(index, 0);
    EXPECT_FALSE(second.gameModes.Records()[index].hardware);
    const Json::Value document = readjsonFile(second.gameModes.DocumentPath(index));
    EXPECT_EQ(document["game_uuid"].asString(), second.gameModes.Records()[index].uuid);
    EXPECT_NE(document["game_uuid"].asString(), first.gameModes.Records()[0].uuid);
    EXPECT_EQ(document["Device"], readjsonFile(first.gameModes.DocumentPath(0))["Device"]);
    // Its own light animation: downloaded by its owner into a file of a fresh name.
    SComputer third(m_server->Url());
    CCloudSharing own(*first.account, third.storage);
    ASSERT_TRUE(own.Download(*ownLight, third.gameModes, third.macros, added).Ok());
    EXPECT_TRUE(std::filesystem::exists(third.Data() / added));
    EXPECT_NE(added, light.filename().string());

    // Grades: one per user, the item shows their mean, out-of-range grades are clamped.
    ASSERT_TRUE(fetch.Grade(*sharedMode, 9).Ok());
    ASSERT_TRUE(upload.Grade(*sharedMode, 2).Ok());
    ASSERT_TRUE(fetch.List(kCloudGameMode, false, modes).Ok());
    ASSERT_NE(Named(modes, "Mode" + suffix), nullptr);
    EXPECT_EQ(Named(modes, "Mode" + suffix)->score, 4);  // (5 + 2) / 2, rounded
    // A private item cannot be graded.
    EXPECT_EQ(fetch.Grade(*ownLight, 3).result, ECloudResult::Refused);

    // Deleting: only the owner can, and the item leaves every list.
    EXPECT_EQ(fetch.Delete(*sharedMacro).result, ECloudResult::Refused);
    ASSERT_TRUE(upload.Delete(*sharedMacro).Ok());
    ASSERT_TRUE(fetch.List(kCloudMacro, false, macros).Ok());
    EXPECT_EQ(Named(macros, "Combo" + suffix), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Stores, CloudSharingTest, ::testing::Values("sqlite", "postgresql"));

// A hostile list: names with separators or "..", links to other hosts, documents that are not
// JSON. Nothing is written anywhere.
TEST(CloudSharingSafety, HostileItemsWriteNothing) {
    CTempFolder server;
    CCloudServerProcess process(server.Path());
    ASSERT_TRUE(process.Running());
    SComputer computer(process.Url());
    ASSERT_TRUE(computer.LogIn(UniqueName("h")));
    CCloudSharing sharing(*computer.account, computer.storage);

    struct SCase {
        const char* originalName;
        std::string url;
        int category;
    };
    const std::string base = process.Url();
    const SCase cases[] = {
        {"../escape.mac", base + "/files/00000000000000000000000000000000", kCloudMacro},
        {"a/b.mac", base + "/files/00000000000000000000000000000000", kCloudMacro},
        {"..json", base + "/files/00000000000000000000000000000000", kCloudGameMode},
        {"name.exe", base + "/files/00000000000000000000000000000000", kCloudMacro},
        {"good.mac", "https://elsewhere.example.org/x", kCloudMacro},
        {"good.mac", base + "/files/00000000000000000000000000000000", kCloudMacro},  // 404
        {"good.json", base + "/api/users", kCloudGameMode},  // JSON, but no game mode in it
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.originalName);
        SCloudItem item;
        item.id = "1";
        item.name = "x";
        item.originalName = c.originalName;
        item.url = c.url;
        item.category = c.category;
        const auto before = std::distance(std::filesystem::directory_iterator(computer.Data()),
                                          std::filesystem::directory_iterator());
        const int modes = computer.gameModes.Count();
        std::string added;
        const SCloudOutcome outcome =
            sharing.Download(item, computer.gameModes, computer.macros, added);
        EXPECT_FALSE(outcome.Ok());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(computer.Data()),
                                std::filesystem::directory_iterator()),
                  before);
        EXPECT_EQ(computer.gameModes.Count(), modes);
    }
    EXPECT_FALSE(std::filesystem::exists(computer.folder.Path() / "escape.mac"));
    EXPECT_TRUE(IsSafeCloudFileName("2019_01_01_00_00_00_001.light", kCloudLight));
    EXPECT_FALSE(IsSafeCloudFileName("a.b.light", kCloudLight));
    EXPECT_FALSE(IsSafeCloudFileName(std::string(65, 'a') + ".mac", kCloudMacro));
}

}  // namespace
}  // namespace orvex
