/*
 * Runs the cloud window's account pages: log in, register, mail the password reset, show the
 * account and change its password, and log out. Each user action checks what it can at once, then
 * hands the network call to Run on a per-kind worker thread. The worker returns a closure that Run
 * queues back to the window thread, where it fills labels and switches pages. ReloadSettings
 * rebuilds the CCloudAccount from the saved settings, and every request goes through that account.
 * With no server configured, the account is null and every action returns early.
 */
#include "ui/cloud_wnd.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>

#include "gamemodes/game_mode_store.h"
#include "macros/macro_store.h"
#include "platform/trace.h"
#include "profiles/storage.h"
#include "ui/dialogs.h"

namespace orvex {

namespace {

// Worker slots: one request of each kind at a time.
enum ESlot {
    kSlotStart,
    kSlotLogin,
    kSlotLists,
    kSlotRegister,
    kSlotMail,
    kSlotAccount,
    kSlotPassword,
    kSlotLogout
};

struct SWebmail {
    const char* domain;
    const char* site;
};
// Common mail providers and their webmail sites.
constexpr SWebmail kWebmail[] = {
    {"gmail.com", "https://mail.google.com"},
    {"googlemail.com", "https://mail.google.com"},
    {"outlook.com", "https://outlook.live.com"},
    {"hotmail.com", "https://outlook.live.com"},
    {"live.com", "https://outlook.live.com"},
    {"msn.com", "https://outlook.live.com"},
    {"yahoo.com", "https://mail.yahoo.com"},
    {"ymail.com", "https://mail.yahoo.com"},
    {"icloud.com", "https://www.icloud.com/mail"},
    {"me.com", "https://www.icloud.com/mail"},
    {"aol.com", "https://mail.aol.com"},
    {"gmx.de", "https://www.gmx.net"},
    {"gmx.net", "https://www.gmx.net"},
    {"web.de", "https://web.de"},
    {"mail.ru", "https://e.mail.ru"},
    {"yandex.ru", "https://mail.yandex.ru"},
    {"proton.me", "https://mail.proton.me"},
    {"protonmail.com", "https://mail.proton.me"},
    {"qq.com", "https://mail.qq.com"},
    {"163.com", "https://mail.163.com"},
    {"126.com", "https://mail.126.com"},
    {"sina.com", "https://mail.sina.com.cn"},
    {"naver.com", "https://mail.naver.com"},
};

// QString::toStdString yields UTF-8, so this and FromUtf8 are the two directions of the same
// encoding between Qt and the account code.
std::string Utf8(const QString& text) {
    return text.toStdString();
}

// The explicit size keeps any embedded NUL bytes instead of stopping at the first one.
QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Uses whatever domain CCloudAccount::MailDomain extracts from the trimmed address and scans the
// table in order, returning the first match. For example, if MailDomain yields "Web.DE", it
// matches "web.de" regardless of case. No match gives an invalid, empty QUrl, which the caller
// checks with isValid.
QUrl WebmailSite(const QString& email) {
    const std::string domain = CCloudAccount::MailDomain(Utf8(email.trimmed()));
    for (const SWebmail& entry : kWebmail) {
        if (QString::fromStdString(domain).compare(QLatin1String(entry.domain),
                                                   Qt::CaseInsensitive) == 0) {
            return QUrl(QString::fromLatin1(entry.site));
        }
    }
    return {};
}

// Delegates with default options, so the keyring is tried and no defaults directory is set.
CCloudWnd::CCloudWnd(const CSkinResources& skin, std::filesystem::path dataDir, QWidget* parent)
    : CCloudWnd(skin, std::move(dataDir), SOptions{}, parent) {}

// m_openUrl starts as the desktop's URL handler so that SetUrlOpener can replace it without
// changing how OnClick calls it.
CCloudWnd::CCloudWnd(const CSkinResources& skin, std::filesystem::path dataDir, SOptions options,
                     QWidget* parent)
    : CSkinWindow(skin, QStringLiteral("CLOUD"), parent),
      m_dataDir(std::move(dataDir)),
      m_options(options),
      m_openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    setObjectName(QString::fromLatin1(kClassName));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    // The window deletes itself when closed; the destructor then stops and joins any workers still
    // running.
    setAttribute(Qt::WA_DeleteOnClose);
    // If the layout fails to load, neither page building runs: m_pages stays null, Page() returns
    // -1, ShowPage does nothing and IsLoaded is false. Settings are still read below.
    if (LoadLayout(QString::fromLatin1(kLayout))) {
        Build();
        BuildLists();
    }
    SetBaseFixedSize(kBaseSize);
    // Runs last so the labels and buttons it writes already exist. It also calls StopWorkers,
    // which is harmless here because no worker has started yet.
    ReloadSettings();
}

CCloudWnd::~CCloudWnd() {
    // Workers capture `this` and a raw pointer to the account, so they must be stopped and joined
    // before members are destroyed.
    StopWorkers();
}

void CCloudWnd::Build() {
    m_pages = FindControl<QStackedWidget>(QStringLiteral("cloud_funtion_tab_layout"));
    // The stacked widget must hold exactly five pages, one for each EPage value from kLoginPage to
    // kListsPage, for the window to count as loaded.
    m_loaded = m_pages != nullptr && m_pages->count() == 5;
    DecorateCloseButton(*this);
    setWindowTitle(Skin().Language().Text(QStringLiteral("cloud_title")));
    if (auto* progress = FindControl<QProgressBar>(QStringLiteral("cloud_progress"))) {
        progress->setTextVisible(false);
        progress->hide();
    }
}

int CCloudWnd::Page() const {
    return m_pages ? m_pages->currentIndex() : -1;
}

bool CCloudWnd::Busy() const {
    // A worker marks itself done before its result runs on this thread, so the undelivered count
    // covers that gap. Busy stays true until the last queued result has run.
    return *m_undelivered > 0 || std::any_of(m_workers.begin(), m_workers.end(),
                                             [](const SWorker& worker) { return !*worker.done; });
}

void CCloudWnd::ShowPage(int page) {
    if (m_pages) {
        m_pages->setCurrentIndex(page);
    }
}

void CCloudWnd::SetText(const char* control, const QString& text) {
    if (auto* widget = FindControl<QWidget>(QString::fromLatin1(control))) {
        SetControlText(widget, text);
    }
}

QString CCloudWnd::ControlText(const char* control) const {
    const QWidget* widget = FindControl<QWidget>(QString::fromLatin1(control));
    return widget ? widget->property("text").toString() : QString();
}

// Ok and Cancelled have no message, so callers that show an empty string effectively clear the
// label.
QString CCloudWnd::ResultText(const SCloudOutcome& outcome) const {
    const char* key = nullptr;
    switch (outcome.result) {
        case ECloudResult::Ok:
        case ECloudResult::Cancelled:
            return {};
        case ECloudResult::NoServer:
            key = "cloud_no_server";
            break;
        case ECloudResult::InvalidName:
            key = "cloud_err_name";
            break;
        case ECloudResult::InvalidEmail:
            key = "cloud_err_email";
            break;
        case ECloudResult::InvalidPassword:
            key = "cloud_err_password";
            break;
        case ECloudResult::PasswordsDiffer:
            key = "cloud_err_differ";
            break;
        case ECloudResult::TermsNotAccepted:
            key = "cloud_err_terms";
            break;
        case ECloudResult::Unreachable:
            key = "cloud_err_network";
            break;
        case ECloudResult::WrongCredentials:
            key = "cloud_err_credentials";
            break;
        case ECloudResult::NotLoggedIn:
            key = "cloud_err_logged_out";
            break;
        case ECloudResult::Refused:
            key = "cloud_err_refused";
            break;
        case ECloudResult::BadAnswer:
            key = "cloud_err_answer";
            break;
        case ECloudResult::StorageFailed:
            key = "cloud_err_storage";
            break;
    }
    QString text = Skin().Language().Text(QString::fromLatin1(key));
    // Only a Refused outcome carries server text worth showing. It is cut to 200 characters, so a
    // long answer of 500 characters shows just its first 200.
    if (outcome.result == ECloudResult::Refused && !outcome.message.empty()) {
        // The server's words, as plain text in a plain-text label, cut to a line.
        text += QStringLiteral(" ") + FromUtf8(outcome.message).left(200);
    }
    return text;
}

bool CCloudWnd::Run(int slot, std::function<Done(std::stop_token)> work) {
    // Finished workers are dropped first so their slot is free again. Erasing one joins its
    // jthread, which at most waits for the worker to post its result.
    std::erase_if(m_workers, [](const SWorker& worker) { return bool(*worker.done); });
    if (std::any_of(m_workers.begin(), m_workers.end(),
                    [slot](const SWorker& worker) { return worker.slot == slot; })) {
        // The new request is refused and its work is discarded unrun. For example, a second Login
        // click while the first login is still pending returns here.
        return false;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    QPointer<CCloudWnd> self(this);
    std::jthread thread(
        [self, done, undelivered = m_undelivered, work = std::move(work)](std::stop_token stop) {
            Done finish = work(stop);
            // A result is handed over only when the work was not cancelled and returned a
            // non-empty closure. A stopped request therefore changes nothing on screen.
            const bool deliver = !stop.stop_requested() && finish;
            if (deliver) {
                // The counter is raised before done is set, so Busy never sees a moment when the
                // worker is done and its result is not yet counted.
                ++*undelivered;
            }
            // Done before the result is handed over, so that the result may start the slot again.
            *done = true;
            if (deliver) {
                // Queued to the window: dropped with the window if it is gone by then.
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, undelivered, finish = std::move(finish)] {
                        // The count falls even when the window has gone, since the shared counter
                        // outlives it through the captured pointer.
                        --*undelivered;
                        if (self) {
                            finish();
                            emit self->RequestFinished();
                        }
                    },
                    Qt::QueuedConnection);
            }
        });
    // The jthread is moved into the vector, so the worker's lifetime now follows the entry.
    // Removing the entry requests a stop and joins the thread.
    m_workers.push_back({slot, std::move(done), std::move(thread)});
    return true;
}

