// Pictures of the game-mode editor, its picture chooser and the game-mode page for the
// documentation: orvex_gm_editor_shots OUTPUT_DIR LANGUAGE [DPI], LANGUAGE "en" or "zh_CN".

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "profiles/identifier.h"
#include "profiles/seeding.h"
#include "profiles/storage.h"
#include "ui/control_factory.h"
#include "ui/game_mode_editor.h"
#include "ui/game_mode_page.h"
#include "ui/hand_select_img_wnd.h"
#include "ui/skin_resources.h"

namespace {

// Renders the game-mode editor in four states, the picture chooser and the game-mode settings page
// off screen, using the skin's style sheet and the chosen language, and saves each as a PNG named
// after the view plus a language suffix. Before any editor opens, a throw-away data folder is
// seeded, one game mode linked to a program is added and the first stored record is rewritten with
// another program link, so the edit views have content to show. Shoot shows a widget and lets
// pending events run so it is laid out and painted. It then grabs it, prints "wrote" or "FAILED"
// with the file name and hides it again. The process exits 2 on too few arguments and 1 if any
// picture failed to save.
bool Shoot(QWidget& window, const QString& file) {
    window.show();
    QApplication::processEvents();
    const bool saved = window.grab().save(file, "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(file));
    window.hide();
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR LANGUAGE [DPI]\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString language = QString::fromLocal8Bit(argv[2]);
    // Without a third argument the pictures are taken at 96 DPI; std::atoi gives 0 for text that
    // is not a number.
    const int dpi = argc > 3 ? std::atoi(argv[3]) : 96;
    orvex::CSkinResources skin(QStringLiteral(ORVEX_SKIN_SOURCE_DIR));
    if (const std::optional<QString> style = skin.StyleSheet()) {
        app.setStyleSheet(*style);
    }
    // The language file is looked up in the skin as "lang/<LANGUAGE>.lang", so LANGUAGE must match
    // a shipped file name.
    skin.Language().Load(skin.FilePath(QStringLiteral("lang/%1.lang").arg(language)));
    orvex::RegisterOrvexControls(skin.Factory());
    QTemporaryDir data;
    orvex::CStorage storage(
        orvex::CStoragePaths(data.path().toStdString(), ORVEX_DEFAULTS_SOURCE_DIR));
    // The data folder lives in a QTemporaryDir and is removed when the program ends.
    orvex::PrepareDataFolder(storage, [] {});
    const orvex::CSystemClock clock;
    // "zh_CN" becomes "-zh.png" and any other language is used as given, e.g. "en" gives
    // "-en.png".
    const QString suffix = QStringLiteral("-%1.png").arg(
        language == QLatin1String("zh_CN") ? QStringLiteral("zh") : language);
    // Every Shoot result is and-ed in, so a single failed save makes the exit code 1.
    bool ok = true;
    const auto editor = [&](orvex::CGMEditWnd::EMode mode, int index, bool placing, bool hardware,
                            const QString& name) {
        // Each shot builds a fresh editor window, so one shot's state never carries into the next.
        orvex::CGMEditWnd window(skin, storage, clock);
        window.SetDpi(dpi);
        window.Open(mode, index, placing);
        if (hardware) {
            // Clicking the hardware check box switches a new game mode to the hardware-slot form
            // before the picture is taken.
            window.FindControl<QAbstractButton>(QStringLiteral("hardwarecheck"))->click();
        }
        ok &= Shoot(window, out.filePath(name + suffix));
    };
    {
        // A software game mode to place, and one linked to a program.
        orvex::CGameModeStore store(storage, clock);
        store.Load();
        orvex::SGameModeRecord record;
        record.name = "Strategy";
        record.imagePath = "gamemode/sample_hand.png";
        record.appLink = true;
        record.appPath = "/usr/games/strategy";
        record.appName = "strategy";
        store.Add(record, orvex::SPlacement::Software());
        // Index 0 is the first record after Load, which comes from the seeded defaults.
        orvex::SGameModeRecord first = store.Records()[0];
        first.imagePath = "gamemode/sample_hand.png";
        first.appLink = true;
        first.appPath = "/usr/games/racing";
        first.appName = "racing";
        store.Update(0, first, orvex::SPlacement::Hardware(0));
    }
    editor(orvex::CGMEditWnd::EMode::Add, -1, false, false, QStringLiteral("gm-editor-add"));
    editor(orvex::CGMEditWnd::EMode::Add, -1, false, true, QStringLiteral("gm-editor-add-slot"));
    editor(orvex::CGMEditWnd::EMode::Edit, 0, false, false, QStringLiteral("gm-editor-edit"));
    // Opens record 5 in edit mode with placing set.
    editor(orvex::CGMEditWnd::EMode::Edit, 5, true, false, QStringLiteral("gm-editor-place"));
    {
        orvex::CHandSelectImgWnd chooser(skin);
        chooser.SetDpi(dpi);
        // The chooser is shown before its picture is set; Shoot shows it again before grabbing.
        chooser.show();
        chooser.SetPicture(skin.FilePath(QStringLiteral("gamemode/sample_large.png")));
        ok &= Shoot(chooser, out.filePath(QStringLiteral("gm-picture-chooser") + suffix));
    }
    {
        orvex::CGameModePage page(skin, storage, clock);
        page.SetDpi(dpi);
        // The page size is passed through Scaled so it follows the DPI set just before.
        page.resize(page.Scaled(760), page.Scaled(520));
        page.Open();
        ok &= Shoot(page, out.filePath(QStringLiteral("gm-settings-page") + suffix));
    }
    return ok ? 0 : 1;
}
