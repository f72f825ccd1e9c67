// The main window frame on the shipped skin: its size and named controls, the display scale,
// and the rules of the device selector.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

#include "platform/trace.h"
#include "ui/control_factory.h"
#include "ui/main_wnd.h"
#include "ui/ui_test_support.h"
#include "ui/window_placement.h"

namespace orvex::test {
namespace {

// The shipped skin with its language and control classes, as the application prepares it.
class ShippedSkin {
  public:
    // Loads the skin from the source tree folder named by the build define and registers the
    // custom control classes before any layout is built. It then loads the English language file
    // and keeps the result, so the fixture can assert it instead of failing inside a constructor.
    ShippedSkin() : m_resources(QStringLiteral(ORVEX_SKIN_SOURCE_DIR)) {
        RegisterOrvexControls(m_resources.Factory());
        m_languageLoaded = m_resources.Language().Load(m_resources.FilePath("lang/en.lang"));
    }
    CSkinResources& Resources() { return m_resources; }
    bool LanguageLoaded() const { return m_languageLoaded; }

  private:
    CSkinResources m_resources;
    bool m_languageLoaded = false;
};

// Builds a fresh main window for each test and caches the controls that the selector tests
// inspect: the page stack, the power page stack, the no-device notice and the sync button. It also
// counts SecondaryWindowsCloseRequested emissions.
class MainWndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal assertion in SetUp skips the test body, so a missing language file stops the
        // test before any window is built.
        ASSERT_TRUE(m_skin.LanguageLoaded());
        m_window = std::make_unique<CMainWnd>(m_skin.Resources());
        ASSERT_TRUE(m_window->IsLoaded());
        m_pages = m_window->FindControl<QStackedWidget>("talmo_device_switch");
        m_power = m_window->FindControl<QStackedWidget>("talmo_device_power_switch");
        m_notice = m_window->FindControl("No_device_Link");
        m_sync = m_window->FindControl("tongbu_btn");
        QObject::connect(m_window.get(), &CMainWnd::SecondaryWindowsCloseRequested,
                         [this] { ++m_closeRequests; });
    }

    // Adds the items a, b, c: pages 1, 2, 3; power pages -1, 1, 0.
    void AddThreeItems() {
        // A failed ASSERT here only returns from this helper, and the calling test carries on; the
        // index checks make sure that ShowItem(0..2) later aims at these three items in the order
        // they were added.
        ASSERT_EQ(m_window->AddSelectorItem("Keyboard A", 1, -1), 0);
        ASSERT_EQ(m_window->AddSelectorItem("Mouse pad B", 2, 1), 1);
        ASSERT_EQ(m_window->AddSelectorItem("Mouse C", 3, 0), 2);
    }

    // Members are destroyed in reverse order, so the window, declared after the skin, is destroyed
    // before the resources it was built from.
    ShippedSkin m_skin;
    std::unique_ptr<CMainWnd> m_window;
    // These point into the window's child tree and are valid only while m_window lives.
    QStackedWidget* m_pages = nullptr;
    QStackedWidget* m_power = nullptr;
    QWidget* m_notice = nullptr;
    QWidget* m_sync = nullptr;
    int m_closeRequests = 0;
};