bool CCloudWnd::SlotBusy(int slot) const {
    // Unlike Run's check, a worker that has finished but has not yet been erased does not count as
    // busy.
    return std::any_of(m_workers.begin(), m_workers.end(), [slot](const SWorker& worker) {
        return worker.slot == slot && !*worker.done;
    });
}

void CCloudWnd::StopWorkers() {
    for (SWorker& worker : m_workers) {
        // Stops are requested on all workers first, so that clearing then joins threads that are
        // already winding down instead of stopping them one at a time.
        worker.thread.request_stop();
    }
    m_workers.clear();  // each jthread joins; the transfers end at the stop request
}

void CCloudWnd::ReloadSettings() {
    // Must come before m_account.reset(): running workers hold a raw pointer to the old account.
    StopWorkers();
    m_settings = LoadCloudSettings(m_dataDir);
    m_account.reset();
    if (m_settings.HasServer()) {
        // The choice may ask for a one-time notice to the user, which Start shows the next time it
        // runs.
        SSecretStoreChoice secrets = ChooseSecretStore(m_dataDir, m_options.tryKeyring);
        m_fileStoreNotice = secrets.tellUser;
        m_account = std::make_unique<CCloudAccount>(m_settings.Client(), m_settings.serverUrl,
                                                    m_dataDir, std::move(secrets.store));
    }
    ShowServerState();
    ShowPage(kLoginPage);
    // Clears the message labels of every account page so no text from the previous server remains.
    for (const char* label : {"us_id", "email_err", "error_text", "pass_err", "tipe_worng"}) {
        SetText(label, QString());
    }
    for (const char* button :
         {"cloud_load_btn", "cloud_register_btn", "cloud_forget_password_btn"}) {
        if (auto* control = FindControl<QWidget>(QString::fromLatin1(button))) {
            // Login, register and forgotten-password actions are disabled without a server; their
            // handlers also return early when there is no account.
            control->setEnabled(HasServer());
        }
    }
    // A hidden window starts later, when it receives the kWindowInit notification.
    if (isVisible()) {
        Start();
    }
}

