// orvexctl run as a program against a receiver whose mouse is not linked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "devices/catalogue.h"
#include "devices/discovery.h"
#include "sim/sim_device.h"
#include "support/sim_bus.h"

// The test's own environment is copied into the child's environment.
extern char** environ;

namespace orvex {
namespace {

// `exit` stays -1 if the pipe, the spawn or the wait fails, or if the child does not exit
// normally.
struct SRun {
    int exit = -1;
    std::string err;
};

// Runs orvexctl with `args` on the bus in `bus`; its standard error is kept.
SRun RunOrvexctl(const std::filesystem::path& bus, std::vector<std::string> args) {
    SRun run;
    int pipeFds[2] = {-1, -1};
    // Both pipe ends are close-on-exec. The dup2 onto standard error gives the child a descriptor
    // without that flag, so the child holds only that copy of the write end.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return run;
    }
    std::vector<std::string> environment;
    // Any inherited ORVEX_HID_BUS is dropped and exactly one, pointing at `bus`, is added.
    for (char** e = environ; *e != nullptr; ++e) {
        if (!std::string_view(*e).starts_with("ORVEX_HID_BUS=")) {
            environment.emplace_back(*e);
        }
    }
    environment.push_back("ORVEX_HID_BUS=" + bus.string());
    std::vector<char*> envp;
    for (std::string& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    // The program path becomes argv[0], ahead of the given arguments.
    args.insert(args.begin(), ORVEX_ORVEXCTL_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output is discarded and standard error goes to the pipe.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    pid_t pid = -1;
    const int rc =
        ::posix_spawn(&pid, ORVEX_ORVEXCTL_PATH, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc == 0) {
        char buffer[512];
        ssize_t n = 0;
        // The pipe is read to its end before waitpid, so a child with a lot to write does not wait
        // on a full pipe.
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
            run.err.append(buffer, static_cast<size_t>(n));
        }
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            run.exit = WEXITSTATUS(status);
        }
    }
    ::close(pipeFds[0]);
    return run;
}

TEST(OrvexctlLink, CommandsThroughAReceiverWithoutItsMouseStopAtTheLinkCheck) {
    test::CSimBus bus;
    // The three share an identity: they take the keyboard's, mouse's and receiver's slots in
    // the order they come.
    bus.Plug("keyboard");
    bus.Plug("mouse");
    sim::CSimDevice& receiver = bus.Plug("receiver");
    // The receiver reports its mouse as not linked from here on.
    ASSERT_TRUE(receiver.SetLinked(false));
    CDeviceDiscovery discovery(bus.Backend());
    discovery.Pass(nullptr, nullptr);
    long slot = -1;
    // A receiver's command interface must be connected in discovery. If more than one matches, the
    // last one is used.
    for (size_t i = 0; i < discovery.Slots().size(); ++i) {
        const DeviceInterfaceRow& row = discovery.Slots()[i];
        if (row.connected != 0 && row.type == kTypeReceiver && row.role == kRoleCommand) {
            slot = static_cast<long>(i);
        }
    }
    ASSERT_GE(slot, 0);
    const std::string s = std::to_string(slot);
    // Seven commands, all aimed at the receiver's slot. Each one must end with code 1 and an error
    // containing "is not linked".
    const std::vector<std::vector<std::string>> commands = {{"raw", "read-memory", s, "0", "4"},
                                                            {"raw", "write-memory", s, "0", "02"},
                                                            {"profile", s},
                                                            {"profile", s, "3"},
                                                            {"info", s},
                                                            {"keys", s},
                                                            {"record", s, "1"}};
    for (const auto& command : commands) {
        // Clearing the frames before each run means only that run's frames are checked.
        receiver.ClearFrames();
        const SRun run = RunOrvexctl(bus.Dir(), command);
        EXPECT_EQ(run.exit, 1) << command[0];
        EXPECT_NE(run.err.find("is not linked"), std::string::npos)
            << command[0] << ": " << run.err;
        // Nothing but the link query went out.
        for (const sim::SReceivedFrame& frame : receiver.Frames()) {
            EXPECT_EQ(frame.bytes[3], 170) << command[0];
        }
    }
    // Linked again, the same commands reach the mouse.
    ASSERT_TRUE(receiver.SetLinked(true));
    const SRun run = RunOrvexctl(bus.Dir(), {"profile", s, "3"});
    EXPECT_EQ(run.exit, 0) << run.err;
    // A profile change sent through the linked receiver shows up as the receiver's active profile
    // 3.
    EXPECT_EQ(receiver.ActiveProfile(), 3);
}

}  // namespace
}  // namespace orvex
