/*
 * Main skinned window: a frameless window whose title bar, device selector and stacked device
 * pages come from a layout, plus a tray menu. The constructor loads the layout and, only when the
 * required controls are all found, builds one page per page-table row; later calls add selector
 * items, attach the keyboard page and open secondary windows, all closed through
 * SecondaryWindowsCloseRequested. Notify dispatches skin messages by type and sender name. Closing
 * goes to the tray or minimises unless the application is quitting, which CQuitWatch detects; the
 * language switcher exists only after SetDataFolders and applies on the window-init message.
 */
#include "ui/main_wnd.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <climits>

#include "devices/catalogue.h"
#include "platform/trace.h"
#include "ui/cloud_wnd.h"
#include "ui/device_settings/device_set_wnd.h"
#include "ui/dialogs.h"
#include "ui/game_mode_bar.h"
#include "ui/language_switcher.h"
#include "ui/pages/keyboard_page.h"
#include "ui/pages/lit_page.h"
#include "ui/set_wnd.h"
#include "ui/skin_icons.h"
#include "ui/skin_image.h"
#include "ui/skin_panels.h"
#include "ui/window_placement.h"

namespace orvex {

namespace {

// Dynamic property on each selector item widget holding its position in m_items; ItemIndexOf walks
// up the parents to find it.
constexpr char kSelectorIndexProperty[] = "selectorIndex";
constexpr char kPageIndexProperty[] = "pageIndex";
// Set on entries added by AddTrayEntry so that OnLanguageChanged can translate them again from the
// key.
constexpr char kTrayTextKeyProperty[] = "trayTextKey";
// Marks the separator that ends the block of AddTrayEntry entries.
constexpr char kTrayEntriesEndProperty[] = "trayEntriesEnd";
// Unscaled pixel sizes; the logo and no-device sizes go through Scaled(), the title glyph size is
// passed to GlyphIcon as it is.
constexpr int kTitleGlyphSize = 18;
constexpr int kLogoSize = 22;
constexpr int kNoDeviceGlyphSize = 88;

// Sender names compare without case, so "CloseBtn" matches "closebtn".
bool Is(const SNotify& msg, const char* name) {
    return msg.SenderName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// A selector item whose model has no name of its own says what kind of device it is (a
// language reference, so that it follows the language). Items 0 to 5 are the main window's
// kinds: mouse, keyboard, the pad on the window's own channel, the hard pad, headset, hub.
QString KindText(int item) {
    static constexpr const char* kKinds[] = {"ms_device_name_text",      "kb_device_name_text",
                                             "soft_mp_device_name_text", "hard_mp_device_name_text",
                                             "hd_device_name_text",      "hub_device_name_text"};
    // Example: item 1 gives "%[kb_device_name_text]"; item 6 or -1 gives the
    // "unknow_device_name_text" reference.
    const char* key =
        item >= 0 && item < int(std::size(kKinds)) ? kKinds[item] : "unknow_device_name_text";
    return QStringLiteral("%[%1]").arg(QLatin1String(key));
}

// The fixed device tabs: the page of "talmo_device_switch" and of the power switch (-1:
// hidden).
struct SFixedTab {
    const char* name;
    int page;
    int powerPage;
};
// For example the keyboard tab shows page 1 and hides the power switch, while the mouse tab shows
// page 0 and power page 0.
constexpr SFixedTab kFixedTabs[] = {
    {"kb_tab", 1, -1}, {"ms_tab", 0, 0}, {"mp_tab", 2, 1}, {"hd_tab", 3, -1}, {"hub_tab", 4, -1},
};

// Sees the application's quit request before the application closes its windows with it.
class CQuitWatch : public QObject {
  public:
    CQuitWatch(QObject* parent, bool& quitting) : QObject(parent), m_quitting(quitting) {
        // As a filter on the application object it sees every event sent to any object, so the
        // check must stay cheap.
        QCoreApplication::instance()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the Quit event sent to the application itself sets the flag, and no event is ever
        // consumed; closeEvent reads the flag to let the window close.
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
            m_quitting = true;
        }
        return false;
    }

  private:
    // Refers to the window's m_quitting flag.
    bool& m_quitting;
};

}  // namespace

CMainWnd::CMainWnd(const CSkinResources& skin, QWidget* parent)
    : CSkinWindow(skin, QStringLiteral("MAIN"), parent) {
    setObjectName(QString::fromLatin1(kClassName));
    setWindowTitle(QString::fromLatin1(kTitle));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    setWindowIcon(AppIcon());
    // FindControls runs only when the layout loaded; with m_loaded false, BuildDevicePages,
    // AddSelectorItem and AttachKeyboardPage stay away from controls that were never found.
    if (LoadLayout(QString::fromLatin1(kLayout))) {
        m_loaded = FindControls();
    }
    SetBaseFixedSize(kBaseSize);
    if (m_loaded) {
        DecorateTitleBar();
        BuildDevicePages();
    }
    // The game-mode bar, tray and selector state are set up even without a layout;
    // UpdateSelectorState checks each control pointer before use.
    m_gameModeBar = new CGameModeBar(*this);
    CreateTray();
    UpdateSelectorState();
    connect(&m_skinObserver, &CSkinObserver::SkinChanged, this, &CMainWnd::ApplySkin);
    WatchScreens();
    // Owned by the window as its parent.
    new CQuitWatch(this, m_quitting);
}

void CMainWnd::WatchScreens() {
    // Any change of the screens may move the window to another monitor or change its size.
    const auto replace = [this] {
        // Before the first Place the window keeps its own position; screen changes re-place it
        // only after that.
        if (m_placed) {
            Place();
        }
    };
    const auto watch = [this, replace](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, replace);
        connect(screen, &QScreen::availableGeometryChanged, this, replace);
    };
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
    // A new screen gets its own connections, then the window is placed again.
    connect(qApp, &QGuiApplication::screenAdded, this, [watch, replace](QScreen* screen) {
        watch(screen);
        replace();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, replace);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, replace);
}

