// The custom controls: hit-testing and notifications, drawing rules that callers rely on, and
// the faults of outside input (pictures, power bytes, progress limits).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "platform/trace.h"
#include "ui/skin_buttons.h"
#include "ui/skin_image.h"
#include "ui/skin_panels.h"
#include "ui/ui_test_support.h"

namespace orvex::test {
namespace {

// A window on the shipped skin with a control of type T placed at 0,0 with a given size.
template <class T>
struct SHosted {
    // The control is created as a child of the window, placed at 0,0 and attached before the
    // window is shown. The window is 20 pixels wider and taller than the control, so points just
    // past its right and bottom edges still fall inside the window.
    explicit SHosted(CSkinResources& skin, QSize size, int dpi = 96) : window(skin, "TEST") {
        window.SetDpi(dpi);
        control = new T(&window);
        control->setGeometry(QRect(QPoint(0, 0), size));
        window.AttachControl(control);
        window.resize(size + QSize(20, 20));
        window.show();
    }
    CRecordingWindow window;
    // Owned by the window as its Qt parent, so it is never deleted here.
    T* control = nullptr;
};

// A press and a release at the same point with no movement in between.
void Click(QWidget* w, QPoint pos) {
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, pos);
}

TEST(GameModePlace, ClicksGoToTheBoxTheyHitByState) {
    // A 222 x 300 place: picture 10,40 - 212,220; delete box 157,2 25x25; edit box 187,2;
    // name box 30,190 162x44 (inside the picture's lower part).
    struct SCase {
        const char* name;
        int state;
        QPoint point;
        const char* expected;  // nullptr: nothing
    };
    // Worked edge: the 25 pixel delete box starting at 157,2 covers x 157 to 181 and y 2 to 26, so
    // 181,26 hits it and x 182 does not.
    const SCase cases[] = {
        {"add: picture", 1, {100, 100}, "click_wpadd"},
        {"add: delete box", 1, {165, 10}, nullptr},
        {"add: outside the picture", 1, {5, 5}, nullptr},
        {"game mode: delete box", 2, {165, 10}, "click_wpremove"},
        {"game mode: delete box's last pixel", 2, {181, 26}, "click_wpremove"},
        {"game mode: just right of the delete box", 2, {182, 10}, nullptr},
        {"game mode: edit box", 2, {195, 10}, "click_wpedit"},
        {"game mode: name box", 2, {100, 200}, "click"},
        {"game mode: picture", 2, {100, 100}, "click_wpselect"},
        {"game mode: below the picture", 2, {100, 260}, nullptr},
        {"special: delete box", 3, {165, 10}, nullptr},
        {"special: edit box", 3, {195, 10}, "click_wpedit"},
        {"special: picture", 3, {100, 60}, "click_wpselect"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new window and place, so no state or notification carries over from the
        // case before.
        SHosted<CWPButton> h(ShippedSkin(), {222, 300});
        h.control->SetState(c.state);
        // Drops the notifications raised while the place was set up and shown, so only the click's
        // notifications are counted.
        h.window.Clear();
        Click(h.control, c.point);
        std::vector<QString> sent;
        // Enter and leave notifications that the pointer's move to the click point can raise are
        // filtered out; only what the click sent is compared.
        for (const QString& t : h.window.ReceivedTypes()) {
            if (t != "msenter" && t != "msleave") {
                sent.push_back(t);
            }
        }
        if (c.expected == nullptr) {
            // gtest evaluates the streamed message only when the check fails, so front() is
            // reached only with a non-empty vector.
            EXPECT_TRUE(sent.empty()) << sent.front().toStdString();
        } else {
            EXPECT_EQ(sent, std::vector<QString>{c.expected});
        }
    }
}

TEST(GameModePlace, EmptyPlaceIsHiddenAndSendsNothingAndAreasFollowTheScale) {
    SHosted<CWPButton> h(ShippedSkin(), {222, 300});
    // State 0 is the empty place: hidden and disabled, so it cannot take clicks.
    h.control->SetState(0);
    EXPECT_FALSE(h.control->isVisible());
    EXPECT_FALSE(h.control->isEnabled());
    h.control->SetState(2);
    EXPECT_TRUE(h.control->isEnabled());

    // At 144 DPI every area is the 96 DPI one scaled by 1.5: 222 x 300 becomes 333 x 450, the
    // picture's 10,40 inset becomes 15,60, and the 80 pixels left below the picture become 120.
    SHosted<CWPButton> big(ShippedSkin(), {333, 450}, 144);
    const CWPButton::SAreas a = big.control->Areas();
    EXPECT_EQ(a.picture, RectLTRB(15, 60, 333 - 15, 450 - 120));
    // The delete box sits 65 pixels from the right edge with a 25 pixel side; scaled, these are
    // 97.5 and 37.5, which come out as 98 and 38. The name box 30,190 162x44 likewise becomes
    // 45,285 243x66.
    EXPECT_EQ(a.deleteBox, QRect(333 - 98, 3, 38, 38));
    EXPECT_EQ(a.nameBox, QRect(45, 285, 243, 66));
    big.control->SetState(2);
    big.window.Clear();
    // Clicks the last pixel of the scaled 38 pixel box, 37 past its left and top edges, showing
    // that hit-testing also uses the scaled size.
    Click(big.control, {333 - 98 + 37, 3 + 37});
    EXPECT_EQ(big.window.Count("click_wpremove"), 1);
}

TEST(GameModePlace, HoverSwapsBoxImagesAndReportsEnterAndLeave) {
    SHosted<CWPButton> h(ShippedSkin(), {222, 300});
    h.control->SetState(2);
    // The two attribute names are spelled in different cases, so both spellings must be accepted
    // for the hover swap to work.
    h.control->SetAttribute("WPFAVNORMALIMAGE", "fav_n");
    h.control->SetAttribute("wpfavhotimage", "fav_h");
    h.window.Clear();
    QTest::mouseMove(h.control, {165, 10});
    // Over the delete box the box shows the hot picture; moving to the picture area puts the
    // normal one back.
    EXPECT_EQ(h.control->DeleteImage(), "fav_h");
    EXPECT_TRUE(h.control->IsHot());
    QTest::mouseMove(h.control, {100, 100});
    EXPECT_EQ(h.control->DeleteImage(), "fav_n");
    EXPECT_GE(h.window.Count("msenter"), 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(h.control, &leave);
    EXPECT_FALSE(h.control->IsHot());
    EXPECT_EQ(h.window.ReceivedTypes().back(), "msleave");
    // A disabled place reports neither.
    h.control->setEnabled(false);
    h.window.Clear();
    // The enter event is built by hand, with the same point as local, scene and global position;
    // on a disabled place neither it nor the leave may be reported.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(h.control, &enter);
    QCoreApplication::sendEvent(h.control, &leave);
    EXPECT_EQ(h.window.Count("msenter") + h.window.Count("msleave"), 0);
}

TEST(DeviceKeyButton, DoubleClickAndLightState) {
    SHosted<CDeviceKeyButtonUI> h(ShippedSkin(), {40, 40});
    EXPECT_FALSE(h.control->IsLit());
    // Defaults: colour 255 (0x0000FF with nothing in the upper bytes), alpha 200, and the key-set
    // picture hidden.
    EXPECT_EQ(h.control->LightColour(), 255u);
    EXPECT_EQ(h.control->LightAlpha(), 200);
    EXPECT_TRUE(h.control->IsKeySetImageHidden());
    // The top byte of 0xFF112233 is dropped, leaving 0x112233, and alpha 999 is held to 255.
    h.control->SetLight(0xFF112233u, 999, true);
    EXPECT_EQ(h.control->LightColour(), 0x112233u);
    EXPECT_EQ(h.control->LightAlpha(), 255);
    h.window.Clear();
    QTest::mouseDClick(h.control, Qt::LeftButton, Qt::NoModifier, {10, 10});
    EXPECT_EQ(h.window.Count("dbclick"), 1);
    h.control->setEnabled(false);
    QTest::mouseDClick(h.control, Qt::LeftButton, Qt::NoModifier, {10, 10});
    EXPECT_EQ(h.window.Count("dbclick"), 1);
}

TEST(DeviceKeyButton, LitKeyIsTintedWithItsColour) {
    SHosted<CDeviceKeyButtonUI> h(ShippedSkin(), {40, 40});
    h.control->SetAttribute("lightimage", "file='kb/key_light.png'");
    // Pure red at full alpha; the centre of the tinted key picture must come out strongly red,
    // with little green or blue.
    h.control->SetLight(0xFF0000, 255, true);
    const QImage lit = h.control->grab().toImage();
    const QColor centre = lit.pixelColor(20, 20);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 60);
    EXPECT_LT(centre.blue(), 60);
}

TEST(HandImageButton, DeleteBoxOnlyWhenDeletionIsAllowed) {
    SHosted<CHandImgButtonUI> h(ShippedSkin(), {120, 100});
    // Delete box: 20 x 20, right edge 10 inside, top 29 above the bottom: 90,71 - 110,91.
    EXPECT_EQ(h.control->DeleteBox(), QRect(90, 71, 20, 20));
    h.window.Clear();
    // The point is inside the delete box, but deletion is off at construction, so the press counts
    // as a plain click.
    Click(h.control, {95, 75});
    EXPECT_EQ(h.window.Count("click_handdelete"), 0);
    EXPECT_EQ(h.window.Count("click"), 1);
    h.control->SetNoDelete(false);
    h.window.Clear();
    // Once deletion is allowed, the same point reports only the delete.
    Click(h.control, {95, 75});
    EXPECT_EQ(h.window.Count("click_handdelete"), 1);
    EXPECT_EQ(h.window.Count("click"), 0);
}

TEST(PictureChooser, PanningStopsAtThePictureEdgesKeepingTheViewSize) {
    const QSize picture(300, 200);
    struct SCase {
        const char* name;
        QRect view;
        QPoint delta;
        QRect expected;
    };
    // A 300 x 200 picture with a 100 x 80 view lets the view's left range from 0 to 200 and its
    // top from 0 to 120. The view moves opposite to the pointer, so -30,0 takes x from 0 to 30,
    // and -40 in y takes the top from 100 to 140, which is stopped at 120.
    const SCase cases[] = {
        {"pointer left moves the view right", {0, 0, 100, 80}, {-30, 0}, {30, 0, 100, 80}},
        {"right edge stops the view", {180, 0, 100, 80}, {-50, 0}, {200, 0, 100, 80}},
        {"at the right edge nothing moves", {200, 0, 100, 80}, {-5, 0}, {200, 0, 100, 80}},
        {"past the left edge stops at 0", {20, 0, 100, 80}, {50, 0}, {0, 0, 100, 80}},
        {"down and up", {0, 100, 100, 80}, {0, 40}, {0, 60, 100, 80}},
        {"bottom edge", {0, 100, 100, 80}, {0, -40}, {0, 120, 100, 80}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CHandImgSelectButtonUI::PanView(c.view, picture, c.delta), c.expected);
    }
}

TEST(PictureChooser, DraggingPansTheDescriptionAndAQuoteInThePathStaysInside) {
    QTemporaryDir dir;
    // The file name holds quotes and text that looks like a source attribute, so the path must be
    // escaped in the description to come back whole and to leave the real source rectangle in
    // place.
    const QString path = dir.filePath("it's big' source='0,0,1,1.png");
    QImage big(400, 300, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    ASSERT_TRUE(big.save(path, "PNG"));
    SHosted<CHandImgSelectButtonUI> h(ShippedSkin(), {100, 80});
    ASSERT_TRUE(h.control->SetHandImage(path));
    QTest::mousePress(h.control, Qt::LeftButton, Qt::NoModifier, {50, 40});
    QTest::mouseMove(h.control, {20, 30});
    QTest::mouseRelease(h.control, Qt::LeftButton, Qt::NoModifier, {20, 30});
    // Dragging from 50,40 to 20,30 moves the pointer by -30,-10, so the view moves from 0,0 to
    // 30,10; the 400 x 300 picture leaves room for that.
    EXPECT_EQ(h.control->View(), QRect(30, 10, 100, 80));
    const std::optional<SImageDesc> desc = ParseImageDesc(h.control->ViewImage());
    ASSERT_TRUE(desc.has_value());
    EXPECT_EQ(desc->file, path);
    EXPECT_EQ(desc->source, QRect(30, 10, 100, 80));
}

TEST(SkinImage, DescriptionsParseAndBadPicturesLoadAsNothing) {
    struct SCase {
        QString text;
        std::optional<QString> file;
    };
    const SCase cases[] = {
        {"ms/key.png", "ms/key.png"},
        {"file='ms/key.png' source='0,0,20,10' fade='128'", "ms/key.png"},
        {"res='a.png'", "a.png"},
        {"file='unterminated", std::nullopt},
        {"", std::nullopt},
        {FileImageDesc("/x/a'b\\c.png"), "/x/a'b\\c.png"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<SImageDesc> d = ParseImageDesc(c.text);
        EXPECT_EQ(d.has_value(), c.file.has_value());
        if (d && c.file) {
            EXPECT_EQ(d->file, *c.file);
        }
    }
    EXPECT_EQ(ParseImageDesc("file='a.png' source='0,0,20,10' fade='128'")->source,
              QRect(0, 0, 20, 10));

    QTemporaryDir dir;
    QFile corrupt(dir.filePath("corrupt.png"));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write("\x89PNG\r\n\x1a\nnot really a picture");
    corrupt.close();
    // A header that claims 30000 x 30000 pixels: refused before anything is decoded.
    QImage small(1, 1, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(dir.filePath("huge.png"), "PNG"));
    QFile huge(dir.filePath("huge.png"));
    ASSERT_TRUE(huge.open(QIODevice::ReadWrite));
    QByteArray bytes = huge.readAll();
    // In a PNG, the 8-byte signature and the IHDR length and type fill bytes 0 to 15, so width and
    // height are the big-endian words at 16 and 20; these bytes set both to the 30000 named above.
    const char side[4] = {0, 0, 0x75, 0x30};
    bytes.replace(16, 4, QByteArray(side, 4));
    bytes.replace(20, 4, QByteArray(side, 4));
    huge.seek(0);
    huge.write(bytes);
    huge.close();
    // With no skin the path is used as given; both the corrupt file and the oversized one come
    // back as a null image.
    EXPECT_TRUE(LoadSkinImage(nullptr, dir.filePath("corrupt.png")).isNull());
    EXPECT_TRUE(LoadSkinImage(nullptr, dir.filePath("huge.png")).isNull());
    // Through a skin, a relative path climbing out of its directory yields a null image, while a
    // shipped picture loads.
    EXPECT_TRUE(LoadSkinImage(&ShippedSkin(), "../../etc/passwd").isNull());
    EXPECT_FALSE(LoadSkinImage(&ShippedSkin(), "kb/key_light.png").isNull());
}

TEST(RecordingIndicator, FadesBetween255And80WhileBlinking) {
    SHosted<CRedioMacroButtonUI> h(ShippedSkin(), {40, 40});
    h.control->SetAttribute("redioimage", "macro/record.png");
    // Blink starts the control's timer on the window; the test then drives ticks by calling
    // OnControlTimer directly instead of waiting.
    h.control->Blink(true);
    EXPECT_TRUE(h.window.IsTimerActive(h.control, CRedioMacroButtonUI::kTimerId));
    std::vector<int> fades;
    for (int i = 0; i < 10; ++i) {
        h.control->OnControlTimer(CRedioMacroButtonUI::kTimerId);
        fades.push_back(h.control->Fade());
    }
    // Each tick lowers the fade by 20 from 255. After 95 the next step, 75, would pass the floor,
    // so the fade stops at 80, the direction turns, and the next value is 100.
    EXPECT_EQ(fades, (std::vector<int>{235, 215, 195, 175, 155, 135, 115, 95, 80, 100}));
    // The current fade is written into the normal image description.
    EXPECT_EQ(h.control->NormalImage(), "res='macro/record.png' fade='100'");
    EXPECT_TRUE(h.window.IsTimerActive(h.control, CRedioMacroButtonUI::kTimerId));
    h.control->Blink(false);
    // Stopping resets the fade to full and kills the timer; a stray tick afterwards does not start
    // it again.
    EXPECT_EQ(h.control->Fade(), 255);
    EXPECT_FALSE(h.window.IsTimerActive(h.control, CRedioMacroButtonUI::kTimerId));
    h.control->OnControlTimer(CRedioMacroButtonUI::kTimerId);
    EXPECT_FALSE(h.window.IsTimerActive(h.control, CRedioMacroButtonUI::kTimerId));
}

TEST(PowerIndicator, ShowsChargeStateAndPhoneFromThePowerBytes) {
    struct SCase {
        const char* name;
        int kind;
        std::vector<uint8_t> bytes;
        int progress;
        QString value;
        bool barVisible;
        QString status;
        bool logoVisible;
        QString phoneTip;  // empty: not looked at
    };
    // Byte 0 is the percent and byte 1 the charge state (0 charged, 1 charging, 2 discharging,
    // anything else unknown). For kind 2, byte 3 set shows the wireless logo and, while charging,
    // hides the bar. The bar shows 100 minus the percent, held at 0: 90 gives 10, 250 gives 0. For
    // kind 3, byte 5 picks the phone tip, with 1 meaning an iPhone, and a buffer too short to hold
    // byte 5 reads as no phone.
    const SCase cases[] = {
        {"charged", 2, {90, 0, 0, 0}, 10, "90%", true, "file='power/powered.png'", false, ""},
        {"charging wired",
         2,
         {45, 1, 0, 0},
         55,
         "45%",
         true,
         "file='power/powering.png'",
         false,
         ""},
        {"charging wireless hides the bar",
         2,
         {20, 1, 0, 1},
         80,
         "20%",
         false,
         "file='power/wuxian_powering.png'",
         true,
         ""},
        {"discharging", 2, {70, 2, 0, 1}, 30, "70%", true, "file='power/power.png'", true, ""},
        {"unknown state keeps the picture", 2, {70, 9, 0, 0}, 30, "70%", true, "", false, ""},
        {"percent beyond 100 keeps the bar in range",
         2,
         {250, 0, 0, 0},
         0,
         "250%",
         true,
         "file='power/powered.png'",
         false,
         ""},
        {"pad with an iPhone",
         3,
         {50, 0, 0, 0, 0, 1},
         50,
         "50%",
         true,
         "file='power/powered.png'",
         true,
         "An iPhone is on the pad"},
        {"pad with no phone",
         3,
         {50, 0, 0, 0, 0, 7},
         50,
         "50%",
         true,
         "file='power/powered.png'",
         true,
         "No phone on the pad"},
        {"short buffer from a pad",
         3,
         {50, 0},
         50,
         "50%",
         true,
         "file='power/powered.png'",
         true,
         "No phone on the pad"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses a fresh window, so no status picture lingers from an earlier case; that
        // is why the unknown state shows an empty picture.
        CRecordingWindow window(ShippedSkin(), "TEST");
        auto* power = new CMpDevicePowerUI(&window);
        window.AttachControl(power);
        // LoadContent builds the child widgets looked up below.
        ASSERT_TRUE(power->LoadContent(window));
        window.show();
        power->SetKind(c.kind);
        power->Update(c.bytes);
        auto* bar = power->findChild<QProgressBar*>("device_Power_progress");
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->value(), c.progress);
        EXPECT_EQ(bar->isVisible(), c.barVisible);
        EXPECT_EQ(power->findChild<QLabel*>("device_power_value")->text(), c.value);
        EXPECT_EQ(ControlImage(power->findChild<QWidget*>("device_power_status")), c.status);
        EXPECT_EQ(power->findChild<QWidget*>("device_wuxian_logo")->isVisible(), c.logoVisible);
        if (!c.phoneTip.isEmpty()) {
            EXPECT_EQ(power->findChild<QWidget*>("device_phone_type")->toolTip(), c.phoneTip);
        }
    }
}

TEST(PowerIndicator, WithoutItsLayoutUpdatesDoNothing) {
    CRecordingWindow window(ShippedSkin(), "TEST");
    auto* power = new CMpDevicePowerUI(&window);
    // Never given its layout, the control receives a long buffer, an empty one and a hide;
    // reaching SUCCEED is the whole check.
    const std::vector<uint8_t> bytes(100, 1);
    power->Update(bytes);
    power->Update({});
    power->ShowPowerLayout(false);
    SUCCEED();
}

TEST(DeviceOption, KindChoosesPicturesAndTipAndTimersReachTheDevice) {
    CRecordingWindow window(ShippedSkin(), "TEST");
    auto* option = new CDeviceOptionUI(&window);
    window.AttachControl(option);
    QWidget* content = window.LoadSubLayout("XML/CustomControlXML/DeviceOption.ui", option);
    ASSERT_NE(content, nullptr);
    auto* select = option->findChild<QAbstractButton*>("device_select");
    ASSERT_NE(select, nullptr);
    // Kind 3 with variant 1 selects the soft mouse pad pictures and tip.
    option->SetKind(3, 1);
    EXPECT_EQ(select->property("normalimage").toString(),
              "common/device_ico/soft_mp_device_normal.png");
    EXPECT_EQ(select->property("selectedimage").toString(),
              "common/device_ico/soft_mp_device_selected.png");
    EXPECT_EQ(select->toolTip(), "Soft mouse pad");
    option->SetKind(3, 2);  // no such pad: nothing changes
    EXPECT_EQ(option->Variant(), 1);
    // Synchro marking inserts _synchro before the picture's state suffix, and the unknown kind 9
    // falls back to the unknow_device pictures while keeping that mark.
    option->MarkSynchro(true);
    EXPECT_EQ(select->property("normalimage").toString(),
              "common/device_ico/soft_mp_device_synchro_normal.png");
    option->SetKind(9, 0);
    EXPECT_EQ(select->property("selectedimage").toString(),
              "common/device_ico/unknow_device_synchro_selected.png");

    std::vector<int> fired;
    option->SetTimerHandler([&fired](int id) { fired.push_back(id); });
    // A zero-period timer is set on the window for the option; pumping events waits until the
    // option's handler sees a tick, and killing the timer afterwards stops further ticks.
    ASSERT_TRUE(window.SetTimer(option, 1003, 0));
    ASSERT_TRUE(PumpUntil([&fired] { return !fired.empty(); }));
    window.KillTimer(option, 1003);
    EXPECT_EQ(fired.front(), 1003);
    // The tick went to the option's handler, not to the window as a timer notification.
    EXPECT_EQ(window.Count("timer"), 0);
    option->OnControlTimer(1006);
    // Holds only if every recorded id is 1003, so calling OnControlTimer with 1006 must not reach
    // the handler.
    EXPECT_EQ(fired.size(), std::size_t(std::count(fired.begin(), fired.end(), 1003)));
    window.Clear();
    option->Activate();
    // Activate sends exactly one notification, selectchanged.
    EXPECT_EQ(window.ReceivedTypes(), std::vector<QString>{"selectchanged"});
}

TEST(RingProgress, SweepsClockwiseFromTheBottomAndSurvivesEqualLimits) {
    // The sweep is the value's share of the range times 360, so 25 of 0 to 100 gives 90 degrees.
    // Equal limits give 0 rather than dividing by zero, and values outside the range are held to 0
    // or 360.
    EXPECT_DOUBLE_EQ(CCircleProgressUI::SweepDegrees(25, 0, 100), 90.0);
    EXPECT_DOUBLE_EQ(CCircleProgressUI::SweepDegrees(5, 5, 5), 0.0);
    EXPECT_DOUBLE_EQ(CCircleProgressUI::SweepDegrees(150, 0, 100), 360.0);
    EXPECT_DOUBLE_EQ(CCircleProgressUI::SweepDegrees(-3, 0, 100), 0.0);

    SHosted<CCircleProgressUI> h(ShippedSkin(), {100, 100});
    h.control->SetBkColor(Qt::black);
    h.control->SetForeColor(Qt::green);
    h.control->setRange(0, 100);
    h.control->setValue(25);
    const QImage quarter = h.control->grab().toImage();
    // From six o'clock clockwise a quarter turn covers the lower-left of the ring.
    EXPECT_EQ(quarter.pixelColor(20, 80), QColor(Qt::green));
    // Lower right and upper left are still background, and the centre, inside the ring, must be
    // white.
    EXPECT_EQ(quarter.pixelColor(80, 80), QColor(Qt::black));
    EXPECT_EQ(quarter.pixelColor(20, 20), QColor(Qt::black));
    EXPECT_EQ(quarter.pixelColor(50, 50), QColor(Qt::white));

    // With equal limits nothing is swept, so the point that was green is background again.
    h.control->setRange(7, 7);
    const QImage flat = h.control->grab().toImage();
    EXPECT_EQ(flat.pixelColor(20, 80), QColor(Qt::black));
}

class CPanelFixture : public ::testing::Test {
  protected:
    // Three keys of 40 x 40 at x = 10, 60 and 110, y = 20.
    CPanelFixture() : window(ShippedSkin(), "TEST") {
        // The keys span x 10-49, 60-99 and 110-149 and y 20-59 in panel coordinates; each key,
        // then the panel, is attached so all of them report to the window.
        panel = new CSelectPanelUI(&window);
        panel->setGeometry(0, 0, 200, 100);
        for (int i = 0; i < 3; ++i) {
            auto* key = new CDeviceKeyButtonUI(panel);
            key->setObjectName(QStringLiteral("talmokb_key_%1").arg(i));
            key->setGeometry(10 + 50 * i, 20, 40, 40);
            keys.push_back(key);
            window.AttachControl(key);
        }
        window.AttachControl(panel);
        window.resize(220, 120);
        window.show();
        window.Clear();
    }
    std::vector<bool> Selected() const {
        std::vector<bool> out;
        for (const CDeviceKeyButtonUI* k : keys) {
            out.push_back(k->IsSelected());
        }
        return out;
    }
    CRecordingWindow window;
    CSelectPanelUI* panel = nullptr;
    std::vector<CDeviceKeyButtonUI*> keys;
};

TEST_F(CPanelFixture, RubberBandSelectsEveryKeyItTouchesEvenPartly) {
    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, {5, 5});
    QTest::mouseMove(panel, {61, 90});  // one pixel into the second key
    EXPECT_TRUE(panel->IsDragging());
    // The band runs from the press point to the pointer as given; to select keys 0 and 1, its
    // right edge 61 must reach x 60, the second key's first column.
    EXPECT_EQ(panel->Selection(), RectLTRB(5, 5, 61, 90));
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, {61, 90});
    EXPECT_EQ(Selected(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(window.Count("click_select_end"), 1);

    // Dragged the other way, the band is normalised; a band ending on a key's left edge does
    // not touch it, and the earlier selection is replaced.
    window.Clear();
    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, {195, 95});
    // Normalised to 60,0 - 195,95, the band touches keys 1 and 2, and key 0 loses its earlier
    // selection.
    QTest::mouseMove(panel, {60, 0});
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, {60, 0});
    EXPECT_EQ(Selected(), (std::vector<bool>{false, true, true}));
    window.Clear();
    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, {1, 1});
    // The band 1,1 - 10,99 has its right edge at x 10, where the first key starts, so it touches
    // nothing.
    QTest::mouseMove(panel, {10, 99});
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, {10, 99});
    EXPECT_EQ(Selected(), (std::vector<bool>{false, false, false}));
}

