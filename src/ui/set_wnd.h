#pragma once
// The settings and update window ("setbtn"): the cloud server's address (none by default),
// a certificate authority for a server with a private certificate and the key that update
// packages must be signed with; below them the update list.

#include <QPointer>
#include <filesystem>

#include "cloud/cloud_settings.h"
#include "ui/skin_window.h"

namespace orvex {

class CSetWnd : public CSkinWindow {
    Q_OBJECT

  public:
    static constexpr char kClassName[] = "SetWnd";
    static constexpr char kLayout[] = "setwnd.ui";
    static constexpr QSize kBaseSize{640, 560};

    CSetWnd(const CSkinResources& skin, std::filesystem::path dataDir, QWidget* parent = nullptr);
    ~CSetWnd() override;

    bool IsLoaded() const { return m_loaded; }
    const SCloudSettings& Settings() const { return m_settings; }

  signals:
    // New cloud settings were stored.
    void SettingsSaved();

  protected:
    void Notify(const SNotify& msg) override;
    void OnLanguageChanged() override;
    const std::filesystem::path& DataDir() const { return m_dataDir; }
    void SetText(const char* control, const QString& text);
    QString ControlText(const char* control) const;

  private:
    void ShowSettings();
    void SaveSettings();

    std::filesystem::path m_dataDir;
    SCloudSettings m_settings;
    bool m_loaded = false;
    QString m_stateKey;
};

}  // namespace orvex
