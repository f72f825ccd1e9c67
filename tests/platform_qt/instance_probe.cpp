// A minimal start of the application for the single-instance tests: prints what TryStart gave
// ("primary", "running acknowledged", "running unacknowledged" or "unavailable"). The primary
// then prints "activated" for each activation request and ends when its standard input closes.
//   orvex_instance_probe RUNTIME_DIR

#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>

#include "platform/qt/single_instance.h"

namespace {

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RUNTIME_DIR\n", argv[0]);
        return 2;
    }
    orvex::CSingleInstance instance{std::filesystem::path(argv[1])};
    switch (instance.TryStart()) {
        case orvex::CSingleInstance::Start::Primary:
            break;
        case orvex::CSingleInstance::Start::AlreadyRunning:
            Say(instance.ActivationAcknowledged() ? "running acknowledged"
                                                  : "running unacknowledged");
            return 0;
        case orvex::CSingleInstance::Start::Unavailable:
            Say("unavailable");
            return 0;
    }
    QObject::connect(&instance, &orvex::CSingleInstance::ActivateRequested,
                     [] { Say("activated"); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&app] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            app.quit();
        }
    });
    Say("primary");
    return QCoreApplication::exec();
}
