// The game-mode editor, its picture chooser and the game-mode page over a real data folder:
// the window's arrangement for each choice, saving into the list and the documents, the name,
// picture and program rules, and the page saving with the same rules.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gamemodes/game_mode_store.h"
#include "profiles/identifier.h"
#include "profiles/seeding.h"
#include "profiles/storage.h"
#include "ui/control_factory.h"
#include "ui/game_mode_editor.h"
#include "ui/game_mode_page.h"
#include "ui/hand_select_img_wnd.h"
#include "ui/skin_buttons.h"
#include "ui/skin_image.h"
#include "ui/skin_resources.h"

namespace orvex::test {
namespace {

// Exercises the game-mode editor window, the picture chooser and the game-mode page against a
// temporary data folder prepared from the defaults. Each test then reloads the stored list through
// a new CGameModeStore to see what was saved. SAnswers stands in for every dialog the form would
// open: the test sets what each dialog returns beforehand and reads back the message keys shown,
// so no modal window runs. The Editor helper builds, checks, gives the dialogs, opens and shows an
// editor in that order. Picture writes PNG files whose red top-left quarter shows where a crop was
// taken.
class CFixedClock final : public IClock {
  public:
    SLocalTime LocalNow() const override { return {2024, 5, 6, 7, 8, 9, 10}; }
};

// The dialogs of the editor, answered by the test: what they were asked and what they give.
struct SAnswers {
    std::optional<SProgramChoice> program;
    QString pictureFile;
    std::optional<SPictureChoice> picture;
    std::optional<QRgb> colour;
    int confirm = 1;
    std::vector<QString> messages;

    // The lambdas capture this, so they read the fields at call time. A test may change confirm or
    // program after SetDialogs, and the SAnswers must outlive the form.
    SGameModeDialogs Dialogs() {
        SGameModeDialogs d;
        d.chooseProgram = [this](QWidget*) { return program; };
        d.choosePictureFile = [this] { return pictureFile; };
        // Without a preset crop, the chosen file comes back whole: the same path and no rectangle.
        d.cropPicture = [this](const QString& file) -> std::optional<SPictureChoice> {
            if (picture) {
                return picture;
            }
            return SPictureChoice{file, std::nullopt};
        };
        d.chooseColour = [this](QRgb) { return colour; };
        // Every key is recorded, and each box answers with confirm, which is 1 unless a test
        // changes it.
        d.message = [this](const QString& key, int) {
            messages.push_back(key);
            return confirm;
        };
        return d;
    }
};

class GameModeEditorTest : public ::testing::Test {
  protected:
    GameModeEditorTest()
        : m_skin(QStringLiteral(ORVEX_SKIN_SOURCE_DIR)),
          m_storage(CStoragePaths(m_data.path().toStdString(), ORVEX_DEFAULTS_SOURCE_DIR)) {
        RegisterOrvexControls(m_skin.Factory());
        m_skin.Language().Load(m_skin.FilePath("lang/en.lang"));
        PrepareDataFolder(m_storage, [] {});
    }

    std::unique_ptr<CGMEditWnd> Editor(CGMEditWnd::EMode mode, int index, bool placing = false) {
        auto editor = std::make_unique<CGMEditWnd>(m_skin, m_storage, m_clock);
        // EXPECT rather than ASSERT because this helper returns a value. A failed load or open is
        // recorded, and the test carries on.
        EXPECT_TRUE(editor->IsLoaded());
        editor->Form().SetDialogs(m_answers.Dialogs());
        EXPECT_TRUE(editor->Open(mode, index, placing));
        editor->show();
        return editor;
    }