TEST_F(MainWndTest, FrameHasItsSizeNamesAndControls) {
    // 800x572 is the frame size at the default scale of 96.
    EXPECT_EQ(m_window->size(), QSize(800, 572));
    EXPECT_EQ(m_window->objectName(), "MainWnd");
    EXPECT_EQ(m_window->windowTitle(), "ORVEX");
    EXPECT_TRUE(m_window->windowFlags() & Qt::FramelessWindowHint);

    // Each name must resolve to a button of that type; the streamed name shows which one failed.
    for (const char* button : {"closebtn", "minbtn", "maxbtn", "restorebtn", "skinbtn",
                               "gamemodebtn", "cloudbtn", "smarteyesbtn", "setbtn", "tongbu_btn"}) {
        EXPECT_NE(m_window->FindControl<QAbstractButton>(button), nullptr) << button;
    }
    auto* selector = m_window->FindControl("device_select_layout");
    ASSERT_NE(selector, nullptr);
    EXPECT_NE(qobject_cast<QHBoxLayout*>(selector->layout()), nullptr);
    ASSERT_NE(m_pages, nullptr);
    ASSERT_NE(m_power, nullptr);
    ASSERT_NE(m_notice, nullptr);

    // One page per model, named by its layout file, in page-table order.
    const std::vector<QString> pages = {"mousedevice",
                                        "keyboarddevice",
                                        "mousepaddevice",
                                        "hddevice",
                                        "hubdevice",
                                        "mousepaddevice",
                                        "PL4",
                                        "PL3",
                                        "keyboarddevice"};
    // Exactly nine pages. Names repeat because some models share a layout file (mousepaddevice and
    // keyboarddevice each appear twice), so the position, not the name, identifies a page.
    ASSERT_EQ(m_pages->count(), int(pages.size()));
    for (int i = 0; i < m_pages->count(); ++i) {
        EXPECT_EQ(m_pages->widget(i)->objectName(), pages[std::size_t(i)]) << i;
    }
}

// Walks every child widget. Each key held in the text or tooltip key property must exist in the
// language file, and no string "text" property may still begin with "%[", which would be a
// reference shown unresolved.
TEST_F(MainWndTest, EveryKeyedTextOfTheSkinIsInTheLanguageFile) {
    const CLanguageTable& language = m_skin.Resources().Language();
    int keyed = 0;
    for (QWidget* w : m_window->findChildren<QWidget*>()) {
        for (const char* property : {kTextKeyProperty, kToolTipKeyProperty}) {
            const QString key = w->property(property).toString();
            if (!key.isEmpty()) {
                ++keyed;
                EXPECT_TRUE(language.Contains(key)) << key.toStdString();
            }
        }
        // The type check skips widgets without a text property and those whose text is not a
        // string.
        if (const QVariant text = w->property("text"); text.typeId() == QMetaType::QString) {
            EXPECT_FALSE(text.toString().startsWith("%[")) << w->objectName().toStdString();
        }
    }
    // Requiring at least one keyed control keeps the loop from passing because no keys were found
    // at all.
    EXPECT_GT(keyed, 0);
    EXPECT_EQ(m_window->FindControl("title_text")->property("text").toString(), "ORVEX");
}

TEST_F(MainWndTest, DeviceNamesAreShownAsPlainText) {
    // The name carries markup and an image reference; a rich-text label would render the tag and
    // try to load the picture.
    const int item = m_window->AddSelectorItem("<b>Pad</b> <img src='x'>", 2, 1);
    ASSERT_GE(item, 0);
    auto* label = m_window->SelectorItem(item)->findChild<QLabel*>("device_select_name");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "<b>Pad</b> <img src='x'>");
}

// A requested scale, whether SetDpi accepts it, and the window size that must result.
struct SDpiCase {
    int dpi;
    bool accepted;
    QSize size;
};

