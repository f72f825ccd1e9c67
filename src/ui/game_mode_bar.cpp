/*
 * Builds and drives the game-mode bar of the main window: a fixed row of hardware places plus
 * stacked pages of software places, all made of CWPButton controls found or created inside the
 * skin. The constructor binds to named skin controls and creates the hardware buttons once.
 * SetStore must come before Build or Reload, which load the store, lay out both areas and restore
 * the stored selection. Clicks reach the bar through Notify, which maps the sending button to its
 * place and turns the action into selection, deletion or editor requests. Each page rebuild
 * discards and recreates every page, page option and software place.
 */
#include "ui/game_mode_bar.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "gamemodes/game_mode_store.h"
#include "platform/trace.h"
#include "ui/dialogs.h"
#include "ui/main_wnd.h"
#include "ui/skin_buttons.h"
#include "ui/skin_image.h"

namespace orvex {

namespace {

// Object name of the colour frame on a button; SetColourMark, ButtonColour and eventFilter find it
// as a direct child by this name.
constexpr char kColourMarkName[] = "gm_colour_mark";
// Marks the page-selector check boxes with their page number so that Notify can recognise them as
// senders.
constexpr char kPageProperty[] = "gmPage";
constexpr int kPageRowSpacing = 3;

// Name and value pair handed to CWPButton::SetAttribute; both are read as Latin-1.
struct SAttribute {
    const char* name;
    const char* value;
};

// The look every place of the bar shares.
constexpr SAttribute kButtonStyle[] = {
    {"wpimage", "file='gamemode/wp_empty.png'"},
    {"gmaddimage", "file='gamemode/add_normal.png'"},
    {"gmaddhotimage", "file='gamemode/add_hot.png'"},
    {"gmaddPushimage", "file='gamemode/add_pushed.png'"},
    {"gmselectimage", "file='gamemode/selected.png'"},
    {"hotimage", "file='gamemode/hot_overlay.png'"},
    {"wpfavnormalimage", "file='gamemode/del_normal.png'"},
    {"wpfavhotimage", "file='gamemode/del_hot.png'"},
    {"wpfavimage", "file='gamemode/del_normal.png'"},
    {"wpsetnormalimage", "file='gamemode/set_normal.png'"},
    {"wpsethotimage", "file='gamemode/set_hot.png'"},
    {"wpsetimage", "file='gamemode/set_normal.png'"},
    {"wpeditnormalimage", "file='gamemode/name_normal.png'"},
    {"wpedithotimage", "file='gamemode/name_hot.png'"},
    {"wpeditimage", "file='gamemode/name_normal.png'"},
    {"gmnametextcolor", "#E4E7EE"},
    {"hottextcolor", "#2EC4A9"},
    {"edittext", "gm_select_text"},
    {"editfont", "14"},
};

// True for indices in [kFirstSpecialSlot, kFirstSpecialSlot + kSpecialGameModeCount); ShowSelected
// also requires the index to lie beyond the hardware game modes.
bool IsSpecialIndex(int index) {
    return index >= kFirstSpecialSlot && index < kFirstSpecialSlot + kSpecialGameModeCount;
}

// Passes the byte length explicitly, so the conversion does not stop at an embedded zero byte.
QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Records without an image path fall back to kNoImagePath, so every game-mode button gets a
// picture.
QString PictureOf(const SGameModeRecord& record) {
    return FileImageDesc(
        Utf8(record.imagePath.empty() ? std::string(kNoImagePath) : record.imagePath));
}

// Rows keep their places at the left; hidden empty places take no room.
void AddTrailingStretch(QBoxLayout* layout) {
    // Stretch factor 1 takes up all room left over, so the fixed-size buttons pack to the left.
    layout->addStretch(1);
}

}  // namespace

// The parent is the main window, so the bar is destroyed with it.
CGameModeBar::CGameModeBar(CMainWnd& window) : QObject(&window), m_window(window) {
    m_hardwareRow = window.FindControl<QWidget>(QStringLiteral("talmo_Hardware_gm_bar"));
    m_pages = window.FindControl<QStackedWidget>(QStringLiteral("talmo_gm_bar"));
    m_pageBar = window.FindControl<QWidget>(QStringLiteral("talmo_gm_page_bar"));
    m_nameLabel = window.FindControl<QLabel>(QStringLiteral("gm_name_label"));
    // Every later layout step needs all four controls, and both rows need layouts; if any is
    // missing the bar stays unbound, Reload skips layout and Notify ignores every message.
    m_bound = m_hardwareRow && m_hardwareRow->layout() != nullptr && m_pages && m_pageBar &&
              m_pageBar->layout() != nullptr && m_nameLabel;
    // Returning here leaves the page group uncreated and m_hardware empty.
    if (!m_bound) {
        Trace("MAIN_WND GAME MODE BAR MISSING");
        return;
    }
    // A name is the user's text, never markup nor a language reference.
    m_nameLabel->setTextFormat(Qt::PlainText);
    // Clears the language key, so that a language change does not put translated text over the
    // game-mode name.
    m_nameLabel->setProperty(kTextKeyProperty, QVariant());
    m_pageGroup = new QButtonGroup(this);
    m_pageGroup->setObjectName(QStringLiteral("talmo_gm_page_tabbar"));
    // Exclusive, so checking one page option unchecks the others and only one page shows.
    m_pageGroup->setExclusive(true);
    connect(m_pageGroup, &QButtonGroup::idToggled, this, [this](int page, bool checked) {
        // Ids beyond the stacked pages are ignored; unchecking a page option changes nothing.
        if (checked && m_pages && page < m_pages->count()) {
            m_pages->setCurrentIndex(page);
        }
    });
    // The hardware buttons are made once here; later layouts only change their state and names.
    CreateHardwareRow();
}

CGameModeBar::~CGameModeBar() = default;

void CGameModeBar::SetStore(CStorage& storage, const IClock& clock) {
    // Replaces any earlier store; the bar shows nothing until Build or Reload runs.
    m_store = std::make_unique<CGameModeStore>(storage, clock);
}

CWPButton* CGameModeBar::CreateButton(QWidget* parent) {
    auto* button = new CWPButton(parent);
    button->setFixedSize(kButtonWidth, kButtonHeight);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    // Every bar button gets the same image and text attributes from kButtonStyle.
    for (const SAttribute& a : kButtonStyle) {
        button->SetAttribute(QString::fromLatin1(a.name), QString::fromLatin1(a.value));
    }
    // The bar watches each button's resize events to keep the colour mark in the corner.
    button->installEventFilter(this);
    return button;
}

void CGameModeBar::CreateHardwareRow() {
    // The cast yields null when the row's layout is not a box layout; the buttons are still added,
    // but no stretch is.
    auto* row = qobject_cast<QBoxLayout*>(m_hardwareRow->layout());
    for (int k = 0; k < kHardwarePlaces; ++k) {
        CWPButton* button = CreateButton(m_hardwareRow);
        button->setObjectName(QStringLiteral("talmo_gm_hardware_%1").arg(k));
        m_hardwareRow->layout()->addWidget(button);
        m_window.AttachControl(button);
        // Each place starts empty with no record index until LayOutHardwareRow assigns it.
        m_hardware.push_back({button, EPlace::Empty, -1});
    }
    if (row != nullptr) {
        AddTrailingStretch(row);
    }
}

void CGameModeBar::Build() {
    // Build is Reload plus the Built signal; DeleteGameMode calls it after a successful delete.
    Reload();
    emit Built();
}

void CGameModeBar::Reload() {
    if (!m_store) {
        Trace("game-mode bar: no store to show");
        return;
    }
    // Reads the records again, so indices and the hardware count may change between calls.
    m_store->Load();
    m_hardwareCount = m_store->HardwareCount();
    // Any earlier selection is dropped before layout, since its index may now name another record.
    ClearSelection();
    if (m_bound) {
        LayOut();
        ShowPage(0);
    }
    // Runs even when unbound; it re-marks the stored selection and writes it back to the store.
    ShowSelected(m_store->SelectedIndex());
}

void CGameModeBar::ClearSelection() {
    // -1 means nothing is selected; OnLanguageChanged and SelectGameMode rely on this value.
    m_selectedIndex = -1;
    m_selectedSlot = -1;
    m_selectedUuid.clear();
    m_selectedColour.reset();
    m_specialRunning = false;
    if (m_nameLabel) {
        m_nameLabel->clear();
    }
}

void CGameModeBar::LayOut() {
    LayOutHardwareRow();
    LayOutPages();
}

void CGameModeBar::ShowGameMode(CWPButton* button, int index) {
    // Precondition: index is a valid position in the store's records.
    const SGameModeRecord& record = m_store->Records()[std::size_t(index)];
    button->setObjectName(QStringLiteral("talmo_gm_button_%1").arg(index));
    button->SetState(CWPButton::GameMode);
    button->SetSelected(false);
    button->SetGameModeName(Utf8(record.name));
    button->SetHandImage(PictureOf(record));
    // The uuid property ties the button to its record, independent of its position.
    button->setProperty(kUuidProperty, Utf8(record.uuid));
}

void CGameModeBar::LayOutHardwareRow() {
    const int h = m_hardwareCount;
    for (int k = 0; k < kHardwarePlaces; ++k) {
        SPlace& place = m_hardware[std::size_t(k)];
        CWPButton* button = place.button;
        if (button == nullptr) {
            continue;
        }
        // Index and uuid are reset first so a place that changes kind keeps no value from its
        // earlier layout.
        place.index = -1;
        button->setProperty(kUuidProperty, QVariant());
        button->SetSelected(false);
        // Places fill in order: game modes, then one special place, then one add place, then empty
        // places. With h = 2: places 0 and 1 show records 0 and 1, place 2 is special, place 3 is
        // add, the rest are empty. When h reaches kHardwarePlaces there is no room for special or
        // add.
        if (k < h) {
            place.kind = EPlace::GameMode;
            place.index = k;
            ShowGameMode(button, k);
            SetColourMark(button, m_store->Records()[std::size_t(k)].IndicatorColour());
        } else if (k == h) {
            place.kind = EPlace::Special;
            button->setObjectName(QStringLiteral("talmo_gm_special"));
            button->SetState(CWPButton::SpecialGameMode);
            button->SetGameModeName(
                m_window.Skin().Language().Text(QStringLiteral("gm_special_name")));
            button->SetHandImage(FileImageDesc(QString::fromLatin1(kSpecialPicture)));
            SetColourMark(button, kSpecialColour);
            // The special place exists in the layout even when disabled; it is only hidden.
            button->setVisible(m_specialEnabled);
        } else if (k == h + 1) {
            place.kind = EPlace::Add;
            button->setObjectName(QStringLiteral("talmo_gm_hardware_add"));
            button->SetState(CWPButton::Add);
            SetColourMark(button, std::nullopt);
        } else {
            place.kind = EPlace::Empty;
            button->setObjectName(QStringLiteral("talmo_gm_hardware_%1").arg(k));
            button->SetState(CWPButton::Empty);
            SetColourMark(button, std::nullopt);
        }
    }
}

void CGameModeBar::ClearPages() {
    // The pages may hold the control whose click led here: they go once the event is done,
    // nameless meanwhile so that no lookup finds them.
    const auto retire = [](QWidget* widget) {
        // Children lose their names too, since lookups by name would otherwise still reach buttons
        // on the retiring page.
        for (QWidget* child : widget->findChildren<QWidget*>()) {
            child->setObjectName(QString());
        }
        widget->setObjectName(QString());
        widget->hide();
        widget->deleteLater();
    };
    for (const QPointer<QWidget>& option : m_pageOptions) {
        if (option) {
            if (auto* button = qobject_cast<QAbstractButton*>(option.data())) {
                // Taken out of the exclusive group before deletion so the group no longer holds or
                // toggles it.
                m_pageGroup->removeButton(button);
            }
            retire(option);
        }
    }
    for (const QPointer<QWidget>& page : m_pageWidgets) {
        if (page) {
            // Removed from the stack at once, so page indices of new pages start from zero.
            m_pages->removeWidget(page);
            retire(page);
        }
    }
    m_pageOptions.clear();
    m_pageWidgets.clear();
    // The software places pointed at buttons on the retired pages, so they are dropped with them.
    m_software.clear();
}

QWidget* CGameModeBar::CreatePage(int page) {
    // A page has kPageRows rows of kPageColumns buttons, and each button is appended to m_software
    // row by row.
    auto* widget = new QWidget(m_pages);
    widget->setObjectName(QStringLiteral("talmo_gm_page_layout_%1").arg(page));
    auto* rows = new QVBoxLayout(widget);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kPageRowSpacing);
    std::vector<QWidget*> attach;
    for (int r = 0; r < kPageRows; ++r) {
        auto* row = new QWidget(widget);
        row->setObjectName(QStringLiteral("talmo_gm_page_layout_%1_%2").arg(page).arg(r));
        // Rows are exactly one button high; kPageRowSpacing separates them.
        row->setFixedHeight(kButtonHeight);
        auto* places = new QHBoxLayout(row);
        places->setContentsMargins(0, 0, 0, 0);
        places->setSpacing(0);
        attach.push_back(row);
        for (int c = 0; c < kPageColumns; ++c) {
            CWPButton* button = CreateButton(row);
            places->addWidget(button);
            attach.push_back(button);
            m_software.push_back({button, EPlace::Empty, -1});
        }
        AddTrailingStretch(places);
        rows->addWidget(row);
    }
    // Keeps the rows at the top of the page when the stack is taller.
    rows->addStretch(1);
    // The page is attached to the window first, then its rows and buttons in creation order.
    m_window.AttachControl(widget);
    for (QWidget* w : attach) {
        m_window.AttachControl(w);
    }
    return widget;
}

