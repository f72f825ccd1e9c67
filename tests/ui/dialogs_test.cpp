// The message box's buttons and results, and the colour dialog's favourites.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "lighting/colour_palettes.h"
#include "platform/trace.h"
#include "profiles/json_file.h"
#include "profiles/storage.h"
#include "ui/dialogs.h"
#include "ui/skin_panels.h"
#include "ui/ui_test_support.h"

namespace orvex::test {
namespace {

// Drives the message box and the colour-favourites dialog through their named controls, then
// checks Result, label texts and the stored palette JSON. HasTrace looks for an exact line among
// the lines a CTraceCapture collected; the tests use it to see that a refused display scale was
// reported. The colour tests share CPalletFixture. Its CStorage is built from one temporary
// directory's path, passed for both arguments, so each test starts with no palette file and File()
// names the file the dialog writes. Each dialog is shown before a button is clicked, and its
// result is checked straight after the click.
bool HasTrace(const CTraceCapture& trace, const std::string& line) {
    const std::vector<std::string> lines = trace.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(MessageBox, ButtonSetsAndResults) {
    // One row per button set and way of answering. A buttons value of 0 gives a notice with cancel
    // hidden; 1 and other values, such as 7, show cancel.
    struct SCase {
        const char* name;
        int buttons;
        const char* press;  // a button, or nullptr to close the window
        bool cancelShown;
        // The result is 1 only after confirm; cancel, the close button and closing the window all
        // give 0.
        int result;
    };
    const SCase cases[] = {
        {"notice confirmed", 0, "confirm_btn", false, 1},
        {"notice closed", 0, "closebtn", false, 0},
        {"question confirmed", 1, "confirm_btn", true, 1},
        {"question cancelled", 1, "cancel_btn", true, 0},
        {"question closed by the window", 1, nullptr, true, 0},
        {"other value keeps the layout", 7, "cancel_btn", true, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new box per case, so no case starts from an earlier answer.
        CMsgWnd box(ShippedSkin());
        box.SetText("message_text_5", true);
        box.SetButtons(c.buttons);
        // The box is shown first because QWidget::isVisible is false for every child of a hidden
        // window.
        box.show();
        auto* cancel = box.FindControl<QAbstractButton>("cancel_btn");
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->isVisible(), c.cancelShown);
        EXPECT_TRUE(box.FindControl<QAbstractButton>("confirm_btn")->isVisible());
        if (c.press != nullptr) {
            box.FindControl<QAbstractButton>(c.press)->click();
        } else {
            // Closing the window counts as an answer: the box is finished with 0, the same as
            // cancel.
            box.close();
        }
        EXPECT_TRUE(box.IsFinished());
        EXPECT_EQ(box.Result(), c.result);
    }
}

TEST(MessageBox, ModalRunReturnsTheAnswerAndShowsTextsAsGiven) {
    QWidget parent;
    int seenScale = 0;
    QString text;
    QString title;
    // A zero-delay timer fires only when an event loop runs, here the one ShowMessageBox waits in.
    // The timer finds the visible box among the top-level windows, records its scale and texts,
    // and confirms it.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<CMsgWnd*>(w);
            if (box != nullptr && box->isVisible()) {
                seenScale = box->Dpi();
                text = box->FindControl<QLabel>("MessageText")->text();
                title = box->FindControl<QLabel>("MessageTitle")->text();
                box->FindControl<QAbstractButton>("confirm_btn")->click();
            }
        }
    });
    CTraceCapture trace;
    // The 100 given here comes back as a scale of 96 with a DPI error traced, and the confirmed
    // box returns 1.
    EXPECT_EQ(ShowMessageBox(ShippedSkin(), &parent, "", "message_text_5", 100, true, 1), 1);
    EXPECT_EQ(seenScale, 96);
    EXPECT_TRUE(HasTrace(trace, "MSG_WND DPI SET ERROR"));
    EXPECT_EQ(text, "This name is already in use.");
    EXPECT_EQ(title, "Notice");  // an empty title keeps the layout's

    // A name typed by a user is shown as it is, never as markup.
    CMsgWnd box(ShippedSkin());
    box.SetTitle("<b>Mine</b>");
    // With false the string is shown as given, not looked up as a key, and the plain-text format
    // shows the tags as characters.
    box.SetText("<img src='x'>", false);
    const auto* label = box.FindControl<QLabel>("MessageText");
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "<img src='x'>");
    EXPECT_EQ(box.FindControl<QLabel>("MessageTitle")->textFormat(), Qt::PlainText);
}

TEST(MessageBox, KeyedTextFollowsALanguageSwitch) {
    CSkinResources skin(QStringLiteral(ORVEX_SKIN_SOURCE_DIR));
    RegisterOrvexControls(skin.Factory());
    skin.Language().Load(skin.FilePath("lang/en.lang"));
    CMsgWnd box(skin);
    box.SetText("message_text_18", true);
    EXPECT_EQ(box.FindControl<QLabel>("MessageText")->text(), "Delete this game mode?");
    // The label changes with the newly loaded language without another SetText call, so keyed text
    // follows later language loads.
    skin.Language().Load(skin.FilePath("lang/zh_CN.lang"));
    EXPECT_EQ(box.FindControl<QLabel>("MessageText")->text(),
              QString::fromUtf8("确定删除该游戏模式吗？"));
}

class CPalletFixture : public ::testing::Test {
  protected:
    // dir is declared before storage and members are built in declaration order, so dir exists
    // when this initializer reads its path.
    CPalletFixture() : storage(CStoragePaths(dir.path().toStdString(), dir.path().toStdString())) {}
    std::filesystem::path File() const {
        return std::filesystem::path(dir.path().toStdString()) / kColourPalettesFile;
    }
    QTemporaryDir dir;
    CStorage storage;
};