void CMainWnd::Place() {
    // The window's current screen, or the primary one while it has none.
    const QScreen* monitor = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (monitor == nullptr) {
        return;
    }
    // Remembered so that a window hidden before placing is hidden again at the end.
    const bool shown = isVisible();
    // The placement's dpi and size fields decide the scale and the fixed size below.
    const SPlacement placement =
        ChoosePlacement(monitor->geometry().size(), monitor->availableGeometry().size());
    if (placement.dpi != Dpi()) {
        SetDpi(placement.dpi);
    }
    SetBaseFixedSize(kPlacedBaseSize);
    if (size() != placement.size) {
        setFixedSize(placement.size);
    }
    // Centred in the available area rather than the full screen: the frame's centre is moved onto
    // the available area's centre.
    QRect frame(QPoint(0, 0), placement.size);
    frame.moveCenter(monitor->availableGeometry().center());
    move(frame.topLeft());
    m_placed = true;
    if (!shown) {
        hide();
    }
}

CKeyboardPage* CMainWnd::AttachKeyboardPage(IDevicePageHost& host, const SEffectNames& names) {
    // Attaches once: a second call returns the page already made, and without a layout there is
    // nothing to attach to.
    if (m_keyboardPage != nullptr || !m_loaded) {
        return m_keyboardPage;
    }
    // The main keyboard's page: the first of the pages built from the keyboard layout.
    QWidget* page = nullptr;
    for (int i = 0; i < m_pages->count() && page == nullptr; ++i) {
        if (m_pages->widget(i)->objectName() == QLatin1String("keyboarddevice")) {
            page = m_pages->widget(i);
        }
    }
    if (page == nullptr || page->layout() == nullptr) {
        TraceF("MAIN_WND KEYBOARD PAGE MISSING %d", page == nullptr ? 0 : 1);
        return nullptr;
    }
    // The placeholder's own lines give way to the page.
    while (QLayoutItem* item = page->layout()->takeAt(0)) {
        // Widgets taken out are hidden, not deleted; they remain children of the page.
        if (QWidget* w = item->widget()) {
            w->hide();
        }
        delete item;
    }
    page->layout()->setContentsMargins(0, 0, 0, 0);
    // Parented to the placeholder page, so it lives as long as that page.
    m_keyboardPage = new CKeyboardPage(*this, host, names, page);
    page->layout()->addWidget(m_keyboardPage);
    connect(m_keyboardPage, &CKeyboardPage::EditorRequested, this,
            [this](const std::vector<int>& keys) {
                OpenDeviceSettings(PictureRequest(kSetKeyboard, keys));
            });
    connect(m_keyboardPage, &CKeyboardPage::KeySubPageRequested, this, [this] {
        OpenDeviceSettings(SubPageRequest(kSetKeyboard, CTalmoDeviceSetWnd::kPageFunctions));
    });
    connect(m_keyboardPage, &CKeyboardPage::MacroSubPageRequested, this, [this] {
        OpenDeviceSettings(SubPageRequest(kSetKeyboard, CTalmoDeviceSetWnd::kPageMacros));
    });
    connect(m_keyboardPage, &CKeyboardPage::FactoryResetRequested, this, [this] {
        if (Confirm(QStringLiteral("message_text_12"))) {
            // 0 is the keyboard's element, the same number OnClick sends for the keyboard reset
            // button.
            emit FactoryResetRequested(0);
        }
    });
    return m_keyboardPage;
}

CTalmoDeviceSetWnd* CMainWnd::DeviceSetWindow() const {
    return m_deviceSet;
}

void CMainWnd::OpenDeviceSettings(const SDeviceSetRequest& request) {
    // Without a host the editor cannot be built, so a placeholder notice opens instead.
    if (m_deviceSetHost == nullptr) {
        ShowPlaceholder("placeholder_device_editor");
        return;
    }
    // One editor at a time: an open one is closed before the new one is made.
    if (m_deviceSet) {
        m_deviceSet->Close(0);
    }
    auto* window =
        new CTalmoDeviceSetWnd(Skin(), *m_deviceSetHost, request, m_deviceSetTicks, this);
    // A scale the editor refuses falls back to kDefaultDpi.
    if (!window->SetDpi(Dpi())) {
        Trace("DEVICE_SET_WND DPI SET ERROR");
        window->SetDpi(kDefaultDpi);
    }
    m_deviceSet = window;
    connect(this, &CMainWnd::SecondaryWindowsCloseRequested, window,
            [window] { window->Close(0); });
    // Worked out now, from the request, for the finish handler below.
    const int element = DeviceSetElement(request);
    connect(window, &CModalSkinWindow::Finished, this, [this, window, element](int) {
        // deleteLater, because Finished comes from the window itself.
        window->deleteLater();
        if (m_deviceSetHost == nullptr) {
            return;
        }
        // Confirmed or not, the devices go back to what the documents hold: the preview ends
        // and a deleted macro's renumbered bindings reach the key tables.
        m_deviceSetHost->ApplyEditedSettings(element, [this, element] {
            // Only the keyboard element (0) reloads the keyboard page.
            if (m_keyboardPage != nullptr && element == 0) {
                m_keyboardPage->Reload();
            }
            emit DeviceSettingsApplied(element);
        });
    });
    window->show();
    // The editor's centre is moved onto the main window's centre.
    window->move(geometry().center() - window->rect().center());
    window->raise();
    window->activateWindow();
}

