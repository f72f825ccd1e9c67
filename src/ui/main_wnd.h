#pragma once
// The application's main window: its own title bar, the device selector, one page per device
// model, the power indicator switch, the no-device notice and the tray icon.

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <filesystem>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "devices/selector_view.h"
#include "ui/device_settings/device_set_host.h"
#include "ui/skin_frame.h"
#include "ui/skin_window.h"

class QAbstractButton;
class QAction;
class QButtonGroup;
class QMenu;
class QStackedWidget;
class QSystemTrayIcon;

namespace orvex {

class CCloudWnd;
class CGameModeBar;
class CHeadsetPage;
class CHubPage;
class CSetWnd;
class CKeyboardPage;
class CMousePadPage;
class CMousePage;
class CPowerDisplay;
class IPeripheralPageHost;
class ITimerHost;
class CLanguageSwitcher;
class CTalmoDeviceSetWnd;
class ITickSource;
class IDevicePageHost;
struct SEffectNames;

class CMainWnd : public CSkinWindow, public ISelectorView {
    Q_OBJECT

  public:
    static constexpr char kClassName[] = "MainWnd";
    static constexpr char kTitle[] = "ORVEX";
    static constexpr char kLayout[] = "main.ui";
    static constexpr char kSelectorItemLayout[] = "XML/CustomControlXML/DeviceOption.ui";
    static constexpr char kDefaultOptionGroup[] = "tab_header_device";
    static constexpr QSize kBaseSize{800, 572};

    explicit CMainWnd(const CSkinResources& skin, QWidget* parent = nullptr);
    ~CMainWnd() override;

    // Whether the main layout and every control the window needs were built.
    bool IsLoaded() const { return m_loaded; }

    // Device selector. Items are numbered in the order they are added and start hidden.
    // pageIndex is the page of "talmo_device_switch" the item shows, powerPage the page of
    // "talmo_device_power_switch" (-1: none, the switch is hidden). Returns the item's index,
    // -1 when the window has no selector.
    int AddSelectorItem(const QString& displayName, int pageIndex, int powerPage = -1,
                        const QString& optionGroup = QString::fromLatin1(kDefaultOptionGroup));
    // Shows or hides an item and, with select, makes it the selected one and shows its pages;
    // then brings the sync button, the no-device notice and the sync marks in line with the
    // visible items. False for an unknown index.
    bool ShowItem(int index, bool visible, bool select);
    // Hides an item; when it was the selected visible one, closes the secondary windows and
    // selects the first other visible item instead.
    bool HideItem(int index);
    // Marks an item for synchronised lighting (its "synchro_device_select" check).
    bool MarkItemForSync(int index, bool marked);

    int SelectorItemCount() const { return int(m_items.size()); }
    int VisibleItemCount() const;
    bool IsItemVisible(int index) const;
    bool IsItemMarkedForSync(int index) const;
    int SelectedItem() const { return m_selected; }
    QWidget* SelectorItem(int index) const;

    // The game-mode bar, shown in place of the device pages; never null.
    CGameModeBar* GameModeBar() const { return m_gameModeBar; }
    // Shows the bar on its first page with the game modes read again from their store, and
    // asks for the device pages to be refreshed ("gamemodebtn").
    void ShowGameModeBar();
    // Shows the device pages instead of the bar (a choice in the device selector).
    void ShowDevicePages();
    bool IsGameModeBarShown() const;

    // --- placement ---
    // Sizes and scales the window for the monitor it is on (see ChoosePlacement) and centres
    // it there; a hidden window stays hidden. Screens added, removed or changed redo it.
    void Place();

    // --- device pages ---
    // Builds the keyboard page over the page host (which outlives the window) in place of the
    // keyboard page's placeholder. Once only; null when the window has no keyboard page.
    CKeyboardPage* AttachKeyboardPage(IDevicePageHost& host, const SEffectNames& names);
    CKeyboardPage* KeyboardPage() const { return m_keyboardPage; }
    // Builds the mouse, mouse-pad, hub and headset pages over the page host (which outlives
    // the window) in place of their placeholders. Once only; false when a page is missing.
    bool AttachPeripheralPages(IPeripheralPageHost& host, const SEffectNames& names);
    CMousePage* MousePage() const { return m_mousePage; }
    // The pad on the main window's channel, and the pad with a device object.
    CMousePadPage* MousePadPage() const { return m_mousePadPage; }
    CMousePadPage* PadObjectPage() const { return m_padObjectPage; }
    CHubPage* HubPage() const { return m_hubPage; }
    CHeadsetPage* HeadsetPage() const { return m_headsetPage; }
    // The power display (timer 1013 on `timers`); after AttachPeripheralPages. Once only.
    CPowerDisplay* AttachPowerDisplay(IPeripheralPageHost& host, ITimerHost& timers);
    CPowerDisplay* PowerDisplay() const { return m_powerDisplay; }
    // The shown game mode changed: the pages above show it again.
    void ReloadPeripheralPages();
    // Whether a device object stands behind a selector item ("default_btn" resets only those).
    void SetDeviceObjectLookup(std::function<bool(int item)> hasObject) {
        m_hasObject = std::move(hasObject);
    }
    // The confirmation boxes of the resets: a language key in, confirmed out. Unset: the
    // message box.
    void SetConfirmation(std::function<bool(const QString& key)> confirm) {
        m_confirm = std::move(confirm);
    }
    // Passed to every device object when it changes (the window was activated or left).
    bool IsActive() const { return m_active; }
    // The placeholder window that stands where a later feature's window goes; null when none
    // is open.
    QWidget* OpenPlaceholder() const { return m_placeholder; }

