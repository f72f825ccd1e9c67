// Process entry: single instance, fonts, skin resources and control classes, then the main
// window and the event loop. When the window reports that it is initialised, the data folder is
// put in place and the device manager, the D-Bus service and the power monitor start; on the way
// out the device manager stops its threads before anything else goes.

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "app/autostart.h"
#include "app/bus_bridge.h"
#include "app/device_manager.h"
#include "app/device_page_host.h"
#include "app/device_set_host.h"
#include "app/game_mode_wiring.h"
#include "app/peripheral_page_host.h"
#include "app/program_switch.h"
#include "app/qt_timer_host.h"
#include "app/simulated_bus.h"
#include "audio/headset_library.h"
#include "hid/hid_backend.h"
#include "lighting/light_settings.h"
#include "platform/desktop/desktop_worker.h"
#include "platform/desktop/recording_desktop_settings.h"
#include "platform/qt/dbus_service.h"
#include "platform/qt/power_monitor.h"
#include "platform/qt/runtime_dir.h"
#include "platform/qt/single_instance.h"
#include "platform/trace.h"
#include "profiles/seeding.h"
#include "profiles/storage.h"
#include "profiles/storage_paths.h"
#include "ui/control_factory.h"
#include "ui/dialogs.h"
#include "ui/gallery.h"
#include "ui/game_mode_bar.h"
#include "ui/main_wnd.h"
#include "ui/pages/keyboard_page.h"
#include "ui/pages/mouse_page.h"
#include "ui/pages/power_display.h"
#include "ui/private_fonts.h"
#include "ui/skin_icons.h"
#include "ui/skin_resources.h"

namespace {

// Relative to the skin folder; it is resolved through skin.FilePath below.
constexpr char kLanguageFile[] = "lang/en.lang";

// Printed as it stands for help, so the parser's own option texts are not used for the help
// output.
constexpr char kHelp[] =
    "Usage: orvex [options]\n"
    "Configuration utility for ORVEX gaming peripherals.\n"
    "\n"
    "Options:\n"
    "  -h, --help        Show this help and exit.\n"
    "  --skin-dir DIR    Read layouts, styles and texts from DIR\n"
    "                    (default: skin/ beside the executable, else\n"
    "                    ../share/orvex/skin from it).\n"
    "  --data-dir DIR    Keep settings in DIR (default: $ORVEX_DATA_DIR, else\n"
    "                    $XDG_DATA_HOME/ORVEX or ~/.local/share/ORVEX).\n"
    "  --defaults-dir DIR  Read the shipped defaults from DIR (default:\n"
    "                    $ORVEX_DEFAULTS_DIR, else DefaultData/ beside the executable).\n"
    "  --simulate        Use simulated devices on a private virtual HID bus, with\n"
    "                    temporary settings unless --data-dir is given.\n"
    "  --hid-bus DIR     Use the devices of the virtual HID bus in DIR.\n"
    "  --hidden          Start in the tray without showing the window (as the\n"
    "                    autostart entry does).\n"
    "  --gallery         Show every custom control of the skin on one page.\n";

// Help needs no display, so it is answered before the application object exists.
bool AsksForHelp(int argc, char** argv) {
    // Scans the raw argv before QApplication exists, so help works without a display; -help is
    // accepted too.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-h" || arg == "--help" || arg == "-help") {
            return true;
        }
    }
    return false;
}

// Ctrl-C and a termination request end the application the ordinary way, so that threads stop
// and temporary folders go. The signals are blocked before any thread starts and read from a
// descriptor on the event loop.
int BlockTerminationSignals() {
    // Blocking SIGINT and SIGTERM here, before Qt creates other threads, lets those threads
    // inherit the mask. The signals then wait on the descriptor instead of ending the process.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Returns -1 when there is no descriptor; main then installs no notifier.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) {
        return -1;
    }
    return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

void PrintError(const QString& text) {
    // Writes to stderr with the program name in front, e.g. "orvex: skin folder not found: DIR".
    std::fprintf(stderr, "orvex: %s\n", qPrintable(text));
}

