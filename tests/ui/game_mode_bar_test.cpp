// The game-mode bar of the main window over a real game-mode list: its hardware row, its pages,
// selecting a game mode with the mouse, deleting one, and the title-bar button that shows it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "gamemodes/game_mode_record.h"
#include "platform/trace.h"
#include "profiles/identifier.h"
#include "profiles/seeding.h"
#include "profiles/storage.h"
#include "ui/control_factory.h"
#include "ui/dialogs.h"
#include "ui/game_mode_bar.h"
#include "ui/main_wnd.h"
#include "ui/skin_buttons.h"
#include "ui/ui_test_support.h"

namespace orvex::test {
namespace {

// Builds the real main window over a temporary data folder and writes game-mode lists into it. The
// tests then check how the game-mode bar lays those lists out and answers mouse clicks. The
// fixture binds the bar to the storage and a clock whose time never moves, and it records the
// Built, HardwareGameModeSelected and EditorRequested signals, so a test can tell a selection, an
// editor request and a rebuild apart. Clicks are real press and release pairs at points taken from
// each button's Areas(). A message box raised by a click is answered by a zero-delay timer armed
// before that click.
class CFixedClock final : public IClock {
  public:
    SLocalTime LocalNow() const override { return {2024, 5, 6, 7, 8, 9, 10}; }
};

// Press and release at the same point make one full left click at pos.
void Click(QWidget* w, QPoint pos) {
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, pos);
}

void ClickPicture(CWPButton* b) {
    // Four pixels in from the picture's corner, so the point lands inside the picture area rather
    // than on its edge.
    Click(b, b->Areas().picture.topLeft() + QPoint(4, 4));
}

// Answers the next message box with confirm or cancel and keeps the text it showed.
void AnswerNextBox(bool confirm, QString* shown) {
    // The timer runs once the click has opened the box and the box's loop processes events. If no
    // unanswered visible box exists yet, the helper re-arms itself and tries on the next pass. The
    // IsFinished check skips a box that was already answered but is still on screen.
    QTimer::singleShot(0, [confirm, shown] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<CMsgWnd*>(w);
            if (box != nullptr && box->isVisible() && !box->IsFinished()) {
                *shown = box->FindControl<QLabel>("MessageText")->text();
                box->FindControl<QAbstractButton>(confirm ? "confirm_btn" : "cancel_btn")->click();
                return;
            }
        }
        AnswerNextBox(confirm, shown);
    });
}

class GameModeBarTest : public ::testing::Test {
  protected:
    GameModeBarTest()
        : m_skin(QStringLiteral(ORVEX_SKIN_SOURCE_DIR)),
          m_storage(CStoragePaths(m_data.path().toStdString(), ORVEX_DEFAULTS_SOURCE_DIR)) {
        RegisterOrvexControls(m_skin.Factory());
        m_skin.Language().Load(m_skin.FilePath("lang/en.lang"));
        // Runs before SetUp builds any window, so every test starts from a data folder already
        // prepared.
        PrepareDataFolder(m_storage, [] {});
    }

    void SetUp() override {
        // A new window per test. SetUp returns void, so the ASSERTs can stop the test when the
        // layout or the bar fails.
        m_window = std::make_unique<CMainWnd>(m_skin);
        ASSERT_TRUE(m_window->IsLoaded());
        m_bar = m_window->GameModeBar();
        ASSERT_NE(m_bar, nullptr);
        ASSERT_TRUE(m_bar->IsBound());
        // Bound before any Build, which reads the list through this storage.
        m_bar->SetStore(m_storage, m_clock);
        // m_built counts rebuilds; selections must leave it alone, as the click tests check.
        QObject::connect(m_bar, &CGameModeBar::Built, [this] { ++m_built; });
        QObject::connect(m_bar, &CGameModeBar::HardwareGameModeSelected,
                         [this](int slot) { m_selected.push_back(slot); });
        QObject::connect(m_bar, &CGameModeBar::EditorRequested,
                         [this](int index) { m_editor.push_back(index); });
    }

