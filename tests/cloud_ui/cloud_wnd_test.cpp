// The cloud window's account pages and the server setting, driven through their controls
// against a real orvex-cloud on loopback (SQLite, and PostgreSQL under
// scripts/with-postgres.sh). With ORVEX_SCREENSHOT_DIR set, the windows are pictured there
// in English and Chinese.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <csignal>
#include <random>

#include "cloud/cloud_settings.h"
#include "profiles/seeding.h"
#include "profiles/storage.h"
#include "support/cloud_server_process.h"
#include "ui/cloud_wnd.h"
#include "ui/control_factory.h"
#include "ui/set_wnd.h"
#include "ui/ui_test_support.h"

namespace orvex {
namespace {

using test::CCloudServerProcess;
using test::CTempFolder;
using test::PumpUntil;

// Builds a 10-character name: "w" followed by nine characters drawn from the 36 lowercase letters
// and digits. Each test registers a fresh account under it, so repeated runs against a shared
// PostgreSQL database are unlikely to meet a name that is already taken.
std::string UniqueName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string name = "w";
    for (int i = 0; i < 9; ++i) {
        // random() % 36 gives an index from 0 to 35, which covers every character of kLetters but
        // never its terminating NUL at index 36.
        name.push_back(kLetters[random() % 36]);
    }
    return name;
}

// Finds the line edit by its object name and replaces its text in one step. Because ASSERT_NE sits
// in a void helper, a missing control returns only from this helper: the calling test records the
// failure and keeps running.
void Type(CSkinWindow& window, const char* edit, const std::string& text) {
    auto* field = window.FindControl<QLineEdit>(QString::fromLatin1(edit));
    ASSERT_NE(field, nullptr) << edit;
    field->setText(QString::fromStdString(text));
}

// click() runs the button's handlers at once. Any network work they start finishes later, which is
// why callers follow it with Settle or PumpUntil.
void Click(CSkinWindow& window, const char* button) {
    auto* control = window.FindControl<QAbstractButton>(QString::fromLatin1(button));
    ASSERT_NE(control, nullptr) << button;
    control->click();
}

// Sets the box state directly. Handlers react only when this actually changes the state.
void Check(CSkinWindow& window, const char* box, bool on) {
    auto* control = window.FindControl<QCheckBox>(QString::fromLatin1(box));
    ASSERT_NE(control, nullptr) << box;
    control->setChecked(on);
}

// Reads the generic "text" property, so one helper serves labels, line edits and buttons alike. A
// missing control yields "<missing>" instead of an empty string, so a check such as isEmpty() on a
// vanished field fails, and the mismatch message names the problem.
QString Label(CSkinWindow& window, const char* name) {
    const QWidget* control = window.FindControl<QWidget>(QString::fromLatin1(name));
    return control ? control->property("text").toString() : QStringLiteral("<missing>");
}

// A skin with the given language, the application's style sheet applied.
class CSkinInLanguage {
  public:
    // Registers the Orvex controls before anything is built from the skin, then loads
    // lang/<language>.lang; for example "zh_CN" loads lang/zh_CN.lang. The style sheet is set on
    // qApp, so it applies to every window shown afterwards in the process, not just this skin's.
    explicit CSkinInLanguage(const char* language) : m_skin(QStringLiteral(ORVEX_SKIN_SOURCE_DIR)) {
        RegisterOrvexControls(m_skin.Factory());
        m_skin.Language().Load(m_skin.FilePath(QStringLiteral("lang/%1.lang").arg(language)));
        if (const auto style = m_skin.StyleSheet()) {
            qApp->setStyleSheet(*style);
        }
    }
    CSkinResources& Skin() { return m_skin; }

  private:
    CSkinResources m_skin;
};

// Writes <ORVEX_SCREENSHOT_DIR>/<name>.png, for example ".../cloud-login-en.png". Without the
// variable this does nothing, and a failed save is not checked.
void Picture(QWidget& window, const QString& name) {
    const QByteArray folder = qgetenv("ORVEX_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        window.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png", "PNG");
    }
}

// Options for every cloud window in these tests: the keyring is not tried, and defaults come from
// the shipped default data folder.
CCloudWnd::SOptions FileSecrets() {
    CCloudWnd::SOptions options;
    options.tryKeyring = false;
    options.defaultsDir = ORVEX_DEFAULT_DATA_DIR;
    return options;
}

