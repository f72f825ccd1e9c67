// Notifications raised by the stock controls of a layout, "windowinit", and control timers.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>

#include "ui/ui_test_support.h"

namespace orvex::test {
namespace {

// Drives the stock controls of a small layout through Qt and checks the notifications a
// CRecordingWindow records for each: type, sender, wParam and lParam. The fixture writes the
// layout into a temporary skin, loads and shows it, runs the posted events and clears the record,
// so each test sees only what its own actions raise. Other tests cover selection changes, controls
// added in code, the single "windowinit" after the first show, and control timers on the window
// and on a bare CTimerHost.
const QByteArray kControls = R"(
<layout class="QVBoxLayout" name="l">
 <item><widget class="QPushButton" name="ok_btn"/></item>
 <item><widget class="QCheckBox" name="check"/></item>
 <item><widget class="QSlider" name="slider">
  <property name="orientation"><enum>Qt::Horizontal</enum></property>
  <property name="maximum"><number>100</number></property>
 </widget></item>
 <item><widget class="QLineEdit" name="edit"/></item>
 <item><widget class="QComboBox" name="combo">
  <item><property name="text"><string>a</string></property></item>
  <item><property name="text"><string>b</string></property></item>
  <item><property name="text"><string>c</string></property></item>
 </widget></item>
 <item><widget class="QStackedWidget" name="pages">
  <widget class="QWidget" name="page_a"/>
  <widget class="QWidget" name="page_b"/>
 </widget></item>
</layout>)";

class SkinWindowTest : public ::testing::Test {
  protected:
    // Clear comes after PumpPosted so that whatever showing the window posts, "windowinit" among
    // it, is not counted by the tests.
    void SetUp() override {
        ASSERT_TRUE(m_skin.Write("controls.ui", UiDocument(kControls)));
        m_window = std::make_unique<CRecordingWindow>(m_skin.Resources(), "TEST");
        ASSERT_TRUE(m_window->LoadLayout("controls.ui"));
        m_window->show();
        PumpPosted();
        m_window->Clear();
    }

    CTestSkin m_skin;
    std::unique_ptr<CRecordingWindow> m_window;
};

// One expected notification; the sender is not listed because every one must come from the case's
// own control.
struct SExpected {
    const char* type;
    qint64 wParam;
    qint64 lParam;
};

// One action on a named control of kControls and the notifications it must raise, in order.
struct SStockCase {
    const char* name;
    const char* control;
    std::function<void(QWidget*)> act;
    std::vector<SExpected> expected;
};

TEST_F(SkinWindowTest, StockControlsRaiseTheirNotifications) {
    // The cases share one window, so state carries over: the slider goes to 40, then 55 and 60,
    // then 70, each a value it does not already hold, since QSlider reports only changes.
    const std::vector<SStockCase> cases = {
        {"button click",
         "ok_btn",
         [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); },
         {{"click", 0, 0}}},
        {"check box click",
         "check",
         [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5)); },
         {{"selectchanged", 1, 0}, {"click", 0, 0}}},
        {"slider set",
         "slider",
         [](QWidget* w) { static_cast<QSlider*>(w)->setValue(40); },
         {{"valuechanged", 40, 0}}},
        {"slider drag",
         "slider",
         [](QWidget* w) {
             auto* s = static_cast<QSlider*>(w);
             // While the slider is down, each position raises "movevaluechanged"; the release then
             // raises "valuechanged" with the final 60.
             s->setSliderDown(true);
             s->setSliderPosition(55);
             s->setSliderPosition(60);
             s->setSliderDown(false);
         },
         {{"movevaluechanged", 55, 0}, {"movevaluechanged", 60, 0}, {"valuechanged", 60, 0}}},
        {"slider drag without tracking",
         "slider",
         [](QWidget* w) {
             auto* s = static_cast<QSlider*>(w);
             // With tracking off, the move is still reported, and the value is reported once, on
             // release.
             s->setTracking(false);
             s->setSliderDown(true);
             s->setSliderPosition(70);
             s->setSliderDown(false);
         },
         {{"movevaluechanged", 70, 0}, {"valuechanged", 70, 0}}},
        {"typing and Return",
         "edit",
         [](QWidget* w) {
             // Each typed key changes the text once, so "ab" gives two "textchanged" before
             // "return"; the edit also reports losing focus.
             QTest::keyClicks(w, "ab");
             QTest::keyClick(w, Qt::Key_Return);
         },
         {{"textchanged", 0, 0}, {"textchanged", 0, 0}, {"return", 0, 0}, {"killfocus", 0, 0}}},
        {"combo selection",
         "combo",
         [](QWidget* w) { static_cast<QComboBox*>(w)->setCurrentIndex(2); },
         {{"itemselect", 2, 0}}},
        {"page switch",
         "pages",
         [](QWidget* w) { static_cast<QStackedWidget*>(w)->setCurrentIndex(1); },
         {{"tabselect", 1, 0}}},
    };
    for (const SStockCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so sizes and indexes compare against this case alone.
        m_window->Clear();
        QWidget* control = m_window->FindControl(c.control);
        ASSERT_NE(control, nullptr);
        c.act(control);
        const std::vector<SNotify>& got = m_window->Received();
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].type, c.expected[i].type);
            EXPECT_EQ(got[i].sender, control);
            EXPECT_EQ(got[i].SenderName(), c.control);
            EXPECT_EQ(got[i].wParam, c.expected[i].wParam);
            EXPECT_EQ(got[i].lParam, c.expected[i].lParam);
        }
    }
}