void CCloudWnd::ShowServerState() {
    if (!HasServer()) {
        // With no server, the message is given as a key reference rather than text looked up here,
        // as the server-set branch does.
        SetText("cloud_server_state", QStringLiteral("%[cloud_no_server]"));
        return;
    }
    SetText("cloud_server_state", Skin()
                                      .Language()
                                      .Text(QStringLiteral("cloud_server_is"))
                                      .arg(FromUtf8(m_settings.serverUrl)));
}

void CCloudWnd::OnLanguageChanged() {
    ShowServerState();
    setWindowTitle(Skin().Language().Text(QStringLiteral("cloud_title")));
}

void CCloudWnd::Start() {
    // Stay logged in: a remembered token is exchanged for a fresh one; nothing is sent when
    // none is remembered.
    if (!m_account) {
        return;
    }
    if (m_fileStoreNotice) {
        // The notice is cleared before showing, so it appears once per ReloadSettings that
        // requested it.
        m_fileStoreNotice = false;
        SetText("us_id", QStringLiteral("%[cloud_file_store_notice]"));
    }
    CCloudAccount* account = m_account.get();
    Run(kSlotStart, [this, account](std::stop_token stop) -> Done {
        const SCloudOutcome outcome = account->RestoreLogin(stop);
        // Read on the worker after RestoreLogin, so the name matches the login just restored.
        const std::string name = account->RememberedName();
        return [this, outcome, name] {
            if (outcome.Ok()) {
                ShowLoggedIn(FromUtf8(name));
            } else if (outcome.result != ECloudResult::NotLoggedIn) {
                SetText("us_id", ResultText(outcome));
            }
        };
    });
}