bool CMainWnd::Confirm(const QString& key) {
    // A handler set in m_confirm replaces the message box; otherwise the box's answer 1 counts as
    // yes.
    if (m_confirm) {
        return m_confirm(key);
    }
    return ShowMessageBox(*this, QString(), key, true, 1) == 1;
}

void CMainWnd::ShowPlaceholder(const char* titleKey) {
    // The windows of features still to come: a plain notice in their place, one at a time.
    if (m_placeholder) {
        m_placeholder->close();
    }
    auto* window = new QWidget(this, Qt::Dialog);
    // The notice deletes itself when closed, whether by the user, by a newer placeholder or by
    // SecondaryWindowsCloseRequested.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("placeholder_window"));
    window->setWindowTitle(Skin().Language().Text(QString::fromLatin1(titleKey)));
    auto* layout = new QVBoxLayout(window);
    auto* text = new QLabel(Skin().Language().Text(QStringLiteral("placeholder_coming")), window);
    text->setObjectName(QStringLiteral("placeholder_text"));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    // Sizes go through Scaled so the notice follows the window's scale.
    window->resize(Scaled(420), Scaled(180));
    connect(this, &CMainWnd::SecondaryWindowsCloseRequested, window, &QWidget::close);
    m_placeholder = window;
    window->show();
}

CMainWnd::~CMainWnd() = default;

bool CMainWnd::FindControls() {
    m_titleBar = FindControl<QWidget>(QStringLiteral("title_bar"));
    m_selector = FindControl<QWidget>(QStringLiteral("device_select_layout"));
    m_pages = FindControl<QStackedWidget>(QStringLiteral("talmo_device_switch"));
    m_powerSwitch = FindControl<QStackedWidget>(QStringLiteral("talmo_device_power_switch"));
    m_noDevice = FindControl<QWidget>(QStringLiteral("No_device_Link"));
    m_syncButton = FindControl<QWidget>(QStringLiteral("tongbu_btn"));
    // The game-mode bar shares the content area with the device pages; a layout without it
    // still shows the devices.
    m_content = FindControl<QStackedWidget>(QStringLiteral("content_area"));
    m_deviceView = FindControl<QWidget>(QStringLiteral("device_view"));
    m_gameModeArea = FindControl<QWidget>(QStringLiteral("gamemode_area"));
    // content_area, device_view and gamemode_area are optional and left out of the check; the
    // selector also needs a layout because items are added to it.
    const bool complete = m_titleBar && m_selector && m_selector->layout() != nullptr && m_pages &&
                          m_powerSwitch && m_noDevice && m_syncButton;
    if (!complete) {
        Trace("MAIN_WND LAYOUT INCOMPLETE");
    }
    return complete;
}

void CMainWnd::DecorateTitleBar() {
    struct SGlyphButton {
        const char* name;
        EGlyph glyph;
    };
    static constexpr SGlyphButton kButtons[] = {
        {"gamemodebtn", EGlyph::GameMode},   {"cloudbtn", EGlyph::Cloud},
        {"smarteyesbtn", EGlyph::SmartEyes}, {"skinbtn", EGlyph::Skin},
        {"setbtn", EGlyph::Settings},        {"minbtn", EGlyph::Minimise},
        {"maxbtn", EGlyph::Maximise},        {"restorebtn", EGlyph::Restore},
        {"closebtn", EGlyph::Close},
    };
    // Glyph colours for the normal and the active state.
    const QColor normal(0x9a, 0xa3, 0xb2);
    const QColor active(0xff, 0xff, 0xff);
    for (const SGlyphButton& b : kButtons) {
        if (auto* button = FindControl<QAbstractButton>(QString::fromLatin1(b.name))) {
            // Drawn at twice the size too, so that a larger display scale stays sharp.
            button->setIcon(GlyphIcon(b.glyph, kTitleGlyphSize, normal, active));
        }
    }
    PaintPictures();
    // The title bar's mouse events now reach eventFilter, which moves the window.
    m_titleBar->installEventFilter(this);
}

void CMainWnd::PaintPictures() {
    // Pictures are painted at the device pixel ratio; OnDpiChanged paints them again when the
    // scale changes.
    const qreal ratio = devicePixelRatioF();
    if (auto* logo = FindControl<QLabel>(QStringLiteral("title_logo"))) {
        logo->setPixmap(PaintAppLogo(Scaled(kLogoSize), ratio));
    }
    if (auto* icon = FindControl<QLabel>(QStringLiteral("no_device_icon"))) {
        icon->setPixmap(
            PaintGlyph(EGlyph::Plug, Scaled(kNoDeviceGlyphSize), QColor(0x4f, 0x58, 0x69), ratio));
    }
}

void CMainWnd::OnDpiChanged() {
    if (m_loaded) {
        PaintPictures();
    }
    if (m_keyboardPage != nullptr) {
        m_keyboardPage->OnDpiChanged();
    }
    ForEachPeripheralPage([](CLitPage& page) { page.OnDpiChanged(); });
}

