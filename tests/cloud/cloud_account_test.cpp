/*
 * Tests CCloudAccount against a real cloud server process, once per store, then runs offline
 * checks of input validation, misbehaving peers, the file secret store and the login ini. The
 * fixture keeps one server folder and one client folder. Each Account() call builds a new
 * CCloudAccount over the same client folder, so only what was saved there carries over; that is
 * how the tests model an application restart. Server restarts reuse the server folder, and the
 * main test ends by scanning both folders for the passwords it used.
 */
#include "cloud/cloud_account.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>

#include "support/cloud_server_process.h"
#include "test_peer.h"

namespace orvex {
namespace {

using test::CCloudServerProcess;
using test::CTempFolder;

// Builds "u" plus nine characters drawn from the 36 in kLetters, ten in all; random() % 36 stays
// within 0..35 and never reaches the terminating null. A fresh name keeps repeated registrations
// apart on a database that outlives the test.
std::string UniqueName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string name = "u";
    for (int i = 0; i < 9; ++i) {
        name.push_back(kLetters[random() % 36]);
    }
    return name;
}

// Every file under `folder` holds none of `secret`'s bytes in a row.
bool NoFileHolds(const std::filesystem::path& folder, const std::string& secret) {
    // Walks the folder recursively and reads each regular file whole in binary, so anything either
    // side wrote is searched; returns false at the first file that contains the string.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string content(std::istreambuf_iterator<char>(in), {});
            if (content.find(secret) != std::string::npos) {
                return false;
            }
        }
    }
    return true;
}

// The account paths against a real server, with each store.
class CloudAccountTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "postgresql") {
            if (test::TestPostgresUrl().empty()) {
                GTEST_SKIP() << "ORVEX_TEST_POSTGRES_URL is not set: run the tests under "
                                "scripts/with-postgres.sh to include PostgreSQL";
            }
            m_extra = {"--database", test::TestPostgresUrl()};
        }
        StartServer();
    }

    // Drops the old process before starting the new one on the same folder, since the config test
    // shows a second server on the same embedded database is refused.
    void StartServer() {
        m_server.reset();
        m_server = std::make_unique<CCloudServerProcess>(m_serverDir.Path(), m_extra);
        ASSERT_TRUE(m_server->Running());
    }

    // The account as a freshly started application sees it.
    std::unique_ptr<CCloudAccount> Account() const {
        // Nothing is carried in memory between calls: the remembered login comes only from the
        // client folder through the file secret store.
        return std::make_unique<CCloudAccount>(
            CHttpClient(), m_server->Url(), m_clientDir.Path(),
            std::make_unique<CFileSecretStore>(m_clientDir.Path()));
    }

    // Asks the server directly, outside CCloudAccount, whether a token is still accepted; 401
    // means the server has revoked it.
    long StatusWithToken(const std::string& token) const {
        return CHttpClient()
            .Perform(CHttpClient::Send("GET", m_server->Url() + "/api/user", token, ""))
            .status;
    }

    CTempFolder m_serverDir;
    CTempFolder m_clientDir;
    std::vector<std::string> m_extra;
    std::unique_ptr<CCloudServerProcess> m_server;
};

TEST_P(CloudAccountTest, RegisterLoginRestartChangePasswordLogout) {
    const std::string name = UniqueName();
    const std::string email = name + "@example.org";
    auto account = Account();

    std::vector<SCloudChoice> countries;
    std::vector<SCloudChoice> languages;
    ASSERT_TRUE(account->Countries(countries).Ok());
    ASSERT_TRUE(account->Languages(languages).Ok());
    ASSERT_FALSE(countries.empty());
    ASSERT_FALSE(languages.empty());
    EXPECT_FALSE(countries.front().name.empty());
    EXPECT_EQ(languages.front().code, "1");

    // The confirmation differs from the password only in case and is still accepted, as the last
    // case of the checks test also shows.
    SRegistration registration{name, email, "secret1", "SECRET1", true, 3, 3};
    ASSERT_TRUE(account->Register(registration).Ok());
    const SCloudOutcome again = account->Register(registration);
    EXPECT_EQ(again.result, ECloudResult::Refused);
    EXPECT_FALSE(again.message.empty());

    // The wrong password is well formed, so the server rejects it rather than the local checks,
    // and the account stays logged out.
    EXPECT_EQ(account->Login(name, "wrong12", true).result, ECloudResult::WrongCredentials);
    EXPECT_FALSE(account->LoggedIn());
    ASSERT_TRUE(account->Login(name, "secret1", true).Ok());
    const std::string firstToken = account->AccessToken();
    SAccountData data;
    ASSERT_TRUE(account->FetchAccount(data).Ok());
    EXPECT_EQ(data.email, email);
    EXPECT_EQ(data.name, name);

    // A restart of both ends: the remembered login is exchanged for a fresh token.
    account.reset();
    // The account object is dropped before the server restarts. The new one starts logged out
    // until RestoreLogin exchanges the login remembered by the earlier Login(..., true).
    StartServer();
    account = Account();
    EXPECT_FALSE(account->LoggedIn());
    ASSERT_TRUE(account->RestoreLogin().Ok());
    EXPECT_EQ(account->RememberedName(), name);
    EXPECT_NE(account->AccessToken(), firstToken);
    EXPECT_EQ(StatusWithToken(firstToken), 401);
    ASSERT_TRUE(account->FetchAccount(data).Ok());
    EXPECT_EQ(data.email, email);

    // A password change ends every login of the account.
    const std::string beforeChange = account->AccessToken();
    // The change logs this account out too, revokes its token on the server and clears the
    // remembered login, so a fresh account cannot restore it.
    ASSERT_TRUE(account->ChangePassword("newpass2", "NEWPASS2").Ok());
    EXPECT_FALSE(account->LoggedIn());
    EXPECT_EQ(StatusWithToken(beforeChange), 401);
    EXPECT_EQ(Account()->RestoreLogin().result, ECloudResult::NotLoggedIn);
    EXPECT_EQ(account->Login(name, "secret1", false).result, ECloudResult::WrongCredentials);
    ASSERT_TRUE(account->Login(name, "newpass2", true).Ok());

    // Log out: gone here, on the server, and after a restart.
    const std::string beforeLogout = account->AccessToken();
    EXPECT_TRUE(account->Logout().Ok());
    EXPECT_FALSE(account->LoggedIn());
    EXPECT_EQ(StatusWithToken(beforeLogout), 401);
    EXPECT_EQ(Account()->RestoreLogin().result, ECloudResult::NotLoggedIn);

    // Neither password was written anywhere, on either side.
    for (const char* password : {"secret1", "newpass2"}) {
        EXPECT_TRUE(NoFileHolds(m_clientDir.Path(), password)) << password;
        EXPECT_TRUE(NoFileHolds(m_serverDir.Path(), password)) << password;
    }
}

