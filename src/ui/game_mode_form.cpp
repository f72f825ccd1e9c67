/*
 * Holds the editor's edited values apart from the widgets and binds them to the skin window's
 * controls by name: name, picture with an optional crop, program link, colour and the
 * hardware/software choice. Load fills the state and the slot checkboxes from a record. Notify
 * routes control notifications to the choosers, which run through the SGameModeDialogs callbacks,
 * so a missing callback makes that action do nothing. Current builds a record from the state
 * without side effects; TakeRecord also writes a cropped picture into the data folder.
 * DefaultGameModeDialogs supplies the desktop program menu, file dialogs, crop window, palette and
 * message box.
 */
#include "ui/game_mode_form.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSaveFile>
#include <QSignalBlocker>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "gamemodes/game_mode_store.h"
#include "gamemodes/program_link.h"
#include "platform/desktop/desktop_applications.h"
#include "platform/trace.h"
#include "profiles/identifier.h"
#include "profiles/storage.h"
#include "ui/dialogs.h"
#include "ui/hand_select_img_wnd.h"
#include "ui/skin_buttons.h"
#include "ui/skin_image.h"
#include "ui/skin_window.h"

namespace orvex {
namespace {

constexpr const char* kPictureExtension = ".png";
// Attempts at a picture name no file has yet.
constexpr int kPictureNameAttempts = 100;

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// An empty name, kNoImagePath itself, or any path ending in "/" plus it all count as no picture.
bool IsNoImage(const QString& file) {
    return file.isEmpty() || file == QLatin1String(kNoImagePath) ||
           file.endsWith(QLatin1String("/") + QLatin1String(kNoImagePath));
}

bool Is(const SNotify& msg, const char* name) {
    return msg.SenderName() == QLatin1String(name);
}

// The path as the kernel names a running program's executable: symbolic links resolved.
std::string ResolvedProgramPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    // On error the path is kept as given.
    return error ? path : resolved.string();
}

// The menu holds the file entry first, then one action per desktop application whose data is its
// index into applications.
std::optional<SProgramChoice> ChooseProgramFromDesktop(CSkinWindow& window, QWidget* anchor) {
    const CLanguageTable& language = window.Skin().Language();
    QMenu menu(&window);
    menu.setObjectName(QStringLiteral("gm_program_menu"));
    QAction* fileAction = menu.addAction(language.Text(QStringLiteral("gm_edit_program_file")));
    menu.addSeparator();
    // Without PATH, "/usr/bin:/bin" is searched.
    const char* path = std::getenv("PATH");
    const std::vector<SDesktopApplication> applications =
        ListDesktopApplications(ApplicationFolders(), path != nullptr ? path : "/usr/bin:/bin");
    for (size_t i = 0; i < applications.size(); ++i) {
        // A name from a desktop entry is shown as it is: a menu text, never markup.
        QAction* action =
            menu.addAction(Utf8(applications[i].name).replace(u'&', QStringLiteral("&&")));
        action->setData(qulonglong(i));
    }
    // The menu opens below the anchor's bottom-left corner, or at the cursor when there is no
    // anchor.
    const QPoint at =
        anchor != nullptr ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos();
    QAction* chosen = menu.exec(at);
    // A dismissed menu returns null.
    if (chosen == nullptr) {
        return std::nullopt;
    }
    if (chosen == fileAction) {
        const QString file = QFileDialog::getOpenFileName(
            &window, language.Text(QStringLiteral("gm_edit_program_file")),
            QStringLiteral("/usr/bin"),
            language.Text(QStringLiteral("gm_edit_program_files")) + QStringLiteral(" (*)"));
        if (file.isEmpty()) {
            return std::nullopt;
        }
        // A picked file gives a path with no desktop id.
        return SProgramChoice{file.toStdString(), {}};
    }
    const SDesktopApplication& application = applications[chosen->data().toULongLong()];
    return SProgramChoice{application.executable, application.id};
}

}  // namespace