    // gm_0, gm_1, ... ; Document(i) and the expected uuid properties use the same scheme.
    static std::string Uuid(int i) { return "gm_" + std::to_string(i); }

    // A list of `hardware` + `software` game modes, each with its document; game mode i is
    // named "Game i" and lit red i, green 2i, blue 3i.
    void WriteList(int hardware, int software, int selected) {
        Json::Value list(Json::objectValue);
        // The selected index among the hardware modes, read by Build and rewritten by a click.
        list["GmHardwareSelectIndex"] = selected;
        list["gamemodeinfo"] = Json::Value(Json::arrayValue);
        for (int i = 0; i < hardware + software; ++i) {
            SGameModeRecord r;
            r.uuid = Uuid(i);
            r.name = "Game " + std::to_string(i);
            // The first `hardware` entries are hardware and the rest software, so WriteList(3, 2,
            // 1) gives gm_0 to gm_2 hardware, gm_3 and gm_4 software, and gm_1 selected.
            r.hardware = i < hardware;
            // The largest i any test uses is 17, so blue stays at 51 or below and no uint8_t
            // wraps.
            r.red = uint8_t(i);
            r.green = uint8_t(2 * i);
            r.blue = uint8_t(3 * i);
            list["gamemodeinfo"].append(r.ToJson());
            // Each mode gets an empty document, so a delete has a file to remove and a refused
            // delete has one to keep.
            ASSERT_TRUE(m_storage.Write(Document(i), Json::Value(Json::objectValue)));
        }
        ASSERT_TRUE(m_storage.Write(ListPath(), list));
    }

    std::filesystem::path ListPath() const { return m_storage.Paths().DataFile(kGameModeListFile); }
    std::filesystem::path Document(int i) const {
        return m_storage.Paths().IdentifierFile(Uuid(i), ".json");
    }
    Json::Value StoredList() const { return m_storage.Read(ListPath()); }

    // m_data is declared before m_storage, whose initializer reads its path.
    QTemporaryDir m_data;
    CSkinResources m_skin;
    CStorage m_storage;
    CFixedClock m_clock;
    std::unique_ptr<CMainWnd> m_window;
    CGameModeBar* m_bar = nullptr;
    int m_built = 0;
    std::vector<int> m_selected;
    std::vector<int> m_editor;
};

