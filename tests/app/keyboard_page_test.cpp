// The keyboard page clicked through against the simulated keyboard: the light controls reach
// the shown game mode's document, the frames the keyboard receives and its stored record; the
// keyboard settings reach its record; the preview draws the engine's frame on the keys.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <memory>
#include <set>

#include "app/device_page_host.h"
#include "app_test_support.h"
#include "devices/device_records.h"
#include "lighting/light_settings.h"
#include "profiles/seeding.h"
#include "ui/colour_field.h"
#include "ui/pages/keyboard_page.h"
#include "ui/pages/keyboard_picture.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;
using sim::Memory;
using test::PumpUntil;
using Bytes = std::vector<uint8_t>;

class KeyboardPageTest : public test::CManualLightFixture {
  protected:
    KeyboardPageTest() {
        PrepareDataFolder(m_storage, [] {});
    }
    bool WithWindow() const override { return true; }

    void SetUp() override {
        CManualLightFixture::SetUp();
        m_host = std::make_unique<CDevicePageHost>(*m_manager, m_storage);
        m_page = m_window->AttachKeyboardPage(*m_host, LoadEffectNames(m_storage));
        ASSERT_NE(m_page, nullptr);
        m_keyboard = &m_bus.Plug("keyboard");
        ASSERT_TRUE(m_manager->Start());
        ASSERT_TRUE(m_clock.Settle(m_lightThreads));
        ASSERT_TRUE(PumpUntil([&] {
            return m_keyboard->EndConfigCount() >= 2 &&
                   m_manager->IsLightStreamArmed(ELightKind::Keyboard);
        }));
        m_manager->WaitForApplies();
        m_window->ShowItem(CDeviceManager::kItemKeyboard, true, true);
        m_window->show();
        m_edited = m_host->Edited();
        ASSERT_FALSE(m_edited.document.empty());
        ASSERT_TRUE(m_edited.deviceSlot.has_value());
    }
    void TearDown() override {
        m_host.reset();
        CManualLightFixture::TearDown();
    }