TEST_F(CPalletFixture, ConfirmReturnsTheSelectedFavouriteNotTheInitialColour) {
    // With no palette file, the fifth favourite (index 4) is selected, and ok must return its
    // colour rather than the 0xFF123456 the dialog opened with.
    CPalletDialog dialog(ShippedSkin(), storage, CPalletDialog::kDefaultLayout, 0xFF123456);
    ASSERT_TRUE(dialog.IsLoaded());
    EXPECT_EQ(dialog.SelectedFavourite(), 4);
    const std::optional<QRgb> fifth = dialog.FavouriteColour(4);
    ASSERT_TRUE(fifth.has_value());
    dialog.show();
    dialog.FindControl<QAbstractButton>("okbtn")->click();
    EXPECT_EQ(dialog.Result(), CPalletDialog::kChosen);
    EXPECT_EQ(dialog.GetColor(), *fifth);
    EXPECT_NE(dialog.GetColor(), 0xFF123456u);
}

TEST_F(CPalletFixture, PaletteChangesTheSelectedFavouriteAndTheChoiceSurvivesReopening) {
    {
        CPalletDialog dialog(ShippedSkin(), storage, CPalletDialog::kDefaultLayout, 0xFFFFFFFF);
        dialog.show();
        // Choosing a favourite writes its index to the file at once, before any ok.
        dialog.FindControl<QAbstractButton>("color_option_9")->click();
        EXPECT_EQ(dialog.SelectedFavourite(), 9);
        EXPECT_EQ(
            readjsonFile(File())["coloroptioninfo"]["palletDialogcoloroption_selectitem"].asInt(),
            9);
        auto* pallet = dialog.FindControl<CColorPaletteUI>("Pallet");
        ASSERT_NE(pallet, nullptr);
        pallet->PickAt(QPoint(0, 0));  // hue 0, full saturation: red
        const QRgb picked = pallet->GetSelectColor();
        // The pick recolours the selected favourite (9), and the file is rewritten with that
        // colour in FormatArgb form, keeping all 14 entries.
        EXPECT_EQ(dialog.FavouriteColour(9), picked);
        const Json::Value doc = readjsonFile(File());
        EXPECT_EQ(doc["coloroptioninfo"]["palletDialogcoloroption"][9]["color"].asString(),
                  FormatArgb(picked));
        EXPECT_EQ(doc["coloroptioninfo"]["palletDialogcoloroption"].size(), 14u);
        dialog.FindControl<QAbstractButton>("closebtn")->click();
        EXPECT_EQ(dialog.Result(), CPalletDialog::kClosed);
    }
    // This dialog opens with a different colour, yet index 9 and the red picked earlier come back
    // from the file.
    CPalletDialog again(ShippedSkin(), storage, CPalletDialog::kDefaultLayout, 0xFF000000);
    EXPECT_EQ(again.SelectedFavourite(), 9);
    EXPECT_TRUE(again.FindControl<QAbstractButton>("color_option_9")->isChecked());
    again.show();
    again.FindControl<QAbstractButton>("okbtn")->click();
    EXPECT_EQ(again.GetColor(), QColor(Qt::red).rgba());
}

TEST_F(CPalletFixture, StoredIndexOutOfRangeReadsAsTheDefaultAndOtherKeysSurvive) {
    // The index 40 is outside the favourites and should read as the default 4. coloroption and
    // coloroption_selectitem are keys the dialog must leave untouched when it writes.
    ASSERT_EQ(wirtejsonFile(File(), ParseJsonText(R"({"coloroptioninfo":{
        "palletDialogcoloroption_selectitem": 40,
        "coloroption":[{"color":"FF0000FF"}], "coloroption_selectitem": 2}})")),
              kJsonWriteOk);
    CTraceCapture trace;
    CPalletDialog dialog(ShippedSkin(), storage, "GmPalletDialog.xml", 0xFF000000);
    EXPECT_EQ(dialog.SelectedFavourite(), 4);
    EXPECT_FALSE(dialog.SetDpi(500));
    EXPECT_TRUE(HasTrace(trace, "PALLET_WND DPI SET ERROR"));
    dialog.show();
    // Choosing option 2 rewrites the file with only the dialog's own index changed.
    dialog.FindControl<QAbstractButton>("color_option_2")->click();
    const Json::Value doc = readjsonFile(File());
    EXPECT_EQ(doc["coloroptioninfo"]["palletDialogcoloroption_selectitem"].asInt(), 2);
    EXPECT_EQ(doc["coloroptioninfo"]["coloroption"][0]["color"].asString(), "FF0000FF");
    EXPECT_EQ(doc["coloroptioninfo"]["coloroption_selectitem"].asInt(), 2);
}

TEST_F(CPalletFixture, LayoutWithoutPaletteClosesWithoutAChoice) {
    CTestSkin skin;
    ASSERT_TRUE(
        skin.Write("Bare.ui", UiDocument("<widget class=\"QPushButton\" name=\"okbtn\"/>")));
    CPalletDialog dialog(skin.Resources(), storage, "Bare.xml", 0xFF00FF00);
    ASSERT_TRUE(dialog.IsLoaded());
    dialog.show();
    dialog.FindControl<QAbstractButton>("okbtn")->click();
    // With no palette in the layout, ok ends the dialog as kClosed rather than kChosen.
    EXPECT_EQ(dialog.Result(), CPalletDialog::kClosed);
}

}  // namespace
}  // namespace orvex::test