// The callbacks keep references to window and storage, so they must not outlive them.
SGameModeDialogs DefaultGameModeDialogs(CSkinWindow& window, CStorage& storage) {
    SGameModeDialogs dialogs;
    dialogs.chooseProgram = [&window](QWidget* anchor) {
        return ChooseProgramFromDesktop(window, anchor);
    };
    dialogs.choosePictureFile = [&window] {
        const CLanguageTable& language = window.Skin().Language();
        return QFileDialog::getOpenFileName(
            &window, language.Text(QStringLiteral("gm_edit_picture_tip")), QString(),
            language.Text(QStringLiteral("gm_edit_picture_files")) +
                QStringLiteral(" (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
    };
    dialogs.cropPicture = [&window](const QString& file) -> std::optional<SPictureChoice> {
        CHandSelectImgWnd chooser(window.Skin(), &window);
        chooser.SetDpi(window.Dpi());
        // A picture that cannot be set, or a crop window not closed with 1, gives nothing.
        if (!chooser.SetPicture(file) || chooser.Exec() != 1) {
            return std::nullopt;
        }
        return chooser.Choice();
    };
    dialogs.chooseColour = [&window, &storage](QRgb current) -> std::optional<QRgb> {
        CPalletDialog dialog(window.Skin(), storage,
                             QString::fromLatin1(CPalletDialog::kDefaultLayout), current, &window);
        dialog.SetDpi(window.Dpi());
        if (!dialog.IsLoaded() || dialog.Exec() != CPalletDialog::kChosen) {
            return std::nullopt;
        }
        // The OR sets the alpha to opaque.
        return dialog.GetColor() | 0xFF000000u;
    };
    dialogs.message = [&window](const QString& key, int buttons) {
        return ShowMessageBox(window, QString(), key, true, buttons);
    };
    return dialogs;
}

// The form is a QObject child of the window.
CGameModeForm::CGameModeForm(CSkinWindow& window, CStorage& storage, const IClock& clock,
                             SGameModeDialogs dialogs, QString slotStyle)
    : QObject(&window),
      m_window(window),
      m_storage(storage),
      m_clock(clock),
      m_dialogs(std::move(dialogs)),
      m_slotStyle(std::move(slotStyle)) {
    m_slotGroup = new QButtonGroup(this);
    // Exclusive, so at most one slot is checked.
    m_slotGroup->setExclusive(true);
    if (auto* picture = qobject_cast<CHandImgButtonUI*>(Control("game_mode_handimage_btn"))) {
        picture->SetAttribute(QStringLiteral("deletenormalimage"),
                              QStringLiteral("file='gamemode/del_normal.png'"));
        picture->SetAttribute(QStringLiteral("deletehotimage"),
                              QStringLiteral("file='gamemode/del_hot.png'"));
        picture->setCursor(Qt::PointingHandCursor);
    }
    // The user's texts are never markup nor language references.
    for (const char* name : {"game_mode_name_edit", "linkname_edit"}) {
        if (QWidget* edit = Control(name)) {
            // Clearing the text-key property stops the window from treating the user's text as a
            // language key.
            edit->setProperty(kTextKeyProperty, QVariant());
        }
    }
    if (auto* tip = qobject_cast<QLabel*>(Control("game_mode_name_label"))) {
        tip->setTextFormat(Qt::PlainText);
        tip->setProperty("hint", true);
    }
    if (auto* note = qobject_cast<QLabel*>(Control("link_switch_label"))) {
        note->setProperty("hint", true);
    }
    // Shows the note for the default switch support until the owner sets the real one.
    SetSwitchSupport(m_support);
}

QWidget* CGameModeForm::Control(const char* name) const {
    return m_window.FindControl<QWidget>(QString::fromLatin1(name));
}

void CGameModeForm::SetSwitchSupport(EActiveWindowSupport support) {
    m_support = support;
    const char* key = support == EActiveWindowSupport::X11            ? "gm_switch_x11"
                      : support == EActiveWindowSupport::XWaylandOnly ? "gm_switch_xwayland"
                                                                      : "gm_switch_unavailable";
    QWidget* note = Control("link_switch_label");
    m_window.SetTextKey(note, QString::fromLatin1(key));
}

// The records are copied for the duplicate-program check in ChooseProgram.
void CGameModeForm::Load(const std::vector<SGameModeRecord>& records, int hardwareCount, int index,
                         const SGameModeRecord& record) {
    m_records = records;
    m_index = index;
    m_record = record;
    m_loadedName = Utf8(record.name);
    m_picture = {Utf8(record.imagePath), std::nullopt};
    // A link with neither a path nor a desktop id counts as no link, and both fields are cleared.
    m_appLink = record.appLink && (!record.appPath.empty() || !record.desktopId.empty());
    m_appPath = m_appLink ? record.appPath : std::string();
    m_desktopId = m_appLink ? record.desktopId : std::string();
    m_colour = record.IndicatorColour();
    // Add (-1) and indices past hardwareCount start as software.
    m_hardware = index >= 0 && index < hardwareCount;
    if (auto* edit = qobject_cast<QLineEdit*>(Control("game_mode_name_edit"))) {
        // Signals are blocked so loading the name does not emit textChanged.
        const QSignalBlocker quiet(edit);
        edit->setText(m_loadedName);
    }
    BuildSlotList(records, hardwareCount);
    SetHardware(m_hardware);
    ShowNameTip();
    ShowPicture();
    ShowProgram();
    ShowColour();
}

void CGameModeForm::BuildSlotList(const std::vector<SGameModeRecord>& records, int hardwareCount) {
    QWidget* list = Control("hardware_gm_list");
    // Old rows are ungrouped and renamed before deleteLater, so lookups for "hardware_check_k"
    // cannot find a row still waiting to be deleted.
    for (const QPointer<QWidget>& row : m_slotRows) {
        if (row) {
            if (auto* button = qobject_cast<QAbstractButton*>(row.data())) {
                m_slotGroup->removeButton(button);
            }
            row->setObjectName(QString());
            row->hide();
            row->deleteLater();
        }
    }
    m_slotRows.clear();
    auto* grid = list != nullptr ? qobject_cast<QGridLayout*>(list->layout()) : nullptr;
    if (grid == nullptr) {
        return;
    }
    const QString format = m_window.Skin().Language().Text(QStringLiteral("gm_edit_slot_text"));
    // A list without hardware game modes offers slot 0.
    const int rows = std::max(hardwareCount, 1);
    for (int k = 0; k < rows; ++k) {
        auto* row = new QCheckBox(list);
        row->setObjectName(QStringLiteral("hardware_check_%1").arg(k));
        row->setProperty("skinStyle", m_slotStyle);
        row->setFocusPolicy(Qt::NoFocus);
        row->setMinimumHeight(30);
        // Only rows holding a hardware game mode show a name; the single row of an empty list
        // shows none.
        const QString name = k < int(records.size()) && k < hardwareCount
                                 ? Utf8(records[size_t(k)].name)
                                 : QString();
        // The name is the user's text: put in as an argument, never read as a format.
        QString label = format;
        // "%d" is replaced before the name goes in, so a "%d" in the name stays. With "Slot %d:
        // %s", k = 2 and the name "Race", the label is "Slot 3: Race"; only the first %s is
        // filled.
        label.replace(QStringLiteral("%d"), QString::number(k + 1));
        const qsizetype at = label.indexOf(QStringLiteral("%s"));
        if (at >= 0) {
            label.replace(at, 2, name);
        }
        row->setText(label.replace(u'&', QStringLiteral("&&")));
        // The button id is the slot index, which ChosenSlot returns.
        m_slotGroup->addButton(row, k);
        // With 7 rows in 3 columns, row 5 goes to grid row 1, column 2.
        grid->addWidget(row, k / m_slotColumns, k % m_slotColumns);
        m_window.AttachControl(row);
        m_slotRows.emplace_back(row);
    }
}

void CGameModeForm::SetSlotColumns(int columns) {
    columns = std::max(columns, 1);
    QWidget* list = Control("hardware_gm_list");
    auto* grid = list != nullptr ? qobject_cast<QGridLayout*>(list->layout()) : nullptr;
    // Without a grid the count is only remembered, and the same count changes nothing.
    if (grid == nullptr || columns == m_slotColumns) {
        m_slotColumns = columns;
        return;
    }
    m_slotColumns = columns;
    // The rows are taken out, then put back at positions for the new column count.
    for (const QPointer<QWidget>& row : m_slotRows) {
        if (row) {
            grid->removeWidget(row);
        }
    }
    for (int k = 0; k < int(m_slotRows.size()); ++k) {
        if (m_slotRows[size_t(k)]) {
            grid->addWidget(m_slotRows[size_t(k)], k / columns, k % columns);
        }
    }
}

int CGameModeForm::ChosenSlot() const {
    const int id = m_slotGroup->checkedId();
    // checkedId is -1 when nothing is checked.
    return id >= 0 ? id : kNoSlot;
}

void CGameModeForm::SetHardware(bool hardware) {
    m_hardware = hardware;
    for (const char* name : {"hardwarecheck", "softwarecheck"}) {
        if (auto* check = qobject_cast<QAbstractButton*>(Control(name))) {
            // Blocking signals keeps these programmatic changes from emitting anything from the
            // buttons.
            const QSignalBlocker quiet(check);
            check->setCheckable(true);
            // The first letter tells hardwarecheck from softwarecheck.
            check->setChecked((name[0] == 'h') == hardware);
        }
    }
}

QString CGameModeForm::Name() const {
    const auto* edit = qobject_cast<const QLineEdit*>(Control("game_mode_name_edit"));
    return edit != nullptr ? edit->text().trimmed() : QString();
}

void CGameModeForm::RestoreName() {
    if (auto* edit = qobject_cast<QLineEdit*>(Control("game_mode_name_edit"))) {
        edit->setText(m_loadedName);
    }
}

void CGameModeForm::ShowNameTip() {
    QWidget* tip = Control("game_mode_name_label");
    if (tip == nullptr) {
        return;
    }
    // The tip shows only while the name is not empty.
    if (Name().isEmpty()) {
        m_window.SetControlText(tip, QString());
    } else {
        m_window.SetTextKey(tip, QStringLiteral("gm_name_tip"));
    }
}

QString CGameModeForm::PictureDescription() const {
    if (IsNoImage(m_picture.file)) {
        return FileImageDesc(QString::fromLatin1(kNoImagePath));
    }
    return FileImageDesc(m_picture.file, m_picture.crop);
}

void CGameModeForm::ShowPicture() {
    if (auto* picture = qobject_cast<CHandImgButtonUI*>(Control("game_mode_handimage_btn"))) {
        picture->SetHandImage(PictureDescription());
        // With no picture the delete mark is hidden.
        picture->SetNoDelete(IsNoImage(m_picture.file));
    }
}

void CGameModeForm::ShowProgram() {
    QString name;
    if (m_appLink) {
        name = Utf8(ProgramName());
    }
    if (auto* edit = qobject_cast<QLineEdit*>(Control("linkname_edit"))) {
        edit->setText(name);
        edit->setToolTip(m_appLink ? Utf8(m_appPath) : QString());
    }
    if (QWidget* clear = Control("linkclear_btn")) {
        // Clear is enabled only while a program is linked.
        clear->setEnabled(m_appLink);
    }
}

void CGameModeForm::ShowColour() {
    SetOptionColour(Control("lighting_btn"), m_colour);
}

// Returns true for any notification from the form's controls, slot rows included, while only the
// listed types act.
bool CGameModeForm::Notify(const SNotify& msg) {
    const bool click = msg.type == QLatin1String(notify::kClick);
    if (Is(msg, "game_mode_handimage_btn")) {
        if (click) {
            ChoosePicture();
        } else if (msg.type == QLatin1String("click_handdelete")) {
            ResetPicture();
        }
        return true;
    }
    if (Is(msg, "linkfile_edit")) {
        if (click) {
            ChooseProgram();
        }
        return true;
    }
    if (Is(msg, "linkclear_btn")) {
        if (click) {
            m_appLink = false;
            m_appPath.clear();
            m_desktopId.clear();
            ShowProgram();
        }
        return true;
    }
    if (Is(msg, "lighting_btn")) {
        if (click) {
            ChooseColour();
        }
        return true;
    }
    if (Is(msg, "game_mode_name_edit")) {
        if (msg.type == QLatin1String(notify::kTextChanged)) {
            ShowNameTip();
        }
        return true;
    }
    if (Is(msg, "hardwarecheck") || Is(msg, "softwarecheck")) {
        // Only a change with a non-zero wParam acts; m_hardware is set from which check sent it.
        if (msg.type == QLatin1String(notify::kSelectChanged) && msg.wParam != 0) {
            m_hardware = Is(msg, "hardwarecheck");
            emit PlacementChanged(m_hardware);
        }
        return true;
    }
    return msg.SenderName().startsWith(QLatin1String("hardware_check_"));
}

void CGameModeForm::ChoosePicture() {
    // Both callbacks are needed, and a cancel at either step keeps the current picture.
    if (!m_dialogs.choosePictureFile || !m_dialogs.cropPicture) {
        return;
    }
    const QString file = m_dialogs.choosePictureFile();
    if (file.isEmpty()) {
        return;
    }
    const std::optional<SPictureChoice> chosen = m_dialogs.cropPicture(file);
    if (!chosen || chosen->file.isEmpty()) {
        return;
    }
    m_picture = *chosen;
    ShowPicture();
}

void CGameModeForm::ResetPicture() {
    // With a message callback, only the answer 1 resets; without one the reset is immediate.
    if (m_dialogs.message && m_dialogs.message(QStringLiteral("message_text_23"), 1) != 1) {
        return;
    }
    m_picture = {QString::fromLatin1(kNoImagePath), std::nullopt};
    ShowPicture();
}

void CGameModeForm::ChooseProgram() {
    if (!m_dialogs.chooseProgram) {
        return;
    }
    const std::optional<SProgramChoice> chosen = m_dialogs.chooseProgram(Control("linkfile_edit"));
    // A program is a path, or a desktop entry whose windows name it.
    const bool path = chosen && chosen->path.find('/') != std::string::npos;
    if (!chosen || (!path && chosen->desktopId.empty())) {
        return;
    }
    SGameModeRecord candidate;
    candidate.appLink = true;
    candidate.appPath = path ? ResolvedProgramPath(chosen->path) : std::string();
    candidate.desktopId = chosen->desktopId;
    // A program already linked by another record, m_index excluded, is refused with
    // message_text_13 and the link stays as it was.
    if (FindLinkedElsewhere(m_records, candidate, m_index) >= 0) {
        if (m_dialogs.message) {
            m_dialogs.message(QStringLiteral("message_text_13"), 0);
        }
        return;
    }
    m_appLink = true;
    m_appPath = candidate.appPath;
    m_desktopId = candidate.desktopId;
    ShowProgram();
}

void CGameModeForm::ChooseColour() {
    if (!m_dialogs.chooseColour) {
        return;
    }
    if (const std::optional<QRgb> colour = m_dialogs.chooseColour(m_colour)) {
        // Alpha is forced opaque whatever the callback returned.
        m_colour = *colour | 0xFF000000u;
        ShowColour();
    }
}

std::string CGameModeForm::ProgramName() const {
    if (!m_appPath.empty()) {
        return ProgramFileName(m_appPath);
    }
    // A desktop entry without a program of its own is named by its id.
    std::string id = m_desktopId;
    constexpr std::string_view kEnding = ".desktop";
    // "steam.desktop" becomes "steam", while ".desktop" alone is kept whole because the id must be
    // longer than the ending.
    if (id.size() > kEnding.size() && id.ends_with(kEnding)) {
        id.resize(id.size() - kEnding.size());
    }
    return id;
}

SGameModeRecord CGameModeForm::Current() const {
    // Starting from the loaded record carries over fields the form does not edit.
    SGameModeRecord record = m_record;
    record.name = Name().toStdString();
    record.appLink = m_appLink;
    record.appPath = m_appLink ? m_appPath : std::string();
    record.appName = m_appLink ? ProgramName() : std::string();
    record.desktopId = m_appLink ? m_desktopId : std::string();
    record.imagePath =
        IsNoImage(m_picture.file) ? std::string(kNoImagePath) : m_picture.file.toStdString();
    // Only the colour channels are stored; the alpha is dropped.
    record.red = static_cast<uint8_t>(qRed(m_colour));
    record.green = static_cast<uint8_t>(qGreen(m_colour));
    record.blue = static_cast<uint8_t>(qBlue(m_colour));
    record.hardware = m_hardware;
    return record;
}

std::optional<SGameModeRecord> CGameModeForm::TakeRecord() {
    SGameModeRecord record = Current();
    // Only a cropped picture is written. Afterwards m_picture has no crop, so a second TakeRecord
    // reuses the stored file.
    if (m_picture.crop && !IsNoImage(m_picture.file)) {
        const std::string stored = StorePicture();
        if (stored.empty()) {
            return std::nullopt;
        }
        record.imagePath = stored;
        m_picture = {Utf8(stored), std::nullopt};
    }
    return record;
}

std::string CGameModeForm::StorePicture() {
    // The chosen part becomes a picture of its own in the data folder, so the game mode keeps
    // it when the original file moves or goes.
    const QImage image = LoadSkinImage(&m_window.Skin(), m_picture.file);
    if (image.isNull()) {
        TraceF("game-mode picture %s cannot be read", m_picture.file.toUtf8().constData());
        return {};
    }
    const QImage part = image.copy(*m_picture.crop);
    // Names come from NewIdentifier; on a clash, "_1" to "_99" are appended in turn.
    const std::string base = NewIdentifier(m_clock);
    for (int attempt = 0; attempt < kPictureNameAttempts; ++attempt) {
        const std::string identifier = attempt == 0 ? base : base + "_" + std::to_string(attempt);
        const std::filesystem::path path =
            m_storage.Paths().IdentifierFile(identifier, kPictureExtension);
        std::error_code ignored;
        // An empty path or an existing file moves on to the next name.
        if (path.empty() || std::filesystem::exists(path, ignored)) {
            continue;
        }
        // QSaveFile replaces the target only on commit, so a failed write leaves no partial file.
        QSaveFile file(QString::fromStdString(path.string()));
        if (!m_storage.Paths().EnsureDataDir() || !file.open(QIODevice::WriteOnly) ||
            !part.save(&file, "PNG") || !file.commit()) {
            TraceF("game-mode picture %s not written", path.c_str());
            return {};
        }
        return path.string();
    }
    // When every name is taken, the result is empty, TakeRecord gives nothing and the editor fails
    // with DocumentFailed.
    return {};
}

}  // namespace orvex
