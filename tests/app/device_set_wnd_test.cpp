// The device settings window driven with synthetic key and mouse events against the simulated
// devices: a macro recorded under each delay policy, edited and bound to a key reaches the
// keyboard's macro memory and key table; a key combination and a DPI shift bound to mouse
// buttons reach the mouse's key table; a three-frame animation drawn on the lighting page is
// lit on the keyboard frame by frame with its timing.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <memory>

#include "app/device_page_host.h"
#include "app/device_set_host.h"
#include "app_test_support.h"
#include "devices/device_records.h"
#include "lighting/light_settings.h"
#include "macros/macro_store.h"
#include "profiles/seeding.h"
#include "ui/device_settings/device_set_wnd.h"
#include "ui/device_settings/light_page.h"
#include "ui/pages/keyboard_page.h"
#include "ui/pages/keyboard_picture.h"
#include "ui/skin_buttons.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;
using sim::Memory;
using test::PumpUntil;
using Bytes = std::vector<uint8_t>;

class CManualTicks final : public ITickSource {
  public:
    uint32_t TickCount() const override { return m_now; }
    void Set(uint32_t now) { m_now = now; }

  private:
    uint32_t m_now = 1000;
};

class DeviceSetWndTest : public test::CManualLightFixture {
  protected:
    DeviceSetWndTest() {
        PrepareDataFolder(m_storage, [] {});
    }
    bool WithWindow() const override { return true; }

    void Start(bool mouse) {
        m_pageHost = std::make_unique<CDevicePageHost>(*m_manager, m_storage);
        m_keyboardPage = m_window->AttachKeyboardPage(*m_pageHost, LoadEffectNames(m_storage));
        ASSERT_NE(m_keyboardPage, nullptr);
        m_setHost = std::make_unique<CDeviceSetHost>(*m_manager, m_storage);
        m_window->SetDeviceSetHost(m_setHost.get());
        m_window->SetDeviceSetTicks(&m_ticks);
        m_keyboard = &m_bus.Plug("keyboard");
        if (mouse) {
            m_mouse = &m_bus.Plug("mouse");
        }
        ASSERT_TRUE(m_manager->Start());
        ASSERT_TRUE(m_clock.Settle(m_lightThreads));
        ASSERT_TRUE(PumpUntil([&] {
            return m_keyboard->EndConfigCount() >= 2 &&
                   (m_mouse == nullptr || m_mouse->EndConfigCount() >= 2) &&
                   m_manager->IsLightStreamArmed(ELightKind::Keyboard);
        }));
        test::Settle(*m_manager);
        // Past the light threads' start delay: frames flow from here on.
        ASSERT_TRUE(m_clock.Advance(3100ms, m_lightThreads));
        m_window->ShowItem(CDeviceManager::kItemKeyboard, true, true);
        m_window->show();
    }
    void TearDown() override {
        if (m_window) {
            m_window->SetDeviceSetHost(nullptr);
        }
        m_setHost.reset();
        m_pageHost.reset();
        CManualLightFixture::TearDown();
    }

    CTalmoDeviceSetWnd* Editor() {
        CTalmoDeviceSetWnd* editor = m_window->DeviceSetWindow();
        EXPECT_NE(editor, nullptr);
        return editor;
    }
    template <class T>
    T* Control(const char* name) {
        T* control = Editor()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    void Click(const char* name) {
        auto* button = Control<QAbstractButton>(name);
        ASSERT_NE(button, nullptr);
        // A check box takes clicks on its box and text only: its left end.
        const bool box = qobject_cast<QCheckBox*>(button) != nullptr ||
                         qobject_cast<QRadioButton*>(button) != nullptr;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                          box ? QPoint(4, button->height() / 2) : button->rect().center());
    }
    // A key pressed and released at the given ticks.
    void Type(Qt::Key key, uint32_t down, uint32_t up) {
        m_ticks.Set(down);
        QTest::keyPress(Editor(), key);
        m_ticks.Set(up);
        QTest::keyRelease(Editor(), key);
    }
    // Closes the editor with "Okbtn" and waits for the applies it starts.
    void Confirm() {
        QPointer<CTalmoDeviceSetWnd> editor = Editor();
        Click("Okbtn");
        ASSERT_TRUE(PumpUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return editor.isNull();
        }));
        test::Settle(*m_manager);
    }
    std::vector<uint16_t> Delays() {
        std::vector<uint16_t> delays;
        for (const SMacroEvent& e : Editor()->Events().Events()) {
            delays.push_back(e.delay);
        }
        return delays;
    }
    Bytes KeyBytes(sim::CSimDevice& device, CDeviceManager::EKind kind, int key) {
        const std::vector<uint8_t> map = m_manager->KindObject(kind).KeyPositionMap();
        EXPECT_LT(size_t(key), map.size());
        return device.Read(Memory::KeyTable, size_t(map[size_t(key)]) * 3, 3);
    }

    CManualTicks m_ticks;
    CSystemClock m_clock2;
    std::unique_ptr<CDevicePageHost> m_pageHost;
    std::unique_ptr<CDeviceSetHost> m_setHost;
    CKeyboardPage* m_keyboardPage = nullptr;
    sim::CSimDevice* m_keyboard = nullptr;
    sim::CSimDevice* m_mouse = nullptr;
};