    // The cloud window ("cloudbtn") and the settings and update window ("setbtn"), one of
    // each; null without a data folder (SetDataFolders).
    CCloudWnd* OpenCloudWindow();
    CSetWnd* OpenSetWindow();
    CCloudWnd* CloudWindow() const;
    CSetWnd* SetWindow() const;

    bool HasTrayIcon() const { return m_tray != nullptr; }
    // A checkable entry at the top of the tray menu; its text is the language key's, kept in
    // the current language. The menu owns it.
    QAction* AddTrayEntry(const QString& textKey);
    // Left click on the tray icon: hide a shown window, bring back a hidden or minimised one.
    void ToggleFromTray();
    // The notice that a supported device is there but may not be opened (access rights).
    void ShowAccessNotice(bool visible) override;

    // The device registry's view of the selector.
    int AddDeviceItem(std::string_view displayName, int pageIndex, int powerPage,
                      std::string_view optionGroup) override {
        return AddSelectorItem(
            QString::fromUtf8(displayName.data(), static_cast<qsizetype>(displayName.size())),
            pageIndex, powerPage,
            QString::fromUtf8(optionGroup.data(), static_cast<qsizetype>(optionGroup.size())));
    }
    void ShowDeviceItem(int item, bool select) override { ShowItem(item, true, select); }
    void HideDeviceItem(int item) override { HideItem(item); }
    int VisibleDeviceItemCount() const override { return VisibleItemCount(); }
    bool IsDeviceItemVisible(int item) const override { return IsItemVisible(item); }
    bool IsAccessNoticeVisible() const;
    // Asks the open secondary windows (editors, settings) to close.
    void CloseSecondaryWindows();

    // Where the language list and the remembered choices live: the defaults folder
    // ("Language.config") and the data folder ("registry.ini", "main.ini"). Until this is
    // called the window keeps the language it was given and records no skin choice. skin is
    // the window's own resources, whose language table the window then switches.
    void SetDataFolders(CSkinResources& skin, const QString& defaultsDir, const QString& dataDir);
    CLanguageSwitcher* Language() const { return m_language; }
    // The language change asked for by another window (its list index); an index outside the
    // list is ignored.
    void OnLanguageMessage(qint64 index);

    // Skin: the chooser under "skinbtn", the observer that announces its choices and the
    // background they gave the window.
    CSkinFrame* OpenSkinChooser();
    CSkinObserver& SkinObserver() { return m_skinObserver; }
    void ApplySkin(const SkinChangedParam& param);
    // The background colour (ARGB, 0 for none) and picture description in use.
    QRgb BackgroundColour() const { return m_bkColour; }
    const QString& BackgroundImage() const { return m_bkImage; }

    // The device settings window: what it works on and carries into the devices when it
    // closes. Unset: the device pages' clicks open a notice in its place.
    void SetDeviceSetHost(IDeviceSetHost* host) { m_deviceSetHost = host; }
    // The clock the window's recordings are timed by (tests); null: the steady clock. It
    // must outlive the windows opened.
    void SetDeviceSetTicks(const ITickSource* ticks) { m_deviceSetTicks = ticks; }
    // The open device settings window; null when none is open.
    CTalmoDeviceSetWnd* DeviceSetWindow() const;

  public slots:
    // Opens the device settings window for a click of a device page (see PictureRequest,
    // MouseButtonRequest and SubPageRequest for the click table); a window already open is
    // closed first. When it closes the edited settings are applied to the devices and the
    // pages refreshed (DeviceSettingsApplied).
    void OpenDeviceSettings(const orvex::SDeviceSetRequest& request);