TEST_F(SkinWindowTest, SelectionNotificationsCarryTheOldIndexToo) {
    auto* combo = m_window->FindControl<QComboBox>("combo");
    // The first change is recorded too, which is why the second is at index 1: wParam carries the
    // new index 1, lParam the previous 2.
    combo->setCurrentIndex(2);
    combo->setCurrentIndex(1);
    ASSERT_EQ(m_window->Received().size(), 2u);
    EXPECT_EQ(m_window->Received()[1].wParam, 1);
    EXPECT_EQ(m_window->Received()[1].lParam, 2);
}

TEST_F(SkinWindowTest, ControlsAddedInCodeNotifyOnceAttached) {
    auto* extra = new QPushButton(m_window->Root());
    extra->setObjectName("extra_btn");
    // A control created in code raises nothing until AttachControl wires it.
    extra->click();
    EXPECT_TRUE(m_window->Received().empty());
    m_window->AttachControl(extra);
    m_window->AttachControl(extra);  // a second attach must not double the notifications
    extra->click();
    EXPECT_EQ(m_window->Count("click"), 1);
}

TEST(SkinWindowInit, WindowInitArrivesOnceAfterTheFirstShow) {
    // Not the fixture: the signal must be connected before the first show.
    CTestSkin skin;
    ASSERT_TRUE(skin.Write("controls.ui", UiDocument(kControls)));
    CRecordingWindow window(skin.Resources(), "TEST");
    ASSERT_TRUE(window.LoadLayout("controls.ui"));
    int signalled = 0;
    QObject::connect(&window, &CSkinWindow::WindowInitialised, [&signalled] { ++signalled; });
    window.show();
    // "windowinit" is not raised during show; it arrives only once events are pumped.
    EXPECT_EQ(window.Count("windowinit"), 0) << "the window must be up before it is initialised";
    ASSERT_TRUE(PumpUntil([&] { return window.Count("windowinit") == 1; }));
    // Hiding and showing again must not raise it a second time, neither as notification nor as
    // signal.
    window.hide();
    window.show();
    PumpPosted();
    EXPECT_EQ(window.Count("windowinit"), 1);
    EXPECT_EQ(signalled, 1);
    EXPECT_EQ(window.Received().front().sender, window.Root());
}

TEST_F(SkinWindowTest, ControlTimerReportsControlAndIdUntilKilled) {
    QWidget* slider = m_window->FindControl("slider");
    // Interval 0 fires on every pass of the event loop; setting id 1016 again restarts it, leaving
    // two timers.
    ASSERT_TRUE(m_window->SetTimer(slider, 1016, 0));
    ASSERT_TRUE(m_window->SetTimer(slider, 1017, 0));
    ASSERT_TRUE(m_window->SetTimer(slider, 1016, 0));  // restarts, no second timer
    EXPECT_EQ(m_window->ActiveTimerCount(), 2u);
    ASSERT_TRUE(PumpUntil([&] { return m_window->Count("timer") >= 2; }));
    bool saw1016 = false;
    for (const SNotify& n : m_window->Received()) {
        EXPECT_EQ(n.type, "timer");
        EXPECT_EQ(n.sender, slider);
        saw1016 = saw1016 || n.wParam == 1016;
    }
    EXPECT_TRUE(saw1016);
    EXPECT_TRUE(m_window->KillTimer(slider, 1016));
    // A second kill of the same id reports false, and the other id keeps running.
    EXPECT_FALSE(m_window->KillTimer(slider, 1016));
    EXPECT_FALSE(m_window->IsTimerActive(slider, 1016));
    EXPECT_TRUE(m_window->IsTimerActive(slider, 1017));
}

TEST_F(SkinWindowTest, TimersEndWithTheirControlAndRefuseNonsense) {
    auto* button = new QPushButton(m_window->Root());
    ASSERT_TRUE(m_window->SetTimer(button, 1, 1000));
    ASSERT_TRUE(m_window->SetTimer(button, 2, 1000));
    ASSERT_TRUE(m_window->SetTimer(m_window.get(), 1, 1000));
    // Deleting the control ends both of its timers; only the window's own timer is left.
    delete button;
    EXPECT_EQ(m_window->ActiveTimerCount(), 1u);
    EXPECT_FALSE(m_window->SetTimer(nullptr, 3, 10));
    EXPECT_FALSE(m_window->SetTimer(m_window.get(), 3, -1));
}

TEST(TimerHost, ATimerMayKillItselfFromItsOwnTick) {
    int ticks = 0;
    QObject control;
    std::unique_ptr<CTimerHost> host;
    // The callback uses host through its captured reference, so host must be assigned before the
    // timer starts.
    host = std::make_unique<CTimerHost>([&](QObject* c, int id) {
        ++ticks;
        host->KillTimer(c, id);
    });
    ASSERT_TRUE(host->SetTimer(&control, 100, 0));
    ASSERT_TRUE(PumpUntil([&] { return ticks > 0; }));
    EXPECT_EQ(host->ActiveCount(), 0u);
    // A further pump shows the killed timer does not tick again.
    PumpPosted();
    EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace orvex::test