TEST_F(DeviceSetWndTest, AMacroRecordedEditedAndBoundReachesTheKeyboardByteExact) {
    Start(false);
    // A click on key 0 of the keyboard picture opens the window on that key.
    CKeyboardPicture* picture = m_keyboardPage->KeyPanel();
    ASSERT_NE(picture, nullptr);
    QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier, picture->KeyRect(0).center());
    ASSERT_TRUE(PumpUntil([&] { return m_window->DeviceSetWindow() != nullptr; }));
    CTalmoDeviceSetWnd* editor = Editor();
    EXPECT_EQ(editor->Request().keyIndex, 0);
    EXPECT_EQ(editor->Request().pageFlags, kDeviceSetKeyPages | kDeviceSetLightPage);
    EXPECT_TRUE(Control<QWidget>("light_select_option")->isVisible());
    EXPECT_FALSE(Control<QWidget>("game_select_option")->isVisible());
    EXPECT_EQ(editor->CurrentPage(), CTalmoDeviceSetWnd::kPageFunctions);

    Click("macro_select_option");
    ASSERT_EQ(editor->CurrentPage(), CTalmoDeviceSetWnd::kPageMacros);
    Click("add_macro_name");
    auto* name = Control<QLineEdit>("macro_name_edit");
    ASSERT_TRUE(name->isVisible());
    QTest::keyClicks(name, QStringLiteral("<b>Combo</b>"));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_EQ(editor->Macros().Count(), 1u);
    // The name is the user's text, shown as it is.
    EXPECT_EQ(Control<QListWidget>("macro_name_list")->item(0)->text(), "<b>Combo</b>");

    // Measured delays: the time between successive events; the last keeps 0. The held key's
    // auto-repeat adds nothing.
    Click("Star_redio_macro_btn");
    ASSERT_TRUE(editor->IsCapturing());
    m_ticks.Set(1030);
    QTest::keyPress(editor, Qt::Key_A);
    m_ticks.Set(1050);
    QTest::keyPress(editor, Qt::Key_A, Qt::NoModifier);  // auto-repeat
    m_ticks.Set(1100);
    QTest::keyRelease(editor, Qt::Key_A);
    Type(Qt::Key_B, 1250, 1260);
    // The stop button's own click is no event of the macro.
    Click("Stop_redio_macro_btn");
    ASSERT_FALSE(editor->IsCapturing());
    EXPECT_EQ(Delays(), (std::vector<uint16_t>{70, 150, 10, 0}));
    EXPECT_EQ(Control<QTableView>("kb_Macro_list")->model()->rowCount(), 4);

    // Fixed delay: every new row gets it, the row before them too.
    Click("macro_fixed_time_check");
    auto* fixed = Control<QLineEdit>("macro_fixed_time_edit");
    fixed->clear();
    QTest::keyClicks(fixed, QStringLiteral("70000"));
    EXPECT_EQ(fixed->text(), "65535");
    fixed->clear();
    QTest::keyClicks(fixed, QStringLiteral("40"));
    Click("Star_redio_macro_btn");
    Type(Qt::Key_C, 2000, 2500);
    // A mouse click inside the window is recorded as well.
    auto* title = Control<QWidget>("device_set_title");
    QTest::mouseClick(title, Qt::RightButton, Qt::NoModifier, title->rect().center());
    Click("Stop_redio_macro_btn");
    ASSERT_EQ(editor->Events().Events().size(), 8u);
    EXPECT_EQ(Delays(), (std::vector<uint16_t>{70, 150, 10, 0, 40, 40, 40, 40}));

    // Ignored delays, inserted before the first event from the context menu.
    Click("macro_fixed_time_check");
    auto* list = Control<QTableView>("kb_Macro_list");
    list->selectRow(0);
    emit list->customContextMenuRequested(QPoint(4, 4));
    auto* menu = editor->findChild<QMenu*>(QStringLiteral("macro_action_menu"));
    ASSERT_NE(menu, nullptr);
    auto* before = menu->findChild<QAction*>(QStringLiteral("redio_previous_ignore_time"));
    ASSERT_NE(before, nullptr);
    before->trigger();
    menu->close();
    ASSERT_TRUE(editor->IsCapturing());
    Type(Qt::Key_Control, 3000, 3300);
    Click("Stop_redio_macro_btn");
    ASSERT_EQ(editor->Events().Events().size(), 10u);

    // Editing: a delay typed into its box, the right-button rows removed, the last row moved
    // up one.
    list->model()->setData(list->model()->index(3, 2), QStringLiteral("300"));
    for (int i = 0; i < 2; ++i) {
        list->selectRow(8);
        Click("sub_macro_action_btn");
    }
    list->selectRow(7);
    Click("up_macro_action_btn");

    // Events as the macro file now holds them, in the device's encoding: delay, action byte
    // (type, bit 7 for a press), button.
    struct SRow {
        uint16_t delay;
        uint8_t action;
        uint8_t button;
    };
    const std::vector<SRow> expected = {
        {0, 0x89, 0x01},  {0, 0x09, 0x01}, {70, 0x8A, 0x04}, {300, 0x0A, 0x04},
        {10, 0x8A, 0x05}, {0, 0x0A, 0x05}, {40, 0x0A, 0x06}, {40, 0x8A, 0x06},
    };
    CMacroStore stored(m_storage, m_clock2);
    ASSERT_TRUE(stored.Load());
    const SMacroEventsRead read = stored.LoadEvents(0);
    ASSERT_EQ(read.events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(read.events[i].delay, expected[i].delay) << i;
        EXPECT_EQ(read.events[i].ActionByte(), expected[i].action) << i;
        EXPECT_EQ(read.events[i].button, expected[i].button) << i;
    }

    // Bound with the third play mode, then applied to the keyboard when the window closes.
    Control<QComboBox>("macro_stop_way_combo")->setCurrentIndex(2);
    Confirm();
    const Json::Value document = m_storage.Read(m_setHost->EditedDocument());
    EXPECT_EQ(document["Device"][0]["KeyList"][0]["Assignment"].asInt(), 0x700002);
    EXPECT_EQ(KeyBytes(*m_keyboard, CDeviceManager::kKeyboard, 0), (Bytes{0x70, 0x00, 0x02}));

    Bytes image = {0xAA, 0x55, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 18, 0, 8, 0, 0, 0};
    for (const SRow& row : expected) {
        image.insert(image.end(),
                     {uint8_t(row.delay), uint8_t(row.delay >> 8), row.action, row.button});
    }
    image[2] = uint8_t(image.size());
    ASSERT_EQ(image.size(), 16u + 6u + 4u * expected.size());
    EXPECT_EQ(m_keyboard->Read(Memory::Macro, 0, image.size()), image);
}

