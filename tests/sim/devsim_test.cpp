// Runs the orvex-devsim program as a user would: arguments, stdin commands, signals.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "sim_test_support.h"

namespace orvex::sim::test {
namespace {

namespace fs = std::filesystem;

// Runs one orvex-devsim child with its stdout on a pipe and, when asked, its stdin too. The
// destructor closes the child's stdin, kills and reaps a child that is still running, and then
// closes the stdout stream.
class CDevsimProcess {
  public:
    // Starts the program; with `withInput` false its stdin is /dev/null (at its end at once).
    bool Start(std::vector<std::string> args, bool withInput) {
        int input[2] = {-1, -1};
        int output[2] = {-1, -1};
        // O_CLOEXEC keeps all four pipe ends out of the child except through the dup2 actions,
        // since dup2 clears that flag on its target. If the child inherited the write end of its
        // own stdin, it would never see end of input.
        if (::pipe2(output, O_CLOEXEC) != 0 || (withInput && ::pipe2(input, O_CLOEXEC) != 0)) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (withInput) {
            posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        }
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        // Only stderr is silenced; stdout still goes to the pipe so that Start can read from it.
        if (m_quiet) {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        }
        // The program path goes in front as argv[0]. args is a by-value copy, so the caller's
        // vector stays as it was.
        args.insert(args.begin(), ORVEX_DEVSIM_PATH);
        std::vector<char*> argv;
        // posix_spawn needs non-const char pointers. data() on these local strings provides them,
        // and they stay alive until the spawn returns.
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const int rc =
            ::posix_spawn(&m_pid, ORVEX_DEVSIM_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        m_output = ::fdopen(output[0], "r");
        if (withInput) {
            ::close(input[0]);
            m_input = ::fdopen(input[1], "w");
        }
        // Success needs both a started child and a readable stdout stream.
        return rc == 0 && m_output != nullptr;
    }

    // Closing stdin alone does not end the program, since it keeps serving after input ends. So a
    // child that is still alive is killed and reaped here, leaving no zombie.
    ~CDevsimProcess() {
        if (m_input != nullptr) {
            std::fclose(m_input);
        }
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_output != nullptr) {
            std::fclose(m_output);
        }
    }

    // One whole line, however long (a memory dump is tens of kilobytes).
    std::string ReadLine() {
        // fgets returns at most 1023 bytes at a time, so pieces are joined until one ends in a
        // newline, which is then dropped. At end of file it returns whatever arrived, an empty
        // string if nothing did.
        std::string text;
        char part[1024];
        while (std::fgets(part, sizeof part, m_output) != nullptr) {
            text += part;
            if (text.back() == '\n') {
                text.pop_back();
                break;
            }
        }
        return text;
    }

    // The pipe is block-buffered by stdio, so each command is flushed at once; otherwise the
    // program would never see it.
    void Say(const std::string& command) {
        std::fputs((command + "\n").c_str(), m_input);
        std::fflush(m_input);
    }

    void Signal(int number) { ::kill(m_pid, number); }
    // Keeps the program's error messages out of the test output.
    void Quiet() { m_quiet = true; }

    // Exit status, or -1 when it did not exit normally.
    int Wait() {
        // std::exchange sets m_pid to -1, so a second Wait, or the destructor after Wait, does not
        // reap again. Death by a signal and waitpid failure both give -1.
        int status = 0;
        const pid_t pid = std::exchange(m_pid, -1);
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
            return -1;
        }
        return WEXITSTATUS(status);
    }