TEST_F(GameModeBarTest, HardwareRowShowsTheGameModesTheHiddenSpecialPlaceAndAnAddButton) {
    WriteList(3, 2, 1);
    // Build reads the stored list and emits Built once.
    m_bar->Build();
    EXPECT_EQ(m_built, 1);
    ASSERT_EQ(m_bar->HardwareCount(), 3);

    for (int k = 0; k < 3; ++k) {
        CWPButton* b = m_bar->HardwareButton(k);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->State(), CWPButton::GameMode) << k;
        // Names carry the list index: talmo_gm_button_0 to talmo_gm_button_2.
        EXPECT_EQ(b->objectName(), QString("talmo_gm_button_%1").arg(k));
        EXPECT_EQ(b->GameModeName(), QString("Game %1").arg(k));
        EXPECT_EQ(b->property(CGameModeBar::kUuidProperty).toString(),
                  QString::fromStdString(Uuid(k)));
        // Full alpha over the mode's stored red, green and blue, so mode 2 gives (2, 4, 6).
        EXPECT_EQ(CGameModeBar::ButtonColour(b), qRgba(k, 2 * k, 3 * k, 255)) << k;
        EXPECT_EQ(b->IsSelected(), k == 1) << k;
    }
    // The place right after the three hardware modes is the special place, with its own name and
    // colour, and it is hidden until SetSpecialEnabled(true).
    CWPButton* special = m_bar->HardwareButton(3);
    EXPECT_EQ(special->State(), CWPButton::SpecialGameMode);
    EXPECT_EQ(special->objectName(), "talmo_gm_special");
    EXPECT_EQ(CGameModeBar::ButtonColour(special), 0xFF0099FFu);
    EXPECT_TRUE(special->isHidden()) << "no special game modes yet";
    m_bar->SetSpecialEnabled(true);
    EXPECT_FALSE(special->isHidden());

    // After the special place comes the add button, which has no colour; the places after it are
    // Empty and hidden.
    EXPECT_EQ(m_bar->HardwareButton(4)->State(), CWPButton::Add);
    EXPECT_EQ(CGameModeBar::ButtonColour(m_bar->HardwareButton(4)), std::nullopt);
    for (int k : {5, 6}) {
        EXPECT_EQ(m_bar->HardwareButton(k)->State(), CWPButton::Empty);
        EXPECT_TRUE(m_bar->HardwareButton(k)->isHidden());
    }
    // Software game modes show no colour.
    EXPECT_EQ(CGameModeBar::ButtonColour(m_bar->PageButton(0, 0)), std::nullopt);

    // The stored selection 1 drives the selection queries and the name label, which shows the name
    // as plain text.
    EXPECT_EQ(m_bar->SelectedIndex(), 1);
    EXPECT_EQ(m_bar->SelectedSlot(), 1);
    EXPECT_EQ(m_bar->SelectedIdentifier(), "gm_1");
    EXPECT_EQ(m_bar->SelectedColour(), qRgba(1, 2, 3, 255));
    auto* label = m_window->FindControl<QLabel>("gm_name_label");
    EXPECT_EQ(label->text(), "Game 1");
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(GameModeBarTest, SoftwareGameModesFillPagesOfTwelveFollowedByAnAddButton) {
    struct SCase {
        int software;
        int pages;
        int lastPageGameModes;
    };
    // With 16 software modes, page 0 holds 12 and page 1 holds 4 followed by add. With 12, page 1
    // holds only add. With none, one page starts with add.
    for (const SCase c : {SCase{16, 2, 4}, SCase{12, 2, 0}, SCase{0, 1, 0}}) {
        SCOPED_TRACE(c.software);
        WriteList(2, c.software, 0);
        // Build runs again on the same bar for each case, and the page counts checked below
        // require it to replace the earlier pages.
        m_bar->Build();
        ASSERT_EQ(m_bar->PageCount(), c.pages);
        const int last = c.pages - 1;
        for (int page = 0; page < c.pages; ++page) {
            const int games = page < last ? 12 : c.lastPageGameModes;
            for (int place = 0; place < 12; ++place) {
                CWPButton* b = m_bar->PageButton(page, place);
                ASSERT_NE(b, nullptr);
                // Names count over the whole list, hardware included: page 1, place 3 is
                // talmo_gm_button_17.
                const int index = 2 + 12 * page + place;
                if (place < games) {
                    EXPECT_EQ(b->State(), CWPButton::GameMode) << page << "/" << place;
                    EXPECT_EQ(b->objectName(), QString("talmo_gm_button_%1").arg(index));
                } else {
                    // Add comes right after the last mode on the last page; every other unused
                    // place is Empty.
                    EXPECT_EQ(b->State(),
                              place == games && page == last ? CWPButton::Add : CWPButton::Empty)
                        << page << "/" << place;
                }
                // Two rows of six.
                EXPECT_EQ(b->parentWidget()->objectName(),
                          QString("talmo_gm_page_layout_%1_%2").arg(page).arg(place / 6));
            }
        }
        // No page exists past the last one, so PageButton returns nullptr there.
        EXPECT_EQ(m_bar->PageButton(c.pages, 0), nullptr);
        // Each page has its option in the page selector, which is shown from two pages on.
        auto* pages = m_window->FindControl<QStackedWidget>("talmo_gm_bar");
        EXPECT_EQ(pages->count(), c.pages);
        EXPECT_EQ(pages->currentIndex(), 0);
        auto* selector = m_window->FindControl("talmo_gm_page_bar");
        // The selector is hidden when there is only one page.
        EXPECT_EQ(selector->isHidden(), c.pages == 1);
        auto* option =
            m_window->FindControl<QAbstractButton>(QString("talmo_gm_page_option_%1").arg(last));
        ASSERT_NE(option, nullptr);
        // The last page's option turns the stack to it; with one page, that is page 0 again.
        option->click();
        EXPECT_EQ(pages->currentIndex(), last);
    }
}