// The domain is matched without regard to case ("GMail.com" still maps to Gmail). An unknown
// domain, or text with no "@", gives an empty URL, meaning there is no site to open.
TEST(CloudWebmail, KnownDomainsOpenTheirSiteWhateverTheCase) {
    EXPECT_EQ(WebmailSite("someone@GMail.com"), QUrl("https://mail.google.com"));
    EXPECT_EQ(WebmailSite("a.b@outlook.com"), QUrl("https://outlook.live.com"));
    EXPECT_TRUE(WebmailSite("someone@unknown.example").isEmpty());
    EXPECT_TRUE(WebmailSite("no-at-sign").isEmpty());
}

// The server address: none by default; plain http only to this computer.
TEST(CloudSettingsWindow, TakesHttpsAndLoopbackOnlyAndStoresThePrivateFile) {
    // A fresh folder holds no settings file, so the window starts with no server.
    CTempFolder data;
    CSetWnd window(test::ShippedSkin(), data.Path());
    ASSERT_TRUE(window.IsLoaded());
    EXPECT_FALSE(window.Settings().HasServer());

    // typed is the text entered; saved says whether it should be stored; stored is the expected
    // stored URL; stateKey is the language key whose text the state label must show.
    struct SCase {
        const char* typed;
        bool saved;
        const char* stored;
        const char* stateKey;
    };
    const SCase cases[] = {
        {"http://cloud.example.org", false, "", "set_err_plain_http"},
        {"ftp://cloud.example.org", false, "", "set_err_url"},
        {"https://cloud.example.org/?x=1", false, "", "set_err_url"},
        {"not a url", false, "", "set_err_url"},
        {" https://cloud.example.org/ ", true, "https://cloud.example.org", "set_saved"},
        {"http://127.0.0.1:8080", true, "http://127.0.0.1:8080", "set_saved"},
        {"", true, "", "set_no_server"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.typed);
        // Read before each attempt, so a refused entry can be compared against the value it must
        // not change.
        const SCloudSettings before = LoadCloudSettings(data.Path());
        Type(window, "server_url_edit", c.typed);
        Click(window, "server_save_btn");
        EXPECT_EQ(Label(window, "server_state_text"),
                  test::ShippedSkin().Language().Text(QString::fromLatin1(c.stateKey)));
        const SCloudSettings after = LoadCloudSettings(data.Path());
        EXPECT_EQ(after.serverUrl, c.saved ? std::string(c.stored) : before.serverUrl);
    }
    // A key of the wrong form is refused.
    Type(window, "server_url_edit", "https://cloud.example.org");
    // The URL here is valid, so the set_err_key message can only come from the malformed key
    // "abc".
    Type(window, "update_key_edit", "abc");
    Click(window, "server_save_btn");
    EXPECT_EQ(Label(window, "server_state_text"),
              test::ShippedSkin().Language().Text("set_err_key"));
    // The settings file exists from the earlier saves. Masking with 0777 drops the file-type bits
    // and leaves the permission bits, which must be 0600: read and write for the owner only.
    struct stat info {};
    ASSERT_EQ(stat((data.Path() / kCloudSettingsFile).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(CloudWindow, WithNoServerSaysSoAndOffersNothingToSend) {
    CTempFolder data;
    // Nothing has been saved in this folder, so the window is opened with no server configured.
    CCloudWnd window(test::ShippedSkin(), data.Path(), FileSecrets());
    ASSERT_TRUE(window.IsLoaded());
    window.show();
    EXPECT_FALSE(window.HasServer());
    EXPECT_EQ(window.Page(), CCloudWnd::kLoginPage);
    EXPECT_EQ(Label(window, "cloud_server_state"),
              test::ShippedSkin().Language().Text("cloud_no_server"));
    // The load button is disabled without a server. Typing credentials and clicking it anyway must
    // start no request and leave the login page showing.
    EXPECT_FALSE(window.FindControl<QWidget>("cloud_load_btn")->isEnabled());
    Type(window, "cloud_id_edit", "abc123");
    Type(window, "cloud_pw_edit", "secret1");
    Click(window, "cloud_load_btn");
    EXPECT_FALSE(window.Busy());
    EXPECT_EQ(window.Page(), CCloudWnd::kLoginPage);
    window.close();
}

// The account paths through the window, with each store.
class CloudWindowTest : public ::testing::TestWithParam<std::string> {
  protected:
    // Only the postgresql instance needs extra arguments: it is skipped unless
    // ORVEX_TEST_POSTGRES_URL is set, and otherwise hands the URL to the server through
    // --database. GTEST_SKIP in SetUp skips the test body as well.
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
        SCloudSettings settings;
        settings.serverUrl = m_server->Url();
        // The data folder is pointed at this server before any window exists, so every window
        // opened by the test finds it on its first show.
        ASSERT_TRUE(SaveCloudSettings(m_data.Path(), settings));
    }

    // The unique_ptr owns the window, so delete-on-close is turned off; otherwise Qt would also
    // delete it when it closes.
    std::unique_ptr<CCloudWnd> OpenWindow(CSkinResources& skin = test::ShippedSkin()) {
        auto window = std::make_unique<CCloudWnd>(skin, m_data.Path(), FileSecrets());
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        return window;
    }

    // The window's first show and its requests, and those their results started, have been
    // handled.
    static bool Settle(CCloudWnd& window) {
        // Each round pumps posted events, waits for the window to go idle, then pumps again,
        // because a finished request can post follow-up work that makes the window busy once more.
        // Settle returns true only when the window is still idle after that second pump. It gives
        // up after 20 rounds of chained requests, or as soon as PumpUntil returns false.
        for (int round = 0; round < 20; ++round) {
            test::PumpPosted();
            if (!PumpUntil([&window] { return !window.Busy(); })) {
                return false;
            }
            test::PumpPosted();
            if (!window.Busy()) {
                return true;
            }
        }
        return false;
    }

    // Members are destroyed in reverse order, so the server process stops before its folder and
    // the data folder are removed.
    CTempFolder m_serverDir;
    CTempFolder m_data;
    std::unique_ptr<CCloudServerProcess> m_server;
};

TEST_P(CloudWindowTest, RegisterLoginStayLoggedInChangePasswordLogOut) {
    const std::string name = UniqueName();
    // A gmail.com address lets the mail page's link be checked against a known webmail site.
    const std::string email = name + "@gmail.com";
    auto window = OpenWindow();
    ASSERT_TRUE(Settle(*window));
    EXPECT_TRUE(window->HasServer());
    EXPECT_EQ(window->Page(), CCloudWnd::kLoginPage);  // nothing remembered: no login

    // Registration: the lists arrive, the checks answer in their labels, then the account.
    Click(*window, "cloud_register_btn");
    ASSERT_TRUE(Settle(*window));
    ASSERT_EQ(window->Page(), CCloudWnd::kRegisterPage);
    EXPECT_GT(window->FindControl<QComboBox>("country_combo")->count(), 0);
    EXPECT_GT(window->FindControl<QComboBox>("language_combo")->count(), 0);
    // "short" is refused, and the answer appears in error_text while the page stays on
    // registration.
    Type(*window, "id_edit", "short");
    Click(*window, "cloud_ask_of_apply_btn");
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(Label(*window, "error_text"), test::ShippedSkin().Language().Text("cloud_err_name"));
    Type(*window, "id_edit", name);
    Type(*window, "email_edit", email);
    Type(*window, "password_edit", "Secret1");
    Type(*window, "password_config_edit", "Secret1");
    Click(*window, "cloud_ask_of_apply_btn");
    ASSERT_TRUE(Settle(*window));
    // With everything else valid but the terms box unticked, the refusal appears in pass_err.
    EXPECT_EQ(Label(*window, "pass_err"), test::ShippedSkin().Language().Text("cloud_err_terms"));
    EXPECT_EQ(window->Page(), CCloudWnd::kRegisterPage);
    Check(*window, "term_check", true);
    Click(*window, "cloud_ask_of_apply_btn");
    ASSERT_TRUE(Settle(*window));
    ASSERT_EQ(window->Page(), CCloudWnd::kMailPage);
    EXPECT_EQ(Label(*window, "cloud_email_"), QString::fromStdString(email));
    QUrl opened;
    // Replaces the opener, so clicking the address records the URL instead of launching a browser.
    window->SetUrlOpener([&opened](const QUrl& url) { opened = url; });
    Click(*window, "cloud_email_");
    EXPECT_EQ(opened, QUrl("https://mail.google.com"));
    // The same name again is refused by the server, and the page says so.
    Click(*window, "cloud_ask_of_back_btn");
    Click(*window, "cloud_ask_of_apply_btn");
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(window->Page(), CCloudWnd::kRegisterPage);
    EXPECT_TRUE(Label(*window, "pass_err")
                    .startsWith(test::ShippedSkin().Language().Text("cloud_err_refused")));

    // A wrong password, then the login that is remembered.
    Click(*window, "cloud_reg_back_btn");
    Type(*window, "cloud_id_edit", name);
    Type(*window, "cloud_pw_edit", "Wrong11");
    Click(*window, "cloud_load_btn");
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(Label(*window, "us_id"),
              test::ShippedSkin().Language().Text("cloud_err_credentials"));
    Type(*window, "cloud_pw_edit", "Secret1");
    // Ticking save_cloud_information remembers the login, which lets the window reopened below log
    // in by itself.
    Check(*window, "save_cloud_information", true);
    Click(*window, "cloud_load_btn");
    ASSERT_TRUE(Settle(*window));
    ASSERT_EQ(window->Page(), CCloudWnd::kListsPage);
    EXPECT_EQ(Label(*window, "cloud_personal_share_id_name"),
              QString::fromStdString(name + "'Cloud"));
    EXPECT_TRUE(Label(*window, "cloud_pw_edit").isEmpty());
    // Destroys the window before it is reopened on the same data folder.
    window.reset();

    // Restart: the window logs in by itself with the remembered token.
    window = OpenWindow();
    ASSERT_TRUE(Settle(*window));
    ASSERT_EQ(window->Page(), CCloudWnd::kListsPage);

    // The account page, then the password change, which ends the login.
    Click(*window, "cloud_personal_share_id_name");
    ASSERT_TRUE(Settle(*window));
    ASSERT_EQ(window->Page(), CCloudWnd::kAccountPage);
    EXPECT_EQ(Label(*window, "EmailCloud"), QString::fromStdString(email));
    EXPECT_EQ(Label(*window, "NameCloud"), QString::fromStdString(name));
    Type(*window, "revise_password", "Newpass2");
    // The two new passwords differ, so the change is refused with cloud_err_differ and the account
    // page stays.
    Type(*window, "revise_password_re", "Other22");
    Click(*window, "cloud_edit_save_btn");
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(window->Page(), CCloudWnd::kAccountPage);
    EXPECT_EQ(Label(*window, "tipe_worng"),
              test::ShippedSkin().Language().Text("cloud_err_differ"));
    Type(*window, "revise_password_re", "Newpass2");
    Click(*window, "cloud_edit_save_btn");
    ASSERT_TRUE(Settle(*window));
    // A successful change ends the login, and the window returns to the login page.
    ASSERT_EQ(window->Page(), CCloudWnd::kLoginPage);
    EXPECT_FALSE(window->Account()->LoggedIn());

    // The new password logs in; the log-out ends it here and after a restart.
    Type(*window, "cloud_id_edit", name);
    Type(*window, "cloud_pw_edit", "Newpass2");
    Click(*window, "cloud_load_btn");
    ASSERT_TRUE(Settle(*window));
    ASSERT_EQ(window->Page(), CCloudWnd::kListsPage);
    Click(*window, "cloud_personal_share_id_name");
    ASSERT_TRUE(Settle(*window));
    // Logging out must also forget the remembered login: the window reopened after it stays on the
    // login page.
    Click(*window, "cloud_logout_btn");
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(window->Page(), CCloudWnd::kLoginPage);
    window.reset();
    window = OpenWindow();
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(window->Page(), CCloudWnd::kLoginPage);
}

// A server that went away: the login page says so, the window stays usable and closes at
// once.
TEST_P(CloudWindowTest, AnUnreachableServerIsReportedOnTheLoginPage) {
    // The server is killed before the window opens, while the settings still point at its URL.
    // Settle succeeding shows the failed request ends rather than leaving the window busy.
    m_server->Stop(SIGKILL);
    auto window = OpenWindow();
    Type(*window, "cloud_id_edit", "abc123");
    Type(*window, "cloud_pw_edit", "secret1");
    Click(*window, "cloud_load_btn");
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(Label(*window, "us_id"), test::ShippedSkin().Language().Text("cloud_err_network"));
    EXPECT_EQ(window->Page(), CCloudWnd::kLoginPage);
}

// The lists page: a local game mode uploaded and shared, downloaded back as a new game mode,
// graded and deleted, all through the window's controls.
TEST_P(CloudWindowTest, SharesDownloadsGradesAndDeletesThroughTheListsPage) {
    {
        // Seeds the data folder with the default game modes so the local list has something to
        // upload. The scope releases the storage before the window opens.
        CStorage storage(CStoragePaths(m_data.Path(), ORVEX_DEFAULT_DATA_DIR));
        SeedDataFolder(storage, {});
    }
    const std::string name = UniqueName();
    {
        // The account is registered directly rather than through the window: name, email, password
        // twice, terms accepted. The scope ends the account object before the window logs in.
        CCloudAccount account(CHttpClient(), m_server->Url(), m_data.Path(),
                              std::make_unique<CFileSecretStore>(m_data.Path()));
        ASSERT_TRUE(
            account.Register({name, name + "@example.org", "Secret1", "Secret1", true}).Ok());
    }
    auto window = OpenWindow();
    ASSERT_TRUE(Settle(*window));
    Type(*window, "cloud_id_edit", name);
    Type(*window, "cloud_pw_edit", "Secret1");
    Click(*window, "cloud_load_btn");
    ASSERT_TRUE(Settle(*window));
    ASSERT_EQ(window->Page(), CCloudWnd::kListsPage);
    auto* local = window->FindControl<QListWidget>("gamemode_list");
    auto* shared = window->FindControl<QListWidget>("share_cloud_list");
    auto* personal = window->FindControl<QListWidget>("personal_cloud_list");
    const int localCount = local->count();
    ASSERT_GT(localCount, 0);
    // The first local item's name, used to recognise the uploaded copy and the downloaded one.
    const std::string first = window->LocalItems().front().first;

    // A checked row is what upload_cloud sends. The item then appears in the personal list and in
    // the public list.
    local->item(0)->setCheckState(Qt::Checked);
    Click(*window, "upload_cloud");
    ASSERT_TRUE(Settle(*window));
    // The public list may hold other users' items (a shared database): this user's is found
    // by its uploader.
    const auto ownShared = [&window, &name]() -> int {
        for (size_t i = 0; i < window->PublicItems().size(); ++i) {
            if (window->PublicItems()[i].userName == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    ASSERT_EQ(window->PersonalItems().size(), 1u);
    ASSERT_GE(ownShared(), 0);
    EXPECT_EQ(window->PublicItems()[static_cast<size_t>(ownShared())].name, first);
    EXPECT_EQ(Label(*window, "down_time"),
              test::ShippedSkin().Language().Text("cloud_upload_done"));

    // The shared list rows match PublicItems one for one, so the index from ownShared selects the
    // same item in the widget.
    ASSERT_EQ(shared->count(), static_cast<int>(window->PublicItems().size()));
    shared->item(ownShared())->setSelected(true);
    Click(*window, "cloud_public_download");
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(local->count(), localCount + 1) << Label(*window, "down_time").toStdString();
    // The downloaded copy is added at the end under a new name, for example "Racing" becomes
    // "Racing 2"; down_time is printed if the count check fails.
    EXPECT_EQ(window->LocalItems().back().first, first + " 2");

    shared->item(ownShared())->setSelected(true);
    window->FindControl<QComboBox>("grade_combo")->setCurrentIndex(0);  // five stars
    Click(*window, "cloud_grade_btn");
    ASSERT_TRUE(Settle(*window));
    ASSERT_GE(ownShared(), 0);
    EXPECT_EQ(window->PublicItems()[static_cast<size_t>(ownShared())].score, 5);

    QString asked;
    // Stands in for the confirmation dialog: records the key that was asked and confirms.
    window->SetConfirmation([&asked](const QString& key) {
        asked = key;
        return true;
    });
    personal->item(0)->setSelected(true);
    Click(*window, "cloud_personal_delete");
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(asked, "cloud_delete_confirm");
    // Deleting the personal item also removes this user's entry from the public list.
    EXPECT_TRUE(window->PersonalItems().empty());
    EXPECT_LT(ownShared(), 0);
}

// Runs each CloudWindowTest once per store.
INSTANTIATE_TEST_SUITE_P(Stores, CloudWindowTest, ::testing::Values("sqlite", "postgresql"));

// Pictures of the two windows in both languages (only with ORVEX_SCREENSHOT_DIR).
TEST(CloudWindowPictures, BothWindowsInBothLanguages) {
    if (qgetenv("ORVEX_SCREENSHOT_DIR").isEmpty()) {
        GTEST_SKIP() << "ORVEX_SCREENSHOT_DIR is not set";
    }
    CTempFolder server;
    // One server serves both languages. Each language gets its own data folder, so its pictures
    // start from no server.
    CCloudServerProcess process(server.Path());
    ASSERT_TRUE(process.Running());
    for (const char* language : {"en", "zh_CN"}) {
        CSkinInLanguage skin(language);
        const QString suffix = QString::fromLatin1(language);
        CTempFolder data;
        {
            // Each window sits in its own scope so it is destroyed before the next one is built on
            // the same folder.
            CCloudWnd window(skin.Skin(), data.Path(), FileSecrets());
            window.setAttribute(Qt::WA_DeleteOnClose, false);
            window.show();
            test::PumpPosted();
            Picture(window, "cloud-no-server-" + suffix);
        }
        {
            CSetWnd window(skin.Skin(), data.Path());
            window.setAttribute(Qt::WA_DeleteOnClose, false);
            window.show();
            // A plain http address to a non-loopback host is entered only to picture the refusal.
            // The loopback URL entered after it is then saved.
            Type(window, "server_url_edit", "http://cloud.example.org");
            Click(window, "server_save_btn");
            test::PumpPosted();
            Picture(window, "settings-" + suffix);
            Type(window, "server_url_edit", process.Url());
            Click(window, "server_save_btn");
        }
        {
            CStorage storage(CStoragePaths(data.Path(), ORVEX_DEFAULT_DATA_DIR));
            SeedDataFolder(storage, {});
        }
        CCloudWnd window(skin.Skin(), data.Path(), FileSecrets());
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        test::PumpPosted();
        // A too-short name with no password, pictured after the login attempt.
        Type(window, "cloud_id_edit", "ab");
        Click(window, "cloud_load_btn");
        test::PumpPosted();
        Picture(window, "cloud-login-" + suffix);
        Click(window, "cloud_register_btn");
        ASSERT_TRUE(PumpUntil([&window] { return window.Page() == CCloudWnd::kRegisterPage; }));
        test::PumpPosted();
        Picture(window, "cloud-register-" + suffix);
        const std::string name = UniqueName();
        Type(window, "id_edit", name);
        Type(window, "email_edit", name + "@example.org");
        Type(window, "password_edit", "Secret1");
        Type(window, "password_config_edit", "Secret1");
        Check(window, "term_check", true);
        Click(window, "cloud_ask_of_apply_btn");
        ASSERT_TRUE(PumpUntil([&window] { return window.Page() == CCloudWnd::kMailPage; }));
        test::PumpPosted();
        Picture(window, "cloud-mail-" + suffix);
        Click(window, "cloud_ask_of_resend_btn");
        Type(window, "cloud_id_edit", name);
        Type(window, "cloud_pw_edit", "Secret1");
        Click(window, "cloud_load_btn");
        ASSERT_TRUE(PumpUntil([&window] { return window.Page() == CCloudWnd::kListsPage; }));
        ASSERT_TRUE(PumpUntil([&window] { return !window.Busy(); }));
        test::PumpPosted();
        auto* local = window.FindControl<QListWidget>("gamemode_list");
        // At least two local items are needed, since two separate uploads follow.
        ASSERT_GT(local->count(), 1);
        local->item(0)->setCheckState(Qt::Checked);
        Click(window, "upload_cloud");
        ASSERT_TRUE(PumpUntil([&window] { return window.PersonalItems().size() == 1; }));
        // Row 1 is checked and row 0 unchecked, so upload_personal_cloud sends only the second
        // item and the personal list grows to two.
        local->item(1)->setCheckState(Qt::Checked);
        local->item(0)->setCheckState(Qt::Unchecked);
        Click(window, "upload_personal_cloud");
        ASSERT_TRUE(PumpUntil([&window] { return window.PersonalItems().size() == 2; }))
            << Label(window, "down_time").toStdString() << window.PersonalItems().size();
        test::PumpPosted();
        Picture(window, "cloud-lists-" + suffix);
        // Opens the account page from the personal label, as in the account test, for the final
        // picture.
        Click(window, "cloud_personal_share_id_name");
        ASSERT_TRUE(PumpUntil([&window] { return window.Page() == CCloudWnd::kAccountPage; }));
        test::PumpPosted();
        Picture(window, "cloud-account-" + suffix);
    }
}

}  // namespace
}  // namespace orvex