TEST_F(DeviceSetWndTest, AKeyCombinationAndADpiShiftReachTheMouseKeyTable) {
    Start(true);
    // Button 3: left Alt + Tab, the key taken from the keyboard.
    m_window->OpenDeviceSettings(MouseButtonRequest(3));
    CTalmoDeviceSetWnd* editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(Control<QWidget>("light_select_option")->isVisible());
    EXPECT_TRUE(Control<QWidget>("check_function_13")->isVisibleTo(editor));
    Click("check_function_6");
    Click("check_com_key_3");
    ASSERT_TRUE(editor->IsCapturing());
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(Control<QLineEdit>("com_kbNormalkey_edit")->text(),
              m_skin.Language().Text(QStringLiteral("keyboard_key_Tab")));
    Confirm();

    // Button 4: a DPI shift to 1600.
    m_window->OpenDeviceSettings(MouseButtonRequest(4));
    Click("check_function_13");
    auto* dpi = Control<QLineEdit>("key_DPI_shift_edit");
    dpi->clear();
    QTest::keyClicks(dpi, QStringLiteral("1600"));
    Confirm();

    const Json::Value mouse = m_storage.Read(m_setHost->EditedDocument())["Device"][1];
    EXPECT_EQ(mouse["KeyList"][3]["Assignment"].asInt(), 0x20042B);
    EXPECT_EQ(mouse["KeyList"][4]["Assignment"].asInt(), 0x164006);
    EXPECT_EQ(KeyBytes(*m_mouse, CDeviceManager::kMouse, 3), (Bytes{0x20, 0x04, 0x2B}));
    EXPECT_EQ(KeyBytes(*m_mouse, CDeviceManager::kMouse, 4), (Bytes{0x16, 0x40, 0x06}));

    // A keyboard offers neither the DPI actions nor the fire key.
    m_window->OpenDeviceSettings(SubPageRequest(kSetKeyboard, 0));
    EXPECT_FALSE(Control<QWidget>("check_function_13")->isVisibleTo(Editor()));
    EXPECT_FALSE(Control<QWidget>("check_function_5")->isVisibleTo(Editor()));
    Click("cancelbtn");
}