TEST_F(GameModeBarTest, ClickingAnotherHardwareGameModeSelectsAndStoresIt) {
    WriteList(3, 1, 0);
    m_bar->Build();
    // Started after Build, so only the four clicks below add lines.
    CTraceCapture trace;

    // The picture, and the name box (the button's activation).
    ClickPicture(m_bar->HardwareButton(2));
    // A click on another hardware mode emits its slot, stores the index in the list file, moves
    // the selection mark and renames the label.
    EXPECT_EQ(m_selected, std::vector<int>{2});
    EXPECT_EQ(m_bar->SelectedIndex(), 2);
    EXPECT_EQ(m_bar->SelectedSlot(), 2);
    EXPECT_EQ(StoredList()["GmHardwareSelectIndex"].asInt(), 2);
    EXPECT_TRUE(m_bar->HardwareButton(2)->IsSelected());
    EXPECT_FALSE(m_bar->HardwareButton(0)->IsSelected());
    EXPECT_EQ(m_window->FindControl<QLabel>("gm_name_label")->text(), "Game 2");

    CWPButton* first = m_bar->HardwareButton(0);
    Click(first, first->Areas().nameBox.center());
    EXPECT_EQ(m_selected, (std::vector<int>{2, 0}));
    EXPECT_EQ(StoredList()["GmHardwareSelectIndex"].asInt(), 0);

    // The selected one again: nothing.
    ClickPicture(first);
    Click(first, first->Areas().nameBox.center());
    EXPECT_EQ(m_selected, (std::vector<int>{2, 0}));
    EXPECT_TRUE(m_editor.empty());
    EXPECT_EQ(m_built, 1) << "a selection is no rebuild";

    const auto lines = trace.Lines();
    // Each of the four clicks writes this line once, including the two that change nothing; both
    // flags are 0 with no special mode enabled.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "m_bSpecialGm 0 m_bSpecialGmSelected 0"), 4);
}

TEST_F(GameModeBarTest, AddEditAndSoftwareClicksAskForTheEditor) {
    WriteList(2, 1, 0);
    m_bar->Build();
    // With two hardware modes, place 2 is now the shown special place and place 3 is add.
    m_bar->SetSpecialEnabled(true);
    ClickPicture(m_bar->PageButton(0, 0));   // the software game mode
    ClickPicture(m_bar->HardwareButton(3));  // add in the hardware row
    ClickPicture(m_bar->PageButton(0, 1));   // add on the page
    CWPButton* second = m_bar->HardwareButton(1);
    Click(second, second->Areas().editBox.center());
    ClickPicture(m_bar->HardwareButton(2));  // special: not available yet
    // The software mode asks for the editor with its list index 2, both add buttons with -1, and
    // the edit box of mode 1 with 1. The special place asks for nothing, and no click selects.
    EXPECT_EQ(m_editor, (std::vector<int>{2, -1, -1, 1}));
    EXPECT_TRUE(m_selected.empty());
    EXPECT_EQ(m_bar->SelectedIndex(), 0);
}