void CGameModeBar::LayOutPages() {
    ClearPages();
    const int h = m_hardwareCount;
    // s is the number of software game modes, the records after the hardware ones.
    const int s = m_store->Count() - h;
    // One page more than full pages are needed, so the add place at software position s always
    // exists. For example, if a page had 8 places, 8 software modes would give 8 / 8 + 1 = 2
    // pages, with the add place first on page 2.
    const int pages = s / kPagePlaces + 1;
    for (int p = 0; p < pages; ++p) {
        m_pageWidgets.emplace_back(CreatePage(p));
        m_pages->addWidget(m_pageWidgets.back());

        auto* option = new QCheckBox(m_pageBar);
        option->setObjectName(QStringLiteral("talmo_gm_page_option_%1").arg(p));
        option->setProperty(kPageProperty, p);
        option->setProperty("skinStyle", QStringLiteral("treenode_checkbox_style"));
        option->setFocusPolicy(Qt::NoFocus);
        option->setCursor(Qt::PointingHandCursor);
        // A page number needs no translation.
        option->setText(QString::number(p + 1));
        // The page number doubles as the group id, which the idToggled handler uses as the stack
        // index.
        m_pageGroup->addButton(option, p);
        m_pageBar->layout()->addWidget(option);
        m_window.AttachControl(option);
        m_pageOptions.emplace_back(option);
    }
    // A single page needs no selector.
    m_pageBar->setVisible(pages > 1);

    // Software place j shows record h + j; the place right after the last record is the single add
    // place, all later ones are empty.
    for (int j = 0; j < int(m_software.size()); ++j) {
        SPlace& place = m_software[std::size_t(j)];
        CWPButton* button = place.button;
        if (j < s) {
            place.kind = EPlace::GameMode;
            place.index = h + j;
            ShowGameMode(button, h + j);
        } else if (j == s) {
            place.kind = EPlace::Add;
            button->setObjectName(QStringLiteral("talmo_gm_add"));
            button->SetState(CWPButton::Add);
        } else {
            place.kind = EPlace::Empty;
            button->setObjectName(QStringLiteral("talmo_gm_empty"));
            button->SetState(CWPButton::Empty);
        }
    }
}

