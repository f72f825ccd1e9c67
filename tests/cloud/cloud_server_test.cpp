// orvex-cloud itself: uploads and downloads through the client's request forms, limits,
// configuration, and a kill in the middle of uploads.
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <thread>

#include "cloud/cloud_account.h"
#include "support/cloud_server_process.h"

namespace orvex {
namespace {

using test::CCloudServerProcess;
using test::CTempFolder;

// Parse errors are ignored: callers index the result at once, so text that is not JSON shows up as
// missing fields in the assertions.
Json::Value Parse(const std::string& text) {
    Json::Value value;
    std::istringstream in(text);
    Json::CharReaderBuilder builder;
    std::string errors;
    Json::parseFromStream(builder, in, &value, &errors);
    return value;
}

std::string FileContent(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The content of upload number `i`: its own bytes throughout, so that a mix-up or a torn
// file shows.
std::string UploadContent(int i) {
    // Each upload is 48 KiB plus i bytes of one letter, opened by "item" and 1000 + i. For
    // example, upload 27 is 49179 bytes of 'B' starting "item1027". Every size stays below the
    // 200000-byte limit set in SetUp.
    std::string content(48 * 1024 + i, static_cast<char>('A' + i % 26));
    content.replace(0, 8, "item" + std::to_string(1000 + i));
    return content;
}

class CloudServerTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "postgresql") {
            if (test::TestPostgresUrl().empty()) {
                GTEST_SKIP() << "ORVEX_TEST_POSTGRES_URL is not set: run the tests under "
                                "scripts/with-postgres.sh to include PostgreSQL";
            }
            m_extra = {"--database", test::TestPostgresUrl(), "--orphan-grace-seconds", "0"};
        }
        // Every store gets the same body limit, which lies between the roughly 49 KB uploads and
        // the 300000-byte upload that must get 413.
        m_extra.insert(m_extra.end(), {"--max-body-bytes", "200000"});
        StartServer();
    }

    // Drops the old process first, so a restart on the same folder is not refused as a second
    // server.
    void StartServer() {
        m_server.reset();
        m_server = std::make_unique<CCloudServerProcess>(m_serverDir.Path(), m_extra);
        ASSERT_TRUE(m_server->Running());
    }

    // Registers a new account and logs it in; its token.
    std::string LoggedInToken() {
        // The counter keeps names apart within the process; the process id and the random part
        // keep them apart across processes sharing a database.
        static std::atomic<int> counter{0};
        m_name = "srv" + std::to_string(getpid() % 100000) + "x" + std::to_string(counter++) +
                 std::to_string(std::random_device()() % 1000);
        CCloudAccount account(CHttpClient(), m_server->Url(), m_clientDir.Path(),
                              std::make_unique<CFileSecretStore>(m_clientDir.Path()));
        EXPECT_TRUE(
            account.Register({m_name, m_name + "@example.org", "secret1", "secret1", true}).Ok());
        // Not remembered: only the token is needed, for raw requests.
        EXPECT_TRUE(account.Login(m_name, "secret1", false).Ok());
        return account.AccessToken();
    }

    // The name is form-encoded, so "Racing & more" reaches the server whole instead of being cut
    // at '&'.
    std::string UploadUrl(const std::string& name, int category, bool shared) const {
        return m_server->Url() + "/api/profiles?name=" + FormEncode(name) +
               "&category_id=" + std::to_string(category) +
               "&is_share=" + (shared ? "public" : "private");
    }

    // Personal lists come from /api/user/profiles, public ones from /api/profiles, which leaves
    // out private items; only the data array is returned.
    Json::Value List(const std::string& token, bool personal, int category) const {
        const std::string path = personal ? "/api/user/profiles?category_id="
                                          : "/api/profiles?include=user.country,user.language&"
                                            "category_id=";
        return Parse(CHttpClient()
                         .Perform(CHttpClient::Send(
                             "GET", m_server->Url() + path + std::to_string(category), token, ""))
                         .body)["data"];
    }

