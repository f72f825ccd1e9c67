// The skin chooser and the main window as its receiver: pictures, colours, the reset, a custom
// picture and the record in "main.ini"; the language message of the main window.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "ui/control_factory.h"
#include "ui/language_switcher.h"
#include "ui/main_wnd.h"
#include "ui/skin_frame.h"
#include "ui/skin_image.h"
#include "ui/ui_test_support.h"

namespace orvex::test {
namespace {

// Builds a shown main window on the shipped skin, with defaults read from the source tree's
// DefaultData and writes going to a temporary folder, so main.ini and the language record start
// empty in every test. The temporary folder is declared first, so it exists before the window uses
// it and is removed only after the window is destroyed.
class CSkinFrameFixture : public ::testing::Test {
  protected:
    CSkinFrameFixture() : skin(QStringLiteral(ORVEX_SKIN_SOURCE_DIR)) {
        RegisterOrvexControls(skin.Factory());
        skin.Language().Load(skin.FilePath("lang/en.lang"));
        window = std::make_unique<CMainWnd>(skin);
        window->SetDataFolders(skin, QStringLiteral(ORVEX_SOURCE_DIR "/DefaultData"), data.path());
        window->show();
    }
    // Reads one key of main.ini in the data folder; a key that was never written reads as an empty
    // string.
    QString Ini(const char* key) {
        return QSettings(QDir(data.path()).filePath("main.ini"), QSettings::IniFormat)
            .value(key)
            .toString();
    }
    // Returns the n-th button with that object name in findChildren order, or null when there are
    // fewer.
    QAbstractButton* Button(CSkinFrame* frame, const char* name, int n = 0) {
        const auto all = frame->findChildren<QAbstractButton*>(name);
        return n < all.size() ? all[n] : nullptr;
    }

    QTemporaryDir data;
    CSkinResources skin;
    std::unique_ptr<CMainWnd> window;
};

// A picture click sets the background to the button's userdata and records FLAGS 1 and the image.
// A colour clears the picture and is not recorded. The reset restores common/background.png with
// colour 0 and records FLAGS 0.
TEST_F(CSkinFrameFixture, PicturesColoursAndResetReachTheMainWindowAndTheRecord) {
    CSkinFrame* frame = window->OpenSkinChooser();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->IsLoaded());
    QAbstractButton* picture = Button(frame, "skin_image_btn", 1);
    ASSERT_NE(picture, nullptr);
    picture->click();
    EXPECT_EQ(window->BackgroundImage(), picture->property("userdata").toString());
    EXPECT_EQ(Ini("SKINIMAGE/FLAGS"), "1");
    EXPECT_EQ(Ini("SKINIMAGE/IMAGE"), picture->property("userdata").toString());

    QAbstractButton* colour = Button(frame, "skin_color_btn", 2);
    ASSERT_NE(colour, nullptr);
    colour->click();
    EXPECT_TRUE(window->BackgroundImage().isEmpty());
    EXPECT_EQ(window->BackgroundColour(), 0xFF2B1B30u);
    EXPECT_EQ(Ini("SKINIMAGE/FLAGS"), "1");  // colours are not recorded

    Button(frame, "skin_reset")->click();
    EXPECT_EQ(window->BackgroundImage(), "common/background.png");
    EXPECT_EQ(window->BackgroundColour(), 0u);
    EXPECT_EQ(Ini("SKINIMAGE/FLAGS"), "0");
    EXPECT_EQ(Ini("SKINIMAGE/IMAGE"), "common/background.png");
}

// The file name holds a quote and text shaped like attributes of an image description. Parsing the
// background must still give the whole path and no source rectangle, so the name was not read as
// attributes. An empty chooser answer counts as a cancel.
TEST_F(CSkinFrameFixture, ACustomPictureWithAQuoteStaysOnePathAndACancelChangesNothing) {
    const QString path = data.filePath("my' source='0,0,1,1' x='.png");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    ASSERT_TRUE(image.save(path, "PNG"));
    CSkinFrame* frame = window->OpenSkinChooser();
    QString answer = path;
    frame->SetFileChooser([&answer](QWidget*) { return answer; });
    Button(frame, "skin_Custom")->click();
    const std::optional<SImageDesc> desc = ParseImageDesc(window->BackgroundImage());
    ASSERT_TRUE(desc.has_value());
    EXPECT_EQ(desc->file, path);
    EXPECT_FALSE(desc->source.has_value());
    EXPECT_TRUE(Ini("SKINIMAGE/IMAGE").isEmpty());  // custom pictures are not recorded

    const QString before = window->BackgroundImage();
    answer.clear();
    Button(frame, "skin_Custom")->click();
    EXPECT_EQ(window->BackgroundImage(), before);

    // A picture that cannot be shown (missing, corrupt) leaves a usable window.
    SkinChangedParam broken;
    broken.bkImage = data.filePath("missing.png");
    // The file does not exist; the window must still paint a non-empty image.
    window->ApplySkin(broken);
    EXPECT_TRUE(window->grab().toImage().width() > 0);
}

// A zh_CN desktop starts on index 0 with the Chinese caption. Message 1 switches to index 1 with
// the English caption and stores "1033" under the language key. Indexes -1, 2 and 2^40 must leave
// both the index and the stored value unchanged.
TEST_F(CSkinFrameFixture, LanguageMessageSwitchesAndIgnoresIndexesOutsideTheList) {
    ASSERT_NE(window->Language(), nullptr);
    // A Chinese desktop's first start.
    window->Language()->ApplyStartup(QStringLiteral("zh_CN"));
    EXPECT_EQ(window->Language()->CurrentIndex(), 0);
    auto* caption = window->FindControl<QWidget>("device_bar_caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->property("text").toString(), QString::fromUtf8("设备"));
    window->OnLanguageMessage(1);
    EXPECT_EQ(caption->property("text").toString(), "DEVICES");
    const QString ini = QDir(data.path()).filePath(kRegistryIniFile);
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value(kLanguageIniKey).toString(), "1033");
    // 1 << 40 is outside the 32-bit range, so the range check has to work on the full 64-bit
    // value.
    for (const qint64 bad : {qint64(-1), qint64(2), qint64(1) << 40}) {
        window->OnLanguageMessage(bad);
        EXPECT_EQ(window->Language()->CurrentIndex(), 1);
    }
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value(kLanguageIniKey).toString(), "1033");
}

}  // namespace
}  // namespace orvex::test