// Restored, in front and active: what a second start and an arrival ask for.
void BringToFront(QWidget& window) {
    // A hidden or minimised window is restored first, since raising alone would not show it.
    if (window.isMinimized() || !window.isVisible()) {
        window.showNormal();
    }
    window.raise();
    window.activateWindow();
}

void CentreOnScreen(QWidget& window) {
    // A window not yet on a screen is left where it is.
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        return;
    }
    QRect frame = window.frameGeometry();
    // Centres the frame, decorations included, in the screen's available area, which leaves out
    // panels.
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

}  // namespace

int main(int argc, char** argv) {
    if (AsksForHelp(argc, argv)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // Done before QApplication is built, so no Qt thread exists without the mask.
    const int signalFd = BlockTerminationSignals();
    QApplication app(argc, argv);
    if (signalFd >= 0) {
        auto* notifier = new QSocketNotifier(signalFd, QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [signalFd] {
            signalfd_siginfo info{};
            // Drains every queued signal record so the notifier does not fire again for the same
            // signals; the descriptor is non-blocking, so the loop ends once it is empty.
            while (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            }
            // quit lets exec return normally, so aboutToQuit runs and the teardown after exec
            // follows.
            QCoreApplication::quit();
        });
    }
    // Closing the window hides it in the tray; only "exit" ends the application.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("ORVEX"));
    QApplication::setApplicationDisplayName(QStringLiteral("ORVEX"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvex.Orvex"));

    QCommandLineParser parser;
    const QCommandLineOption skinOption(
        QStringLiteral("skin-dir"),
        QStringLiteral("Read layouts, styles and texts from DIR (default: skin/ beside the "
                       "executable)."),
        QStringLiteral("DIR"));
    // Not const, because its flags are changed below before it is added.
    QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Save the main window as a PNG image once it is shown, then exit."),
        QStringLiteral("FILE"));
    screenshotOption.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption dataOption(
        QStringLiteral("data-dir"), QStringLiteral("Keep settings in DIR."), QStringLiteral("DIR"));
    const QCommandLineOption defaultsOption(QStringLiteral("defaults-dir"),
                                            QStringLiteral("Read the shipped defaults from DIR."),
                                            QStringLiteral("DIR"));
    const QCommandLineOption simulateOption(QStringLiteral("simulate"),
                                            QStringLiteral("Use simulated devices."));
    const QCommandLineOption busOption(QStringLiteral("hid-bus"),
                                       QStringLiteral("Use the virtual HID bus in DIR."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption galleryOption(QStringLiteral("gallery"),
                                           QStringLiteral("Show every custom control."));
    // Defaults to 96 when --dpi is not given.
    QCommandLineOption dpiOption(QStringLiteral("dpi"),
                                 QStringLiteral("Display scale of the gallery."),
                                 QStringLiteral("DPI"), QStringLiteral("96"));
    dpiOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(galleryOption);
    parser.addOption(dpiOption);
    parser.addOption(skinOption);
    parser.addOption(screenshotOption);
    parser.addOption(dataOption);
    parser.addOption(defaultsOption);
    parser.addOption(simulateOption);
    parser.addOption(busOption);
    const QCommandLineOption hiddenOption(QStringLiteral("hidden"),
                                          QStringLiteral("Start in the tray, window hidden."));
    parser.addOption(hiddenOption);
    // Screenshots of one page: the selector item to show and the mouse page's sub-page.
    QCommandLineOption showItemOption(
        QStringLiteral("show-item"), QStringLiteral("Selector item to show."), QStringLiteral("N"));
    showItemOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(showItemOption);
    QCommandLineOption subPageOption(QStringLiteral("sub-page"),
                                     QStringLiteral("Mouse page sub-page to show."),
                                     QStringLiteral("N"));
    subPageOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(subPageOption);
    // Unknown options and missing values end the run here with code 2, the code used for every
    // usage error.
    if (!parser.parse(QApplication::arguments())) {
        PrintError(parser.errorText() + QStringLiteral(" (see --help)"));
        return 2;
    }
    if (!parser.positionalArguments().isEmpty()) {
        PrintError(QStringLiteral("unexpected argument: ") + parser.positionalArguments().first());
        return 2;
    }

    const bool startHidden = parser.isSet(hiddenOption);
    // The two bus sources would each pick a backend, so asking for both is a usage error.
    if (parser.isSet(simulateOption) && parser.isSet(busOption)) {
        PrintError(QStringLiteral("--simulate and --hid-bus cannot be used together"));
        return 2;
    }

    // One instance per user; a second start brings the first to the front and ends. A
    // screenshot run is a tool of its own and may run beside the application.
    std::unique_ptr<orvex::CSingleInstance> instance;
    if (!parser.isSet(screenshotOption) && !parser.isSet(galleryOption)) {
        instance = std::make_unique<orvex::CSingleInstance>(
            orvex::PrivateRuntimeDir(orvex::SRuntimeEnvironment::FromProcess()));
        // Unavailable is not fatal: the run continues without a guard, and instance stays set, so
        // the ActivateRequested connection below is still made.
        const orvex::CSingleInstance::Start start = instance->TryStart();
        if (start == orvex::CSingleInstance::Start::AlreadyRunning) {
            orvex::Trace("ORVEX is already running: brought it to the front");
            return 0;
        }
        if (start == orvex::CSingleInstance::Start::Unavailable) {
            orvex::Trace("single-instance check unavailable; running without it");
        }
    }

    // The simulated devices, and the headset library told to find its headset, before anything
    // loads that library.
    std::unique_ptr<orvex::CSimulatedBus> simulatedBus;
    // Built on every run, but only used as the data folder for --simulate without --data-dir; it
    // is removed when main returns.
    QTemporaryDir temporaryData;
    std::shared_ptr<orvex::hid::IHidBackend> backend;
    if (parser.isSet(simulateOption)) {
        ::setenv("ORVEX_HEADSET_SIM_PRESENT", "1", 1);
        simulatedBus = std::make_unique<orvex::CSimulatedBus>();
        // A bus that is not ready, or that fails to plug the demo models, ends the run with code
        // 1.
        if (!simulatedBus->IsReady() || !simulatedBus->Plug(orvex::kDemoModels)) {
            PrintError(QStringLiteral("the simulated devices could not be plugged in"));
            return 1;
        }
        backend = orvex::hid::MakeVirtualBusBackend(simulatedBus->Dir().string());
    } else if (parser.isSet(busOption)) {
        backend = orvex::hid::MakeVirtualBusBackend(parser.value(busOption).toStdString());
    } else {
        backend = orvex::hid::MakeDefaultBackend();
    }

    orvex::SStorageOverrides overrides;
    // --data-dir wins over the temporary folder, so a simulated run given --data-dir keeps its
    // settings.
    if (parser.isSet(dataOption)) {
        overrides.dataDir = parser.value(dataOption).toStdString();
    } else if (parser.isSet(simulateOption)) {
        if (!temporaryData.isValid()) {
            PrintError(QStringLiteral("no temporary data folder"));
            return 1;
        }
        overrides.dataDir = temporaryData.path().toStdString();
    }
    // Without --defaults-dir the storage paths resolve the defaults folder from the environment.
    if (parser.isSet(defaultsOption)) {
        overrides.defaultsDir = parser.value(defaultsOption).toStdString();
    }
    orvex::CStorage storage(
        orvex::CStoragePaths::Resolve(overrides, orvex::SStorageEnvironment::FromProcess()));

    const QString appDir = QCoreApplication::applicationDirPath();
    // Beside the executable in a build tree, PREFIX/share/orvex when installed.
    const QString installedDataDir = QDir(appDir).filePath(QStringLiteral("../share/orvex"));
    QString skinDir = parser.value(skinOption);
    // Without --skin-dir, skin/ beside the executable is tried first, then share/orvex/skin; a
    // given folder is used as is and only checked for existence.
    if (!parser.isSet(skinOption)) {
        skinDir = QDir(appDir).filePath(QStringLiteral("skin"));
        if (!QFileInfo(skinDir).isDir()) {
            skinDir = QDir::cleanPath(QDir(installedDataDir).filePath(QStringLiteral("skin")));
        }
    }
    if (!QFileInfo(skinDir).isDir()) {
        PrintError(QStringLiteral("skin folder not found: ") + skinDir);
        return 1;
    }

    // Fonts come from beside the executable, whatever the working directory.
    const orvex::CPrivateFonts fonts(QDir(appDir).filePath(QStringLiteral("Font")),
                                     orvex::PrivateFontFileNames());

    // The skin loads before any window, since the style sheet, the language and the control
    // factory all come from it.
    orvex::CSkinResources skin(skinDir);
    if (const std::optional<QString> style = skin.StyleSheet()) {
        app.setStyleSheet(*style);
    } else {
        orvex::Trace("skin style sheet not loaded");
    }
    // A missing style or language file is only traced; the window can still be built.
    if (!skin.Language().Load(skin.FilePath(QString::fromLatin1(kLanguageFile)))) {
        orvex::Trace("language file not loaded");
    }
    // Custom controls are registered before any layout that uses them is built.
    orvex::RegisterOrvexControls(skin.Factory());
    QApplication::setWindowIcon(orvex::AppIcon());

    if (parser.isSet(galleryOption)) {
        // Gallery mode creates no device manager and no main window, and main returns from this
        // exec.
        orvex::CGalleryWnd gallery(skin);
        gallery.SetDpi(parser.value(dpiOption).toInt());
        if (parser.isSet(screenshotOption)) {
            const QString file = parser.value(screenshotOption);
            QObject::connect(&gallery, &orvex::CSkinWindow::WindowInitialised, &app,
                             [&gallery, file] {
                                 // The grab waits one more turn of the event loop after
                                 // initialisation so the page has been painted.
                                 QTimer::singleShot(0, &gallery, [&gallery, file] {
                                     const bool saved = gallery.grab().save(file, "PNG");
                                     if (!saved) {
                                         PrintError(QStringLiteral("cannot write ") + file);
                                     }
                                     // The exit code is 0 only when the PNG was written.
                                     QCoreApplication::exit(saved ? 0 : 1);
                                 });
                             });
        }
        gallery.show();
        CentreOnScreen(gallery);
        return QApplication::exec();
    }

    // Before the window: its power display stops its timer there when it goes.
    orvex::CQtTimerHost powerTimers;
    const orvex::CAutostart autostart =
        orvex::CAutostart::ForProgram(QCoreApplication::applicationFilePath().toStdString());
    orvex::CMainWnd window(skin);
    // A layout that fails to build ends the run with code 1 before anything is attached to the
    // window.
    if (!window.IsLoaded()) {
        PrintError(QStringLiteral("main window layout could not be built from ") + skinDir);
        return 1;
    }
    orvex::AttachAutostartToTray(window, autostart);
    window.SetDataFolders(skin, QString::fromStdString(storage.Paths().DefaultsDir().string()),
                          QString::fromStdString(storage.Paths().DataDir().string()));
    // Queued, so quit runs only after the handler that raised ExitRequested has returned.
    QObject::connect(&window, &orvex::CMainWnd::ExitRequested, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    if (instance) {
        QObject::connect(instance.get(), &orvex::CSingleInstance::ActivateRequested, &window,
                         [&window] { BringToFront(window); });
    }

    // Declared before the device manager pointer, so the library is destroyed after the devices
    // that were given it.
    orvex::CHeadsetLibrary headset;
    // Beside the executable in a build tree, in the private PREFIX/lib/orvex when installed.
    const QString headsetDir =
        QFileInfo::exists(QDir(appDir).filePath(QLatin1String(orvex::kHeadsetLibraryFileName)))
            ? appDir
            : QDir::cleanPath(QDir(appDir).filePath(QStringLiteral("../lib/orvex")));
    // Any result other than kLoaded is traced with its code, and the run continues without the
    // headset.
    if (const int loaded = headset.Load(orvex::kHeadsetLibraryFileName, headsetDir.toStdString());
        loaded != orvex::CHeadsetLibrary::kLoaded) {
        orvex::TraceF("headset library not loaded (%d)", loaded);
    }

    const orvex::CSystemClock clock;
    std::unique_ptr<orvex::CDeviceManager> devices;
    std::unique_ptr<orvex::CDevicePageHost> pageHost;
    std::unique_ptr<orvex::CPeripheralPageHost> peripheralHost;
    // Declared before the service that answers through it, so that it outlives the service.
    std::unique_ptr<orvex::CBusBridge> busBridge;
    // The simulated bus's folder comes first, then --hid-bus, then the ORVEX_HID_BUS variable,
    // which gives an empty string when it is unset.
    const QString hidBusDir = simulatedBus ? QString::fromStdString(simulatedBus->Dir().string())
                              : parser.isSet(busOption) ? parser.value(busOption)
                                                        : qEnvironmentVariable("ORVEX_HID_BUS");
    std::unique_ptr<orvex::CDeviceSetHost> deviceSetHost;
    std::unique_ptr<orvex::CProgramSwitch> programSwitch;
    // dbus and power are declared after the hosts and the bridge, so they are destroyed before
    // them.
    orvex::CDBusService dbus;
    orvex::CPowerMonitor power;
    // May run more than once, but the devices check lets only the first call do the setup.
    QObject::connect(&window, &orvex::CSkinWindow::WindowInitialised, &window, [&] {
        if (devices) {
            return;
        }
        // A partly prepared folder is traced, and startup goes on.
        const orvex::SDataFolderReport report = orvex::PrepareDataFolder(storage, [] {});
        if (!report.Ok()) {
            orvex::Trace("data folder not fully prepared");
        }
        devices = std::make_unique<orvex::CDeviceManager>(window, storage, backend, &headset);
        // Connected before the Build at the end of this setup, so that build's signal reaches the
        // devices.
        orvex::ConnectGameModeBar(*window.GameModeBar(), window, *devices, storage, clock);
        // A linked program's window that becomes active selects its game mode.
        programSwitch =
            std::make_unique<orvex::CProgramSwitch>(*window.GameModeBar(), storage, clock);
        // Where the desktop cannot report the active window, the switch is built but never
        // started.
        if (orvex::CurrentActiveWindowSupport() != orvex::EActiveWindowSupport::Unavailable) {
            programSwitch->Start();
        }
        pageHost = std::make_unique<orvex::CDevicePageHost>(*devices, storage);
        // May be null; every later use of keyboardPage checks it first.
        orvex::CKeyboardPage* keyboardPage =
            window.AttachKeyboardPage(*pageHost, orvex::LoadEffectNames(storage));
        // The pointer settings go to the desktop, except in the demo, whose devices are not
        // the user's.
        std::unique_ptr<orvex::IDesktopInputSettings> desktop =
            parser.isSet(simulateOption) ? std::unique_ptr<orvex::IDesktopInputSettings>(
                                               std::make_unique<orvex::CRecordingDesktopSettings>())
                                         : orvex::MakeDesktopInputSettings();
        peripheralHost = std::make_unique<orvex::CPeripheralPageHost>(
            *devices, storage, std::make_unique<orvex::CDesktopSettingsWorker>(std::move(desktop)));
        // The page reloads, the power display and the charge polling are wired only when the
        // peripheral pages attach.
        if (window.AttachPeripheralPages(*peripheralHost, orvex::LoadEffectNames(storage))) {
            QObject::connect(&window, &orvex::CMainWnd::DevicePagesRefreshRequested, &window,
                             [&window] { window.ReloadPeripheralPages(); });
            QObject::connect(devices.get(), &orvex::CDeviceManager::ProfileResynchronised, &window,
                             [&window] { window.ReloadPeripheralPages(); });
            QObject::connect(&window, &orvex::CMainWnd::FactoryResetRequested, &window,
                             [&window] { window.ReloadPeripheralPages(); });
            orvex::CPowerDisplay* power = window.AttachPowerDisplay(*peripheralHost, powerTimers);
            power->Start();
            // The devices of the first pass show their charge at once, not 5 s later.
            QObject::connect(devices.get(), &orvex::CDeviceManager::FirstPassComplete, power,
                             &orvex::CPowerDisplay::Poll);
        }
        window.SetDeviceObjectLookup([&pageHost](int item) { return pageHost->HasObject(item); });
        deviceSetHost = std::make_unique<orvex::CDeviceSetHost>(*devices, storage);
        window.SetDeviceSetHost(deviceSetHost.get());
        QObject::connect(&window, &orvex::CMainWnd::DeviceObjectResetRequested, pageHost.get(),
                         [&pageHost](int item) { pageHost->ResetObject(item); });
        QObject::connect(&window, &orvex::CMainWnd::FactoryResetRequested, devices.get(),
                         [&devices, keyboardPage](int element) {
                             devices->FactoryReset(element);
                             if (keyboardPage != nullptr) {
                                 keyboardPage->Reload();
                             }
                         });
        if (keyboardPage != nullptr) {
            QObject::connect(&window, &orvex::CMainWnd::DevicePagesRefreshRequested, keyboardPage,
                             &orvex::CKeyboardPage::Reload);
            QObject::connect(devices.get(), &orvex::CDeviceManager::ProfileResynchronised,
                             keyboardPage, &orvex::CKeyboardPage::Reload);
        }
        QObject::connect(
            &window, &orvex::CMainWnd::ActiveChanged, devices.get(), [&devices](bool active) {
                // The window's active state goes to every kind device and to every device object.
                for (const auto kind :
                     {orvex::CDeviceManager::kKeyboard, orvex::CDeviceManager::kMouse,
                      orvex::CDeviceManager::kReceiver, orvex::CDeviceManager::kMousePad,
                      orvex::CDeviceManager::kMousePadObject}) {
                    devices->KindObject(kind).SetWindowActive(active);
                }
                for (const auto& object : devices->DeviceObjects()) {
                    object->SetWindowActive(active);
                }
            });
        // Started hidden in the tray, the window stays there until the user opens it.
        if (!startHidden) {
            QObject::connect(devices.get(), &orvex::CDeviceManager::ActivationRequested, &window,
                             [&window] { BringToFront(window); });
            QObject::connect(devices.get(), &orvex::CDeviceManager::FirstPassComplete, &window,
                             [&window] { BringToFront(window); });
        }
        // Notices of the applies, e.g. macros that do not fit, through the message box.
        QObject::connect(devices.get(), &orvex::CDeviceManager::UserMessage, &window,
                         [&window](const QString& key, int figure) {
                             // Replaces %d in the text with the figure, e.g. "up to %d" with
                             // figure 8 gives "up to 8".
                             QString text = window.Skin().Language().Text(key);
                             text.replace(QStringLiteral("%d"), QString::number(figure));
                             orvex::ShowMessageBox(window, QString(), text, false);
                         });
        // The bridge and its D-Bus wiring exist only when the service started; the light-control
        // announcements below depend on the same result.
        if (dbus.Start()) {
            dbus.AnnounceLightControl(true);
            busBridge = std::make_unique<orvex::CBusBridge>(*devices, storage, clock, hidBusDir);
            orvex::ConnectBusBridge(dbus, *busBridge, *window.GameModeBar(), *devices);
        } else {
            orvex::Trace("D-Bus service not started");
        }
        // Read once here, so the toggle lambda never asks the service again.
        const bool announce = dbus.IsStarted();
        QObject::connect(&window, &orvex::CMainWnd::LightControlToggled, devices.get(),
                         [&devices, &dbus, announce](bool control) {
                             devices->SetLightControl(control);
                             if (announce) {
                                 dbus.AnnounceLightControl(control);
                             }
                         });
        // Suspend and resume reach the devices only when the monitor started.
        if (power.Start()) {
            QObject::connect(&power, &orvex::CPowerMonitor::Suspending, devices.get(),
                             [&devices] { devices->OnSuspending(); });
            QObject::connect(&power, &orvex::CPowerMonitor::Resumed, devices.get(),
                             [&devices] { devices->OnResumed(); });
        }
        // The devices start after every connection above is made, so none of their early signals
        // go unhandled.
        devices->Start();
        // Building the bar also writes the game modes into the devices found meanwhile.
        window.GameModeBar()->Build();
    });
    // Threads first: every reader is aborted and joined before the window and the channels go.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&] {
        orvex::Trace("退出测试");
        window.hide();
        if (window.PowerDisplay() != nullptr) {
            window.PowerDisplay()->Stop();
        }
        // Hosts that use the devices go before devices->Stop, and the device set host is detached
        // from the window before it is freed.
        peripheralHost.reset();
        window.SetDeviceSetHost(nullptr);
        deviceSetHost.reset();
        programSwitch.reset();
        pageHost.reset();
        if (devices) {
            devices->Stop();
        }
        // Unloaded only after the devices, which were given the library, have stopped.
        headset.Unload();
    });

    // A screenshot of one page: the selector item and the mouse page's sub-page are shown
    // before the window is grabbed.
    if (parser.isSet(screenshotOption) && parser.isSet(showItemOption)) {
        // Connected after the setup handler, and Qt calls such connections in connection order, so
        // devices is already set here unless setup did not run.
        QObject::connect(&window, &orvex::CSkinWindow::WindowInitialised, &app, [&] {
            if (!devices) {
                return;
            }
            // toInt gives 0 for a missing or non-numeric value, so sub-page 0 is shown without
            // --sub-page.
            const int item = parser.value(showItemOption).toInt();
            const int subPage = parser.value(subPageOption).toInt();
            QObject::connect(devices.get(), &orvex::CDeviceManager::FirstPassComplete, &window,
                             [&window, item, subPage] {
                                 // Waits 3 s after the first pass before switching the item and
                                 // sub-page.
                                 QTimer::singleShot(3000, &window, [&window, item, subPage] {
                                     window.ShowItem(item, true, true);
                                     window.ShowDevicePages();
                                     if (window.MousePage() != nullptr) {
                                         window.MousePage()->ShowSubPage(subPage);
                                     }
                                 });
                             });
        });
    }
    if (parser.isSet(screenshotOption)) {
        const QString file = parser.value(screenshotOption);
        QObject::connect(
            &window, &orvex::CSkinWindow::WindowInitialised, &app, [&window, &devices, file] {
                const auto grab = [&window, file] {
                    const bool saved = window.grab().save(file, "PNG");
                    if (!saved) {
                        PrintError(QStringLiteral("cannot write ") + file);
                    }
                    QCoreApplication::exit(saved ? 0 : 1);
                };
                // Without devices no first pass will come, so the grab happens on the next turn of
                // the loop.
                if (!devices) {
                    // One more turn of the loop so that pending layout and paint
                    // work is done.
                    QTimer::singleShot(0, &window, grab);
                    return;
                }
                // Show the devices of the first pass once their 500 ms
                // initialisation has run and the light engines have begun drawing.
                QObject::connect(devices.get(), &orvex::CDeviceManager::FirstPassComplete, &window,
                                 [&window, grab] { QTimer::singleShot(3600, &window, grab); });
            });
    }

    // Started hidden (autostart): only the tray icon shows; without a tray the window starts
    // minimised so that it can still be reached.
    if (startHidden && window.HasTrayIcon()) {
        window.Initialise();
    } else {
        if (startHidden) {
            // Minimised rather than hidden, so the window stays reachable without a tray.
            window.showMinimized();
            CentreOnScreen(window);
        } else {
            window.show();
            window.Place();
        }
    }
    const int result = QApplication::exec();
    // The teardown after exec keeps aboutToQuit's order: the power display, then the hosts, then
    // the devices.
    if (window.PowerDisplay() != nullptr) {
        window.PowerDisplay()->Stop();
    }
    peripheralHost.reset();
    pageHost.reset();
    if (devices) {
        devices->Stop();
    }
    // Closed only after the loop, so the notifier never reads a closed descriptor.
    if (signalFd >= 0) {
        ::close(signalFd);
    }
    return result;
}