int CGameModeBar::PageCount() const {
    return int(m_pageWidgets.size());
}

void CGameModeBar::ShowPage(int page) {
    if (page < 0 || page >= PageCount() || !m_pages) {
        return;
    }
    // Checking the option also fires idToggled, which sets the same page again.
    m_pages->setCurrentWidget(m_pageWidgets[std::size_t(page)]);
    if (auto* option = qobject_cast<QAbstractButton*>(m_pageOptions[std::size_t(page)].data())) {
        option->setChecked(true);
    }
}

void CGameModeBar::ShowSelected(int index) {
    if (!m_store) {
        return;
    }
    // Only a hardware game mode or a special index past the hardware modes can be selected;
    // anything else is traced and leaves the selection unchanged.
    const bool hardware = index >= 0 && index < m_hardwareCount;
    const bool special = !hardware && IsSpecialIndex(index) && index >= m_hardwareCount;
    if (!hardware && !special) {
        TraceF("game-mode bar: selection %d names no game mode", index);
        return;
    }
    for (const SPlace& place : m_hardware) {
        // Empty and add places are skipped; the special place is marked whenever the special mode
        // is selected, others only when their index matches.
        if (place.button != nullptr && place.kind != EPlace::Empty && place.kind != EPlace::Add) {
            place.button->SetSelected(place.kind == EPlace::Special ? special
                                                                    : place.index == index);
        }
    }
    QString name;
    if (hardware) {
        const SGameModeRecord& record = m_store->Records()[std::size_t(index)];
        name = Utf8(record.name);
        m_selectedUuid = Utf8(record.uuid);
        // The selected colour is the record's indicator colour; for the special mode it is
        // kSpecialColour.
        m_selectedColour = record.IndicatorColour();
        m_selectedSlot = index;
        m_specialRunning = false;
        TraceF("选中的GM编号是   %d,硬件GM的个数是  %d", index, m_hardwareCount);
    } else {
        name = m_window.Skin().Language().Text(QStringLiteral("gm_special_name"));
        m_selectedUuid.clear();
        m_selectedColour = kSpecialColour;
        m_selectedSlot = -1;
        m_specialRunning = true;
    }
    // Stored for both kinds, so SelectGameMode can refuse a repeat of the same index.
    m_selectedIndex = index;
    if (m_nameLabel) {
        m_nameLabel->setText(name);
    }
    // The store is told of the selection last; a failure there is only traced, and the bar keeps
    // showing the new selection.
    if (const EGameModeResult stored = m_store->Select(index); stored != EGameModeResult::Ok) {
        const std::string_view why = GameModeResultText(stored);
        TraceF("game-mode bar: selection %d not stored: %.*s", index, int(why.size()), why.data());
    }
}