TEST_P(CloudAccountTest, ARememberedTokenTheServerNoLongerKnowsIsForgotten) {
    const std::string name = UniqueName();
    auto account = Account();
    ASSERT_TRUE(account->Register({name, name + "@example.org", "secret1", "secret1", true}).Ok());
    ASSERT_TRUE(account->Login(name, "secret1", true).Ok());
    // Another device logs in and changes the password: this one's token dies with it.
    auto other = std::make_unique<CCloudAccount>(
        CHttpClient(), m_server->Url(), m_serverDir.Path() / "other",
        std::make_unique<CFileSecretStore>(m_serverDir.Path() / "other"));
    // The other client uses its own folder and does not remember its login, so the client folder
    // holds only the first account's token.
    ASSERT_TRUE(other->Login(name, "secret1", false).Ok());
    ASSERT_TRUE(other->ChangePassword("secret2", "secret2").Ok());

    auto restarted = Account();
    // The revoked token cannot be restored; the account stays logged out, and the stored token is
    // erased, as checked next.
    EXPECT_EQ(restarted->RestoreLogin().result, ECloudResult::NotLoggedIn);
    EXPECT_FALSE(restarted->LoggedIn());
    // Forgotten: the next start sends nothing.
    EXPECT_FALSE(CFileSecretStore(m_clientDir.Path()).Load("token").has_value());
}

INSTANTIATE_TEST_SUITE_P(Stores, CloudAccountTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// With an empty server URL, a registration that passes every local check ends in NoServer, so any
// other result shows the input was refused before a request.
TEST(CloudAccountChecksTest, InvalidInputIsRefusedBeforeAnythingIsSent) {
    const CTempFolder folder;
    // No server set: valid input reaches "no server", invalid input never gets that far.
    CCloudAccount account(CHttpClient(), "", folder.Path(),
                          std::make_unique<CFileSecretStore>(folder.Path()));
    struct SCase {
        SRegistration registration;
        ECloudResult result;
    };
    // Each case breaks one rule of an otherwise valid registration: names of five and seventeen
    // characters are refused while six pass, an underscore is refused, and so are an email domain
    // without a dot, a four-character password, a confirmation that differs beyond case, and terms
    // not accepted.
    const SCase cases[] = {
        {{"abc12", "a@b.cd", "secret1", "secret1", true}, ECloudResult::InvalidName},
        {{"abcdefghij1234567", "a@b.cd", "secret1", "secret1", true}, ECloudResult::InvalidName},
        {{"abc_123", "a@b.cd", "secret1", "secret1", true}, ECloudResult::InvalidName},
        {{"abc123", "a@b", "secret1", "secret1", true}, ECloudResult::InvalidEmail},
        {{"abc123", "a@b.cd", "secr", "secr", true}, ECloudResult::InvalidPassword},
        {{"abc123", "a@b.cd", "secret1", "secret2", true}, ECloudResult::PasswordsDiffer},
        {{"abc123", "a@b.cd", "secret1", "secret1", false}, ECloudResult::TermsNotAccepted},
        {{"abc123", "a@b.cd", "secret1", "SECRET1", true}, ECloudResult::NoServer},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.registration.name + " " + entry.registration.email);
        EXPECT_EQ(account.Register(entry.registration).result, entry.result);
    }
    EXPECT_EQ(account.Login("abc123", "x\r\ny", false).result, ECloudResult::InvalidPassword);
    EXPECT_EQ(account.Login("abc123", "secret1", false).result, ECloudResult::NoServer);
    EXPECT_EQ(account.RequestPasswordMail("nobody").result, ECloudResult::InvalidEmail);
    // With two @ signs, the domain is taken after the last one.
    EXPECT_EQ(CCloudAccount::MailDomain("a@b@mail.example.org"), "mail.example.org");
}