void CMainWnd::BuildDevicePages() {
    // One page per device model, in the order of the page table, so that a selector item's
    // page index is its row's page. A page whose layout cannot be built stays as an empty page
    // and keeps the numbering.
    for (std::size_t row = 0; row < kPageRowCount; ++row) {
        const std::string_view layout = kDevicePages[row].pageLayout;
        // The layout name is a byte view, converted with its explicit length.
        const QString entry = QString::fromUtf8(layout.data(), qsizetype(layout.size()));
        QWidget* page = LoadSubLayout(entry, m_pages);
        if (page == nullptr) {
            page = new QWidget(m_pages);
        }
        // The object name is the entry's base name with either slash style: an entry
        // "x\keyboarddevice.xml" would give "keyboarddevice", the name AttachKeyboardPage looks
        // for.
        page->setObjectName(QFileInfo(QString(entry).replace(u'\\', u'/')).completeBaseName());
        page->setProperty(kPageIndexProperty, int(row));
        m_pages->addWidget(page);
    }
    // Page 0 first; ShowItem and the fixed tabs switch it later.
    m_pages->setCurrentIndex(0);
}

void CMainWnd::CreateTray() {
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("tray_menu"));
    // The menu and exit action exist even without a tray, so AddTrayEntry and BuildTrayLanguages
    // always have a menu to work on.
    m_exitAction = m_trayMenu->addAction(Skin().Language().Text(QStringLiteral("tray_exit")));
    m_exitAction->setObjectName(QStringLiteral("exit"));
    connect(m_exitAction, &QAction::triggered, this, &CMainWnd::ExitRequested);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Without a tray the window stays the only way in: closing it minimises instead.
        Trace("MAIN_WND TRAY UNAVAILABLE");
        return;
    }
    m_tray = new QSystemTrayIcon(AppIcon(), this);
    m_tray->setToolTip(QString::fromLatin1(kTitle));
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a single click toggles; other activations do nothing here.
                if (reason == QSystemTrayIcon::Trigger) {
                    ToggleFromTray();
                }
            });
    m_tray->show();
}

QAction* CMainWnd::AddTrayEntry(const QString& textKey) {
    // Above the languages: entries go before the separator that the first one brings.
    QAction* end = nullptr;
    // Looks for the separator that an earlier call made.
    for (QAction* action : m_trayMenu->actions()) {
        if (action->property(kTrayEntriesEndProperty).toBool()) {
            end = action;
        }
    }
    if (end == nullptr) {
        QAction* first = m_trayMenu->actions().value(0);
        // The separator goes before the first action, so each new entry is inserted above it and
        // the entries stack in the order added.
        end = m_trayMenu->insertSeparator(first);
        end->setProperty(kTrayEntriesEndProperty, true);
    }
    auto* action = new QAction(Skin().Language().Text(textKey), m_trayMenu);
    // The key, not the text, is kept so OnLanguageChanged can translate the entry again.
    action->setProperty(kTrayTextKeyProperty, textKey);
    action->setCheckable(true);
    m_trayMenu->insertAction(end, action);
    return action;
}

int CMainWnd::AddSelectorItem(const QString& displayName, int pageIndex, int powerPage,
                              const QString& optionGroup) {
    // -1 without a layout: there is no selector to add to.
    if (!m_loaded) {
        return -1;
    }
    // The new item's index is its position in m_items, and the widget name carries it too.
    const int index = int(m_items.size());
    const QString className = QStringLiteral("CDeviceOptionUI");
    const QString name = QStringLiteral("device_option_%1").arg(index);
    QWidget* widget = Skin().Factory().CreateControl(className, m_selector, name);
    if (widget == nullptr) {
        // When the factory has no such control a placeholder control stands in for it.
        widget = CreatePlaceholderControl(className, m_selector, name);
    }
    widget->setProperty(kSelectorIndexProperty, index);
    // New items stay hidden until ShowItem shows them.
    widget->hide();
    AttachControl(widget);
    if (QWidget* content = LoadSubLayout(QString::fromLatin1(kSelectorItemLayout), widget)) {
        // The sub-layout's content needs a layout on the item widget; a margin-free one is made
        // when the control has none.
        if (widget->layout() == nullptr) {
            auto* frame = new QVBoxLayout(widget);
            frame->setContentsMargins(0, 0, 0, 0);
        }
        widget->layout()->addWidget(content);
    }
    m_selector->layout()->addWidget(widget);

    SSelectorItem item;
    item.widget = widget;
    item.select = widget->findChild<QAbstractButton*>(QStringLiteral("device_select"));
    item.synchro = widget->findChild<QAbstractButton*>(QStringLiteral("synchro_device_select"));
    item.pageIndex = pageIndex;
    item.powerPage = powerPage;
    if (auto* label = widget->findChild<QLabel*>(QStringLiteral("device_select_name"))) {
        // The name lies over the option; clicks go through to it. Names of devices are never
        // rich text.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setTextFormat(Qt::PlainText);
        SetControlText(label,
                       displayName.trimmed().isEmpty() ? KindText(index) : displayName.trimmed());
    }
    if (item.select) {
        item.select->setCheckable(true);
        // One exclusive group per optionGroup name, created on first use, so only one item per
        // group stays checked.
        QButtonGroup*& group = m_optionGroups[optionGroup];
        if (group == nullptr) {
            group = new QButtonGroup(this);
            group->setExclusive(true);
        }
        group->addButton(item.select);
    }
    m_items.push_back(item);
    return index;
}

bool CMainWnd::ShowItem(int index, bool visible, bool select) {
    if (index < 0 || index >= SelectorItemCount()) {
        return false;
    }
    SSelectorItem& item = m_items[std::size_t(index)];
    item.visible = visible;
    if (item.widget) {
        item.widget->setVisible(visible);
    }
    if (select) {
        // Selecting switches the device page and shows the power switch at the item's powerPage,
        // or hides it for -1.
        m_pages->setCurrentIndex(item.pageIndex);
        if (item.powerPage < 0) {
            m_powerSwitch->hide();
        } else {
            m_powerSwitch->setCurrentIndex(item.powerPage);
            m_powerSwitch->show();
        }
        m_selected = index;
        if (item.select) {
            // Selecting from code is no user choice: no "selectchanged" for it.
            const QSignalBlocker quiet(item.select);
            item.select->setChecked(true);
        }
    }
    // Runs after every change so the sync button, the no-device notice and the sync marks follow
    // the visible count.
    UpdateSelectorState();
    return true;
}

