// Process entry: fonts, skin resources and control classes, then the main window and the
// event loop.

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "platform/trace.h"
#include "ui/control_factory.h"
#include "ui/main_wnd.h"
#include "ui/private_fonts.h"
#include "ui/skin_icons.h"
#include "ui/skin_resources.h"

namespace {

constexpr char kLanguageFile[] = "lang/en.lang";

constexpr char kHelp[] =
    "Usage: orvex [options]\n"
    "Configuration utility for ORVEX gaming peripherals.\n"
    "\n"
    "Options:\n"
    "  -h, --help        Show this help and exit.\n"
    "  --skin-dir DIR    Read layouts, styles and texts from DIR\n"
    "                    (default: skin/ beside the executable).\n";

// Help needs no display, so it is answered before the application object exists.
bool AsksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-h" || arg == "--help" || arg == "-help") {
            return true;
        }
    }
    return false;
}

void PrintError(const QString& text) {
    std::fprintf(stderr, "orvex: %s\n", qPrintable(text));
}

void CentreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        return;
    }
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

}  // namespace

int main(int argc, char** argv) {
    if (AsksForHelp(argc, argv)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORVEX"));
    QApplication::setApplicationDisplayName(QStringLiteral("ORVEX"));
    QGuiApplication::setDesktopFileName(QStringLiteral("orvex"));

    QCommandLineParser parser;
    const QCommandLineOption skinOption(
        QStringLiteral("skin-dir"),
        QStringLiteral("Read layouts, styles and texts from DIR (default: skin/ beside the "
                       "executable)."),
        QStringLiteral("DIR"));
    QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Save the main window as a PNG image once it is shown, then exit."),
        QStringLiteral("FILE"));
    screenshotOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(skinOption);
    parser.addOption(screenshotOption);
    if (!parser.parse(QApplication::arguments())) {
        PrintError(parser.errorText() + QStringLiteral(" (see --help)"));
        return 2;
    }
    if (!parser.positionalArguments().isEmpty()) {
        PrintError(QStringLiteral("unexpected argument: ") + parser.positionalArguments().first());
        return 2;
    }

    const QString appDir = QCoreApplication::applicationDirPath();
    const QString skinDir = parser.isSet(skinOption)
                                ? parser.value(skinOption)
                                : QDir(appDir).filePath(QStringLiteral("skin"));
    if (!QFileInfo(skinDir).isDir()) {
        PrintError(QStringLiteral("skin folder not found: ") + skinDir);
        return 1;
    }

    // Fonts come from beside the executable, whatever the working directory.
    const orvex::CPrivateFonts fonts(QDir(appDir).filePath(QStringLiteral("Font")),
                                     orvex::PrivateFontFileNames());

    orvex::CSkinResources skin(skinDir);
    if (const std::optional<QString> style = skin.StyleSheet()) {
        app.setStyleSheet(*style);
    } else {
        orvex::Trace("skin style sheet not loaded");
    }
    if (!skin.Language().Load(skin.FilePath(QString::fromLatin1(kLanguageFile)))) {
        orvex::Trace("language file not loaded");
    }
    orvex::RegisterOrvexControls(skin.Factory());
    QApplication::setWindowIcon(orvex::AppIcon());

    orvex::CMainWnd window(skin);
    if (!window.IsLoaded()) {
        PrintError(QStringLiteral("main window layout could not be built from ") + skinDir);
        return 1;
    }
    QObject::connect(&window, &orvex::CMainWnd::ExitRequested, &app, &QApplication::quit,
                     Qt::QueuedConnection);

    if (parser.isSet(screenshotOption)) {
        const QString file = parser.value(screenshotOption);
        QObject::connect(&window, &orvex::CSkinWindow::WindowInitialised, &app, [&window, file] {
            // One more turn of the loop so that pending layout and paint work is done.
            QTimer::singleShot(0, &window, [&window, file] {
                const bool saved = window.grab().save(file, "PNG");
                if (!saved) {
                    PrintError(QStringLiteral("cannot write ") + file);
                }
                QCoreApplication::exit(saved ? 0 : 1);
            });
        });
    }

    window.show();
    CentreOnScreen(window);
    return QApplication::exec();
}
