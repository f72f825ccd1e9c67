/*
 * Drives the game-mode page: the store's game modes become a column of checkable buttons, and the
 * chosen one is handed to the shared form for editing. Open and the list buttons go through
 * LoadGameMode, which sets m_index, fills the form and checks the matching button. Save reloads
 * the store, finds the edited game mode again by identifier, checks the form's values and writes
 * them with a placement, then rebuilds the list. Clicks on the save and list buttons are handled
 * here; every other notification goes to the form.
 */
#include "ui/game_mode_page.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "platform/trace.h"
#include "ui/skin_image.h"

namespace orvex {
namespace {

constexpr QSize kIconSize{60, 39};

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The game mode's picture with its indicator colour in the corner, as the bar shows it.
QIcon GameModeIcon(const CSkinResources& skin, const SGameModeRecord& record, int scale) {
    // The pixmap is drawn at scale times the size the buttons show, and an empty image path uses
    // kNoImagePath; at scale 2 it is 120x78 with a 20x20 indicator square in its top-left corner.
    const QSize size = kIconSize * scale;
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    DrawImageDesc(painter, pixmap.rect(), &skin,
                  FileImageDesc(Utf8(record.imagePath.empty() ? std::string(kNoImagePath)
                                                              : record.imagePath)));
    const int corner = 10 * scale;
    painter.fillRect(QRect(0, 0, corner, corner), QColor::fromRgba(record.IndicatorColour()));
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

CGameModePage::CGameModePage(const CSkinResources& skin, CStorage& storage, const IClock& clock,
                             QWidget* parent)
    : CSkinWindow(skin, QStringLiteral("GMPAGE"), parent),
      m_store(std::make_unique<CGameModeStore>(storage, clock)) {
    setObjectName(QStringLiteral("game_mode_page"));
    // The page counts as loaded only when the layout parsed and holds the list container that
    // BuildList fills; construction goes on either way, so Form and Store stay usable.
    m_loaded = LoadLayout(QString::fromLatin1(kLayout)) &&
               FindControl<QWidget>(QStringLiteral("game_mode_list_layout")) != nullptr;
    if (!m_loaded) {
        Trace("GMPAGE layout not built");
    }
    m_buttons = new QButtonGroup(this);
    m_buttons->setExclusive(true);
    m_form = new CGameModeForm(*this, storage, clock, DefaultGameModeDialogs(*this, storage),
                               QStringLiteral("hardware_gm_list_style"));
    m_form->SetSwitchSupport(CurrentActiveWindowSupport());
    m_form->SetSlotColumns(1);
    // Switching between hardware and software re-runs Arrange to show or hide the slot page.
    connect(m_form, &CGameModeForm::PlacementChanged, this, [this] { Arrange(); });
}

void CGameModePage::Arrange() {
    // An index below HardwareCount is taken as a game mode already in hardware, which keeps its
    // own slot on Save; so the slot page shows only when the form asks for hardware for one that
    // is not.
    const bool wasHardware = m_index >= 0 && m_index < m_store->HardwareCount();
    if (QWidget* slotPage = FindControl<QWidget>(QStringLiteral("gm_slot_page"))) {
        slotPage->setVisible(m_form->IsHardware() && !wasHardware);
    }
}

CGameModePage::~CGameModePage() = default;

void CGameModePage::Open(const std::string& uuid) {
    m_store->Load();
    BuildList();
    // An empty or unknown identifier falls back to the store's selected index, and to the first
    // game mode when that index is past the end.
    int index = uuid.empty() ? -1 : m_store->FindByIdentifier(uuid);
    if (index < 0) {
        const int selected = m_store->SelectedIndex();
        index = selected < m_store->Count() ? selected : 0;
    }
    LoadGameMode(index);
}

void CGameModePage::BuildList() {
    QWidget* list = FindControl<QWidget>(QStringLiteral("game_mode_list_layout"));
    auto* rows = list != nullptr ? qobject_cast<QBoxLayout*>(list->layout()) : nullptr;
    // Old buttons leave the group and lose their object name so that no lookup or click by name
    // reaches them; they are deleted through the event loop, not at once.
    for (const QPointer<QAbstractButton>& button : m_listButtons) {
        if (button) {
            m_buttons->removeButton(button);
            button->setObjectName(QString());
            button->hide();
            button->deleteLater();
        }
    }
    m_listButtons.clear();
    if (rows == nullptr) {
        return;
    }
    // If Scaled(2) returns 4 the icons are drawn at scale 2; any result under 4 gives scale 1.
    const int scale = std::max(1, Scaled(2) / 2);
    for (int i = 0; i < m_store->Count(); ++i) {
        const SGameModeRecord& record = m_store->Records()[size_t(i)];
        auto* button = new QPushButton(list);
        // The suffix is the store index, the same as the group id, and Notify parses it back.
        button->setObjectName(QStringLiteral("talmo_gm_button_%1").arg(i));
        button->setProperty("skinStyle", QStringLiteral("m_gm_btn_style"));
        button->setProperty("game_uuid", Utf8(record.uuid));
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumHeight(48);
        // A name is the user's text: a button shows it as it is ("&" is not a shortcut).
        button->setText(Utf8(record.name).replace(u'&', QStringLiteral("&&")));
        button->setIcon(GameModeIcon(Skin(), record, scale));
        button->setIconSize(kIconSize);
        m_buttons->addButton(button, i);
        // Before the stretch that keeps the buttons at the top.
        rows->insertWidget(rows->count() - 1, button);
        AttachControl(button);
        m_listButtons.emplace_back(button);
    }
}

QAbstractButton* CGameModePage::GameModeButton(int index) const {
    return index >= 0 && index < int(m_listButtons.size()) ? m_listButtons[size_t(index)].data()
                                                           : nullptr;
}

bool CGameModePage::LoadGameMode(int index) {
    if (index < 0 || index >= m_store->Count()) {
        return false;
    }
    m_index = index;
    m_form->Load(m_store->Records(), m_store->HardwareCount(), index,
                 m_store->Records()[size_t(index)]);
    if (QAbstractButton* button = GameModeButton(index)) {
        button->setChecked(true);
    }
    // Runs after m_index is set, since Arrange reads it.
    Arrange();
    return true;
}

// Logs the reason and, when a message dialog is set, shows the result's key (message_text_2 when
// it has none) in a confirm-only box; the result comes back unchanged so callers can return it
// directly.
EGameModeResult CGameModePage::Fail(EGameModeResult result) {
    const std::string_view key = GameModeResultMessageKey(result);
    const std::string_view why = GameModeResultText(result);
    TraceF("GMPAGE not saved: %.*s", int(why.size()), why.data());
    if (m_form->Dialogs().message) {
        m_form->Dialogs().message(key.empty() ? QStringLiteral("message_text_2")
                                              : QString::fromLatin1(key.data(), key.size()),
                                  0);
    }
    return result;
}

EGameModeResult CGameModePage::Save() {
    if (m_index < 0 || m_index >= m_store->Count()) {
        return EGameModeResult::BadIndex;
    }
    // The identifier is read before reloading, because the reload may reorder the list; the index
    // to update is then found afresh.
    const std::string uuid = m_store->Records()[size_t(m_index)].uuid;
    m_store->Load();
    const int index = m_store->FindByIdentifier(uuid);
    if (index < 0) {
        return Fail(EGameModeResult::BadIndex);
    }
    // The name is checked before TakeRecord, so a rejected name writes no cropped picture to the
    // data folder.
    const SGameModeRecord current = m_form->Current();
    if (current.name.empty()) {
        m_form->RestoreName();
        return Fail(EGameModeResult::EmptyName);
    }
    // Names stay unique here too: two game modes of one name cannot be told apart on the bar.
    if (const EGameModeResult named = m_store->CheckName(current.name, index);
        named != EGameModeResult::Ok) {
        return Fail(named);
    }
    const std::optional<SGameModeRecord> record = m_form->TakeRecord();
    if (!record) {
        return Fail(EGameModeResult::DocumentFailed);
    }
    const bool wasHardware = index < m_store->HardwareCount();
    // A game mode already in hardware passes its own index; one moving to hardware takes the slot
    // row checked in the form. Editing index 1 with HardwareCount 3 passes 1.
    const SPlacement placement =
        m_form->IsHardware() ? SPlacement::Hardware(wasHardware ? index : m_form->ChosenSlot())
                             : SPlacement::Software();
    const EGameModeResult saved = m_store->Update(index, *record, placement);
    if (saved != EGameModeResult::Ok) {
        return Fail(saved);
    }
    // The list is shown again: a placement may have moved the game mode.
    BuildList();
    // The saved game mode is reloaded at its possibly new index; if not found, the first one is
    // loaded.
    LoadGameMode(std::max(0, m_store->FindByIdentifier(uuid)));
    emit Saved();
    return saved;
}

void CGameModePage::Notify(const SNotify& msg) {
    const QString name = msg.SenderName();
    if (msg.type == QLatin1String(notify::kClick)) {
        if (name == QLatin1String("save_game_mode_changer_btn")) {
            Save();
            return;
        }
        if (name.startsWith(QLatin1String("talmo_gm_button_"))) {
            bool ok = false;
            // Strips the 16-character prefix: talmo_gm_button_3 gives 3; an unparsable suffix is
            // ignored.
            const int index = name.mid(16).toInt(&ok);
            if (ok) {
                LoadGameMode(index);
            }
            return;
        }
    }
    // Every other notification, including clicks on other controls, goes to the form.
    m_form->Notify(msg);
}

}  // namespace orvex