bool CMainWnd::HideItem(int index) {
    if (index < 0 || index >= SelectorItemCount()) {
        return false;
    }
    // Only hiding the shown, selected item moves the selection; any other item is just hidden.
    const bool wasShownSelected = m_items[std::size_t(index)].visible && index == m_selected;
    if (!wasShownSelected) {
        return ShowItem(index, false, false);
    }
    // Windows opened for the leaving selection close before the selection moves.
    CloseSecondaryWindows();
    ShowItem(index, false, false);
    int next = -1;
    for (int i = 0; i < SelectorItemCount(); ++i) {
        if (i != index && m_items[std::size_t(i)].visible) {
            next = i;
            break;
        }
    }
    if (next < 0) {
        // Nothing left to show: the selection falls back to one of the first two items, and
        // the pages go to page 0 with the no-device notice.
        next = std::min(index == 0 ? 1 : 0, SelectorItemCount() - 1);
    }
    // The fallback item is selected but keeps its hidden state, so UpdateSelectorState then shows
    // the no-device notice.
    return ShowItem(next, m_items[std::size_t(next)].visible, true);
}

bool CMainWnd::MarkItemForSync(int index, bool marked) {
    if (index < 0 || index >= SelectorItemCount()) {
        return false;
    }
    SetSyncCheck(m_items[std::size_t(index)], marked);
    return true;
}

void CMainWnd::SetSyncCheck(SSelectorItem& item, bool marked) {
    item.synchroMarked = marked;
    if (item.synchro) {
        // Signals are blocked, as in ShowItem, so a check set from code is no user choice.
        const QSignalBlocker quiet(item.synchro);
        // Made checkable every time, so setChecked takes effect even on a button the layout left
        // plain.
        item.synchro->setCheckable(true);
        item.synchro->setChecked(marked);
    }
}

void CMainWnd::UpdateSelectorState() {
    const int visible = VisibleItemCount();
    if (m_syncButton) {
        // Hiding it will also close the synchronised-lighting window once that exists.
        m_syncButton->setVisible(visible > 1);
    }
    if (m_noDevice) {
        m_noDevice->setVisible(visible == 0);
    }
    // With nothing shown both stacks return to page 0 behind the no-device notice.
    if (visible == 0) {
        if (m_pages) {
            m_pages->setCurrentIndex(0);
        }
        if (m_powerSwitch) {
            m_powerSwitch->setCurrentIndex(0);
        }
    }
    int marked = 0;
    for (const SSelectorItem& item : m_items) {
        marked += (item.visible && item.synchroMarked) ? 1 : 0;
    }
    // Synchronising needs at least two shown, marked items; with fewer every mark is cleared,
    // hidden items included.
    if (marked < 2) {
        for (SSelectorItem& item : m_items) {
            SetSyncCheck(item, false);
        }
    }
}

int CMainWnd::VisibleItemCount() const {
    int count = 0;
    for (const SSelectorItem& item : m_items) {
        count += item.visible ? 1 : 0;
    }
    return count;
}

bool CMainWnd::IsItemVisible(int index) const {
    return index >= 0 && index < SelectorItemCount() && m_items[std::size_t(index)].visible;
}

bool CMainWnd::IsItemMarkedForSync(int index) const {
    return index >= 0 && index < SelectorItemCount() && m_items[std::size_t(index)].synchroMarked;
}

QWidget* CMainWnd::SelectorItem(int index) const {
    return index >= 0 && index < SelectorItemCount() ? m_items[std::size_t(index)].widget.data()
                                                     : nullptr;
}

int CMainWnd::ItemIndexOf(const QObject* control) const {
    // Walks from the control up through its parents, stopping at the window, so a button inside an
    // item finds the item's index.
    for (const QObject* o = control; o != nullptr && o != this; o = o->parent()) {
        const QVariant index = o->property(kSelectorIndexProperty);
        if (index.isValid()) {
            return index.toInt();
        }
    }
    return -1;
}

void CMainWnd::ShowGameModeBar() {
    if (m_content && m_gameModeArea) {
        m_content->setCurrentWidget(m_gameModeArea);
    }
    // The bar reloads each time it is shown, and the device pages are asked to refresh.
    m_gameModeBar->Reload();
    emit DevicePagesRefreshRequested();
}

void CMainWnd::ShowDevicePages() {
    if (m_content && m_deviceView) {
        m_content->setCurrentWidget(m_deviceView);
    }
}

bool CMainWnd::IsGameModeBarShown() const {
    return m_content && m_gameModeArea && m_content->currentWidget() == m_gameModeArea;
}

void CMainWnd::CloseSecondaryWindows() {
    emit SecondaryWindowsCloseRequested();
}

void CMainWnd::CloseToTray() {
    CloseSecondaryWindows();
    // Hides only while a tray icon is visible; otherwise minimising keeps a way back to the
    // window.
    if (m_tray != nullptr && m_tray->isVisible()) {
        hide();
    } else {
        showMinimized();
    }
}

void CMainWnd::ShowAccessNotice(bool visible) {
    if (QWidget* notice = FindControl<QWidget>(QStringLiteral("device_access_notice"))) {
        notice->setVisible(visible);
    }
}