void CGameModeBar::SetSpecialEnabled(bool enabled) {
    // Remembered so that the next LayOutHardwareRow applies the same visibility.
    m_specialEnabled = enabled;
    for (const SPlace& place : m_hardware) {
        if (place.kind == EPlace::Special && place.button != nullptr) {
            place.button->setVisible(enabled);
        }
    }
}

void CGameModeBar::OnLanguageChanged() {
    const QString special = m_window.Skin().Language().Text(QStringLiteral("gm_special_name"));
    for (const SPlace& place : m_hardware) {
        if (place.kind == EPlace::Special && place.button != nullptr) {
            place.button->SetGameModeName(special);
        }
    }
    // A selection with no hardware slot is the special mode, whose shown name must follow the
    // language.
    if (m_nameLabel && m_selectedSlot < 0 && m_selectedIndex >= 0) {
        m_nameLabel->setText(special);
    }
}

CWPButton* CGameModeBar::HardwareButton(int position) const {
    // Positions outside the hardware row give null rather than failing.
    return position >= 0 && position < int(m_hardware.size())
               ? m_hardware[std::size_t(position)].button.data()
               : nullptr;
}

CWPButton* CGameModeBar::PageButton(int page, int place) const {
    if (page < 0 || place < 0 || place >= kPagePlaces) {
        return nullptr;
    }
    // Places are counted page by page. For example, page 1, place 2 is entry kPagePlaces + 2 of
    // m_software; null when that page was not built.
    const std::size_t at = std::size_t(page) * kPagePlaces + std::size_t(place);
    return at < m_software.size() ? m_software[at].button.data() : nullptr;
}