    template <class T = QAbstractButton>
    static T* Find(QWidget& window, const char* name) {
        // Searches every descendant by object name; a missing control is reported with its name,
        // and nullptr is returned.
        T* control = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    static void SetName(QWidget& window, const QString& name) {
        Find<QLineEdit>(window, "game_mode_name_edit")->setText(name);
    }

    std::unique_ptr<CGameModeStore> Stored() {
        // A new store loaded from disk on each call, so the checks see what was written rather
        // than any copy held by the editor.
        auto store = std::make_unique<CGameModeStore>(m_storage, m_clock);
        store->Load();
        return store;
    }

    // A picture file of `size` in the test's folder.
    QString Picture(const QString& name, QSize size) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::black);
        // The top-left quarter red, so a crop shows where it was taken.
        for (int y = 0; y < size.height() / 2; ++y) {
            for (int x = 0; x < size.width() / 2; ++x) {
                image.setPixel(x, y, qRgb(255, 0, 0));
            }
        }
        // m_files is separate from the data folder, so a stored crop can be told apart from the
        // file it came from.
        const QString path = m_files.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    QTemporaryDir m_data;
    QTemporaryDir m_files;
    CSkinResources m_skin;
    CStorage m_storage;
    CFixedClock m_clock;
    SAnswers m_answers;
};

TEST_F(GameModeEditorTest, TheWindowTakesTheSizeAndPartsOfEachChoice) {
    {
        // A software game mode to place, and the five seeded hardware ones.
        auto store = Stored();
        SGameModeRecord record;
        record.name = "Strategy";
        // Added as software, after the five hardware modes, so it sits at index 5.
        ASSERT_EQ(store->Add(record, SPlacement::Software()), EGameModeResult::Ok);
    }
    struct SCase {
        const char* what;
        CGMEditWnd::EMode mode;
        int index;
        bool placing;
        const char* check;  // clicked after opening, or null
        QSize size;
        // Which parts must be visible. okBottom picks ok_btn over ok_btn1, and slotList means the
        // stacked pages show page 0.
        bool info, colour, slotList, okBottom;
    };
    // Ticking hardware grows an add window from 385 to 685 and adds the colour and slot parts.
    // Placing index 5 starts at 300 with only the slot list. Unticking to software returns to 385.
    const SCase cases[] = {
        {"add", CGMEditWnd::EMode::Add, -1, false, nullptr, {650, 385}, true, false, false, false},
        {"add in a slot",
         CGMEditWnd::EMode::Add,
         -1,
         false,
         "hardwarecheck",
         {650, 685},
         true,
         true,
         true,
         true},
        {"edit a hardware game mode",
         CGMEditWnd::EMode::Edit,
         1,
         false,
         nullptr,
         {650, 385},
         true,
         true,
         false,
         false},
        {"hardware made software",
         CGMEditWnd::EMode::Edit,
         1,
         false,
         "softwarecheck",
         {650, 385},
         true,
         false,
         false,
         false},
        {"place a software game mode",
         CGMEditWnd::EMode::Edit,
         5,
         true,
         nullptr,
         {650, 300},
         false,
         false,
         true,
         true},
        {"placing given up",
         CGMEditWnd::EMode::Edit,
         5,
         true,
         "softwarecheck",
         {650, 385},
         true,
         false,
         false,
         false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto editor = Editor(c.mode, c.index, c.placing);
        if (c.check != nullptr) {
            Find(*editor, c.check)->click();
        }
        // BaseSize and the actual size must agree after each click resizes the window.
        EXPECT_EQ(editor->BaseSize(), c.size);
        EXPECT_EQ(editor->size(), c.size);
        EXPECT_EQ(Find<QWidget>(*editor, "game_mode_info_layout")->isVisible(), c.info);
        EXPECT_EQ(Find<QWidget>(*editor, "game_mode_color_layout")->isVisible(), c.colour);
        auto* pages = Find<QStackedWidget>(*editor, "funtion_select_layout");
        EXPECT_EQ(pages->isVisible() && pages->currentIndex() == 0, c.slotList);
        EXPECT_EQ(Find<QWidget>(*editor, "ok_btn")->isVisible(), c.okBottom);
        EXPECT_EQ(Find<QWidget>(*editor, "ok_btn1")->isVisible(), !c.okBottom);
        EXPECT_EQ(Find<QWidget>(*editor, "title_text")->property("text").toString(),
                  c.mode == CGMEditWnd::EMode::Add ? "New game mode" : "Edit game mode");
    }
}

TEST_F(GameModeEditorTest, TheProgramNoteSaysWhetherThisDesktopCanSwitchByProgram) {
    auto editor = Editor(CGMEditWnd::EMode::Edit, 0);
    auto* note = Find<QWidget>(*editor, "link_switch_label");
    const std::pair<EActiveWindowSupport, const char*> cases[] = {
        {EActiveWindowSupport::X11, "gm_switch_x11"},
        {EActiveWindowSupport::XWaylandOnly, "gm_switch_xwayland"},
        {EActiveWindowSupport::Unavailable, "gm_switch_unavailable"},
    };
    for (const auto& [support, key] : cases) {
        // Each support level shows its own language key, and none of them resolves to an empty
        // text.
        editor->Form().SetSwitchSupport(support);
        EXPECT_EQ(note->property("text").toString(), m_skin.Language().Text(key)) << key;
        EXPECT_FALSE(note->property("text").toString().isEmpty());
    }
}

TEST_F(GameModeEditorTest, AddingInASlotWritesTheDocumentAndTheListAndMovesTheSlotsGameMode) {
    const QString picture = Picture(QStringLiteral("big.png"), QSize(800, 600));
    m_answers.pictureFile = picture;
    // The crop is 360 by 232 at (100, 50) in an 800 by 600 picture whose red quarter ends at (400,
    // 300). The crop's top-left therefore comes from red and its bottom-right, (459, 281) in the
    // picture, from black.
    m_answers.picture = SPictureChoice{picture, QRect(100, 50, 360, 232)};
    // The ".." in the path is resolved on save to /usr/games/strategy, and the program name is its
    // last part.
    m_answers.program =
        SProgramChoice{"/usr/games/../games/strategy", "org.example.Strategy.desktop"};
    m_answers.colour = 0xFF112233;
    auto editor = Editor(CGMEditWnd::EMode::Add, -1);
    SetName(*editor, "Strategy");
    EXPECT_EQ(Find<QWidget>(*editor, "game_mode_name_label")->property("text").toString(),
              "At most 30 characters");
    Find(*editor, "game_mode_handimage_btn")->click();
    Find(*editor, "linkfile_edit")->click();
    Find(*editor, "lighting_btn")->click();
    EXPECT_EQ(Find<QLineEdit>(*editor, "linkname_edit")->text(), "strategy");
    // Hardware in slot 2, which puts the new mode at index 2 and pushes that slot's mode, Game
    // mode 3, to index 5 as software.
    Find(*editor, "hardwarecheck")->click();
    Find(*editor, "hardware_check_2")->click();
    // Nothing is refused along the way, so no message key is recorded.
    Find(*editor, "ok_btn")->click();
    EXPECT_TRUE(editor->IsFinished());
    EXPECT_EQ(editor->Result(), 1);
    EXPECT_TRUE(m_answers.messages.empty());

    const auto store = Stored();
    ASSERT_EQ(store->Count(), 6);
    EXPECT_EQ(store->HardwareCount(), 5);
    const SGameModeRecord& added = store->Records()[2];
    EXPECT_EQ(added.name, "Strategy");
    EXPECT_TRUE(added.hardware);
    EXPECT_TRUE(added.appLink);
    EXPECT_EQ(added.appPath, "/usr/games/strategy");
    EXPECT_EQ(added.appName, "strategy");
    EXPECT_EQ(added.desktopId, "org.example.Strategy.desktop");
    EXPECT_EQ(added.IndicatorColour(), 0xFF112233u);
    // The slot's game mode stays, now in the application.
    EXPECT_EQ(store->Records()[5].name, "Game mode 3");
    EXPECT_FALSE(store->Records()[5].hardware);

    // The document carries the record's keys; the crop is a picture of its own.
    const Json::Value document = m_storage.Read(store->DocumentPath(2));
    ASSERT_TRUE(document.isObject());
    EXPECT_EQ(document["game_mode"].asString(), "Strategy");
    EXPECT_EQ(document["AppPath"].asString(), "/usr/games/strategy");
    EXPECT_TRUE(document["Device"].isArray());
    const std::filesystem::path stored = added.imagePath;
    // The crop is saved as a new file in the data folder, not at the picked path.
    EXPECT_EQ(stored.parent_path(), m_storage.Paths().DataDir());
    const QImage crop(QString::fromStdString(added.imagePath));
    ASSERT_EQ(crop.size(), QSize(360, 232));
    EXPECT_EQ(crop.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(crop.pixel(359, 231), qRgb(0, 0, 0));
}

TEST_F(GameModeEditorTest, NamesMustBeGivenAndUniqueWithoutRegardToCase) {
    auto editor = Editor(CGMEditWnd::EMode::Edit, 1);
    SetName(*editor, "   ");
    // A name of only spaces counts as empty; message_text_14 is shown and the earlier name returns
    // to the box.
    EXPECT_EQ(editor->Save(), EGameModeResult::EmptyName);
    // The previous name comes back into the box.
    EXPECT_EQ(Find<QLineEdit>(*editor, "game_mode_name_edit")->text(), "Game mode 2");
    SetName(*editor, "GAME MODE 1");
    // Names compare without case, so GAME MODE 1 clashes with mode 0's Game mode 1 and
    // message_text_5 is shown.
    EXPECT_EQ(editor->Save(), EGameModeResult::DuplicateName);
    EXPECT_EQ(m_answers.messages, (std::vector<QString>{"message_text_14", "message_text_5"}));
    EXPECT_FALSE(editor->IsFinished());
    // Its own name in other letters is no duplicate.
    SetName(*editor, "GAME MODE 2");
    EXPECT_EQ(editor->Save(), EGameModeResult::Ok);
    EXPECT_EQ(Stored()->Records()[1].name, "GAME MODE 2");
}

TEST_F(GameModeEditorTest, AProgramLinkedToAnotherGameModeIsRefused) {
    {
        auto store = Stored();
        // Mode 0 is linked to /usr/games/strategy and its desktop entry before the cases try
        // linking mode 1.
        SGameModeRecord record = store->Records()[0];
        record.appLink = true;
        record.appPath = "/usr/games/strategy";
        record.desktopId = "org.example.Strategy.desktop";
        ASSERT_EQ(store->Update(0, record, SPlacement::Hardware(0)), EGameModeResult::Ok);
    }
    struct SCase {
        const char* what;
        SProgramChoice choice;
        bool refused;
    };
    // A clash is found by the resolved executable path or by the same desktop entry. A bare name
    // and other programs pass.
    const SCase cases[] = {
        {"the same executable", {"/usr/games/strategy", ""}, true},
        {"the same executable named another way", {"/usr/games/./strategy", ""}, true},
        {"another executable of the same desktop entry",
         {"/opt/s/run", "org.example.Strategy.desktop"},
         true},
        {"a program without a folder", {"strategy", ""}, false},
        {"a sandboxed application, by its entry", {"", "org.example.Sandboxed.desktop"}, false},
        {"another program", {"/usr/games/puzzle", "org.example.Puzzle.desktop"}, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_answers.messages.clear();
        m_answers.program = c.choice;
        auto editor = Editor(CGMEditWnd::EMode::Edit, 1);
        Find(*editor, "linkfile_edit")->click();
        EXPECT_EQ(m_answers.messages,
                  c.refused ? std::vector<QString>{"message_text_13"} : std::vector<QString>{});
        // A choice links only when its path contains a folder or it names a desktop entry, and it
        // was not refused; "strategy" alone stays unlinked.
        const bool linked =
            (c.choice.path.find('/') != std::string::npos || !c.choice.desktopId.empty()) &&
            !c.refused;
        EXPECT_EQ(editor->Form().Current().appLink, linked);
        if (linked && c.choice.path.empty()) {
            // With no path, the name comes from the desktop id without its .desktop ending.
            EXPECT_EQ(Find<QLineEdit>(*editor, "linkname_edit")->text(), "org.example.Sandboxed");
        }
    }
    // The store refuses it on every path that saves, not only through the editor.
    auto store = Stored();
    SGameModeRecord second = store->Records()[1];
    second.appLink = true;
    second.appPath = "/usr/games/strategy";
    // The store returns DuplicateProgram for Update and for Add, with another name as well.
    EXPECT_EQ(store->Update(1, second, SPlacement::Hardware(1)), EGameModeResult::DuplicateProgram);
    second.name = "Another";
    EXPECT_EQ(store->Add(second, SPlacement::Software()), EGameModeResult::DuplicateProgram);
}

TEST_F(GameModeEditorTest, APictureWithAQuoteInItsNameIsShownAndKeptAsItsFile) {
    // Smaller than the view: the whole picture, by its own path.
    const QString file = Picture(QStringLiteral("it's a 'pic' \\ x.png"), QSize(120, 80));
    m_answers.pictureFile = file;
    auto editor = Editor(CGMEditWnd::EMode::Edit, 0);
    Find(*editor, "game_mode_handimage_btn")->click();
    auto* button = Find<CHandImgButtonUI>(*editor, "game_mode_handimage_btn");
    // HandImage holds a description string that ParseImageDesc reads back: here the exact file
    // with no crop source, and deleting it is allowed.
    const std::optional<SImageDesc> shown = ParseImageDesc(button->HandImage());
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->file, file);
    EXPECT_FALSE(shown->source.has_value());
    EXPECT_FALSE(button->IsNoDelete());
    ASSERT_EQ(editor->Save(), EGameModeResult::Ok);
    EXPECT_EQ(Stored()->Records()[0].imagePath, file.toStdString());

    // The delete box asks, and a confirmation puts the no-picture look back.
    auto again = Editor(CGMEditWnd::EMode::Edit, 0);
    auto* picture = Find<CHandImgButtonUI>(*again, "game_mode_handimage_btn");
    m_answers.confirm = 0;
    // The delete box asks with message_text_23 each time. A 0 answer keeps the picture; a 1 answer
    // sets kNoImagePath and turns delete off.
    again->SendNotify(picture, QStringLiteral("click_handdelete"));
    EXPECT_EQ(ParseImageDesc(picture->HandImage())->file, file);
    m_answers.confirm = 1;
    again->SendNotify(picture, QStringLiteral("click_handdelete"));
    EXPECT_EQ(ParseImageDesc(picture->HandImage())->file, kNoImagePath);
    EXPECT_TRUE(picture->IsNoDelete());
    EXPECT_EQ(m_answers.messages, (std::vector<QString>{"message_text_23", "message_text_23"}));
    ASSERT_EQ(again->Save(), EGameModeResult::Ok);
    EXPECT_EQ(Stored()->Records()[0].imagePath, kNoImagePath);
}

TEST_F(GameModeEditorTest, ThePictureChooserPansAndReturnsThePartInView) {
    const QString file = Picture(QStringLiteral("large.png"), QSize(800, 600));
    CHandSelectImgWnd chooser(m_skin);
    ASSERT_TRUE(chooser.IsLoaded());
    EXPECT_EQ(chooser.size(), QSize(400, 460));
    chooser.show();
    ASSERT_TRUE(chooser.SetPicture(file));
    CHandImgSelectButtonUI* view = chooser.View();
    ASSERT_NE(view, nullptr);
    // The view starts at the top-left of the picture with a 360 by 232 crop.
    EXPECT_EQ(chooser.Choice().crop, QRect(0, 0, 360, 232));
    // Dragging left and up shows the parts to the right and below, up to the far edges.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    QTest::mouseMove(view, QPoint(250, 180));
    // The drag overshoots, so the crop stops at 800 - 360 = 440 and 600 - 232 = 368.
    QTest::mouseMove(view, QPoint(-900, -900));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(-900, -900));
    EXPECT_EQ(chooser.Choice().crop, QRect(440, 368, 360, 232));
    EXPECT_EQ(chooser.Choice().file, file);
    chooser.findChild<QAbstractButton*>("okbtn")->click();
    EXPECT_EQ(chooser.Result(), 1);
    // A file that is no picture is refused before the window opens.
    EXPECT_FALSE(chooser.SetPicture(m_files.filePath("missing.png")));
}

TEST_F(GameModeEditorTest, ThePageSavesTheGameModeItShowsWithTheSameRules) {
    {
        auto store = Stored();
        SGameModeRecord record;
        record.name = "Strategy";
        ASSERT_EQ(store->Add(record, SPlacement::Software()), EGameModeResult::Ok);
    }
    CGameModePage page(m_skin, m_storage, m_clock);
    ASSERT_TRUE(page.IsLoaded());
    page.Form().SetDialogs(m_answers.Dialogs());
    page.show();
    // Default_Game2 is the identifier of the seeded mode at index 1.
    page.Open("Default_Game2");
    EXPECT_EQ(page.EditedIndex(), 1);
    ASSERT_NE(page.GameModeButton(5), nullptr);
    EXPECT_EQ(page.GameModeButton(5)->text(), "Strategy");
    int saved = 0;
    QObject::connect(&page, &CGameModePage::Saved, [&saved] { ++saved; });

    // Another game mode's name is refused here too.
    page.GameModeButton(5)->click();
    EXPECT_EQ(page.EditedIndex(), 5);
    SetName(page, "game mode 1");
    // A case-insensitive clash with mode 0's name is refused with message_text_5, and Saved is not
    // emitted.
    Find(page, "save_game_mode_changer_btn")->click();
    EXPECT_EQ(m_answers.messages, (std::vector<QString>{"message_text_5"}));
    EXPECT_EQ(saved, 0);

    // Renamed and placed in slot 4: the list and the document follow.
    SetName(page, "Strategy & more");
    Find(page, "hardwarecheck")->click();
    EXPECT_TRUE(Find<QWidget>(page, "gm_slot_page")->isVisible());
    Find(page, "hardware_check_4")->click();
    // The slot's former mode, Game mode 5, moves to index 5 as the edited mode takes index 4, and
    // the document is rewritten with the new name.
    Find(page, "save_game_mode_changer_btn")->click();
    EXPECT_EQ(saved, 1);
    const auto store = Stored();
    EXPECT_EQ(store->Records()[4].name, "Strategy & more");
    EXPECT_TRUE(store->Records()[4].hardware);
    EXPECT_EQ(store->Records()[5].name, "Game mode 5");
    EXPECT_EQ(m_storage.Read(store->DocumentPath(4))["game_mode"].asString(), "Strategy & more");
    // The page shows the game mode in its new place.
    EXPECT_EQ(page.EditedIndex(), 4);
    // The button shows && because a single & in a Qt button's text marks a shortcut key, and the
    // doubled form shows one ampersand.
    EXPECT_EQ(page.GameModeButton(4)->text(), "Strategy && more");
}

}  // namespace
}  // namespace orvex::test