    template <class T>
    T* Control(const char* name) {
        T* control = m_page->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    void Click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    // Waits for the posted work, then for the queued outcomes.
    void Settle() {
        m_host->WaitIdle();
        QCoreApplication::processEvents();
    }
    Json::Value Keyboard() { return m_storage.Read(m_edited.document)["Device"][0]; }
    Bytes Record() {
        return m_keyboard->Read(Memory::Profile, size_t(*m_edited.deviceSlot) * kKeyboardRecordSize,
                                kKeyboardRecordSize);
    }

    std::unique_ptr<CDevicePageHost> m_host;
    CKeyboardPage* m_page = nullptr;
    sim::CSimDevice* m_keyboard = nullptr;
    SEditedGameMode m_edited;
};

TEST_F(KeyboardPageTest, EffectBrightnessAndColourReachTheDocumentTheRecordAndTheFrames) {
    ASSERT_EQ(m_page->CurrentSubPage(), CKeyboardPage::kLight);
    auto* effects = Control<QListWidget>("light_name_list");
    ASSERT_NE(effects, nullptr);
    ASSERT_GT(effects->count(), 1);
    // Static (effect 1), chosen with the mouse.
    const QRect row = effects->visualItemRect(effects->item(1));
    QTest::mouseClick(effects->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    ASSERT_EQ(effects->currentRow(), 1);
    auto* multi = Control<QCheckBox>("default_7Color");
    if (multi->isChecked()) {
        Click(multi);
    }
    // A brightness step: dropped at 8, the slider rests on 14, level 1.
    auto* brightness = Control<QSlider>("light_slider");
    brightness->setValue(8);
    EXPECT_EQ(brightness->value(), 14);
    // Red from the palette.
    QAbstractButton* red = nullptr;
    for (QAbstractButton* swatch : m_page->findChildren<QAbstractButton*>()) {
        if (swatch->property("swatch").toBool() &&
            (swatch->property("argb").toUInt() & 0xFFFFFFu) == 0xFF0000u) {
            red = swatch;
        }
    }
    ASSERT_NE(red, nullptr);
    Click(red);
    Settle();

    const Json::Value light = Keyboard()["LightInfo"];
    EXPECT_EQ(light["SelectItem"].asInt(), 1);
    EXPECT_EQ(light["Light"].asInt(), 1);
    EXPECT_EQ(light["MultiColor"].asInt(), 0);
    EXPECT_EQ(light["Red"].asInt(), 255);
    EXPECT_EQ(light["Green"].asInt(), 0);
    EXPECT_EQ(light["Blue"].asInt(), 0);
    // The keyboard's record of that game mode: effect, brightness, colour.
    const Bytes record = Record();
    EXPECT_EQ(record[1], 1);
    EXPECT_EQ(record[2], 1);
    EXPECT_EQ((Bytes{record[6], record[7], record[8]}), (Bytes{255, 0, 0}));

    // The streamed frames: key 0 (output position 1) in red at brightness level 1, dimmer
    // than full.
    ASSERT_TRUE(m_clock.Advance(3100ms, m_lightThreads));
    const Bytes frame = m_keyboard->LastLightFrame();
    ASSERT_EQ(frame.size(), 396u);
    EXPECT_GT(frame[3], 0);
    EXPECT_LT(frame[3], 254);
    EXPECT_EQ(frame[4], 0);
    EXPECT_EQ(frame[5], 0);

    // The preview draws the same frame on the keys.
    m_page->PaintPreview();
    const SKeyLight esc = m_page->KeyPanel()->Light(0);
    EXPECT_TRUE(esc.lit);
    EXPECT_EQ(esc.colour, 0xFF0000u);
    EXPECT_FALSE(m_page->KeyPanel()->Light(kKeyboardPictureKeys).lit);
}

TEST_F(KeyboardPageTest, AnyColourFromTheFieldOrItsValueReachesTheDocumentAndTheRecord) {
    auto* field = Control<CColourField>("light_colour_field");
    auto* value = Control<QLineEdit>("light_colour_value");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(value, nullptr);
    const auto stored = [&] {
        const Json::Value light = Keyboard()["LightInfo"];
        return (uint32_t(light["Red"].asInt()) << 16) | (uint32_t(light["Green"].asInt()) << 8) |
               uint32_t(light["Blue"].asInt());
    };
    const auto recorded = [&] {
        const Bytes record = Record();
        return (uint32_t(record[6]) << 16) | (uint32_t(record[7]) << 8) | uint32_t(record[8]);
    };

    // A click on the field: the colour under the pointer, in no swatch.
    const QPoint at(field->width() * 2 / 3, field->height() / 3);
    const QRgb picked = field->ColourAt(at);
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, at);
    Settle();
    EXPECT_EQ(stored(), picked);
    EXPECT_EQ(recorded(), picked);
    EXPECT_EQ(value->text(), QStringLiteral("#%1").arg(picked, 6, 16, QLatin1Char('0')).toUpper());
    for (QAbstractButton* swatch : m_page->findChildren<QAbstractButton*>()) {
        EXPECT_FALSE(swatch->property("swatch").toBool() && swatch->isChecked());
    }

    // A value typed in, with or without its #; one that is no colour changes nothing.
    for (const char* typed : {"12ab34", "#zz", "#12AB3"}) {
        value->setFocus();
        value->selectAll();
        QTest::keyClicks(value, QString::fromLatin1(typed));
        QTest::keyClick(value, Qt::Key_Return);
        Settle();
    }
    EXPECT_EQ(stored(), 0x12AB34u);
    EXPECT_EQ(recorded(), 0x12AB34u);
    EXPECT_EQ(value->text(), "#12AB34");
    EXPECT_EQ(field->Colour(), 0x12AB34u);
}

TEST_F(KeyboardPageTest, EffectNamesFollowTheWindowsLanguage) {
    auto* effects = Control<QListWidget>("light_name_list");
    ASSERT_NE(effects, nullptr);
    ASSERT_GT(effects->count(), 1);
    EXPECT_EQ(effects->item(0)->text(), "Breathing");
    ASSERT_TRUE(m_skin.Language().Load(m_skin.FilePath("lang/zh_CN.lang")));
    EXPECT_EQ(effects->item(0)->text(), QString::fromUtf8("呼吸"));
    EXPECT_EQ(effects->item(1)->text(), QString::fromUtf8("常亮"));
    ASSERT_TRUE(m_skin.Language().Load(m_skin.FilePath("lang/en.lang")));
    EXPECT_EQ(effects->item(1)->text(), "Static");
}

TEST_F(KeyboardPageTest, KeyboardSettingsReachTheDocumentAndTheKeyboardsRecord) {
    Click(Control<QAbstractButton>("kb_settings_tab"));
    ASSERT_EQ(m_page->CurrentSubPage(), CKeyboardPage::kSettings);
    auto* rollover = Control<QCheckBox>("talmo_key6flag_option");
    auto* windowsKey = Control<QCheckBox>("talmo_winflag_option");
    ASSERT_FALSE(rollover->isChecked());
    // The repeat delay is kept in the document and reaches the keyboard with the next record
    // written.
    Click(Control<QRadioButton>("talmo_kb_repeat_delay_option_2"));
    Click(rollover);
    Click(windowsKey);
    Click(Control<QRadioButton>("talmo_kb_polling_rate_option_3"));
    Settle();

    const Json::Value system = Keyboard()["SystemStages"];
    EXPECT_EQ(system["Key6Flag"].asInt(), 1);
    EXPECT_EQ(system["WinFlag"].asInt(), 1);
    EXPECT_EQ(system["PollingRate"].asInt(), 3);
    EXPECT_EQ(system["RepeatDelay"].asInt(), 2);
    const Bytes record = Record();
    EXPECT_EQ(record[20], 1);  // six-key rollover
    EXPECT_EQ(record[21], 1);  // Windows-key lock
    EXPECT_EQ(record[kKeyboardReportRate], 3);
    EXPECT_EQ(record[24], 2);  // repeat delay

    // The test field empties on its button.
    auto* field = Control<QWidget>("talmo_kb_Repeat_input");
    field->setProperty("text", "aaaa");
    Click(Control<QAbstractButton>("talmo_kb_Reset_Repeat_btn"));
    EXPECT_TRUE(field->property("text").toString().isEmpty());
}

TEST_F(KeyboardPageTest, KeysNameTheirAssignmentAndThePreviewStopsWhileHidden) {
    CKeyboardPicture& picture = *m_page->KeyPanel();
    // The keys of the face, each on a place of its own inside the picture; the spare
    // positions and the keys of other regions' layouts, which the face lacks, are left out.
    const std::set<int> lacking = {17, 18, 19,  20,  62,  79,  80,  81,
                                   82, 83, 100, 101, 102, 103, 104, 106};
    for (int a = 0; a < kKeyboardPictureKeys; ++a) {
        EXPECT_EQ(picture.IsShown(a), !lacking.contains(a)) << a;
        if (!picture.IsShown(a)) {
            EXPECT_TRUE(picture.KeyRect(a).isEmpty()) << a;
            continue;
        }
        EXPECT_TRUE(picture.rect().contains(picture.KeyRect(a))) << a;
        EXPECT_EQ(picture.KeyAt(picture.KeyRect(a).center()), a);
        for (int b = a + 1; b < kKeyboardPictureKeys; ++b) {
            EXPECT_FALSE(picture.KeyRect(a).intersects(picture.KeyRect(b))) << a << " and " << b;
        }
    }
    // Wide keys are wider: Space over five keys, Enter over three.
    const int unit = picture.KeyRect(44).width();
    EXPECT_GT(picture.KeyRect(108).width(), 4 * unit);
    EXPECT_GT(picture.KeyRect(75).width(), 2 * unit);

    // The key's name and what the keyboard's table makes it do.
    const QString tip = picture.KeyToolTip(44);
    EXPECT_TRUE(tip.startsWith("W: ")) << tip.toStdString();
    EXPECT_GT(tip.size(), 3) << tip.toStdString();

    // A click on a key opens the editor for that key; a band over Q, W and E for the three.
    std::vector<std::vector<int>> edited;
    QObject::connect(m_page, &CKeyboardPage::EditorRequested,
                     [&](const std::vector<int>& keys) { edited.push_back(keys); });
    QTest::mouseClick(&picture, Qt::LeftButton, Qt::NoModifier, picture.KeyRect(44).center());
    const QPoint from = picture.KeyRect(43).center();
    const QPoint to = picture.KeyRect(45).center() + QPoint(0, 4);
    QTest::mousePress(&picture, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&picture, (from + to) / 2);
    QTest::mouseMove(&picture, to);
    QTest::mouseRelease(&picture, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(edited, (std::vector<std::vector<int>>{{44}, {43, 44, 45}}));

    EXPECT_TRUE(m_page->IsPreviewRunning());
    m_window->hide();
    EXPECT_FALSE(m_page->IsPreviewRunning());
    m_window->show();
    EXPECT_TRUE(m_page->IsPreviewRunning());
}

}  // namespace
}  // namespace orvex