void CGameModeBar::SetColourMark(CWPButton* button, std::optional<QRgb> colour) {
    auto* mark = button->findChild<QFrame*>(QString::fromLatin1(kColourMarkName),
                                            Qt::FindDirectChildrenOnly);
    // Without a colour the mark is only hidden, so it can be shown again later.
    if (!colour) {
        if (mark != nullptr) {
            mark->hide();
        }
        return;
    }
    if (mark == nullptr) {
        // The indicator colour sits in the corner of the picture; clicks go to the button.
        mark = new QFrame(button);
        mark->setObjectName(QString::fromLatin1(kColourMarkName));
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Geometry and colour are set on every call, whether the mark is new or reused.
    mark->setGeometry(button->Areas().corner);
    SetOptionColour(mark, *colour);
    mark->show();
}

std::optional<QRgb> CGameModeBar::ButtonColour(const CWPButton* button) {
    if (button == nullptr) {
        return std::nullopt;
    }
    const auto* mark = button->findChild<const QFrame*>(QString::fromLatin1(kColourMarkName),
                                                        Qt::FindDirectChildrenOnly);
    // A hidden mark counts as no colour.
    return mark != nullptr && !mark->isHidden() ? OptionColour(mark) : std::nullopt;
}

bool CGameModeBar::eventFilter(QObject* watched, QEvent* event) {
    // Only resize events are acted on, and no event is consumed; all pass on to the base filter.
    if (event->type() == QEvent::Resize) {
        // The corner follows the display scale.
        if (auto* button = qobject_cast<CWPButton*>(watched)) {
            if (auto* mark = button->findChild<QFrame*>(QString::fromLatin1(kColourMarkName),
                                                        Qt::FindDirectChildrenOnly)) {
                mark->setGeometry(button->Areas().corner);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// Searches hardware places first, then software places; the pointer stays valid only until the
// next layout.
const CGameModeBar::SPlace* CGameModeBar::PlaceOf(const QObject* sender) const {
    if (sender == nullptr) {
        return nullptr;
    }
    for (const std::vector<SPlace>* places : {&m_hardware, &m_software}) {
        for (const SPlace& place : *places) {
            if (place.button == sender) {
                return &place;
            }
        }
    }
    return nullptr;
}

bool CGameModeBar::Notify(const SNotify& msg) {
    // An unbound bar claims no message.
    if (!m_bound || msg.sender == nullptr) {
        return false;
    }
    if (const SPlace* place = PlaceOf(msg.sender)) {
        static const QStringList kActions = {
            QString::fromLatin1(notify::kClick), QStringLiteral("click_wpselect"),
            QStringLiteral("click_wpadd"), QStringLiteral("click_wpedit"),
            QStringLiteral("click_wpremove")};
        if (kActions.contains(msg.type)) {
            // A copy: the action may rebuild the bar and with it the place.
            OnPlaceAction(*place, msg.type);
        }
        // A message from any place is claimed, even when its type is not among the actions.
        return true;
    }
    // Page options are claimed but not acted on here; the button group switches the page.
    return msg.sender->property(kPageProperty).isValid() &&
           m_pageOptions.end() != std::find(m_pageOptions.begin(), m_pageOptions.end(),
                                            qobject_cast<QWidget*>(msg.sender.data()));
}

void CGameModeBar::OnPlaceAction(SPlace place, const QString& type) {
    TraceF("m_bSpecialGm %d m_bSpecialGmSelected %d", int(m_specialSelected),
           int(m_specialRunning));
    // Only game-mode places go on to the action checks below.
    switch (place.kind) {
        case EPlace::Empty:
            return;
        case EPlace::Add:
            // Index -1 asks the editor for a new game mode.
            emit EditorRequested(-1, false);
            return;
        case EPlace::Special:
            Trace("game-mode bar: the special game mode is not available");
            return;
        case EPlace::GameMode:
            break;
    }
    // Remove and edit act on hardware and software places alike; any other click selects a
    // hardware mode or, on a software mode, asks the editor with the flag set.
    if (type == QLatin1String("click_wpremove")) {
        DeleteGameMode(place.index);
    } else if (type == QLatin1String("click_wpedit")) {
        emit EditorRequested(place.index, false);
    } else if (place.index >= m_hardwareCount) {
        emit EditorRequested(place.index, true);
    } else {
        SelectGameMode(place.index);
    }
}

bool CGameModeBar::SelectGameMode(int index) {
    // Refused while m_specialSelected is set, for non-hardware indices and for the current
    // selection, so no signal is sent twice for one choice.
    if (m_specialSelected || index < 0 || index >= m_hardwareCount || index == m_selectedIndex) {
        return false;
    }
    ShowSelected(index);
    emit HardwareGameModeSelected(index);
    return true;
}

void CGameModeBar::ShowFailure(EGameModeResult result) {
    // Results with no message key fall back to the generic message_text_2.
    const std::string_view key = GameModeResultMessageKey(result);
    const std::string_view why = GameModeResultText(result);
    TraceF("game-mode bar: %.*s", int(why.size()), why.data());
    ShowMessageBox(m_window, QString(),
                   key.empty() ? QStringLiteral("message_text_2")
                               : QString::fromLatin1(key.data(), qsizetype(key.size())));
}

void CGameModeBar::DeleteGameMode(int index) {
    if (!m_store) {
        return;
    }
    // The store is asked first, so a refused delete never shows the confirmation question.
    if (const EGameModeResult allowed = m_store->CheckDelete(index);
        allowed != EGameModeResult::Ok) {
        ShowFailure(allowed);
        return;
    }
    // The uuid is copied before the modal question, since the index alone may name another record
    // afterwards.
    const std::string uuid = m_store->Records()[std::size_t(index)].uuid;
    // Any answer other than 1 leaves the game mode in place.
    if (ShowMessageBox(m_window, QString(), QStringLiteral("message_text_18"), true, 1) != 1) {
        return;
    }
    // The list may have been read again while the question was open.
    index = m_store->FindByIdentifier(uuid);
    // The record may have vanished meanwhile; then nothing is deleted.
    if (index < 0) {
        return;
    }
    if (const EGameModeResult deleted = m_store->Delete(index); deleted != EGameModeResult::Ok) {
        ShowFailure(deleted);
        return;
    }
    // Rebuilds both areas from the store and emits Built.
    Build();
}

}  // namespace orvex
