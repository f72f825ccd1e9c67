#pragma once
// The cloud window: the account pages (log in, register, the reset mail, the account with
// its password change, log out) and the page of the cloud lists. Every request runs on a
// worker of the window (std::jthread, cancelled when the window closes) and its result comes
// back to the window through a queued call. With no server set the window says so and sends
// nothing.

#include <QPointer>
#include <QUrl>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "cloud/cloud_account.h"
#include "cloud/cloud_settings.h"
#include "cloud/cloud_sharing.h"
#include "ui/skin_window.h"

class QLabel;
class QListWidget;
class QStackedWidget;

namespace orvex {

class CStorage;
class CGameModeStore;
class CMacroStore;

// The webmail site for an address's mail domain (compared without regard to case); empty
// when the domain is not in the table.
QUrl WebmailSite(const QString& email);

class CCloudWnd : public CSkinWindow {
    Q_OBJECT

  public:
    static constexpr char kClassName[] = "CloudWnd";
    static constexpr char kLayout[] = "Cloud.ui";
    static constexpr QSize kBaseSize{820, 560};

    enum EPage { kLoginPage = 0, kRegisterPage, kMailPage, kAccountPage, kListsPage };

    struct SOptions {
        bool tryKeyring = true;  // false: the token goes to the file store (tests)
        // The shipped defaults, from which a downloaded game mode's document starts.
        std::filesystem::path defaultsDir;
    };

    CCloudWnd(const CSkinResources& skin, std::filesystem::path dataDir, QWidget* parent = nullptr);
    CCloudWnd(const CSkinResources& skin, std::filesystem::path dataDir, SOptions options,
              QWidget* parent = nullptr);
    ~CCloudWnd() override;

    bool IsLoaded() const { return m_loaded; }
    int Page() const;
    bool HasServer() const { return m_account != nullptr; }
    CCloudAccount* Account() const { return m_account.get(); }
    // Whether a request of the window is still under way.
    bool Busy() const;
    // Reads the cloud settings again (they were saved in the settings window): running
    // requests are cancelled and the window starts over with the new server.
    void ReloadSettings();
    // How a webmail site is opened (the desktop's browser unless set).
    void SetUrlOpener(std::function<void(const QUrl&)> opener) { m_openUrl = std::move(opener); }
    // The question before a delete: a language key in, confirmed out (unset: the message box).
    void SetConfirmation(std::function<bool(const QString& key)> confirm) {
        m_confirm = std::move(confirm);
    }

    // --- the cloud lists ---
    const std::vector<SCloudItem>& PublicItems() const { return m_publicItems; }
    const std::vector<SCloudItem>& PersonalItems() const { return m_personalItems; }
    // The local documents of the kind "Game_mode_share" shows: (name, file).
    const std::vector<std::pair<std::string, std::filesystem::path>>& LocalItems() const {
        return m_localItems;
    }

  signals:
    // "cloud_settings_btn": the user wants to set the server.
    void SettingsRequested();
    // A request of the window has been answered and its result shown.
    void RequestFinished();

  protected:
    void Notify(const SNotify& msg) override;
    void OnLanguageChanged() override;
    // The page of the cloud lists has been shown for a login: the lists are fetched.
    void OnLoggedIn();

    // Runs `work` on a worker; `done` then runs on the window's thread unless the window is
    // gone or the work was cancelled. One request per slot at a time: a click on a busy slot
    // is ignored.
    using Done = std::function<void()>;
    bool Run(int slot, std::function<Done(std::stop_token)> work);
    void StopWorkers();
    bool SlotBusy(int slot) const;
    void ShowPage(int page);
    void SetText(const char* control, const QString& text);
    QString ControlText(const char* control) const;
    // The language text for a result; a server's own refusal message is added.
    QString ResultText(const SCloudOutcome& outcome) const;
    const std::filesystem::path& DataDir() const { return m_dataDir; }
    const SCloudSettings& Settings() const { return m_settings; }

  private:
    struct SWorker {
        int slot = 0;
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };

    void Build();
    void Start();
    void ShowServerState();
    void ShowLoggedIn(const QString& name);
    void OnClick(const QString& name);
    void Login();
    void LoadRegistrationLists();
    void Register();
    void RequestMail();
    void OpenAccount();
    void ChangePassword();
    void Logout();

    // The cloud lists (cloud_lists.cpp).
    void BuildLists();
    void FillLocalList();
    void RefreshLists();
    void ShowLists();
    void UploadChecked(bool share);
    void DownloadSelected(bool personal);
    void ShareSelected();
    void DeleteSelected();
    void GradeSelected();
    std::vector<SCloudItem> Selected(bool personal) const;
    void ShowTransfer(const QString& textOrKey, bool busy);
    HttpProgress TransferProgress();
    QString TransferText(const SCloudOutcome& outcome, const char* doneKey) const;
    bool OnListClick(const QString& name);

    std::filesystem::path m_dataDir;
    SOptions m_options;
    std::unique_ptr<CStorage> m_storage;
    std::unique_ptr<CGameModeStore> m_gameModes;
    std::unique_ptr<CMacroStore> m_macros;
    std::vector<SCloudItem> m_publicItems;
    std::vector<SCloudItem> m_personalItems;
    std::vector<std::pair<std::string, std::filesystem::path>> m_localItems;
    std::function<bool(const QString&)> m_confirm;
    SCloudSettings m_settings;
    std::unique_ptr<CCloudAccount> m_account;
    bool m_fileStoreNotice = false;
    bool m_loaded = false;
    QPointer<QStackedWidget> m_pages;
    std::vector<SWorker> m_workers;
    // Results handed over but not yet run on the window thread: a worker counts as done before
    // its result arrives, and the window is busy until that result has run.
    std::shared_ptr<std::atomic<int>> m_undelivered = std::make_shared<std::atomic<int>>(0);
    std::function<void(const QUrl&)> m_openUrl;
};

}  // namespace orvex