TEST_F(DeviceSetWndTest, LightingOnlyWindowsStoreNoKeyBindingAndNoStrayKeys) {
    Start(false);
    const auto path = m_setHost->EditedDocument();
    const Json::Value before = m_storage.Read(path)["Device"];
    // A key beyond the keyboard's list, on a window with every page: nothing is added.
    SDeviceSetRequest request = PictureRequest(kSetKeyboard, {0});
    request.keyIndex = 400;
    m_window->OpenDeviceSettings(request);
    Click("check_function_9");
    Confirm();
    EXPECT_EQ(m_storage.Read(path)["Device"][0]["KeyList"], before[0]["KeyList"]);
    // The hub's lighting-only window on LED 3 leaves every key binding alone.
    m_window->OpenDeviceSettings(PictureRequest(kSetHub, {3}));
    ASSERT_EQ(Editor()->CurrentPage(), CTalmoDeviceSetWnd::kPageArea);
    EXPECT_FALSE(Control<QWidget>("button_select_option")->isVisible());
    Control<QListWidget>("area_light_name_list")->setCurrentRow(1);
    Confirm();
    const Json::Value after = m_storage.Read(path)["Device"];
    for (int e = 0; e < 4; ++e) {
        EXPECT_EQ(after[e]["KeyList"], before[e]["KeyList"]) << e;
    }
    // Only the marked LED's entry of the hub's list.
    const std::vector<SLightListEntry> list = ReadLightList(after[4]);
    ASSERT_EQ(list.size(), 12u);
    for (size_t j = 0; j < list.size(); ++j) {
        EXPECT_EQ(list[j].present, j == 3) << j;
    }
    EXPECT_EQ(list[3].mode, 1);
}