TEST_F(GameModeBarTest, DeleteIsRefusedForTheLastHardwareGameModeAndAskedOtherwise) {
    WriteList(1, 2, 0);
    m_bar->Build();
    const auto deleteBox = [](CWPButton* b) { return b->Areas().deleteBox.center(); };

    QString shown;
    AnswerNextBox(true, &shown);
    // Even confirmed, deleting the only hardware mode is refused with message_text_11: the list
    // keeps three entries and gm_0's document stays.
    Click(m_bar->HardwareButton(0), deleteBox(m_bar->HardwareButton(0)));
    EXPECT_EQ(shown, m_skin.Language().Text("message_text_11"));
    EXPECT_EQ(StoredList()["gamemodeinfo"].size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(Document(0)));

    AnswerNextBox(false, &shown);
    // The delete is asked with message_text_18; cancelling keeps the entry, the document and the
    // bar.
    Click(m_bar->PageButton(0, 0), deleteBox(m_bar->PageButton(0, 0)));
    EXPECT_EQ(shown, m_skin.Language().Text("message_text_18"));
    EXPECT_EQ(StoredList()["gamemodeinfo"].size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(Document(1)));
    EXPECT_EQ(m_built, 1);

    // Cleared so the check below shows that a new box appeared.
    shown.clear();
    AnswerNextBox(true, &shown);
    Click(m_bar->PageButton(0, 0), deleteBox(m_bar->PageButton(0, 0)));
    EXPECT_EQ(shown, m_skin.Language().Text("message_text_18"));
    const Json::Value list = StoredList();
    ASSERT_EQ(list["gamemodeinfo"].size(), 2u);
    // The confirmed delete drops gm_1, moves gm_2 up to index 1, removes gm_1's document and
    // rebuilds the bar. Names then follow the new indexes, and add follows the last mode.
    EXPECT_EQ(list["gamemodeinfo"][1]["game_uuid"].asString(), "gm_2");
    EXPECT_FALSE(std::filesystem::exists(Document(1)));
    EXPECT_EQ(m_built, 2) << "the bar is built again and the devices get the slots";
    EXPECT_EQ(m_bar->PageButton(0, 0)->objectName(), "talmo_gm_button_1");
    EXPECT_EQ(m_bar->PageButton(0, 1)->State(), CWPButton::Add);
    EXPECT_TRUE(m_editor.empty());
}

TEST_F(GameModeBarTest, GameModeButtonShowsTheBarFromTheStoreAndADeviceChoiceTheDevices) {
    WriteList(2, 0, 0);
    m_bar->Build();
    int refreshes = 0;
    QObject::connect(m_window.get(), &CMainWnd::DevicePagesRefreshRequested,
                     [&refreshes] { ++refreshes; });
    // The first selector item gets index 0, and ShowItem on it shows the device pages instead of
    // the bar.
    ASSERT_EQ(m_window->AddSelectorItem("Keyboard", 1), 0);
    m_window->ShowItem(0, true, true);
    EXPECT_FALSE(m_window->IsGameModeBarShown());

    // The list changed behind the bar's back, and a page other than the first is shown.
    WriteList(3, 13, 2);
    m_bar->ShowPage(1);
    // The title-bar button reloads the bar from the list file and shows its first page. It
    // requests one device-page refresh and emits no Built.
    m_window->FindControl<QAbstractButton>("gamemodebtn")->click();
    EXPECT_TRUE(m_window->IsGameModeBarShown());
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(m_built, 1) << "showing the bar leaves the devices alone";
    EXPECT_EQ(m_bar->HardwareCount(), 3);
    EXPECT_EQ(m_bar->SelectedIndex(), 2);
    EXPECT_EQ(m_bar->PageCount(), 2);
    EXPECT_EQ(m_window->FindControl<QStackedWidget>("talmo_gm_bar")->currentIndex(), 0);

    // The device already chosen brings its pages back.
    m_window->SelectorItem(0)->findChild<QAbstractButton*>("device_select")->click();
    EXPECT_FALSE(m_window->IsGameModeBarShown());
}

}  // namespace
}  // namespace orvex::test