void CCloudWnd::ShowLoggedIn(const QString& name) {
    // The name is shown followed by "'Cloud"; for example, "ana" becomes "ana'Cloud".
    SetText("cloud_personal_share_id_name", QStringLiteral("%1'Cloud").arg(name));
    SetText("us_id", QString());
    ShowPage(kListsPage);
    // Called after the lists page is shown. Run has already marked the login slot done, so work
    // started from here may use any slot.
    OnLoggedIn();
}

void CCloudWnd::Notify(const SNotify& msg) {
    if (msg.type == QLatin1String(notify::kWindowInit)) {
        Start();
    } else if (msg.type == QLatin1String(notify::kClick)) {
        OnClick(msg.SenderName());
    } else if (msg.type == QLatin1String(notify::kItemSelect) &&
               msg.SenderName() == QLatin1String("Game_mode_share")) {
        FillLocalList();
    } else if (msg.type == QLatin1String(notify::kReturn)) {
        const QString name = msg.SenderName();
        // Enter in either the name or the password field submits the login.
        if (name == QLatin1String("cloud_pw_edit") || name == QLatin1String("cloud_id_edit")) {
            Login();
        }
    }
}

void CCloudWnd::OnClick(const QString& name) {
    const auto is = [&name](const char* control) { return name == QLatin1String(control); };
    if (is("closebtn")) {
        // Workers are stopped before close() deletes the window, so no queued result targets it.
        StopWorkers();
        close();
    } else if (is("cloud_settings_btn")) {
        emit SettingsRequested();
    } else if (is("cloud_load_btn")) {
        Login();
    } else if (is("cloud_register_btn")) {
        LoadRegistrationLists();
    } else if (is("cloud_ask_of_apply_btn")) {
        Register();
    } else if (is("cloud_forget_password_btn")) {
        RequestMail();
    } else if (is("cloud_ask_of_back_btn")) {
        ShowPage(kRegisterPage);
    } else if (is("cloud_ask_of_resend_btn") || is("cloud_reg_back_btn")) {
        ShowPage(kLoginPage);
    } else if (is("cloud_personal_share_id_name")) {
        OpenAccount();
    } else if (is("cloud_edit_save_btn")) {
        ChangePassword();
    } else if (is("cloud_edit_cancel_btn")) {
        ShowPage(kListsPage);
    } else if (is("cloud_logout_btn")) {
        Logout();
    } else if (OnListClick(name)) {
        return;
    } else if (is("cloud_email_")) {
        const QUrl site = WebmailSite(ControlText("cloud_email_"));
        // Nothing opens when the domain is not in the table or when the opener has been set to an
        // empty function.
        if (site.isValid() && m_openUrl) {
            m_openUrl(site);
        }
    }
}