TEST_F(DeviceSetWndTest, AThreeFrameAnimationIsLitOnTheKeyboardFrameByFrame) {
    Start(false);
    std::vector<int> all(kKeyboardPictureKeys);
    for (int k = 0; k < kKeyboardPictureKeys; ++k) {
        all[size_t(k)] = k;
    }
    m_window->OpenDeviceSettings(PictureRequest(kSetKeyboard, all));
    CTalmoDeviceSetWnd* editor = Editor();
    ASSERT_EQ(editor->CurrentPage(), CTalmoDeviceSetWnd::kPageLight);
    CDeviceLightPage* page = editor->LightPage();
    ASSERT_NE(page, nullptr);
    const size_t customBefore = page->CustomRows().size();

    Click("add_light_name");
    auto* name = Control<QLineEdit>("light_name_edit");
    QTest::keyClicks(name, QStringLiteral("Traffic"));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_EQ(page->CustomRows().size(), customBefore + 1);
    auto* effects = Control<QListWidget>("light_name_list");
    ASSERT_EQ(effects->currentRow(), page->BuiltInRows() + int(customBefore));

    // Three static frames, red, green and blue, of one 500 ms period each (two periods shown).
    const std::array<uint32_t, 3> colours = {0xFF0000, 0x00FF00, 0x0000FF};
    auto* swatches = Control<QWidget>("light_animation_page");
    for (size_t f = 0; f < colours.size(); ++f) {
        Click("add_light_animation_btn");
        // Colour cycling off while the mode still offers it, then the static mode.
        auto* cycling = Control<QCheckBox>("7color");
        ASSERT_TRUE(cycling->isEnabled());
        if (cycling->isChecked()) {
            QTest::mouseClick(cycling, Qt::LeftButton, Qt::NoModifier,
                              QPoint(4, cycling->height() / 2));
        }
        Control<QComboBox>("light_mode_combo")->setCurrentIndex(1);
        EXPECT_FALSE(cycling->isEnabled());
        auto* time = Control<QLineEdit>("light_action_time_edit");
        time->clear();
        QTest::keyClicks(time, QStringLiteral("500"));
        QAbstractButton* swatch = nullptr;
        for (QAbstractButton* b : swatches->findChildren<QAbstractButton*>()) {
            if (b->objectName().startsWith(QLatin1String("color_option_")) &&
                (b->property("argb").toUInt() & 0xFFFFFFu) == colours[f]) {
                swatch = b;
            }
        }
        ASSERT_NE(swatch, nullptr) << f;
        QTest::mouseClick(swatch, Qt::LeftButton);
    }
    const std::vector<SLightFrame> frames = page->Frames();
    ASSERT_EQ(frames.size(), 3u);
    for (size_t f = 0; f < frames.size(); ++f) {
        EXPECT_EQ(frames[f].mode, 1);
        EXPECT_EQ(frames[f].time, 500);
        EXPECT_EQ(frames[f].multiColor, 0);
        EXPECT_EQ(frames[f].direction, 1) << "a new frame's direction";
        EXPECT_EQ((uint32_t{frames[f].red} << 16) | (frames[f].green << 8) | frames[f].blue,
                  colours[f]);
    }

    // The live preview: the keyboard is lit with each frame in turn while the window is open.
    const auto keyColour = [&] {
        const Bytes frame = m_keyboard->LastLightFrame();
        EXPECT_EQ(frame.size(), 396u);
        return frame.size() < 6 ? Bytes{} : Bytes(frame.begin() + 3, frame.begin() + 6);
    };
    const auto lit = [](const Bytes& rgb, size_t channel) {
        return rgb.size() == 3 && rgb[channel] > 0 && rgb[(channel + 1) % 3] == 0 &&
               rgb[(channel + 2) % 3] == 0;
    };
    ASSERT_TRUE(m_clock.Advance(100ms, m_lightThreads));
    EXPECT_TRUE(lit(keyColour(), 0)) << testing::PrintToString(keyColour());
    ASSERT_TRUE(m_clock.Advance(1000ms, m_lightThreads));
    EXPECT_TRUE(lit(keyColour(), 1)) << testing::PrintToString(keyColour());
    ASSERT_TRUE(m_clock.Advance(1000ms, m_lightThreads));
    EXPECT_TRUE(lit(keyColour(), 2));
    ASSERT_TRUE(m_clock.Advance(1000ms, m_lightThreads));
    EXPECT_TRUE(lit(keyColour(), 0));

    Confirm();
    // The document selects the animation, the configuration lists it and its file holds the
    // frames; the keyboard goes on playing it from the stored game mode.
    const Json::Value keyboard = m_storage.Read(m_setHost->EditedDocument())["Device"][0];
    EXPECT_EQ(keyboard["LightInfo"]["SelectItem"].asInt(),
              int(BuiltInEffectCount(ELightKind::Keyboard) + customBefore));
    const TAnimationLists lists =
        ReadLightConfig(m_storage.Read(m_storage.Paths().DataFile("talmo_light.config")));
    ASSERT_EQ(lists[0].size(), customBefore + 1);
    EXPECT_EQ(lists[0].back().name, "Traffic");
    EXPECT_EQ(ReadLightFrames(
                  m_storage.Read(m_storage.Paths().IdentifierFile(lists[0].back().guid, ".light"))),
              frames);
    ASSERT_TRUE(m_clock.Advance(100ms, m_lightThreads));
    EXPECT_TRUE(lit(keyColour(), 0));
    ASSERT_TRUE(m_clock.Advance(1000ms, m_lightThreads));
    EXPECT_TRUE(lit(keyColour(), 1));
}

}  // namespace
}  // namespace orvex

