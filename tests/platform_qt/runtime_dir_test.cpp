// Where the instance lock and socket live, and that nobody else can reach them.

#include "platform/qt/runtime_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>

namespace orvex {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a symlink reports its own bits and not those of its target. It returns only the
// 0777 permission bits, and 0 when the path is missing, so an expected 0700 also proves the folder
// exists.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// Each test gets a fresh temporary root. Environment points the temporary folder at Root()/tmp and
// uses the real effective uid, so the fallback folder is "orvex-<uid>" inside it, e.g.
// Root()/tmp/orvex-1000 for uid 1000.
class RuntimeDirTest : public ::testing::Test {
  protected:
    fs::path Root() const { return m_root.path().toStdString(); }

    SRuntimeEnvironment Environment(const std::string& xdg) const {
        SRuntimeEnvironment environment;
        environment.xdgRuntimeDir = xdg;
        environment.tmpDir = Root() / "tmp";
        environment.uid = ::geteuid();
        fs::create_directories(environment.tmpDir);
        return environment;
    }

    QTemporaryDir m_root;
};

TEST_F(RuntimeDirTest, ChoosesTheUsersRuntimeFolderElseAPrivateTemporaryOne) {
    const fs::path xdg = Root() / "xdg";
    fs::create_directories(xdg);
    const fs::path fallback = Root() / "tmp" / ("orvex-" + std::to_string(::geteuid()));
    struct SCase {
        std::string xdg;
        fs::path expected;
    };
    // An absolute runtime folder yields its "orvex" subfolder. An empty or relative one falls back
    // to the per-user temporary folder. Either way the chosen folder must end up with mode 0700.
    const SCase cases[] = {
        {xdg.string(), xdg / "orvex"},
        {"", fallback},
        {"relative/run", fallback},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.xdg);
        EXPECT_EQ(PrivateRuntimeDir(Environment(c.xdg)), c.expected);
        EXPECT_EQ(ModeOf(c.expected), 0700u);
    }
}

// A folder of the same user that already exists with mode 0777 is reused and narrowed to 0700, not
// refused.
TEST_F(RuntimeDirTest, LooseFolderOfTheUserIsTightened) {
    const fs::path dir = Root() / "tmp" / ("orvex-" + std::to_string(::geteuid()));
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0777);
    EXPECT_EQ(PrivateRuntimeDir(Environment("")), dir);
    EXPECT_EQ(ModeOf(dir), 0700u);
}

// Each obstacle at the fallback path makes PrivateRuntimeDir return an empty path: a symlink, a
// plain file, and a folder whose owner differs from the given uid.
TEST_F(RuntimeDirTest, RefusesWhatIsNotAPrivateFolderOfTheUser) {
    const SRuntimeEnvironment environment = Environment("");
    const fs::path dir = environment.tmpDir / ("orvex-" + std::to_string(environment.uid));
    const fs::path elsewhere = Root() / "elsewhere";
    fs::create_directories(elsewhere);

    // A link to a folder placed by someone else.
    fs::create_directory_symlink(elsewhere, dir);
    EXPECT_TRUE(PrivateRuntimeDir(environment).empty());
    fs::remove(dir);

    // A file in the way.
    std::ofstream(dir).put('x');
    EXPECT_TRUE(PrivateRuntimeDir(environment).empty());
    fs::remove(dir);

    // A folder of another user.
    SRuntimeEnvironment otherUser = environment;
    // The folder below is created by the running user, so its owner is environment.uid and not
    // otherUser.uid.
    otherUser.uid = environment.uid + 1;
    fs::create_directories(otherUser.tmpDir / ("orvex-" + std::to_string(otherUser.uid)));
    EXPECT_TRUE(PrivateRuntimeDir(otherUser).empty());
}

}  // namespace
}  // namespace orvex