void CCloudWnd::Login() {
    if (!m_account) {
        return;
    }
    const std::string name = Utf8(ControlText("cloud_id_edit"));
    const std::string password = Utf8(ControlText("cloud_pw_edit"));
    const auto* remember = FindControl<QCheckBox>(QStringLiteral("save_cloud_information"));
    // A missing checkbox means the login is not remembered.
    const bool keep = remember != nullptr && remember->isChecked();
    // The input checks answer at once; only a valid entry goes to the server.
    if (!CCloudAccount::IsValidName(name)) {
        SetText("us_id", ResultText({ECloudResult::InvalidName, {}}));
        return;
    }
    if (!CCloudAccount::IsValidPassword(password)) {
        SetText("us_id", ResultText({ECloudResult::InvalidPassword, {}}));
        return;
    }
    SetText("us_id", QStringLiteral("%[cloud_logging_in]"));
    CCloudAccount* account = m_account.get();
    Run(kSlotLogin, [this, account, name, password, keep](std::stop_token stop) -> Done {
        const SCloudOutcome outcome = account->Login(name, password, keep, stop);
        return [this, outcome, name] {
            // StorageFailed is still treated as logged in: the user reaches the lists page, and
            // the storage message appears in "down_time" instead of the login label.
            if (outcome.Ok() || outcome.result == ECloudResult::StorageFailed) {
                if (auto* edit = FindControl<QLineEdit>(QStringLiteral("cloud_pw_edit"))) {
                    // The typed password is cleared from the form once the server has answered
                    // with a login.
                    edit->clear();
                }
                ShowLoggedIn(FromUtf8(name));
                if (!outcome.Ok()) {
                    SetText("down_time", ResultText(outcome));
                }
            } else {
                SetText("us_id", ResultText(outcome));
            }
        };
    });
}

void CCloudWnd::LoadRegistrationLists() {
    if (!m_account) {
        return;
    }
    CCloudAccount* account = m_account.get();
    Run(kSlotLists, [this, account](std::stop_token stop) -> Done {
        std::vector<SCloudChoice> countries;
        std::vector<SCloudChoice> languages;
        SCloudOutcome outcome = account->Countries(countries, stop);
        // Languages are fetched only if countries succeeded, so the outcome is the first failure
        // and both lists stay empty on error.
        if (outcome.Ok()) {
            outcome = account->Languages(languages, stop);
        }
        return [this, outcome, countries, languages] {
            if (!outcome.Ok()) {
                SetText("us_id", ResultText(outcome));
                return;
            }
            const auto fill = [this](const char* name, const std::vector<SCloudChoice>& items) {
                if (auto* combo = FindControl<QComboBox>(QString::fromLatin1(name))) {
                    combo->clear();
                    for (const SCloudChoice& item : items) {
                        combo->addItem(FromUtf8(item.name), FromUtf8(item.code));
                    }
                    // Selects the first entry, or nothing (-1) when the server sent an empty list.
                    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
                }
            };
            fill("country_combo", countries);
            fill("language_combo", languages);
            SetText("error_text", QString());
            SetText("pass_err", QString());
            ShowPage(kRegisterPage);
        };
    });
}

void CCloudWnd::Register() {
    if (!m_account) {
        return;
    }
    SRegistration registration;
    registration.name = Utf8(ControlText("id_edit"));
    // The address is cut to 254 bytes of UTF-8 before it is sent.
    registration.email = Utf8(ControlText("email_edit")).substr(0, 254);
    registration.password = Utf8(ControlText("password_edit"));
    registration.passwordAgain = Utf8(ControlText("password_config_edit"));
    const auto* terms = FindControl<QCheckBox>(QStringLiteral("term_check"));
    registration.termsAccepted = terms != nullptr && terms->isChecked();
    // The chosen language is sent (its id is a number); the country list gives codes, not
    // ids, so the country stays the server's first.
    if (const auto* language = FindControl<QComboBox>(QStringLiteral("language_combo"))) {
        bool number = false;
        const int id = language->currentData().toString().toInt(&number);
        // The selected item's data is parsed as an integer. "7" gives 7, while a non-number, zero
        // or a negative value falls back to 1. Without the combo, the registration's own default
        // stays.
        registration.languageId = number && id > 0 ? id : 1;
    }
    // Both error labels are cleared before sending, so only this request's result is left shown.
    SetText("error_text", QString());
    SetText("pass_err", QString());
    CCloudAccount* account = m_account.get();
    Run(kSlotRegister, [this, account, registration](std::stop_token stop) -> Done {
        const SCloudOutcome outcome = account->Register(registration, stop);
        // Only the email is kept for the result; the passwords in the registration copy stay in
        // the worker closure.
        return [this, outcome, email = registration.email] {
            switch (outcome.result) {
                case ECloudResult::Ok:
                    // The address goes into the mail page's label, which the user can click to
                    // open the webmail site.
                    SetText("cloud_email_", FromUtf8(email));
                    SetText("cloud_mail_text", QStringLiteral("%[cloud_registered]"));
                    ShowPage(kMailPage);
                    return;
                // Name and email errors go to the upper label; every other outcome, including
                // network and password errors, goes to "pass_err".
                case ECloudResult::InvalidName:
                case ECloudResult::InvalidEmail:
                    SetText("error_text", ResultText(outcome));
                    return;
                default:
                    SetText("pass_err", ResultText(outcome));
                    return;
            }
        };
    });
}