namespace orvex {
namespace {

// Every page in both languages: no control shows a bare language key, and no button's text is
// cut. With ORVEX_DOC_SHOTS set the pages are pictured into that folder (the pictures of
// docs/).
TEST_F(DeviceSetWndTest, EveryPageIsTranslatedAndItsButtonsHoldTheirTexts) {
    Start(true);
    CMacroStore macros(m_storage, m_clock2);
    macros.Load();
    size_t number = 0;
    ASSERT_EQ(macros.Add("Reload", &number), EMacroResult::Ok);
    std::vector<SMacroEvent> events;
    for (uint8_t usage : {0x15, 0x08, 0x0F}) {
        events.push_back({kEventKey, usage, true, 35});
        events.push_back({kEventKey, usage, false, 60});
    }
    events.push_back({kEventMouseButton, kMouseLeft, true, 20});
    events.push_back({kEventMouseButton, kMouseLeft, false, 0});
    ASSERT_EQ(macros.SaveEvents(number, events), EMacroResult::Ok);
    ASSERT_EQ(macros.Add("Build", nullptr), EMacroResult::Ok);
    ASSERT_TRUE(macros.Save());
    const QString shots = qEnvironmentVariable("ORVEX_DOC_SHOTS");

    struct SShot {
        const char* name;
        SDeviceSetRequest request;
        int page;
    };
    std::vector<int> all(kKeyboardPictureKeys);
    for (int k = 0; k < kKeyboardPictureKeys; ++k) {
        all[size_t(k)] = k;
    }
    const std::vector<SShot> pages = {
        {"keys", PictureRequest(kSetKeyboard, {30}), CTalmoDeviceSetWnd::kPageFunctions},
        {"macros", PictureRequest(kSetKeyboard, {30}), CTalmoDeviceSetWnd::kPageMacros},
        {"light", PictureRequest(kSetKeyboard, all), CTalmoDeviceSetWnd::kPageLight},
        {"area", PictureRequest(kSetKeyboard, {30}), CTalmoDeviceSetWnd::kPageLight},
        {"mouse-keys", MouseButtonRequest(3), CTalmoDeviceSetWnd::kPageFunctions},
    };
    for (const char* language : {"en", "zh_CN"}) {
        m_skin.Language().Load(m_skin.FilePath(QStringLiteral("lang/%1.lang").arg(language)));
        for (const SShot& shot : pages) {
            m_window->OpenDeviceSettings(shot.request);
            CTalmoDeviceSetWnd* editor = Editor();
            ASSERT_NE(editor, nullptr);
            editor->ShowPage(shot.page);
            if (shot.page == CTalmoDeviceSetWnd::kPageMacros) {
                Control<QListWidget>("macro_name_list")->setCurrentRow(0);
            }
            if (shot.page == CTalmoDeviceSetWnd::kPageLight && editor->LightPage() != nullptr &&
                editor->LightPage()->IsWholeDevice()) {
                auto* effects = Control<QListWidget>("light_name_list");
                effects->setCurrentRow(effects->count() - 1);
                Click("add_light_animation_btn");
            }
            if (std::string(shot.name) == "area") {
                Control<QListWidget>("area_light_name_list")->setCurrentRow(1);
            }
            QCoreApplication::processEvents();
            for (QWidget* w : editor->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(editor)) {
                    continue;
                }
                const QString key = w->property(kTextKeyProperty).toString();
                QString text;
                if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                    text = b->text();
                    if (!text.isEmpty() && qobject_cast<QCheckBox*>(w) == nullptr &&
                        qobject_cast<QRadioButton*>(w) == nullptr && w->isVisible()) {
                        EXPECT_LE(b->fontMetrics().horizontalAdvance(text), b->width())
                            << language << " " << shot.name << " " << w->objectName().toStdString();
                    }
                } else if (auto* l = qobject_cast<QLabel*>(w)) {
                    text = l->text();
                }
                if (!key.isEmpty()) {
                    EXPECT_TRUE(m_skin.Language().Contains(key))
                        << language << " " << key.toStdString();
                }
            }
            if (!shots.isEmpty()) {
                editor->grab().save(QStringLiteral("%1/device-settings-%2-%3.png")
                                        .arg(shots, QString::fromLatin1(shot.name),
                                             QString::fromLatin1(language).left(2)));
            }
            Click("cancelbtn");
            ASSERT_TRUE(PumpUntil([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return m_window->DeviceSetWindow() == nullptr;
            }));
        }
    }
}

}  // namespace
}  // namespace orvex