  private:
    // -1 before Start and again after Wait.
    pid_t m_pid = -1;
    bool m_quiet = false;
    std::FILE* m_input = nullptr;
    std::FILE* m_output = nullptr;
};

TEST(Devsim, SessionDrivenFromStdin) {
    CTempBus tmp;
    const fs::path bus = tmp.Path() / "bus";
    CDevsimProcess devsim;
    ASSERT_TRUE(devsim.Start({"--bus", bus.string(), "--device", "mouse"}, true));
    // Each plugged interface is announced as "<device index> <name> <path>", first the command
    // interface and then the event interface. rfind(prefix, 0) == 0 is a starts-with test.
    const std::string commandLine = devsim.ReadLine();
    const std::string eventLine = devsim.ReadLine();
    EXPECT_EQ(commandLine.rfind("0 02-mouse-01-col04 \\\\?\\hid#vid_0000&pid_0000&mi_01&col04#", 0),
              0u)
        << commandLine;
    EXPECT_EQ(eventLine.rfind("0 02-mouse-01-col03 ", 0), 0u) << eventLine;
    EXPECT_EQ(fs::status(bus).permissions(), fs::perms::owner_all);

    CRawClient events;
    ASSERT_TRUE(events.Connect(bus / "02-mouse-01-col03.sock"));
    // The event code 0x401 reaches the event socket as report id 3 followed by the code in
    // little-endian order, 01 04. The answer counts the hosts it reached.
    devsim.Say("event 0 0x401");
    EXPECT_EQ(devsim.ReadLine(), "ok, 1 host(s) reached");
    EXPECT_EQ(events.Receive(), (Bytes{0x03, 0x01, 0x04}));

    // The second device gets index 1, and its names start with the keyboard's number.
    devsim.Say("plug keyboard");
    EXPECT_EQ(devsim.ReadLine().rfind("1 01-keyboard-01-col04 ", 0), 0u);
    EXPECT_EQ(devsim.ReadLine().rfind("1 01-keyboard-01-col03 ", 0), 0u);
    // Only receivers have a link, and unknown device indexes are rejected. Each error is a single
    // line starting with "error:".
    devsim.Say("link 1 0");
    EXPECT_EQ(devsim.ReadLine(), "error: this model has no link");
    devsim.Say("unplug 7");
    EXPECT_EQ(devsim.ReadLine(), "error: no device 7");
    devsim.Say("unplug 1");
    EXPECT_EQ(devsim.ReadLine(), "ok");
    // Unplugging removes the device's description files from the bus.
    EXPECT_FALSE(fs::exists(bus / "01-keyboard-01-col04.json"));

    // quit exits with 0, closes open connections and leaves the bus empty.
    devsim.Say("quit");
    EXPECT_EQ(devsim.Wait(), 0);
    EXPECT_TRUE(events.ClosedByDevice());
    EXPECT_TRUE(fs::is_empty(bus));
}

TEST(Devsim, KeepsRunningAfterStdinEndsUntilASignal) {
    CTempBus bus;
    CDevsimProcess devsim;
    // With stdin on /dev/null the command reader sees end of input straight away, yet the devices
    // keep serving.
    ASSERT_TRUE(devsim.Start({"--bus", bus.Path().string(), "--device", "receiver"}, false));
    ASSERT_FALSE(devsim.ReadLine().empty());
    ASSERT_FALSE(devsim.ReadLine().empty());
    // Still serving although stdin is at its end.
    CRawClient host;
    ASSERT_TRUE(host.Connect(bus.Path() / "03-receiver-01-col04.sock"));
    // Byte 8 of the link reply is 0xFF while the receiver has its mouse.
    EXPECT_EQ(host.Exchange(MakeRequest(Command::QueryLink)).value().at(8), 0xFF);

    // SIGTERM ends the program with status 0 and the same cleanup as quit.
    devsim.Signal(SIGTERM);
    EXPECT_EQ(devsim.Wait(), 0);
    EXPECT_TRUE(host.ClosedByDevice());
    EXPECT_TRUE(fs::is_empty(bus.Path()));
}

TEST(Devsim, DumpPokeAndKeyEvents) {
    CTempBus bus;
    CDevsimProcess devsim;
    ASSERT_TRUE(devsim.Start({"--bus", bus.Path().string(), "--device", "receiver"}, true));
    ASSERT_FALSE(devsim.ReadLine().empty());
    ASSERT_FALSE(devsim.ReadLine().empty());
    CRawClient events;
    ASSERT_TRUE(events.Connect(bus.Path() / "03-receiver-01-col03.sock"));

    // Pressing key 5 sends code 0x505 and releasing it sends 0x605, both little-endian after
    // report id 3. "calibrated" is a named event that sends 0x409.
    devsim.Say("press 0 5");
    EXPECT_EQ(devsim.ReadLine(), "ok, 1 host(s) reached");
    EXPECT_EQ(events.Receive(), (Bytes{0x03, 0x05, 0x05}));
    devsim.Say("release 0 5");
    EXPECT_EQ(devsim.ReadLine(), "ok, 1 host(s) reached");
    EXPECT_EQ(events.Receive(), (Bytes{0x03, 0x05, 0x06}));
    devsim.Say("event 0 calibrated");
    EXPECT_EQ(devsim.ReadLine(), "ok, 1 host(s) reached");
    EXPECT_EQ(events.Receive(), (Bytes{0x03, 0x09, 0x04}));

    // A poke takes a device, a memory name, an offset and hex bytes. c8 puts 200 at info offset 5,
    // which the dump below shows as keyPositions 200 and 200 key table entries. Two bytes at power
    // offset 5 run past power's six bytes, and "flash" is not a memory name.
    devsim.Say("poke 0 info 5 c8");
    EXPECT_EQ(devsim.ReadLine(), "ok");
    devsim.Say("poke 0 power 5 0102");
    EXPECT_EQ(devsim.ReadLine(), "error: outside the memory");
    devsim.Say("poke 0 flash 0 00");
    EXPECT_EQ(devsim.ReadLine().rfind("error: bad poke", 0), 0u);
    devsim.Say("fault 0 linkdrop 170 1");
    EXPECT_EQ(devsim.ReadLine(), "ok");
    devsim.Say("reporttime 0 1000");
    EXPECT_EQ(devsim.ReadLine(), "ok");

    CRawClient host;
    ASSERT_TRUE(host.Connect(bus.Path() / "03-receiver-01-col04.sock"));
    EXPECT_EQ(host.Exchange(MakeRequest(Command::QueryLink)).value().at(8), 0x00);

    // dump prints the whole device state as one JSON line. That line can be tens of kilobytes,
    // which is why ReadLine joins pieces.
    devsim.Say("dump 0");
    Json::Value root;
    std::istringstream text(devsim.ReadLine());
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &root, nullptr));
    EXPECT_EQ(root["model"].asString(), "receiver");
    EXPECT_FALSE(root["linked"].asBool());
    EXPECT_EQ(root["deviceInfo"]["keyPositions"].asInt(), 200);
    EXPECT_EQ(root["keyTable"].size(), 200u);
    EXPECT_EQ(root["profileRecords"].size(), 10u);

    devsim.Say("quit");
    EXPECT_EQ(devsim.Wait(), 0);
}

// Expected statuses: 0 for --help; 2 for missing or unknown arguments and unknown models; 1 when
// the bus directory cannot be made, whether beneath a /proc file or on the file itself.
TEST(Devsim, BadArgumentsFailWithoutTouchingTheBus) {
    CTempBus bus;
    const std::string dir = bus.Path().string();
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--help"}, 0},
        {{}, 2},
        {{"--bus"}, 2},
        {{"--bus", dir, "--device", "toaster"}, 2},
        {{"--bus", dir, "--frobnicate"}, 2},
        {{"--bus", "/proc/version/bus", "--device", "mouse"}, 1},
        {{"--bus", "/proc/version", "--device", "mouse"}, 1},
    };
    for (const auto& c : cases) {
        CDevsimProcess devsim;
        devsim.Quiet();
        ASSERT_TRUE(devsim.Start(c.args, false));
        // The last argument names the failing case in the message.
        EXPECT_EQ(devsim.Wait(), c.status) << (c.args.empty() ? "" : c.args.back());
    }
    // None of the cases created anything in the temporary directory.
    EXPECT_TRUE(fs::is_empty(bus.Path()));
}

}  // namespace
}  // namespace orvex::sim::test