// Each peer answers the login in one wrong way; the account must map it to a result and stay
// logged out. The stall timeout is cut to 500 ms so the peers that hold the connection end
// quickly.
TEST(CloudAccountChecksTest, LoginAgainstMisbehavingServers) {
    using test::CTestPeer;
    const CTempFolder folder;
    SHttpOptions options;
    options.stallTimeout = std::chrono::milliseconds(500);
    auto login = [&](const CTestPeer& peer) {
        CCloudAccount account(CHttpClient(options), peer.Url(""), folder.Path(),
                              std::make_unique<CFileSecretStore>(folder.Path()));
        const ECloudResult result = account.Login("abc123", "secret1", true).result;
        EXPECT_FALSE(account.LoggedIn());
        return result;
    };
    {
        CTestPeer peer(CTestPeer::EMode::Answer, CTestPeer::Reply(200, R"({"access_token":)"));
        EXPECT_EQ(login(peer), ECloudResult::BadAnswer);
    }
    {
        // A token holding CR LF would go back out in a request header, so it is refused as a bad
        // answer.
        CTestPeer peer(CTestPeer::EMode::Answer,
                       CTestPeer::Reply(200, R"({"access_token":"a\r\nX-Evil: 1"})"));
        EXPECT_EQ(login(peer), ECloudResult::BadAnswer);
    }
    {
        CTestPeer peer(CTestPeer::EMode::Answer, CTestPeer::Reply(401, R"({"message":"no"})"));
        EXPECT_EQ(login(peer), ECloudResult::WrongCredentials);
    }
    {
        // A Silent peer gives Unreachable; an Endless one gives BadAnswer.
        CTestPeer peer(CTestPeer::EMode::Silent);
        EXPECT_EQ(login(peer), ECloudResult::Unreachable);
    }
    {
        CTestPeer peer(CTestPeer::EMode::Endless);
        EXPECT_EQ(login(peer), ECloudResult::BadAnswer);
    }
    // Every login asked to remember, yet no failure left a token in the shared folder.
    EXPECT_FALSE(CFileSecretStore(folder.Path()).Load("token").has_value());
}

// The first choice in a folder picks the file store and asks for the user to be told; a second
// choice in the same folder does not, so the choice is recorded there. The store refuses a newline
// in a value and '=' in a key, and keeps cloud-secrets at mode 0600.
TEST(CloudSecretsTest, TheFileStoreIsPrivateAndTheFallbackIsToldOnce) {
    const CTempFolder folder;
    auto first = ChooseSecretStore(folder.Path(), false);
    EXPECT_TRUE(first.tellUser);
    EXPECT_EQ(first.store->Name(), "file");
    ASSERT_TRUE(first.store->Store("token", "abc"));
    EXPECT_FALSE(first.store->Store("token", "abc\ndef"));
    EXPECT_FALSE(first.store->Store("a=b", "abc"));
    EXPECT_EQ(first.store->Load("token"), "abc");
    struct stat info {};
    ASSERT_EQ(stat((folder.Path() / "cloud-secrets").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(ChooseSecretStore(folder.Path(), false).tellUser);
    EXPECT_TRUE(first.store->Erase("token"));
    EXPECT_FALSE(first.store->Load("token").has_value());
}

// An absent entry reads as "0". Set refuses a CR LF value that would start a forged [TOKEN]
// section, ']' in a section and '=' in a key. Refused Sets change nothing, and section "12"
// survives writes to "ID".
TEST(CloudSecretsTest, LoginIniRefusesLineBreaksAndKeepsOtherSections) {
    const CTempFolder folder;
    CLoginIni ini(folder.Path() / "LoginCloud.ini");
    EXPECT_EQ(ini.Get("ID", "0"), "0");
    ASSERT_TRUE(ini.Set("12", "NAME", "shared item"));
    ASSERT_TRUE(ini.Set("ID", "0", "abc123"));
    EXPECT_FALSE(ini.Set("ID", "0", "abc\r\n[TOKEN]\r\n0=forged"));
    EXPECT_FALSE(ini.Set("I]D", "0", "x"));
    EXPECT_FALSE(ini.Set("ID", "a=b", "x"));
    EXPECT_EQ(ini.Get("ID", "0"), "abc123");
    EXPECT_EQ(ini.Get("12", "NAME"), "shared item");
    EXPECT_EQ(ini.Get("TOKEN", "0"), "0");
}

}  // namespace
}  // namespace orvex
