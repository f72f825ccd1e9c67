// The page of the cloud lists: the local documents to upload, the user's own items and the
// items everyone shared, with their transfers. The stores of the data folder are used by one
// transfer at a time, on its worker; the window reads them only while no transfer runs.

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>

#include "gamemodes/game_mode_store.h"
#include "macros/macro_store.h"
#include "profiles/json_file.h"
#include "profiles/storage.h"
#include "ui/cloud_wnd.h"
#include "ui/dialogs.h"

namespace orvex {

namespace {

// Slot numbers given to Run and SlotBusy. Uploads, downloads and shares all use kSlotTransfer and
// check it before starting, while fetches, grades and deletes have slots of their own.
enum EListSlot { kSlotFetch = 20, kSlotTransfer = 21, kSlotGrade = 22, kSlotDelete = 23 };
// Order in which RefreshLists queries the categories; the fetched items are appended in this
// order, public and personal ones into separate vectors.
constexpr int kCategories[] = {kCloudMacro, kCloudLight, kCloudGameMode};
// Category of each Game_mode_share combo entry, in the order BuildLists adds its texts; callers
// clamp the index to 0-2, so no selection (-1) reads as game modes.
constexpr int kKinds[] = {kCloudGameMode, kCloudMacro, kCloudLight};  // "Game_mode_share"

// Converts with the explicit byte count, so the whole string is taken as UTF-8, embedded zero
// bytes included.
QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Every {"Guid", "LightName"} of the animation list, wherever it sits.
void CollectAnimations(const Json::Value& value,
                       std::vector<std::pair<std::string, std::string>>& out) {
    // A matching object is recorded and still searched member by member, so nested entries are
    // found too; each pair is stored as (LightName, Guid), the order FillLocalList unpacks as name
    // and guid.
    if (value.isObject()) {
        if (value["Guid"].isString() && value["LightName"].isString()) {
            out.emplace_back(value["LightName"].asString(), value["Guid"].asString());
        }
        for (const auto& member : value.getMemberNames()) {
            CollectAnimations(value[member], out);
        }
    } else if (value.isArray()) {
        for (const Json::Value& element : value) {
            CollectAnimations(element, out);
        }
    }
}

}  // namespace

// Builds the storage over the data and defaults folders, then the game mode and macro stores on
// it; the clock is a function-local static, so it lives to the end of the program.
void CCloudWnd::BuildLists() {
    m_storage = std::make_unique<CStorage>(CStoragePaths(m_dataDir, m_options.defaultsDir));
    static const CSystemClock kClock;
    m_gameModes = std::make_unique<CGameModeStore>(*m_storage, kClock);
    m_macros = std::make_unique<CMacroStore>(*m_storage, kClock);
    if (auto* kinds = FindControl<QComboBox>(QStringLiteral("Game_mode_share"))) {
        for (const char* key :
             {"cloud_kind_game_modes", "cloud_kind_macros", "cloud_kind_lights"}) {
            kinds->addItem(Skin().Language().Text(QString::fromLatin1(key)));
        }
    }
    if (auto* grades = FindControl<QComboBox>(QStringLiteral("grade_combo"))) {
        // Grades are offered from 5 down to 1; each entry's text repeats one character grade
        // times, and its data holds the grade, which GradeSelected reads back.
        for (int grade = 5; grade >= 1; --grade) {
            grades->addItem(QString(grade, QChar(0x2605)), grade);
        }
    }
    // Several rows can be selected in the cloud lists, which Selected collects; the local list is
    // worked with check boxes, so selection is switched off there.
    for (const char* name : {"personal_cloud_list", "share_cloud_list"}) {
        if (auto* list = FindControl<QListWidget>(QString::fromLatin1(name))) {
            list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
    }
    if (auto* list = FindControl<QListWidget>(QStringLiteral("gamemode_list"))) {
        list->setSelectionMode(QAbstractItemView::NoSelection);
    }
}

void CCloudWnd::OnLoggedIn() {
    FillLocalList();
    RefreshLists();
}

void CCloudWnd::FillLocalList() {
    auto* list = FindControl<QListWidget>(QStringLiteral("gamemode_list"));
    const auto* kinds = FindControl<QComboBox>(QStringLiteral("Game_mode_share"));
    // Skipped while a transfer holds kSlotTransfer, because the Load calls below would use the
    // stores that transfer's worker is using.
    if (list == nullptr || kinds == nullptr || SlotBusy(kSlotTransfer)) {
        return;
    }
    // m_localItems and the rows are rebuilt in the same order, so row i of gamemode_list is
    // m_localItems[i], which UploadChecked relies on.
    m_localItems.clear();
    switch (kKinds[std::clamp(kinds->currentIndex(), 0, 2)]) {
        case kCloudGameMode:
            m_gameModes->Load();
            for (int i = 0; i < m_gameModes->Count(); ++i) {
                m_localItems.emplace_back(m_gameModes->Records()[static_cast<size_t>(i)].name,
                                          m_gameModes->DocumentPath(i));
            }
            break;
        case kCloudMacro:
            m_macros->Load();
            for (size_t i = 0; i < m_macros->Count(); ++i) {
                m_localItems.emplace_back(m_macros->Entries()[i].name, m_macros->MacroFilePath(i));
            }
            break;
        default: {
            std::vector<std::pair<std::string, std::string>> animations;
            // Light entries come from the animations found in talmo_light.config; one is listed
            // only when the .light file for its Guid exists, and an empty path counts as absent.
            CollectAnimations(m_storage->Read(m_storage->Paths().DataFile("talmo_light.config")),
                              animations);
            for (const auto& [name, guid] : animations) {
                const auto path = m_storage->Paths().IdentifierFile(guid, ".light");
                if (!path.empty() && std::filesystem::exists(path)) {
                    m_localItems.emplace_back(name, path);
                }
            }
        }
    }
    list->clear();
    for (const auto& [name, path] : m_localItems) {
        auto* row = new QListWidgetItem(FromUtf8(name), list);
        // Rows can be checked but not selected; UploadChecked reads the check state.
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
    }
}

// Needs a logged-in account. The worker only fills local vectors; the window's members and lists
// are changed by the callable it returns.
void CCloudWnd::RefreshLists() {
    if (!m_account || !m_account->LoggedIn()) {
        return;
    }
    CCloudSharing sharing(*m_account, *m_storage);
    Run(kSlotFetch, [this, sharing](std::stop_token stop) -> Done {
        std::vector<SCloudItem> publicItems;
        std::vector<SCloudItem> personalItems;
        SCloudOutcome outcome;
        // Six requests: each category, public then personal. The first failure ends both loops,
        // and nothing gathered is kept, since the items are stored only when the outcome is Ok.
        for (const int category : kCategories) {
            for (const bool personal : {false, true}) {
                std::vector<SCloudItem> items;
                outcome = sharing.List(category, personal, items, stop);
                if (!outcome.Ok()) {
                    break;
                }
                auto& target = personal ? personalItems : publicItems;
                target.insert(target.end(), items.begin(), items.end());
            }
            if (!outcome.Ok()) {
                break;
            }
        }
        return [this, outcome, publicItems, personalItems] {
            if (!outcome.Ok()) {
                ShowTransfer(ResultText(outcome), false);  // the lists stay as they were
                return;
            }
            m_publicItems = publicItems;
            m_personalItems = personalItems;
            ShowLists();
        };
    });
}

// Each row shows the name, GradeShown() copies of one character, and in the public list the owner;
// the update time becomes the tooltip. Rows follow the vectors' order, which Selected depends on.
void CCloudWnd::ShowLists() {
    const auto fill = [this](const char* name, const std::vector<SCloudItem>& items,
                             bool withUser) {
        auto* list = FindControl<QListWidget>(QString::fromLatin1(name));
        if (list == nullptr) {
            return;
        }
        list->clear();
        for (const SCloudItem& item : items) {
            QString text = FromUtf8(item.name) + QStringLiteral("  ") +
                           QString(item.GradeShown(), QChar(0x2605));
            if (withUser) {
                text += QStringLiteral("  · ") + FromUtf8(item.userName);
            }
            auto* row = new QListWidgetItem(text, list);
            row->setToolTip(FromUtf8(item.updatedAt));
        }
    };
    fill("personal_cloud_list", m_personalItems, false);
    fill("share_cloud_list", m_publicItems, true);
}

// Maps selected rows back to items by index, stopping at the shorter of the list and the vector.
std::vector<SCloudItem> CCloudWnd::Selected(bool personal) const {
    std::vector<SCloudItem> out;
    const auto* list = FindControl<QListWidget>(personal ? QStringLiteral("personal_cloud_list")
                                                         : QStringLiteral("share_cloud_list"));
    const auto& items = personal ? m_personalItems : m_publicItems;
    if (list == nullptr) {
        return out;
    }
    for (int row = 0; row < list->count() && row < static_cast<int>(items.size()); ++row) {
        if (list->item(row)->isSelected()) {
            out.push_back(items[static_cast<size_t>(row)]);
        }
    }
    return out;
}

// Sets the status text, a plain text or a %[key] string as the callers pass it, and shows or hides
// the progress bar, resetting it to 0 of 100 either way.
void CCloudWnd::ShowTransfer(const QString& textOrKey, bool busy) {
    SetText("down_time", textOrKey);
    if (auto* progress = FindControl<QProgressBar>(QStringLiteral("cloud_progress"))) {
        progress->setVisible(busy);
        progress->setRange(0, 100);
        progress->setValue(0);
    }
}

// For example, doneKey cloud_upload_done gives %[cloud_upload_done] on success; a local storage
// failure has its own key, and every other failure takes ResultText.
QString CCloudWnd::TransferText(const SCloudOutcome& outcome, const char* doneKey) const {
    if (outcome.Ok()) {
        return QStringLiteral("%[") + QLatin1String(doneKey) + QStringLiteral("]");
    }
    if (outcome.result == ECloudResult::StorageFailed) {
        return QStringLiteral("%[cloud_err_local_write]");
    }
    return ResultText(outcome);
}

// The callback turns done of total into a percent (250 of 1000 gives 25) and queues the update to
// the bar's thread; a destroyed bar is skipped, and a total of 0 or less sends nothing.
HttpProgress CCloudWnd::TransferProgress() {
    QPointer<QProgressBar> bar = FindControl<QProgressBar>(QStringLiteral("cloud_progress"));
    return [bar](double total, double done) {
        if (total <= 0) {
            return;
        }
        const int percent = static_cast<int>(done * 100 / total);
        QMetaObject::invokeMethod(
            bar.data(),
            [bar, percent] {
                if (bar) {
                    bar->setValue(percent);
                }
            },
            Qt::QueuedConnection);
    };
}

// share is true for upload_cloud and false for upload_personal_cloud; the category comes from the
// kind combo as it stands when the upload starts.
void CCloudWnd::UploadChecked(bool share) {
    const auto* list = FindControl<QListWidget>(QStringLiteral("gamemode_list"));
    const auto* kinds = FindControl<QComboBox>(QStringLiteral("Game_mode_share"));
    if (!m_account || list == nullptr || kinds == nullptr || SlotBusy(kSlotTransfer)) {
        return;
    }
    const int category = kKinds[std::clamp(kinds->currentIndex(), 0, 2)];
    std::vector<std::pair<std::string, std::filesystem::path>> chosen;
    // Checked rows map to m_localItems by index, up to the shorter of the two.
    for (int row = 0; row < list->count() && row < static_cast<int>(m_localItems.size()); ++row) {
        if (list->item(row)->checkState() == Qt::Checked) {
            chosen.push_back(m_localItems[static_cast<size_t>(row)]);
        }
    }
    if (chosen.empty()) {
        return;
    }
    ShowTransfer(QStringLiteral("%[cloud_uploading]"), true);
    CCloudSharing sharing(*m_account, *m_storage);
    // Items are uploaded one after another; the first failure stops the rest and is what the
    // status shows. The lists are fetched again whatever the outcome.
    Run(kSlotTransfer,
        [this, sharing, chosen, category, share,
         progress = TransferProgress()](std::stop_token stop) -> Done {
            SCloudOutcome outcome;
            for (const auto& [name, path] : chosen) {
                outcome = sharing.Upload(path, name, category, share, stop, progress);
                if (!outcome.Ok()) {
                    break;
                }
            }
            return [this, outcome] {
                ShowTransfer(TransferText(outcome, "cloud_upload_done"), false);
                RefreshLists();
            };
        });
}

// personal picks which cloud list's selection is downloaded; afterwards the local list is rebuilt
// for the current kind.
void CCloudWnd::DownloadSelected(bool personal) {
    const std::vector<SCloudItem> chosen = Selected(personal);
    if (!m_account || chosen.empty() || SlotBusy(kSlotTransfer)) {
        return;
    }
    ShowTransfer(QStringLiteral("%[cloud_downloading]"), true);
    CCloudSharing sharing(*m_account, *m_storage);
    Run(kSlotTransfer,
        [this, sharing, chosen, progress = TransferProgress()](std::stop_token stop) -> Done {
            SCloudOutcome outcome;
            for (const SCloudItem& item : chosen) {
                std::string added;
                // Both stores are reloaded before every item, so each download starts from their
                // current state on disk.
                m_gameModes->Load();
                m_macros->Load();
                outcome = sharing.Download(item, *m_gameModes, *m_macros, added, stop, progress);
                if (!outcome.Ok()) {
                    break;
                }
            }
            return [this, outcome] {
                ShowTransfer(TransferText(outcome, "cloud_download_done"), false);
                FillLocalList();
            };
        });
}

// Kept are only items whose originalName passes IsSafeCloudFileName for their category and names
// an existing file in the data folder.
void CCloudWnd::ShareSelected() {
    // An own item is shared by uploading its local document again, publicly.
    std::vector<std::pair<SCloudItem, std::filesystem::path>> chosen;
    for (const SCloudItem& item : Selected(true)) {
        if (IsSafeCloudFileName(item.originalName, item.category)) {
            const auto path = m_dataDir / item.originalName;
            if (std::filesystem::exists(path)) {
                chosen.emplace_back(item, path);
            }
        }
    }
    // Candidates are gathered before this check, so a missing account or busy transfer ends here
    // silently; a selection without any local file shows cloud_not_local.
    if (!m_account || SlotBusy(kSlotTransfer)) {
        return;
    }
    if (chosen.empty()) {
        ShowTransfer(QStringLiteral("%[cloud_not_local]"), false);
        return;
    }
    ShowTransfer(QStringLiteral("%[cloud_uploading]"), true);
    CCloudSharing sharing(*m_account, *m_storage);
    Run(kSlotTransfer, [this, sharing, chosen](std::stop_token stop) -> Done {
        SCloudOutcome outcome;
        for (const auto& [item, path] : chosen) {
            outcome = sharing.Upload(path, item.name, item.category, true, stop);
            if (!outcome.Ok()) {
                break;
            }
        }
        return [this, outcome] {
            ShowTransfer(TransferText(outcome, "cloud_upload_done"), false);
            RefreshLists();
        };
    });
}

// Deletes the selected personal items. m_confirm, when set, replaces the message box, and only a
// box result of 1 counts as yes.
void CCloudWnd::DeleteSelected() {
    const std::vector<SCloudItem> chosen = Selected(true);
    if (!m_account || chosen.empty()) {
        return;
    }
    const QString question = QStringLiteral("cloud_delete_confirm");
    const bool confirmed =
        m_confirm ? m_confirm(question) : ShowMessageBox(*this, QString(), question, true, 1) == 1;
    if (!confirmed) {
        return;
    }
    CCloudSharing sharing(*m_account, *m_storage);
    Run(kSlotDelete, [this, sharing, chosen](std::stop_token stop) -> Done {
        SCloudOutcome outcome;
        for (const SCloudItem& item : chosen) {
            outcome = sharing.Delete(item, stop);
            if (!outcome.Ok()) {
                break;
            }
        }
        return [this, outcome] {
            // Success clears the status line; either way the lists are fetched again, so items
            // deleted before a failure also disappear from them.
            ShowTransfer(outcome.Ok() ? QString() : ResultText(outcome), false);
            RefreshLists();
        };
    });
}

// Grades the selected public items with the grade held as the combo entry's data, 5 to 1.
void CCloudWnd::GradeSelected() {
    const std::vector<SCloudItem> chosen = Selected(false);
    const auto* grades = FindControl<QComboBox>(QStringLiteral("grade_combo"));
    if (!m_account || chosen.empty() || grades == nullptr) {
        return;
    }
    const int grade = grades->currentData().toInt();
    CCloudSharing sharing(*m_account, *m_storage);
    Run(kSlotGrade, [this, sharing, chosen, grade](std::stop_token stop) -> Done {
        SCloudOutcome outcome;
        for (const SCloudItem& item : chosen) {
            outcome = sharing.Grade(item, grade, stop);
            if (!outcome.Ok()) {
                break;
            }
        }
        return [this, outcome] {
            ShowTransfer(outcome.Ok() ? QString() : ResultText(outcome), false);
            RefreshLists();
        };
    });
}

// True when the name is one of this page's buttons, false so the caller can handle it; paired
// buttons share a handler and differ only by the bool passed.
bool CCloudWnd::OnListClick(const QString& name) {
    const auto is = [&name](const char* control) { return name == QLatin1String(control); };
    if (is("cloud_public_refresh")) {
        RefreshLists();
    } else if (is("upload_cloud") || is("upload_personal_cloud")) {
        UploadChecked(is("upload_cloud"));
    } else if (is("cloud_personal_download") || is("cloud_public_download")) {
        DownloadSelected(is("cloud_personal_download"));
    } else if (is("cloud_personal_upload")) {
        ShareSelected();
    } else if (is("cloud_personal_delete")) {
        DeleteSelected();
    } else if (is("cloud_grade_btn")) {
        GradeSelected();
    } else {
        return false;
    }
    return true;
}

}  // namespace orvex