// Only 48 to 192 in steps of 24 are accepted. The size is 800x572 times dpi/96, for example 120
// gives 1000x715 and 168 gives 1400x1001. Any other value returns false, sets 96 and writes one
// trace line.
TEST_F(MainWndTest, DisplayScaleTakesOnlyTheSevenValues) {
    const std::vector<SDpiCase> cases = {
        {48, true, {400, 286}},    {72, true, {600, 429}},   {96, true, {800, 572}},
        {120, true, {1000, 715}},  {144, true, {1200, 858}}, {168, true, {1400, 1001}},
        {192, true, {1600, 1144}}, {0, false, {800, 572}},   {-96, false, {800, 572}},
        {95, false, {800, 572}},   {100, false, {800, 572}}, {240, false, {800, 572}},
        {9600, false, {800, 572}},
    };
    QWidget* titleBar = m_window->FindControl("title_bar");
    ASSERT_NE(titleBar, nullptr);
    // Read before any SetDpi, so it is the unscaled height that ScaleToDpi expectations are
    // computed from.
    const int titleHeight = titleBar->maximumHeight();
    auto* closeButton = m_window->FindControl<QAbstractButton>("closebtn");
    ASSERT_NE(closeButton, nullptr);
    for (const SDpiCase& c : cases) {
        SCOPED_TRACE(c.dpi);
        m_window->SetDpi(144);  // start away from the fallback so that it shows
        // Created after the reset to 144, so it records only the trace of the call under test.
        CTraceCapture trace;
        EXPECT_EQ(m_window->SetDpi(c.dpi), c.accepted);
        // A refused value is not ignored: the window drops to 96 instead of keeping 144, which is
        // why every row starts from 144.
        const int used = c.accepted ? c.dpi : 96;
        EXPECT_EQ(m_window->Dpi(), used);
        EXPECT_EQ(m_window->size(), c.size);
        EXPECT_EQ(titleBar->maximumHeight(), ScaleToDpi(titleHeight, used));
        // The close button's icon is 18 px at 96 and scales with the rest.
        EXPECT_EQ(closeButton->iconSize(), QSize(ScaleToDpi(18, used), ScaleToDpi(18, used)));
        if (c.accepted) {
            EXPECT_TRUE(trace.Lines().empty());
        } else {
            EXPECT_EQ(trace.Lines(), std::vector<std::string>{"MAIN_WND DPI SET ERROR"});
        }
    }
}

// ScaleStyleSheet multiplies each number followed by "px" by dpi/96, for example 15px at 192
// becomes 30px and 1.5px at 192 becomes 3px. Signs are kept, 0px stays 0px, and 1px at 48 stays
// 1px. "px" after a colour's '#' digits and percentages are left alone, and at 96 the sheet is
// unchanged.
TEST(SkinDpi, StyleSheetPixelLengthsScale) {
    const std::vector<std::tuple<QString, int, QString>> cases = {
        {"font-size: 15px;", 192, "font-size: 30px;"},
        {"padding: 0px 18px;", 144, "padding: 0px 27px;"},
        {"border: 1px solid #2ec4a9;", 48, "border: 1px solid #2ec4a9;"},  // never thinner than 1
        {"margin: -5px 0px;", 192, "margin: -10px 0px;"},
        {"width: 1.5px;", 192, "width: 3px;"},
        {"color: #112px; width: 50%;", 192, "color: #112px; width: 50%;"},
        {"font-size: 13px;", 96, "font-size: 13px;"},
    };
    for (const auto& [sheet, dpi, expected] : cases) {
        SCOPED_TRACE(sheet.toStdString());
        EXPECT_EQ(ScaleStyleSheet(sheet, dpi), expected);
    }
}

// At 192 the window carries the application sheet with 10px doubled to 20px; back at 96 it carries
// no sheet of its own.
TEST_F(MainWndTest, ScaledWindowCarriesAScaledStyleSheet) {
    qApp->setStyleSheet("QLabel { font-size: 10px; }");
    m_window->SetDpi(192);
    EXPECT_EQ(m_window->styleSheet(), "QLabel { font-size: 20px; }");
    m_window->SetDpi(96);
    EXPECT_TRUE(m_window->styleSheet().isEmpty());
    // The application sheet is global to the process, so it is cleared to keep other tests
    // unaffected.
    qApp->setStyleSheet(QString());
}

TEST_F(MainWndTest, NoVisibleItemShowsTheNoticeAndPageZero) {
    EXPECT_FALSE(m_notice->isHidden());
    EXPECT_TRUE(m_sync->isHidden());
    EXPECT_EQ(m_pages->currentIndex(), 0);

    AddThreeItems();
    // The third argument selects the item; showing and selecting item 0 moves the page stack to
    // the item's page 1.
    ASSERT_TRUE(m_window->ShowItem(0, true, true));
    EXPECT_TRUE(m_notice->isHidden());
    EXPECT_EQ(m_pages->currentIndex(), 1);
    EXPECT_TRUE(m_power->isHidden()) << "item 0 has no power page";
    EXPECT_TRUE(m_sync->isHidden()) << "one device: nothing to synchronise";

    ASSERT_TRUE(m_window->ShowItem(1, true, true));
    EXPECT_EQ(m_pages->currentIndex(), 2);
    EXPECT_FALSE(m_power->isHidden());
    EXPECT_EQ(m_power->currentIndex(), 1);

    // With both items hidden the notice returns and both stacks go back to index 0.
    ASSERT_TRUE(m_window->HideItem(0));
    ASSERT_TRUE(m_window->HideItem(1));
    EXPECT_EQ(m_window->VisibleItemCount(), 0);
    EXPECT_FALSE(m_notice->isHidden());
    EXPECT_EQ(m_pages->currentIndex(), 0);
    EXPECT_EQ(m_power->currentIndex(), 0);
    EXPECT_TRUE(m_sync->isHidden());
}

