// Game modes made, edited, placed, chosen and deleted through the bar and the editor of the
// main window, with simulated devices attached: the documents, the list, the devices' profile
// slots and their active profile follow every step.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "app/game_mode_wiring.h"
#include "app_test_support.h"
#include "gamemodes/game_mode_store.h"
#include "profiles/identifier.h"
#include "profiles/seeding.h"
#include "support/sim_bus.h"
#include "ui/dialogs.h"
#include "ui/game_mode_bar.h"
#include "ui/game_mode_editor.h"
#include "ui/skin_buttons.h"

namespace orvex {
namespace {

using sim::Memory;
using Bytes = std::vector<uint8_t>;
using test::PumpUntil;

// The keyboard keeps a slot's repeat rate in byte 23 of its 25-byte record.
constexpr int kRecordSize = 25;
constexpr int kRepeatByte = 23;

// Runs `act` on the next editor window once it is shown (the editor runs modally).
void OnNextEditor(std::function<void(CGMEditWnd&)> act) {
    QTimer::singleShot(0, [act = std::move(act)]() mutable {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* editor = qobject_cast<CGMEditWnd*>(w);
            if (editor != nullptr && editor->isVisible() && !editor->IsFinished()) {
                act(*editor);
                return;
            }
        }
        OnNextEditor(std::move(act));
    });
}

// Confirms the next message box.
void ConfirmNextBox(QString* shown) {
    QTimer::singleShot(0, [shown] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<CMsgWnd*>(w);
            if (box != nullptr && box->isVisible() && !box->IsFinished()) {
                *shown = box->findChild<QLabel*>("MessageText")->text();
                box->findChild<QAbstractButton*>("confirm_btn")->click();
                return;
            }
        }
        ConfirmNextBox(shown);
    });
}

void Click(QWidget& editor, const char* name) {
    auto* button = editor.findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

class GameModeEditorFlowTest : public test::CManualLightFixture {
  protected:
    GameModeEditorFlowTest() {
        PrepareDataFolder(m_storage, [] {});
    }
    bool WithWindow() const override { return true; }

    void SetUp() override {
        test::CManualLightFixture::SetUp();
        // Game mode 3 (slot 2) repeats at 17, the template at 31.
        const auto third = m_storage.Paths().IdentifierFile("Default_Game3", ".json");
        Json::Value document = m_storage.Read(third);
        document["Device"][0]["SystemStages"]["Repeat"] = 17;
        ASSERT_TRUE(m_storage.Write(third, document));

        m_bar = m_window->GameModeBar();
        ASSERT_TRUE(m_bar->IsBound());
        ConnectGameModeBar(*m_bar, *m_window, *m_manager, m_storage, m_clockTime);
        m_keyboard = &m_bus.Plug("keyboard");
        m_mouse = &m_bus.Plug("mouse");
        ASSERT_TRUE(m_manager->Start());
        ASSERT_TRUE(m_clock.Settle(m_lightThreads));
        ASSERT_TRUE(PumpUntil(
            [&] { return m_keyboard->EndConfigCount() >= 2 && m_mouse->EndConfigCount() >= 2; }));
        m_bar->Build();
        test::Settle(*m_manager);
    }

    int Repeat(int slot) const {
        return m_keyboard->Read(Memory::Profile, slot * kRecordSize, kRecordSize)[kRepeatByte];
    }

    std::unique_ptr<CGameModeStore> Stored() {
        auto store = std::make_unique<CGameModeStore>(m_storage, m_clockTime);
        store->Load();
        return store;
    }

    void ClickPicture(CWPButton* button) {
        ASSERT_NE(button, nullptr);
        const QPoint at = button->Areas().picture.topLeft() + QPoint(4, 4);
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, at);
    }

    CSystemClock m_clockTime;
    CGameModeBar* m_bar = nullptr;
    sim::CSimDevice* m_keyboard = nullptr;
    sim::CSimDevice* m_mouse = nullptr;
};