  signals:
    // The settings edited in the device settings window reached the apply paths; the pages
    // of "Device"[element] should show them.
    void DeviceSettingsApplied(int element);
    void SecondaryWindowsCloseRequested();
    // The user asked to end the application (the tray menu's "exit"). Closing the window
    // never does: it goes to the tray.
    void ExitRequested();
    // The user switched light control: true when this program drives the device lighting.
    void LightControlToggled(bool control);
    // The game modes were looked at again: the device pages should show the selected one.
    void DevicePagesRefreshRequested();
    // The window became active (true) or was left (false).
    void ActiveChanged(bool active);
    // A confirmed factory reset of the current game mode's element (document index: 0
    // keyboard, 1 mouse, 3 headset).
    void FactoryResetRequested(int documentIndex);
    // A confirmed reset of the device object behind a selector item.
    void DeviceObjectResetRequested(int item);
    // "dpi_btn" chose a display scale.
    void DisplayScaleChosen(int dpi);

  protected:
    void Notify(const SNotify& msg) override;
    void OnLanguageChanged() override;
    void OnDpiChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    bool m_lightControl = true;
    struct SSelectorItem {
        QPointer<QWidget> widget;
        QPointer<QAbstractButton> select;
        QPointer<QAbstractButton> synchro;
        int pageIndex = 0;
        int powerPage = -1;
        bool visible = false;
        bool synchroMarked = false;
    };

    bool FindControls();
    void DecorateTitleBar();
    void PaintPictures();
    void BuildDevicePages();
    void CreateTray();
    void UpdateSelectorState();
    void SetSyncCheck(SSelectorItem& item, bool marked);
    int ItemIndexOf(const QObject* control) const;
    void OnClick(const SNotify& msg);
    void CloseToTray();
    bool Confirm(const QString& key);
    void ShowPlaceholder(const char* titleKey);
    void WatchScreens();
    // The tray menu's language entries ("lan"), one per listed language, the current checked.
    void BuildTrayLanguages();

    bool m_loaded = false;
    QPointer<QWidget> m_titleBar;
    QPointer<QWidget> m_selector;
    QPointer<QStackedWidget> m_pages;
    QPointer<QStackedWidget> m_powerSwitch;
    QPointer<QWidget> m_noDevice;
    QPointer<QWidget> m_syncButton;
    QPointer<QStackedWidget> m_content;
    QPointer<QWidget> m_deviceView;
    QPointer<QWidget> m_gameModeArea;
    CGameModeBar* m_gameModeBar = nullptr;  // owned through Qt parenting
    std::vector<SSelectorItem> m_items;
    int m_selected = -1;
    std::map<QString, QButtonGroup*> m_optionGroups;  // owned through Qt parenting
    QSystemTrayIcon* m_tray = nullptr;                // owned through Qt parenting
    QMenu* m_trayMenu = nullptr;                      // owned through Qt parenting
    QAction* m_exitAction = nullptr;
    std::vector<QAction*> m_languageActions;  // owned by the tray menu
    bool m_dragging = false;
    QPoint m_dragOffset;
    CLanguageSwitcher* m_language = nullptr;  // owned through Qt parenting
    QString m_dataDir;
    CSkinObserver m_skinObserver;
    QPointer<CSkinFrame> m_skinFrame;
    QRgb m_bkColour = 0;
    QString m_bkImage;
    CKeyboardPage* m_keyboardPage = nullptr;  // owned through Qt parenting
    // The pages of main_wnd_pages.cpp, owned through Qt parenting.
    QWidget* TakePagePlaceholder(int pageRow);
    void ForEachPeripheralPage(const std::function<void(class CLitPage&)>& action);
    CMousePage* m_mousePage = nullptr;
    CMousePadPage* m_mousePadPage = nullptr;
    CMousePadPage* m_padObjectPage = nullptr;
    CHubPage* m_hubPage = nullptr;
    CHeadsetPage* m_headsetPage = nullptr;
    CPowerDisplay* m_powerDisplay = nullptr;
    std::function<bool(int)> m_hasObject;
    std::function<bool(const QString&)> m_confirm;
    QPointer<QWidget> m_placeholder;
    bool m_active = false;
    bool m_placed = false;
    // The application is quitting (the tray's "exit", the session's end, a termination
    // signal): closing the window is then no longer a way to the tray.
    bool m_quitting = false;
    QString m_defaultsDir;
    QPointer<CCloudWnd> m_cloudWnd;
    QPointer<CSetWnd> m_setWnd;
    std::filesystem::path CloudDataDir() const;
    void BringWindowUp(QWidget& window);
    IDeviceSetHost* m_deviceSetHost = nullptr;
    const ITickSource* m_deviceSetTicks = nullptr;
    QPointer<CTalmoDeviceSetWnd> m_deviceSet;
};

}  // namespace orvex