TEST_F(MainWndTest, SyncButtonOnlyWithMoreThanOneVisibleItem) {
    AddThreeItems();
    m_window->ShowItem(0, true, true);
    EXPECT_TRUE(m_sync->isHidden());
    // Item 2 is shown but not selected, and two visible items are enough for the sync button.
    m_window->ShowItem(2, true, false);
    EXPECT_FALSE(m_sync->isHidden());
    EXPECT_EQ(m_pages->currentIndex(), 1) << "showing without selecting keeps the page";
    EXPECT_EQ(m_window->SelectedItem(), 0);
    m_window->HideItem(2);
    EXPECT_TRUE(m_sync->isHidden());
}

// Items 0, 2 and 1 are visible, with 1 selected. Hiding it selects item 0, the lowest visible
// index, not item 2, and moves to item 0's page, which has no power page.
TEST_F(MainWndTest, HidingTheSelectedItemSelectsTheFirstOtherVisibleOne) {
    AddThreeItems();
    m_window->ShowItem(0, true, false);
    m_window->ShowItem(2, true, false);
    m_window->ShowItem(1, true, true);

    ASSERT_TRUE(m_window->HideItem(1));
    EXPECT_FALSE(m_window->IsItemVisible(1));
    EXPECT_EQ(m_window->SelectedItem(), 0) << "the first other visible item, not the next one";
    EXPECT_EQ(m_pages->currentIndex(), 1);
    EXPECT_TRUE(m_power->isHidden());
    EXPECT_EQ(m_closeRequests, 1) << "its secondary windows must close with it";

    // Hiding an item that is not selected changes nothing else.
    ASSERT_TRUE(m_window->HideItem(2));
    EXPECT_EQ(m_window->SelectedItem(), 0);
    EXPECT_EQ(m_pages->currentIndex(), 1);
    EXPECT_EQ(m_closeRequests, 1);

    // The last one: the notice and page 0.
    ASSERT_TRUE(m_window->HideItem(0));
    EXPECT_FALSE(m_notice->isHidden());
    EXPECT_EQ(m_pages->currentIndex(), 0);
    EXPECT_EQ(m_closeRequests, 2);
}

// Marks hold while at least two visible items are marked. Hiding item 2 leaves only one, so every
// mark is cleared, including that of item 0, which stays visible.
TEST_F(MainWndTest, SyncMarksNeedTwoVisibleMarkedItems) {
    AddThreeItems();
    for (int i = 0; i < 3; ++i) {
        m_window->ShowItem(i, true, i == 0);
    }
    m_window->MarkItemForSync(0, true);
    m_window->MarkItemForSync(2, true);
    // Selecting another item after marking must leave both marks in place.
    m_window->ShowItem(1, true, true);
    EXPECT_TRUE(m_window->IsItemMarkedForSync(0));
    EXPECT_TRUE(m_window->IsItemMarkedForSync(2));

    m_window->HideItem(2);
    EXPECT_FALSE(m_window->IsItemMarkedForSync(0));
    EXPECT_FALSE(m_window->IsItemMarkedForSync(2));
}