TEST_F(CPanelFixture, APressWithoutDragIsAClickNotASelection) {
    // A press and release at one point on empty panel area, with no movement between them.
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, {5, 5});
    EXPECT_EQ(window.Count("click_select_end"), 0);
    // A click on a key is reported as that key's click, not as the end of a selection.
    QTest::mouseClick(keys[0], Qt::LeftButton, Qt::NoModifier, {5, 5});
    EXPECT_EQ(window.Count("click"), 1);
    EXPECT_EQ(window.Count("click_select_end"), 0);
    // A disabled panel ignores a full drag across two keys.
    panel->setEnabled(false);
    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, {5, 5});
    QTest::mouseMove(panel, {150, 90});
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, {150, 90});
    EXPECT_EQ(window.Count("click_select_end"), 0);
}

TEST_F(CPanelFixture, ABandMayStartOnAKeyWithoutClickingIt) {
    // Key-local 5,5 is panel 15,25, and the move to key-local 60,10 is panel 70,30, inside the
    // second key. The drag therefore becomes a band over keys 0 and 1, and the key press is not
    // reported as a click.
    QTest::mousePress(keys[0], Qt::LeftButton, Qt::NoModifier, {5, 5});
    QTest::mouseMove(keys[0], {60, 10});  // into the second key
    QTest::mouseRelease(keys[0], Qt::LeftButton, Qt::NoModifier, {60, 10});
    EXPECT_EQ(Selected(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(window.Count("click"), 0);
    EXPECT_EQ(window.Count("click_select_end"), 1);
}

TEST(ListRow, SelectionClicksAndReturn) {
    CRecordingWindow window(ShippedSkin(), "TEST");
    auto* row = new CComboEditContainerElementUI(&window);
    row->setGeometry(0, 0, 300, 30);
    window.AttachControl(row);
    ASSERT_TRUE(row->LoadContent(window));
    ASSERT_NE(row->DelayEdit(), nullptr);
    window.show();
    window.Clear();
    // A plain click selects the row and reports itemclick.
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, {2, 2});
    EXPECT_TRUE(row->IsSelected());
    EXPECT_EQ(window.Count("itemclick"), 1);
    // Control-click on a selected row deselects it.
    QTest::mouseClick(row, Qt::LeftButton, Qt::ControlModifier, {2, 2});
    EXPECT_FALSE(row->IsSelected());
    // Return on the row reports both itemactivate and return, once each.
    QTest::keyClick(row, Qt::Key_Return);
    EXPECT_EQ(window.Count("itemactivate"), 1);
    EXPECT_EQ(window.Count("return"), 1);
    row->Text2()->setText("<b>typed</b>");
    // The second text is plain text, so markup typed into it is shown literally rather than
    // rendered.
    EXPECT_EQ(row->Text2()->textFormat(), Qt::PlainText);
}

TEST(WindowHost, KeepsTheHostedWidgetOnItsRectangleAndVisibility) {
    CRecordingWindow window(ShippedSkin(), "TEST");
    auto* host = new CWndUI(&window);
    auto* hosted = new QLabel(&window);
    // The host and the hosted widget are both children of the window, so the hosted one can take
    // the host's geometry unchanged.
    host->setGeometry(30, 40, 100, 50);
    host->Attach(hosted);
    window.resize(200, 200);
    window.show();
    EXPECT_EQ(hosted->geometry(), QRect(30, 40, 100, 50));
    // Moving the host moves the hosted widget with it, and hiding or showing the host does the
    // same to the hosted widget's visibility.
    host->move(50, 60);
    EXPECT_EQ(hosted->geometry(), QRect(50, 60, 100, 50));
    host->hide();
    EXPECT_FALSE(hosted->isVisible());
    host->show();
    EXPECT_TRUE(hosted->isVisible());
}

}  // namespace
}  // namespace orvex::test