bool CMainWnd::IsAccessNoticeVisible() const {
    const QWidget* notice = FindControl<QWidget>(QStringLiteral("device_access_notice"));
    // isHidden rather than isVisible, so the answer holds while the window itself is hidden.
    return notice != nullptr && !notice->isHidden();
}

void CMainWnd::ToggleFromTray() {
    if (m_noDevice) {
        // The no-device notice follows the visible item count before the window shows.
        m_noDevice->setVisible(VisibleItemCount() == 0);
    }
    CloseSecondaryWindows();
    // A window that is shown and not minimised hides; a hidden or minimised one comes back, is
    // placed and brought to the front.
    if (isVisible() && !isMinimized()) {
        hide();
        return;
    }
    showNormal();
    // Placed after showNormal, so a restored window is sized and centred on its current screen.
    Place();
    show();
    raise();
    activateWindow();
}

void CMainWnd::Notify(const SNotify& msg) {
    // The start-up language is applied before the tray's language entries are built, so their
    // check marks match the current one.
    if (msg.type == QLatin1String(notify::kWindowInit)) {
        if (m_language != nullptr) {
            m_language->ApplyStartup();
            BuildTrayLanguages();
        }
        return;
    }
    // The game-mode bar sees every other message first and keeps the ones it handles.
    if (m_gameModeBar != nullptr && m_gameModeBar->Notify(msg)) {
        return;
    }
    if (msg.type == QLatin1String(notify::kClick)) {
        OnClick(msg);
        return;
    }
    if (msg.type == QLatin1String("click_select_end")) {
        // Only the keyboard page's own key panel ends a selection there.
        if (m_keyboardPage != nullptr &&
            msg.sender.data() == static_cast<QObject*>(m_keyboardPage->KeyPanel())) {
            m_keyboardPage->OnSelectionEnd();
        }
        return;
    }
    if (msg.type == QLatin1String(notify::kSelectChanged)) {
        for (const SFixedTab& tab : kFixedTabs) {
            // wParam 0 is a tab being unchecked; only the newly checked tab switches pages.
            if (Is(msg, tab.name) && msg.wParam != 0 && m_pages && m_powerSwitch) {
                m_pages->setCurrentIndex(tab.page);
                m_powerSwitch->setVisible(tab.powerPage >= 0);
                if (tab.powerPage >= 0) {
                    m_powerSwitch->setCurrentIndex(tab.powerPage);
                }
                ShowDevicePages();
                return;
            }
        }
        const int index = ItemIndexOf(msg.sender);
        if (index < 0) {
            return;
        }
        // A device item checked by the user selects it; the sync check only records the mark, and
        // UpdateSelectorState applies the two-mark rule on the next change.
        if (Is(msg, "device_select") && msg.wParam != 0) {
            ShowItem(index, true, true);
            ShowDevicePages();
        } else if (Is(msg, "synchro_device_select")) {
            m_items[std::size_t(index)].synchroMarked = msg.wParam != 0;
        }
    }
}

void CMainWnd::OnClick(const SNotify& msg) {
    if (Is(msg, "closebtn")) {
        CloseToTray();
    } else if (Is(msg, "minbtn")) {
        showMinimized();
    } else if (Is(msg, "maxbtn")) {
        showMaximized();
    } else if (Is(msg, "restorebtn")) {
        showNormal();
    } else if (Is(msg, "skinbtn")) {
        OpenSkinChooser();
    } else if (Is(msg, "gamemodebtn")) {
        ShowGameModeBar();
    } else if (Is(msg, "device_select") && ItemIndexOf(msg.sender) >= 0) {
        // Also the item already chosen: it brings its pages back from the bar.
        ShowDevicePages();
    } else if (Is(msg, "control_light_status")) {
        // The label tells who drives the lights now.
        m_lightControl = !m_lightControl;
        SetControlText(qobject_cast<QWidget*>(msg.sender.data()),
                       m_lightControl ? QStringLiteral("%[control_light_on]")
                                      : QStringLiteral("%[control_light_off]"));
        emit LightControlToggled(m_lightControl);
    } else if (Is(msg, "nodevice_ok_btn")) {
        hide();
    } else if (Is(msg, "dpi_btn")) {
        // The control's user data names the scale; a scale we do not accept is refused.
        const auto* control = msg.sender.data();
        const int dpi = control != nullptr ? control->property("userdata").toInt() : 0;
        if (SetDpi(dpi)) {
            // The base size is set again after a new scale, as Place does.
            SetBaseFixedSize(kPlacedBaseSize);
            emit DisplayScaleChosen(dpi);
        }
    } else if (Is(msg, "talmo_keyboard_default_btn") || Is(msg, "talmo_mouse_default_btn") ||
               Is(msg, "hs_all_default_btn")) {
        // talmo_keyboard_default_btn gives element 0, talmo_mouse_default_btn 1 and
        // hs_all_default_btn 3.
        const int element = Is(msg, "talmo_keyboard_default_btn") ? 0
                            : Is(msg, "talmo_mouse_default_btn")  ? 1
                                                                  : 3;
        if (Confirm(QStringLiteral("message_text_12"))) {
            emit FactoryResetRequested(element);
        }
    } else if (Is(msg, "default_btn")) {
        // Only a device object can be reset; behind the other items there is nothing to do.
        if (m_selected < 0 || !m_hasObject || !m_hasObject(m_selected)) {
            return;
        }
        if (Confirm(QStringLiteral("message_text_22"))) {
            emit DeviceObjectResetRequested(m_selected);
        }
    } else if (Is(msg, "talmo_kb_Reset_Repeat_btn")) {
        if (auto* field = FindControl<QWidget>(QStringLiteral("talmo_kb_Repeat_input"))) {
            // Cleared through its text property, which works for any control class that has one.
            field->setProperty("text", QString());
        }
    } else if (Is(msg, "cloudbtn")) {
        OpenCloudWindow();
    } else if (Is(msg, "setbtn")) {
        OpenSetWindow();
    } else if (Is(msg, "smarteyesbtn") || Is(msg, "tongbu_btn") ||
               Is(msg, "talmo_mouse_correct_btn")) {
        // Features without a window open a placeholder titled by the button's key.
        ShowPlaceholder(Is(msg, "smarteyesbtn") ? "title_smarteyes_tip"
                        : Is(msg, "tongbu_btn") ? "tongbu_btn_text"
                                                : "placeholder_calibration");
    }
}

