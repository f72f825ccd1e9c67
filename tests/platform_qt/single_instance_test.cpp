// The single-instance check between real processes (a probe that starts as the application
// does) and between a probe and an instance inside the test.

#include "platform/qt/single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "platform/trace.h"

namespace orvex {
namespace {

// Generous bounds for processes to answer; nothing waits for them to pass.
constexpr int kBoundMs = 20000;

// Runs the probe executable named by ORVEX_INSTANCE_PROBE against one runtime folder. If the probe
// is still running when the CProbe is destroyed, it is killed and awaited for up to kBoundMs, so
// no probe outlives its test.
class CProbe {
  public:
    explicit CProbe(const QString& dir) {
        m_process.start(QStringLiteral(ORVEX_INSTANCE_PROBE), {dir});
    }
    ~CProbe() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kBoundMs);
        }
    }
    CProbe(const CProbe&) = delete;
    CProbe& operator=(const CProbe&) = delete;

    // The next line the probe printed, without its end; empty when none came.
    std::string ReadLine() {
        // Loops because output can arrive in pieces smaller than a line. A timeout ends with an
        // empty string, which no expected role matches.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(kBoundMs)) {
                return {};
            }
        }
        return m_process.readLine().trimmed().toStdString();
    }

    // Ends a primary probe the way the application ends; true when it ended cleanly.
    bool Quit() {
        // Closing the write channel gives the probe end-of-file on its standard input, so its read
        // returns 0 and it quits its event loop. Exit code 0 then counts as a clean end.
        m_process.closeWriteChannel();
        return m_process.waitForFinished(kBoundMs) && m_process.exitCode() == 0;
    }

    QProcess& Process() { return m_process; }

  private:
    QProcess m_process;
};

// All three probes start without waiting for each other. The one that takes the lock prints
// "primary", and the other two must print "running acknowledged". The primary then prints
// "activated" once for each of them.
TEST(SingleInstanceTest, ThreeStartsAtOnceLeaveExactlyOneInstance) {
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::array<std::unique_ptr<CProbe>, 3> probes;
    for (auto& probe : probes) {
        probe = std::make_unique<CProbe>(dir.path());
    }
    std::array<std::string, 3> roles;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        roles[i] = probes[i]->ReadLine();
    }
    // This is an ASSERT because the lookup of the primary below needs exactly one.
    ASSERT_EQ(std::count(roles.begin(), roles.end(), "primary"), 1);
    EXPECT_EQ(std::count(roles.begin(), roles.end(), "running acknowledged"), 2);

    const auto primary = std::find(roles.begin(), roles.end(), "primary") - roles.begin();
    CProbe& instance = *probes[static_cast<std::size_t>(primary)];
    EXPECT_EQ(instance.ReadLine(), "activated");
    EXPECT_EQ(instance.ReadLine(), "activated");
    // Probes that are not primary end on their own after they report, and must exit with code 0.
    for (auto& probe : probes) {
        if (probe.get() != &instance) {
            EXPECT_TRUE(probe->Process().waitForFinished(kBoundMs));
            EXPECT_EQ(probe->Process().exitCode(), 0);
        }
    }
    EXPECT_TRUE(instance.Quit());
}

// A kill leaves the lock file and socket in place. The next probe must still become primary and
// then acknowledge the third probe's activation.
TEST(SingleInstanceTest, CrashedInstanceDoesNotBlockTheNextStart) {
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        CProbe crashed(dir.path());
        ASSERT_EQ(crashed.ReadLine(), "primary");
        crashed.Process().kill();
        ASSERT_TRUE(crashed.Process().waitForFinished(kBoundMs));
    }
    // It left its lock file and socket behind.
    ASSERT_TRUE(QFile::exists(dir.filePath(CSingleInstance::kLockFile)));
    ASSERT_TRUE(QFile::exists(dir.filePath(CSingleInstance::kSocketFile)));

    CProbe next(dir.path());
    EXPECT_EQ(next.ReadLine(), "primary");
    CProbe third(dir.path());
    EXPECT_EQ(third.ReadLine(), "running acknowledged");
    EXPECT_EQ(next.ReadLine(), "activated");
    EXPECT_TRUE(next.Quit());
}

TEST(SingleInstanceTest, OnlyTheSameUserCanActivateTheInstance) {
    struct SCase {
        const char* name;
        uid_t admitted;
        const char* probeSays;
        int activations;
    };
    const SCase cases[] = {
        {"same user", ::geteuid(), "running acknowledged", 1},
        {"another user", ::geteuid() + 1, "running unacknowledged", 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CTraceCapture trace;
        const QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The instance runs inside this process and admits only c.admitted, while the probe runs
        // as the real effective uid. With euid+1 the probe is answered unacknowledged, no signal
        // fires, and the trace must show a line containing "refused".
        CSingleInstance instance(dir.path().toStdString(), c.admitted);
        ASSERT_EQ(instance.TryStart(), CSingleInstance::Start::Primary);
        QSignalSpy activations(&instance, &CSingleInstance::ActivateRequested);

        CProbe probe(dir.path());
        QSignalSpy finished(&probe.Process(), &QProcess::finished);
        // The wait runs this thread's event loop, where the instance answers.
        ASSERT_TRUE(finished.wait(kBoundMs));
        EXPECT_EQ(probe.ReadLine(), c.probeSays);
        EXPECT_EQ(activations.count(), c.activations);
        const std::vector<std::string> lines = trace.Lines();
        const bool refused = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("refused") != std::string::npos;
        });
        // A "refused" line must appear exactly when no activation was delivered.
        EXPECT_EQ(refused, c.activations == 0);
    }
}

}  // namespace
}  // namespace orvex