TEST_F(MainWndTest, ClickingAnItemSelectsItAndUnknownItemsAreRefused) {
    AddThreeItems();
    m_window->ShowItem(0, true, true);
    m_window->ShowItem(2, true, false);
    auto* option = m_window->SelectorItem(2)->findChild<QAbstractButton*>("device_select");
    ASSERT_NE(option, nullptr);
    // A click on the item's own option button goes through the same selection path as ShowItem:
    // page 3 and power page 0 for item 2.
    option->click();
    EXPECT_EQ(m_window->SelectedItem(), 2);
    EXPECT_EQ(m_pages->currentIndex(), 3);
    EXPECT_EQ(m_power->currentIndex(), 0);
    // Selecting item 2 must uncheck the option of item 0, so only one option is checked at a time.
    EXPECT_FALSE(
        m_window->SelectorItem(0)->findChild<QAbstractButton*>("device_select")->isChecked());

    // Indexes outside 0..2, negative ones included, return false and leave the selection as it
    // was.
    EXPECT_FALSE(m_window->ShowItem(3, true, true));
    EXPECT_FALSE(m_window->ShowItem(-1, true, true));
    EXPECT_FALSE(m_window->HideItem(7));
    EXPECT_EQ(m_window->SelectedItem(), 2);
}

// The first click shows the control_light_off text and emits false; the second restores the first
// text and emits true.
TEST_F(MainWndTest, TheLightControlSwitchTogglesItsLabelAndTellsWhoDrivesTheLights) {
    auto* button = m_window->FindControl<QAbstractButton>("control_light_status");
    ASSERT_NE(button, nullptr);
    std::vector<bool> toggles;
    QObject::connect(m_window.get(), &CMainWnd::LightControlToggled,
                     [&toggles](bool control) { toggles.push_back(control); });
    // The starting text is captured rather than looked up, so the check does not depend on which
    // key the skin gives it.
    const QString on = button->text();
    button->click();
    EXPECT_EQ(button->text(), m_skin.Resources().Language().Text("control_light_off"));
    button->click();
    EXPECT_EQ(button->text(), on);
    EXPECT_EQ(toggles, (std::vector<bool>{false, true}));
}

// With no tray, the close button minimises rather than hides, emits one
// SecondaryWindowsCloseRequested and no ExitRequested. ToggleFromTray restores a minimised window
// and hides a visible one.
TEST_F(MainWndTest, WithoutATrayCloseMinimisesAndTheTrayToggleHidesAndShows) {
    ASSERT_FALSE(m_window->HasTrayIcon()) << "the offscreen platform has no tray";
    m_window->show();
    int exits = 0;
    QObject::connect(m_window.get(), &CMainWnd::ExitRequested, [&exits] { ++exits; });
    m_window->FindControl<QAbstractButton>("closebtn")->click();
    // Lets the pending window state events be delivered before isMinimized is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window->isMinimized()) << "hiding without a tray would lose the window";
    EXPECT_EQ(exits, 0) << "the close button never ends the application";
    EXPECT_EQ(m_closeRequests, 1);

    m_window->ToggleFromTray();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(m_window->isMinimized());
    m_window->ToggleFromTray();
    EXPECT_FALSE(m_window->isVisible());
}

TEST_F(MainWndTest, ADesktopCloseGoesToTheTrayAndOnlyQuittingClosesTheWindow) {
    ASSERT_FALSE(m_window->HasTrayIcon()) << "the offscreen platform has no tray";
    m_window->show();
    int exits = 0;
    QObject::connect(m_window.get(), &CMainWnd::ExitRequested, [&exits] { ++exits; });
    // What the desktop's close (its keys, the task bar) sends.
    EXPECT_FALSE(m_window->close());
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(m_window->isMinimized()) << "without a tray the window minimises";
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(m_closeRequests, 1);

    // The application's quit closes every window; a window that refused would cancel it.
    m_window->showNormal();
    // Posted for when exec() is running; quitting closes every window, and a window that rejected
    // that close would cancel the quit.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    // A bound against hanging if the quit were refused, not a timing expectation.
    QTimer guard;
    guard.setSingleShot(true);
    // Exit code 2 tells a guard timeout apart from the 0 of a normal quit.
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // The window is hidden, so the close that came with the quit was accepted.
    EXPECT_FALSE(m_window->isVisible());
}