void CMainWnd::changeEvent(QEvent* event) {
    CSkinWindow::changeEvent(event);
    // Emits only on a real change, since ActivationChange can arrive while the state stays the
    // same.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() != m_active) {
        m_active = isActiveWindow();
        emit ActiveChanged(m_active);
    }
}

void CMainWnd::SetDataFolders(CSkinResources& skin, const QString& defaultsDir,
                              const QString& dataDir) {
    // Only the skin this window uses is accepted; a call with another one is ignored.
    if (&skin != &Skin()) {
        return;
    }
    m_dataDir = dataDir;
    m_defaultsDir = defaultsDir;
    // The old switcher goes with its current choice; the new one has no current language until
    // ApplyStartup runs on the window-init message.
    delete m_language;
    // An empty data folder gives an empty INI path, so no choice is read or written.
    m_language = new CLanguageSwitcher(
        skin,
        defaultsDir.isEmpty() ? QString()
                              : QDir(defaultsDir).filePath(QString::fromLatin1(kLanguageListFile)),
        dataDir.isEmpty() ? QString()
                          : QDir(dataDir).filePath(QString::fromLatin1(kRegistryIniFile)),
        this);
}

void CMainWnd::BuildTrayLanguages() {
    // Removes the previous language entries and their separator before adding new ones.
    for (QAction* action : m_languageActions) {
        m_trayMenu->removeAction(action);
        // deleteLater, as the menu may still be handling the chosen action when this runs.
        action->deleteLater();
    }
    m_languageActions.clear();
    if (m_language == nullptr || m_language->Entries().empty()) {
        return;
    }
    // Languages go just above Exit, below the block of AddTrayEntry entries.
    QAction* before = m_exitAction;
    const std::vector<SLanguageEntry>& entries = m_language->Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto* action = new QAction(m_trayMenu);
        action->setObjectName(QStringLiteral("lan"));
        action->setCheckable(true);
        const QString text = Skin().Language().Text(entries[i].textKey);
        // An empty textKey comes back empty from Text, so the entry's name shows; a key missing
        // from the table shows the key itself.
        action->setText(text.isEmpty() ? entries[i].name : text);
        // Checked for the current index only; Apply below changes the current index, which is why
        // the menu is rebuilt.
        action->setChecked(int(i) == m_language->CurrentIndex());
        connect(action, &QAction::triggered, this, [this, i] {
            m_language->Apply(int(i));
            // Rebuilt after the menu has finished with the entry that was chosen.
            QTimer::singleShot(0, this, &CMainWnd::BuildTrayLanguages);
        });
        m_trayMenu->insertAction(before, action);
        m_languageActions.push_back(action);
    }
    m_languageActions.push_back(m_trayMenu->insertSeparator(before));
}

void CMainWnd::OnLanguageMessage(qint64 index) {
    // The index arrives as a 64-bit number; negatives and values beyond int are dropped here, and
    // Apply checks it against the list.
    if (m_language == nullptr || index < 0 || index > INT_MAX) {
        return;
    }
    m_language->Apply(int(index));
}

CSkinFrame* CMainWnd::OpenSkinChooser() {
    if (m_skinFrame) {
        m_skinFrame->close();
    }
    // Without a data folder the skin chooser gets no record file path.
    const QString ini = m_dataDir.isEmpty()
                            ? QString()
                            : QDir(m_dataDir).filePath(QString::fromLatin1(kSkinRecordFile));
    m_skinFrame = new CSkinFrame(Skin(), m_skinObserver, ini, this);
    m_skinFrame->SetDpi(Dpi());
    m_skinFrame->show();
    m_skinFrame->PlaceUnder(FindControl<QWidget>(QStringLiteral("skinbtn")));
    return m_skinFrame;
}

void CMainWnd::ApplySkin(const SkinChangedParam& param) {
    if (param.colour) {
        // A colour choice clears the image and an image choice sets the colour to 0; paintEvent
        // reads 0 as no colour.
        m_bkColour = param.bkColour;
        m_bkImage.clear();
    } else {
        m_bkColour = 0;
        // A path chosen by the user goes into a description of our own making, escaped.
        m_bkImage =
            IsAbsoluteImagePath(param.bkImage) ? FileImageDesc(param.bkImage) : param.bkImage;
    }
    // painted decides below whether the window's own painting shows through: always for a colour,
    // for an image only when it loads.
    bool painted = param.colour;
    if (!param.colour) {
        const std::optional<SImageDesc> desc = ParseImageDesc(m_bkImage);
        painted = desc && !LoadSkinImage(&Skin(), desc->file).isNull();
    }
    // The window paints the chosen background under see-through surfaces (the no-device
    // notice stays opaque: it covers the pages); a picture that cannot be shown leaves the
    // skin's own background.
    struct SSurface {
        const char* name;
        const char* transparent;
    };
    static constexpr SSurface kSurfaces[] = {
        {"root", "QFrame#root { background: transparent; }"},
        {"talmo_device_switch", "QStackedWidget#talmo_device_switch { background: transparent; }"},
    };
    for (const SSurface& surface : kSurfaces) {
        if (auto* widget = FindControl<QWidget>(QString::fromLatin1(surface.name))) {
            widget->setStyleSheet(painted ? QString::fromLatin1(surface.transparent) : QString());
        }
    }
    update();
}