    // Names of the files directly in the server's files folder, compared against the rows the
    // server lists.
    std::vector<std::string> StoredFiles() const {
        std::vector<std::string> names;
        for (const auto& entry :
             std::filesystem::directory_iterator(m_serverDir.Path() / "files")) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    CTempFolder m_serverDir;
    CTempFolder m_clientDir;
    std::vector<std::string> m_extra;
    std::unique_ptr<CCloudServerProcess> m_server;
    std::string m_name;
};

TEST_P(CloudServerTest, UploadListDownloadDelete) {
    const std::string token = LoggedInToken();
    const CHttpClient client;
    const std::string content = "{\"game_mode\":\"Racing\"}";
    const SHttpResponse uploaded = client.Perform(
        CHttpClient::UploadProfile(UploadUrl("Racing & more", 4, true), token, "g1.json", content));
    ASSERT_EQ(uploaded.status, 201) << uploaded.body;
    const Json::Value item = Parse(uploaded.body)["data"];
    EXPECT_EQ(item["name"].asString(), "Racing & more");
    EXPECT_EQ(item["original_name"].asString(), "g1.json");
    EXPECT_EQ(item["category_id"].asInt(), 4);
    EXPECT_TRUE(item["id"].isString());

    // A private item in another category, used to show that it stays out of the public list.
    ASSERT_TRUE(client
                    .Perform(CHttpClient::UploadProfile(UploadUrl("Mine", 1, false), token,
                                                        "m1.mac", "macro"))
                    .Ok());
    EXPECT_EQ(List(token, true, 4).size(), 1u);
    EXPECT_EQ(List(token, true, 1).size(), 1u);
    bool privateShown = false;
    for (const auto& shared : List(token, false, 1)) {
        privateShown = privateShown || shared["name"].asString() == "Mine";
    }
    EXPECT_FALSE(privateShown);

    const auto target = m_clientDir.Path() / "g1.json";
    ASSERT_TRUE(client.Download(item["path"].asString(), target).Ok());
    EXPECT_EQ(FileContent(target), content);

    const std::string itemUrl = m_server->Url() + "/api/profiles/" + item["id"].asString();
    // Delete needs the owner's token: a bad one gets 401, the first real delete 204 and a repeat
    // 404.
    EXPECT_EQ(client.Perform(CHttpClient::Delete(itemUrl, "not-a-token", "")).status, 401);
    EXPECT_EQ(client.Perform(CHttpClient::Delete(itemUrl, token, "")).status, 204);
    EXPECT_EQ(client.Perform(CHttpClient::Delete(itemUrl, token, "")).status, 404);
    EXPECT_TRUE(List(token, true, 4).empty());
    // Only the private item's file remains, so deleting the row also removed its stored file, and
    // the download below fails.
    EXPECT_EQ(StoredFiles().size(), 1u);
    EXPECT_FALSE(client.Download(item["path"].asString(), m_clientDir.Path() / "gone.json").Ok());
}

// Three refused uploads: a body over the 200000-byte limit, one with no token, and category 9,
// which gets 422; none may leave a stored file.
TEST_P(CloudServerTest, OversizedAndUnauthorisedUploadsLeaveNothing) {
    const std::string token = LoggedInToken();
    const CHttpClient client;
    const SHttpResponse tooLarge = client.Perform(CHttpClient::UploadProfile(
        UploadUrl("big", 1, false), token, "big.mac", std::string(300'000, 'b')));
    EXPECT_EQ(tooLarge.status, 413);
    const SHttpResponse anonymous =
        client.Perform(CHttpClient::UploadProfile(UploadUrl("anon", 1, false), "", "a.mac", "x"));
    EXPECT_EQ(anonymous.status, 401);
    const SHttpResponse badCategory =
        client.Perform(CHttpClient::UploadProfile(UploadUrl("cat", 9, false), token, "a.mac", "x"));
    EXPECT_EQ(badCategory.status, 422);
    EXPECT_TRUE(StoredFiles().empty());
}

// A server killed in the middle of 100 concurrent uploads: after a restart every upload is
// whole or absent, every acknowledged one is there, and no file lacks its row.
TEST_P(CloudServerTest, KillDuringConcurrentUploadsLeavesWholeItemsOnly) {
    const std::string token = LoggedInToken();
    constexpr int kUploads = 100;
    std::atomic<int> acknowledged{0};
    // One flag per upload, written by its own thread and read only after the threads are joined.
    std::vector<std::atomic<bool>> confirmed(kUploads);
    std::mutex lock;
    std::condition_variable enough;
    {
        // The jthreads join at the end of this block, after the kill, so every upload has ended
        // before the checks below.
        std::vector<std::jthread> uploads;
        for (int i = 0; i < kUploads; ++i) {
            uploads.emplace_back([&, i] {
                const SHttpResponse response = CHttpClient().Perform(CHttpClient::UploadProfile(
                    UploadUrl("item" + std::to_string(i), 1, false), token,
                    "item" + std::to_string(i) + ".mac", UploadContent(i)));
                if (response.status == 201) {
                    confirmed[i] = true;
                    // The count rises under the lock the waiter uses, so a notify cannot fall
                    // between its check and its wait.
                    std::lock_guard guard(lock);
                    ++acknowledged;
                    enough.notify_one();
                }
            });
        }
        std::unique_lock guard(lock);
        // The kill comes once ten uploads are acknowledged, while the rest are still in flight.
        enough.wait(guard, [&] { return acknowledged >= 10; });
        guard.unlock();
        m_server->Stop(SIGKILL);
    }
    // If all 100 ended before the kill, nothing was interrupted and the test shows nothing.
    EXPECT_LT(acknowledged.load(), kUploads) << "every upload ended before the kill";

    StartServer();
    const Json::Value items = List(token, true, 1);
    std::set<std::string> keys;
    std::set<int> present;
    for (const auto& item : items) {
        // Names are "item" plus the number, so substr(4) of "item37" gives 37.
        const int i = std::stoi(item["name"].asString().substr(4));
        present.insert(i);
        const std::string path = item["path"].asString();
        // The stored file's name is the last segment of the item's path.
        const std::string key = path.substr(path.rfind('/') + 1);
        keys.insert(key);
        // Each listed file must hold its upload in full; a partly written one would differ in
        // length or letters.
        EXPECT_EQ(FileContent(m_serverDir.Path() / "files" / key), UploadContent(i))
            << "upload " << i << " is torn";
    }
    for (int i = 0; i < kUploads; ++i) {
        if (confirmed[i]) {
            EXPECT_TRUE(present.count(i)) << "acknowledged upload " << i << " is lost";
        }
    }
    const auto files = StoredFiles();
    // The sets must match both ways: no stored file without a row, and no row without a file.
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), keys)
        << "files without a row, or rows without a file";
    std::cout << "[          ] killed after " << acknowledged << " acknowledged uploads; "
              << items.size() << " present after the restart\n";
}

INSTANTIATE_TEST_SUITE_P(Stores, CloudServerTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// The config file shows that a comment line and spaces around '=' are accepted. With two logins
// per minute, the third attempt is refused with a "too many" message, even though the first two
// fail as wrong credentials.
TEST(CloudServerConfigTest, ConfigFileAndRateLimits) {
    const CTempFolder folder;
    const auto config = folder.Path() / "orvex-cloud.conf";
    std::ofstream(config) << "# a test server\nlogins_per_minute = 2\nregistrations_per_minute=5\n";
    CCloudServerProcess server(folder.Path() / "data", {"--config", config.string()});
    ASSERT_TRUE(server.Running());
    CCloudAccount account(CHttpClient(), server.Url(), folder.Path() / "client",
                          std::make_unique<CFileSecretStore>(folder.Path() / "client"));
    EXPECT_EQ(account.Login("nobody1", "secret1", false).result, ECloudResult::WrongCredentials);
    EXPECT_EQ(account.Login("nobody1", "secret1", false).result, ECloudResult::WrongCredentials);
    const SCloudOutcome limited = account.Login("nobody1", "secret1", false);
    EXPECT_EQ(limited.result, ECloudResult::Refused);
    EXPECT_NE(limited.message.find("too many"), std::string::npos) << limited.message;

    // A second server on the same embedded database is refused.
    CCloudServerProcess second(folder.Path() / "data");
    // A second server on the same data folder, without --database, does not start while the first
    // runs.
    EXPECT_FALSE(second.Running());
}

// Paths for a shell command line: the build folder may hold spaces.
std::string Quoted(const std::string& path) {
    // Wraps the path in single quotes and writes each quote as '\'' (close, escaped quote,
    // reopen), so it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char c : path) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

TEST(CloudServerConfigTest, HelpAndBadSettings) {
    const CTempFolder folder;
    const std::string out = Quoted((folder.Path() / "out").string());
    const std::string binary = Quoted(ORVEX_CLOUD_PATH);
    // --help must exit with 0 and print usage that names --listen ADDRESS:PORT.
    EXPECT_EQ(std::system((binary + " --help > " + out).c_str()), 0);
    EXPECT_NE(FileContent(folder.Path() / "out").find("--listen ADDRESS:PORT"), std::string::npos);
    const auto config = folder.Path() / "bad.conf";
    std::ofstream(config) << "threads = many\n";
    // An unusable value for threads must stop the server with a non-zero exit and write an error
    // naming the file and line, bad.conf:1, to stderr.
    EXPECT_NE(std::system((binary + " --data " + Quoted(folder.Path().string()) + " --config " +
                           Quoted(config.string()) + " 2> " + out)
                              .c_str()),
              0);
    EXPECT_NE(FileContent(folder.Path() / "out").find("bad.conf:1"), std::string::npos)
        << FileContent(folder.Path() / "out");
}

}  // namespace
}  // namespace orvex
