/*
 * Settings window for the cloud server: it shows the saved server URL, CA file and update key in
 * edit controls and saves them from its save button. ShowSettings copies m_settings into the
 * controls. SaveSettings reads the controls and stops at the first failing check, writing a
 * message key into server_state_text. Only after a successful write does it replace m_settings and
 * emit SettingsSaved.
 */
#include "ui/set_wnd.h"

#include <QFileInfo>
#include <QLineEdit>

#include "ui/dialogs.h"

namespace orvex {

CSetWnd::CSetWnd(const CSkinResources& skin, std::filesystem::path dataDir, QWidget* parent)
    : CSkinWindow(skin, QStringLiteral("SET"), parent), m_dataDir(std::move(dataDir)) {
    setObjectName(QString::fromLatin1(kClassName));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    // Closing the window, for example through closebtn, also deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    // False when the layout fails or lacks the URL edit; the constructor carries on either way.
    m_loaded = LoadLayout(QString::fromLatin1(kLayout)) &&
               FindControl<QLineEdit>(QStringLiteral("server_url_edit")) != nullptr;
    SetBaseFixedSize(kBaseSize);
    DecorateCloseButton(*this);
    setWindowTitle(Skin().Language().Text(QStringLiteral("set_title")));
    m_settings = LoadCloudSettings(m_dataDir);
    ShowSettings();
}

CSetWnd::~CSetWnd() = default;

// A control missing from the layout is skipped.
void CSetWnd::SetText(const char* control, const QString& text) {
    if (auto* widget = FindControl<QWidget>(QString::fromLatin1(control))) {
        SetControlText(widget, text);
    }
}

// Reads the widget's "text" property; a missing control yields an empty string.
QString CSetWnd::ControlText(const char* control) const {
    const QWidget* widget = FindControl<QWidget>(QString::fromLatin1(control));
    return widget ? widget->property("text").toString() : QString();
}

void CSetWnd::ShowSettings() {
    SetText("server_url_edit", QString::fromStdString(m_settings.serverUrl));
    SetText("ca_file_edit", QString::fromStdString(m_settings.caFile));
    SetText("update_key_edit", QString::fromStdString(m_settings.updateKey));
    SetText("server_state_text",
            m_settings.HasServer() ? QString() : QStringLiteral("%[set_no_server]"));
}

void CSetWnd::OnLanguageChanged() {
    setWindowTitle(Skin().Language().Text(QStringLiteral("set_title")));
}

void CSetWnd::Notify(const SNotify& msg) {
    // Every notification other than a click is ignored.
    if (msg.type != QLatin1String(notify::kClick)) {
        return;
    }
    const QString name = msg.SenderName();
    if (name == QLatin1String("closebtn")) {
        close();
    } else if (name == QLatin1String("server_save_btn")) {
        SaveSettings();
    }
}

void CSetWnd::SaveSettings() {
    SCloudSettings settings;
    std::string normal;
    // CheckServerUrl writes the normalised URL into normal. An empty URL is accepted, and
    // HasServer then decides which message is shown.
    switch (CheckServerUrl(ControlText("server_url_edit").toStdString(), normal)) {
        case EServerUrlCheck::Ok:
        case EServerUrlCheck::Empty:
            break;
        // Plain http gets a message of its own, apart from a malformed URL or another scheme.
        case EServerUrlCheck::PlainHttp:
            SetText("server_state_text", QStringLiteral("%[set_err_plain_http]"));
            return;
        case EServerUrlCheck::Malformed:
        case EServerUrlCheck::OtherScheme:
            SetText("server_state_text", QStringLiteral("%[set_err_url]"));
            return;
    }
    settings.serverUrl = normal;
    settings.caFile = ControlText("ca_file_edit").trimmed().toStdString();
    // The CA file is optional, but a non-empty path must name an existing file.
    if (!settings.caFile.empty() && !QFileInfo(ControlText("ca_file_edit").trimmed()).isFile()) {
        SetText("server_state_text", QStringLiteral("%[set_err_ca]"));
        return;
    }
    settings.updateKey = ControlText("update_key_edit").trimmed().toStdString();
    if (!IsValidUpdateKey(settings.updateKey)) {
        SetText("server_state_text", QStringLiteral("%[set_err_key]"));
        return;
    }
    // On a failed write the controls keep what the user typed, and m_settings is unchanged.
    if (!SaveCloudSettings(m_dataDir, settings)) {
        SetText("server_state_text", QStringLiteral("%[set_err_save]"));
        return;
    }
    m_settings = settings;
    // Puts the saved values back into the controls, now in their normalised and trimmed form.
    ShowSettings();
    SetText("server_state_text", settings.HasServer() ? QStringLiteral("%[set_saved]")
                                                      : QStringLiteral("%[set_no_server]"));
    emit SettingsSaved();
}

}  // namespace orvex