void CMainWnd::paintEvent(QPaintEvent* event) {
    CSkinWindow::paintEvent(event);
    // Nothing chosen: the skin's own painting is left as it is.
    if (m_bkColour == 0 && m_bkImage.isEmpty()) {
        return;
    }
    QPainter painter(this);
    if (m_bkColour != 0) {
        // The stored value is read as ARGB, so its alpha takes effect.
        painter.fillRect(rect(), QColor::fromRgba(m_bkColour));
        return;
    }
    DrawImageDesc(painter, rect(), &Skin(), m_bkImage);
}

void CMainWnd::OnLanguageChanged() {
    m_gameModeBar->OnLanguageChanged();
    if (m_keyboardPage != nullptr) {
        m_keyboardPage->Retranslate();
    }
    ForEachPeripheralPage([](CLitPage& page) { page.Retranslate(); });
    // Besides the pages, the exit action and the AddTrayEntry entries get their text again from
    // their keys.
    if (m_exitAction != nullptr) {
        m_exitAction->setText(Skin().Language().Text(QStringLiteral("tray_exit")));
    }
    for (QAction* action : m_trayMenu->actions()) {
        const QString key = action->property(kTrayTextKeyProperty).toString();
        if (!key.isEmpty()) {
            action->setText(Skin().Language().Text(key));
        }
    }
}

bool CMainWnd::eventFilter(QObject* watched, QEvent* event) {
    // Only title-bar events are handled here; other watched objects go straight to the base
    // filter.
    if (watched != m_titleBar) {
        return CSkinWindow::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) {
                break;
            }
            // The window manager moves the window when it can; otherwise we follow the mouse.
            if (windowHandle() != nullptr && windowHandle()->startSystemMove()) {
                return true;
            }
            m_dragging = true;
            // The offset from the frame's corner to the cursor, kept so the frame follows the
            // cursor without jumping.
            m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Moves only while a manual drag is going on and the left button is still down.
            if (m_dragging && (mouse->buttons() & Qt::LeftButton)) {
                move(mouse->globalPosition().toPoint() - m_dragOffset);
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            // Any release ends the drag; the event still goes on to the base filter.
            m_dragging = false;
            break;
        default:
            break;
    }
    return CSkinWindow::eventFilter(watched, event);
}

void CMainWnd::closeEvent(QCloseEvent* event) {
    // Set by CQuitWatch from the application's Quit event; only then does the window really close.
    if (m_quitting) {
        CloseSecondaryWindows();
        event->accept();
        return;
    }
    // A close from the desktop (its keys, the task bar) goes to the tray like the title
    // bar's close button; only quitting ends the application.
    event->ignore();
    CloseToTray();
}

}  // namespace orvex

namespace orvex {

std::filesystem::path CMainWnd::CloudDataDir() const {
    // Without a data folder (a window made for a look only) the cloud keeps nothing.
    return m_dataDir.isEmpty() ? std::filesystem::path()
                               : std::filesystem::path(m_dataDir.toStdString());
}

CCloudWnd* CMainWnd::CloudWindow() const {
    return m_cloudWnd;
}

CSetWnd* CMainWnd::SetWindow() const {
    return m_setWnd;
}

CCloudWnd* CMainWnd::OpenCloudWindow() {
    // Only one cloud window: an open one is brought up and returned.
    if (m_cloudWnd) {
        BringWindowUp(*m_cloudWnd);
        return m_cloudWnd;
    }
    // No data folder, no cloud window; the caller gets null.
    if (CloudDataDir().empty()) {
        return nullptr;
    }
    CCloudWnd::SOptions options;
    options.defaultsDir = m_defaultsDir.toStdString();
    auto* window = new CCloudWnd(Skin(), CloudDataDir(), options, this);
    window->SetDpi(Dpi());
    // The cloud window's request for settings opens the settings window, or brings up the one
    // already open.
    connect(window, &CCloudWnd::SettingsRequested, this, [this] { OpenSetWindow(); });
    connect(this, &CMainWnd::SecondaryWindowsCloseRequested, window, &QWidget::close);
    m_cloudWnd = window;
    window->show();
    BringWindowUp(*window);
    return window;
}

CSetWnd* CMainWnd::OpenSetWindow() {
    // Only one settings window: an open one is brought up and returned.
    if (m_setWnd) {
        BringWindowUp(*m_setWnd);
        return m_setWnd;
    }
    if (CloudDataDir().empty()) {
        return nullptr;
    }
    auto* window = new CSetWnd(Skin(), CloudDataDir(), this);
    window->SetDpi(Dpi());
    // A new server: the cloud window starts over with it.
    connect(window, &CSetWnd::SettingsSaved, this, [this] {
        if (m_cloudWnd) {
            m_cloudWnd->ReloadSettings();
        }
    });
    connect(this, &CMainWnd::SecondaryWindowsCloseRequested, window, &QWidget::close);
    m_setWnd = window;
    window->show();
    BringWindowUp(*window);
    return window;
}

void CMainWnd::BringWindowUp(QWidget& window) {
    QRect frame = window.frameGeometry();
    // Centres the window's frame on the main window's frame, then raises and activates it.
    frame.moveCenter(frameGeometry().center());
    window.move(frame.topLeft());
    window.raise();
    window.activateWindow();
}

}  // namespace orvex
