#pragma once
// A real orvex-cloud process on loopback (port 0), for the end-to-end tests and the load
// benchmark: started without a shell, its base URL read from the first line it prints.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace orvex::test {

// A fresh folder under the temporary folder, removed with the object.
class CTempFolder {
  public:
    CTempFolder() {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() /
                 ("orvex-cloud-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~CTempFolder() {
        std::error_code code;
        std::filesystem::remove_all(m_path, code);
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// The PostgreSQL database of the test run (scripts/with-postgres.sh), or "".
inline std::string TestPostgresUrl() {
    const char* url = std::getenv("ORVEX_TEST_POSTGRES_URL");
    return url != nullptr ? url : "";
}

class CCloudServerProcess {
  public:
    // Starts `binary --listen 127.0.0.1:0 --data DIR [extra...]` and waits for its base URL.
    CCloudServerProcess(const std::string& binary, const std::filesystem::path& dataDir,
                        const std::vector<std::string>& extra) {
        std::vector<std::string> args = {binary, "--listen", "127.0.0.1:0", "--data",
                                         dataDir.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        Start(args);
    }
#ifdef ORVEX_CLOUD_PATH
    // The tests' server, with a cheap password hash (the tests exercise the logic, not the
    // cost).
    explicit CCloudServerProcess(const std::filesystem::path& dataDir,
                                 std::vector<std::string> extra = {})
        : CCloudServerProcess(ORVEX_CLOUD_PATH, dataDir, WithCheapHash(std::move(extra))) {}
#endif
    ~CCloudServerProcess() {
        Stop(SIGTERM);
    }
    CCloudServerProcess(const CCloudServerProcess&) = delete;
    CCloudServerProcess& operator=(const CCloudServerProcess&) = delete;

    const std::string& Url() const {
        return m_url;
    }
    bool Running() const {
        return m_pid > 0 && !m_url.empty();
    }

    // Ends the server (SIGKILL: no chance to tidy up) and waits for it.
    void Stop(int signal) {
        if (m_pid > 0) {
            kill(m_pid, signal);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        if (m_out >= 0) {
            close(m_out);
            m_out = -1;
        }
    }

    // Resident and peak resident memory of the server in MiB.
    std::pair<double, double> Memory() const {
        std::ifstream in("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        double rss = 0;
        double peak = 0;
        while (std::getline(in, line)) {
            if (line.rfind("VmRSS:", 0) == 0) {
                rss = std::stod(line.substr(6)) / 1024;
            } else if (line.rfind("VmHWM:", 0) == 0) {
                peak = std::stod(line.substr(6)) / 1024;
            }
        }
        return {rss, peak};
    }

  private:
    static std::vector<std::string> WithCheapHash(std::vector<std::string> extra) {
        extra.insert(extra.begin(), {"--hash-ops", "1", "--hash-memory-bytes", "65536"});
        return extra;
    }

    void Start(std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = out[0];
        // The first line is the base URL; a server that does not start within 30 s has failed.
        char c = 0;
        while (m_pid > 0) {
            pollfd entry{m_out, POLLIN, 0};
            if (poll(&entry, 1, 30'000) <= 0 || read(m_out, &c, 1) != 1 || c == '\n') {
                break;
            }
            m_url.push_back(c);
        }
    }

  private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_url;
};

}  // namespace orvex::test
