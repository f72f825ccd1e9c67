// orvex-cloud: the reference server of the cloud API (accounts, shared profiles).
#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <thread>

#include "server.h"

namespace {

constexpr const char* kUsage = R"(usage: orvex-cloud --listen ADDRESS:PORT --data DIR [options]

Serves the cloud API: accounts, logins, shared profiles. The first line written on standard
output is the base URL served (port 0 picks a free port).

  --listen ADDRESS:PORT   address to listen on (default 127.0.0.1:8080)
  --data DIR              uploaded files, and the SQLite database unless --database is given
  --database URL          postgresql://... : keep accounts and items in PostgreSQL; several
                          servers may then share that database and one DIR (a shared disk)
  --config FILE           read "key = value" settings (the long option names with '_':
                          listen, data, database, public_url, tls_certificate, tls_key,
                          max_body_bytes, threads, database_connections,
                          token_lifetime_seconds, logins_per_minute,
                          registrations_per_minute, orphan_grace_seconds, hash_ops,
                          hash_memory_bytes);
                          options given on the command line win
  --public-url URL        base of the download links handed out (behind a proxy)
  --tls-certificate FILE, --tls-key FILE
                          serve HTTPS (clients accept plain HTTP from loopback only)
  --help                  this text
)";

}  // namespace

int main(int argc, char** argv) {
    using orvex::cloud::SServerConfig;
    SServerConfig config;
    std::string error;
    std::vector<std::pair<std::string, std::string>> options;
    std::string configFile;
    // Every option but --help and -h takes the next argument as its value, and its name turns into
    // a setting key, so "--tls-key k.pem" sets tls_key. --config is only remembered here; the
    // others are kept so they can be applied after the file.
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // Refuses arguments without a leading "--" and a last option that has no value.
        if (option.rfind("--", 0) != 0 || i + 1 >= argc) {
            std::cerr << "orvex-cloud: unknown or incomplete option " << option << "\n" << kUsage;
            return 2;
        }
        std::string key = option.substr(2);
        std::replace(key.begin(), key.end(), '-', '_');
        if (key == "config") {
            configFile = argv[++i];
        } else {
            options.emplace_back(key, argv[++i]);
        }
    }
    if (!configFile.empty() && !orvex::cloud::ReadConfigFile(configFile, config, error)) {
        std::cerr << "orvex-cloud: " << error << "\n";
        return 2;
    }
    // Applied after the configuration file, so a command-line value wins wherever --config stood.
    for (const auto& [key, value] : options) {
        if (!orvex::cloud::ApplySetting(key, value, config, error)) {
            std::cerr << "orvex-cloud: " << error << "\n";
            return 2;
        }
    }
    // No default for the data folder exists, so a run without --data stops here.
    if (config.dataDir.empty()) {
        std::cerr << "orvex-cloud: --data DIR is needed\n" << kUsage;
        return 2;
    }
    if (sodium_init() < 0) {
        std::cerr << "orvex-cloud: libsodium cannot start\n";
        return 1;
    }
    std::error_code code;
    std::filesystem::create_directories(config.dataDir, code);
    // One server per embedded database: a second one would sweep the first one's uploads.
    const int lockFd =
        open((config.dataDir / "orvex-cloud.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The lock is needed only with the embedded database; the descriptor stays open until main
    // returns, so the lock lasts as long as the server.
    if (config.databaseUrl.empty() && (lockFd < 0 || flock(lockFd, LOCK_EX | LOCK_NB) != 0)) {
        std::cerr << "orvex-cloud: " << config.dataDir.string()
                  << " is in use by another server (or cannot be locked)\n";
        return 1;
    }

    auto store =
        orvex::cloud::MakeStore(config.dataDir.string(), config.databaseUrl, config.connections);
    // MakeStore gives no store for a database URL it does not accept.
    if (!store) {
        std::cerr << "orvex-cloud: --database must be a postgresql:// URL\n";
        return 2;
    }
    if (!store->Open(error)) {
        std::cerr << "orvex-cloud: " << error << "\n";
        return 1;
    }

    // Signals are taken by one thread of their own, before any other thread starts.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Threads started later inherit this mask, so SIGINT and SIGTERM reach only the waiter's
    // sigwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // With SIGPIPE ignored, writing to a connection the client closed fails with an error instead
    // of ending the process.
    signal(SIGPIPE, SIG_IGN);

    orvex::cloud::CCloudServer server(config, *store);
    if (server.Bind(error) < 0) {
        std::cerr << "orvex-cloud: " << error << "\n";
        return 1;
    }
    // The base URL carries the port actually bound, which matters with port 0; endl flushes so a
    // process reading the pipe sees it at once.
    std::cout << server.BaseUrl() << std::endl;

    // The first SIGINT or SIGTERM stops the server, which makes Run return below.
    std::jthread signalWaiter([&server, signals](std::stop_token) {
        int received = 0;
        sigwait(&signals, &received);
        server.Stop();
    });
    // Blocks until Stop or until listening fails.
    const bool served = server.Run();
    // A stop that did not come from a signal: wake the waiter.
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    if (lockFd >= 0) {
        close(lockFd);
    }
    // Exits 0 only when Run reports success.
    return served ? 0 : 1;
}