// The tray menu is a child QMenu that exists even without a tray; triggering its "exit" action
// emits ExitRequested exactly once.
TEST_F(MainWndTest, TrayMenuExitAsksToEndTheApplication) {
    int exits = 0;
    QObject::connect(m_window.get(), &CMainWnd::ExitRequested, [&exits] { ++exits; });
    auto* menu = m_window->findChild<QMenu*>("tray_menu");
    ASSERT_NE(menu, nullptr);
    QAction* exit = menu->findChild<QAction*>("exit");
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->text(), "Exit");
    exit->trigger();
    EXPECT_EQ(exits, 1);
}

}  // namespace
}  // namespace orvex::test

namespace orvex::test {
namespace {

// The scale starts from MonitorDpi and is lowered until the window fits the free area. For a
// 2176x1351 monitor, 144 would need 2175x1350, taller than the free 1311, so 120 is used. For
// 800x600, 72 would need 1087 width, so 48 gives 725x450.
TEST(WindowPlacement, TheScaleFollowsTheMonitorAndTheWindowAlwaysFits) {
    struct SCase {
        QSize monitor;
        QSize available;
        int dpi;
    };
    const SCase cases[] = {
        {{1920, 1080}, {1920, 1040}, 96},  {{2560, 1440}, {2560, 1400}, 144},
        {{3840, 2160}, {3840, 2120}, 192}, {{2560, 1080}, {2560, 1040}, 96},
        {{2176, 1351}, {2176, 1311}, 120},  // 144 would not fit the free area
        {{1366, 768}, {1366, 740}, 72},     // a laptop with its panel
        {{1280, 720}, {1280, 690}, 72},    {{800, 600}, {800, 570}, 48},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.monitor.width() << "x" << c.monitor.height());
        const SPlacement placement = ChoosePlacement(c.monitor, c.available);
        EXPECT_EQ(placement.dpi, c.dpi);
        EXPECT_LE(placement.size.width(), c.available.width());
        EXPECT_LE(placement.size.height(), c.available.height());
    }
    // MonitorDpi uses the monitor size alone, before any fitting to the free area.
    EXPECT_EQ(MonitorDpi({1920, 1080}), 96);
    EXPECT_EQ(MonitorDpi({2560, 1440}), 144);
    EXPECT_EQ(MonitorDpi({3840, 2160}), 192);
    // At 96 the placed window is 1450x900, and at 144 it is 1.5 times that, 2175x1350.
    EXPECT_EQ(ChoosePlacement({1920, 1080}, {1920, 1040}).size, QSize(1450, 900));
    EXPECT_EQ(ChoosePlacement({2560, 1440}, {2560, 1400}).size, QSize(2175, 1350));
    // Smaller than the smallest scale: the window takes the free area.
    EXPECT_EQ(ChoosePlacement({640, 480}, {640, 450}).size, QSize(640, 450));
}

// The expectation is computed with ChoosePlacement on the window's own screen, so the test holds
// whatever size the offscreen screen reports; the whole frame must lie in the free area.
TEST_F(MainWndTest, PlacementScalesTheWindowForItsMonitorAndCentresIt) {
    m_window->show();
    m_window->Place();
    const QScreen* screen = m_window->screen();
    ASSERT_NE(screen, nullptr);
    const SPlacement expected =
        ChoosePlacement(screen->geometry().size(), screen->availableGeometry().size());
    EXPECT_EQ(m_window->Dpi(), expected.dpi);
    EXPECT_EQ(m_window->size(), expected.size);
    EXPECT_TRUE(screen->availableGeometry().contains(m_window->geometry()));
    EXPECT_TRUE(m_window->isVisible());

    // A hidden window stays hidden when the screens change.
    m_window->hide();
    // Place on a hidden window must rescale without showing it.
    m_window->Place();
    EXPECT_FALSE(m_window->isVisible());
}

// default_btn needs a device object behind the selected item: only then does it ask with
// message_text_22, and only a yes emits DeviceObjectResetRequested. Three other names emit
// FactoryResetRequested with elements 0, 1 and 3.
TEST_F(MainWndTest, ResetButtonsAskFirstAndDefaultBtnNeedsADeviceObject) {
    AddThreeItems();
    m_window->ShowItem(0, true, true);
    std::vector<QString> asked;
    bool answer = false;
    m_window->SetConfirmation([&](const QString& key) {
        asked.push_back(key);
        return answer;
    });
    std::vector<int> elements, objects;
    QObject::connect(m_window.get(), &CMainWnd::FactoryResetRequested,
                     [&](int element) { elements.push_back(element); });
    QObject::connect(m_window.get(), &CMainWnd::DeviceObjectResetRequested,
                     [&](int item) { objects.push_back(item); });
    // SendNotify dispatches on the sender's object name, so one button renamed before each call
    // reaches several handlers.
    QPushButton control;
    const auto click = [&](const char* name) {
        control.setObjectName(QString::fromLatin1(name));
        m_window->SendNotify(&control, "click");
    };

    // No device object behind the selected item: nothing is asked, nothing reset.
    click("default_btn");
    // Item 2 now has an object, but item 0 is still selected, so the second click also asks
    // nothing.
    m_window->SetDeviceObjectLookup([](int item) { return item == 2; });
    click("default_btn");
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(objects.empty());

    // Refused, then confirmed.
    m_window->ShowItem(2, true, true);
    // Item 2 is selected and the confirmation answers no: the question is asked but nothing is
    // reset.
    click("default_btn");
    answer = true;
    click("default_btn");
    EXPECT_EQ(asked, (std::vector<QString>{"message_text_22", "message_text_22"}));
    EXPECT_EQ(objects, (std::vector<int>{2}));

    click("talmo_keyboard_default_btn");
    click("talmo_mouse_default_btn");
    click("hs_all_default_btn");
    EXPECT_EQ(elements, (std::vector<int>{0, 1, 3}));
}

// dpi_btn takes the scale from its userdata property, and the unknown 100 falls back to 96 as in
// SetDpi. Each tab shows a fixed page, with the power stack only for the mouse and mouse pad tabs.
// nodevice_ok_btn hides the window.
TEST_F(MainWndTest, ScaleButtonAndFixedTabsAndTheNoDeviceNotice) {
    QPushButton control;
    control.setObjectName("dpi_btn");
    control.setProperty("userdata", 144);
    m_window->SendNotify(&control, "click");
    EXPECT_EQ(m_window->Dpi(), 144);
    control.setProperty("userdata", 100);  // not a scale we know: refused
    m_window->SendNotify(&control, "click");
    EXPECT_EQ(m_window->Dpi(), 96);

    struct STab {
        const char* name;
        int page;
        bool power;
    };
    for (const STab& tab :
         {STab{"kb_tab", 1, false}, STab{"ms_tab", 0, true}, STab{"mp_tab", 2, true},
          STab{"hd_tab", 3, false}, STab{"hub_tab", 4, false}}) {
        control.setObjectName(tab.name);
        m_window->SendNotify(&control, "selectchanged", 1);
        EXPECT_EQ(m_pages->currentIndex(), tab.page) << tab.name;
        EXPECT_EQ(!m_power->isHidden(), tab.power) << tab.name;
    }

    m_window->show();
    control.setObjectName("nodevice_ok_btn");
    m_window->SendNotify(&control, "click");
    EXPECT_FALSE(m_window->isVisible());
}

// Blank or whitespace-only names get a kind name, and the three kinds differ although all three
// were added with page 2. A real name has its leading spaces trimmed.
TEST_F(MainWndTest, SelectorItemsWithoutAModelNameSayWhatKindTheyAre) {
    for (const char* name : {" ", "", "  "}) {
        const int index = m_window->AddSelectorItem(name, 2, 1);
        m_window->ShowItem(index, true, false);
    }
    m_window->AddSelectorItem("  RX520", 6);
    const QString expected[] = {"Mouse", "Keyboard", "Soft mouse pad", "RX520"};
    for (int i = 0; i < 4; ++i) {
        auto* label = m_window->SelectorItem(i)->findChild<QLabel*>("device_select_name");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), expected[i]) << i;
    }
}

}  // namespace
}  // namespace orvex::test