TEST_F(GameModeEditorFlowTest, CreateEditPlaceActivateAndDeleteReachTheDevices) {
    ASSERT_EQ(m_bar->HardwareCount(), 5);
    EXPECT_EQ(Repeat(2), 17);

    // Add, in slot 2: the new game mode's settings go into that slot of the keyboard.
    OnNextEditor([](CGMEditWnd& editor) {
        editor.findChild<QLineEdit*>("game_mode_name_edit")->setText("Strategy");
        Click(editor, "hardwarecheck");
        Click(editor, "hardware_check_2");
        Click(editor, "ok_btn");
    });
    ClickPicture(m_bar->HardwareButton(6));  // the add place after the hidden special one
    test::Settle(*m_manager);
    auto store = Stored();
    ASSERT_EQ(store->Count(), 6);
    EXPECT_EQ(store->Records()[2].name, "Strategy");
    EXPECT_EQ(store->Records()[5].name, "Game mode 3");
    EXPECT_TRUE(std::filesystem::exists(store->DocumentPath(2)));
    EXPECT_EQ(m_bar->HardwareButton(2)->GameModeName(), "Strategy");
    EXPECT_EQ(Repeat(2), 31);

    // Choosing it on the bar switches every device to slot 2.
    ClickPicture(m_bar->HardwareButton(2));
    test::Settle(*m_manager);
    EXPECT_EQ(m_keyboard->ActiveProfile(), 2);
    EXPECT_EQ(m_mouse->ActiveProfile(), 2);

    // Edit: renamed in its document and list, in place.
    OnNextEditor([](CGMEditWnd& editor) {
        EXPECT_EQ(editor.BaseSize(), CGMEditWnd::kCompactSize);
        editor.findChild<QLineEdit*>("game_mode_name_edit")->setText("Strategy 2");
        Click(editor, "ok_btn1");
    });
    m_window->SendNotify(m_bar->HardwareButton(2), QStringLiteral("click_wpedit"));
    test::Settle(*m_manager);
    store = Stored();
    EXPECT_EQ(store->Records()[2].name, "Strategy 2");
    EXPECT_EQ(m_storage.Read(store->DocumentPath(2))["game_mode"].asString(), "Strategy 2");

    // The old slot-2 game mode, now in the application, is placed back into slot 2 from its
    // button: the two swap, and the keyboard's slot 2 gets its settings again.
    const int page = 0;
    CWPButton* software = m_bar->PageButton(page, 0);
    ASSERT_NE(software, nullptr);
    EXPECT_EQ(software->GameModeName(), "Game mode 3");
    OnNextEditor([](CGMEditWnd& editor) {
        EXPECT_EQ(editor.BaseSize(), CGMEditWnd::kPlacingSize);
        Click(editor, "hardware_check_2");
        Click(editor, "ok_btn");
    });
    ClickPicture(software);
    test::Settle(*m_manager);
    store = Stored();
    EXPECT_EQ(store->Records()[2].name, "Game mode 3");
    EXPECT_EQ(store->Records()[5].name, "Strategy 2");
    EXPECT_FALSE(store->Records()[5].hardware);
    EXPECT_EQ(Repeat(2), 17);

    // Delete the software game mode: its document goes, the devices keep their slots.
    const std::filesystem::path document = store->DocumentPath(5);
    QString asked;
    ConfirmNextBox(&asked);
    m_window->SendNotify(m_bar->PageButton(page, 0), QStringLiteral("click_wpremove"));
    test::Settle(*m_manager);
    EXPECT_EQ(asked, "message_text_18");  // no language is loaded here
    EXPECT_EQ(Stored()->Count(), 5);
    EXPECT_FALSE(std::filesystem::exists(document));

    // A profile button on the mouse still moves the bar and every device.
    m_mouse->Write(Memory::Profile, 0, Bytes{1});
    ASSERT_GE(m_mouse->SendEvent(0x401), 1u);
    ASSERT_TRUE(PumpUntil([&] { return m_bar->SelectedIndex() == 1; }));
    test::Settle(*m_manager);
    EXPECT_EQ(m_keyboard->ActiveProfile(), 1);
}

}  // namespace
}  // namespace orvex