void CCloudWnd::RequestMail() {
    if (!m_account) {
        return;
    }
    const std::string email = Utf8(ControlText("cloud_email_forget")).substr(0, 254);
    // An invalid address is rejected here without contacting the server.
    if (!CCloudAccount::IsValidEmail(email)) {
        SetText("email_err", ResultText({ECloudResult::InvalidEmail, {}}));
        return;
    }
    SetText("email_err", QString());
    CCloudAccount* account = m_account.get();
    Run(kSlotMail, [this, account, email](std::stop_token stop) -> Done {
        const SCloudOutcome outcome = account->RequestPasswordMail(email, stop);
        return [this, outcome, email] {
            if (!outcome.Ok()) {
                SetText("email_err", ResultText(outcome));
                return;
            }
            // Shares the mail page with registration; only the explanatory text differs.
            SetText("cloud_email_", FromUtf8(email));
            SetText("cloud_mail_text", QStringLiteral("%[cloud_mail_sent]"));
            ShowPage(kMailPage);
        };
    });
}

void CCloudWnd::OpenAccount() {
    // Requires an active login as well as a server, unlike the other actions.
    if (!m_account || !m_account->LoggedIn()) {
        return;
    }
    CCloudAccount* account = m_account.get();
    Run(kSlotAccount, [this, account](std::stop_token stop) -> Done {
        SAccountData data;
        const SCloudOutcome outcome = account->FetchAccount(data, stop);
        // The fetched account data is copied into the result closure, because the worker's local
        // data ends with the worker.
        return [this, outcome, data] {
            if (!outcome.Ok()) {
                SetText("down_time", ResultText(outcome));
                return;
            }
            SetText("edit_id_name", QStringLiteral("%1'Cloud").arg(FromUtf8(data.name)));
            SetText("NameCloud", FromUtf8(data.name));
            SetText("EmailCloud", FromUtf8(data.email));
            SetText("tipe_worng", QString());
            ShowPage(kAccountPage);
        };
    });
}

void CCloudWnd::ChangePassword() {
    if (!m_account) {
        return;
    }
    // Neither password is checked here; both go to the account, which compares and validates them
    // on the worker.
    const std::string password = Utf8(ControlText("revise_password"));
    const std::string again = Utf8(ControlText("revise_password_re"));
    CCloudAccount* account = m_account.get();
    Run(kSlotPassword, [this, account, password, again](std::stop_token stop) -> Done {
        const SCloudOutcome outcome = account->ChangePassword(password, again, stop);
        return [this, outcome] {
            if (!outcome.Ok()) {
                SetText("tipe_worng", ResultText(outcome));
                return;
            }
            // On success, every password field on the form is emptied, including the login field,
            // and the user is returned to the login page.
            for (const char* edit : {"cloud_pw_edit", "revise_password", "revise_password_re"}) {
                if (auto* field = FindControl<QLineEdit>(QString::fromLatin1(edit))) {
                    field->clear();
                }
            }
            SetText("us_id", QStringLiteral("%[cloud_password_changed]"));
            ShowPage(kLoginPage);
        };
    });
}

void CCloudWnd::Logout() {
    if (!m_account) {
        return;
    }
    CCloudAccount* account = m_account.get();
    Run(kSlotLogout, [this, account](std::stop_token stop) -> Done {
        const SCloudOutcome outcome = account->Logout(stop);
        return [this, outcome] {
            // Logged out here whatever the server said: the token is forgotten.
            SetText("us_id",
                    outcome.Ok() ? QStringLiteral("%[cloud_logged_out]") : ResultText(outcome));
            // The login page is shown for any outcome, including network failures.
            ShowPage(kLoginPage);
        };
    });
}

}  // namespace orvex
