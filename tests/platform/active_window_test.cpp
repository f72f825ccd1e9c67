// What switching by program learns from the desktop: whether the session tells the active
// window, a process's executable, and the applications of the desktop entries.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/desktop/active_window.h"
#include "platform/desktop/desktop_applications.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

// Creates a fresh directory under /tmp with mkdtemp and removes it recursively on destruction. The
// error_code overload keeps a failed removal from throwing out of the destructor.
class CTempDir {
  public:
    CTempDir() {
        char pattern[] = "/tmp/orvex-active-window-XXXXXX";
        // mkdtemp fills in the XXXXXX of the local array in place; m_path copies the result before
        // the array goes out of scope.
        m_path = mkdtemp(pattern);
    }
    ~CTempDir() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }

  private:
    fs::path m_path;
};

// Creates any missing parent directories first. The temporary stream flushes and closes at the end
// of the statement.
void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST(ActiveWindow, SupportFollowsTheSession) {
    struct SCase {
        SDesktopSession session;
        EActiveWindowSupport support;
    };
    // Each entry holds the session type, the Wayland display flag and the X11 display flag. Any
    // X11 display without Wayland means X11, whatever the type string; Wayland with X11 means
    // XWayland only; no X11 display means unavailable.
    const SCase cases[] = {
        {{"x11", false, true}, EActiveWindowSupport::X11},
        {{"", false, true}, EActiveWindowSupport::X11},
        {{"wayland", true, true}, EActiveWindowSupport::XWaylandOnly},
        {{"", true, true}, EActiveWindowSupport::XWaylandOnly},
        {{"wayland", true, false}, EActiveWindowSupport::Unavailable},
        {{"tty", false, false}, EActiveWindowSupport::Unavailable},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(ActiveWindowSupport(c.session), c.support)
            << c.session.sessionType << c.session.waylandDisplay << c.session.x11Display;
    }
}

TEST(ActiveWindow, AProcessIsKnownByItsResolvedExecutable) {
    // The own process must resolve to the canonical /proc/self/exe. A pid of 0 or a negative pid
    // gives an empty string.
    EXPECT_EQ(ExecutableOfProcess(getpid()), fs::canonical("/proc/self/exe").string());
    EXPECT_EQ(ExecutableOfProcess(0), "");
    EXPECT_EQ(ExecutableOfProcess(-5), "");

    // A replaced executable still names the program it was.
    CTempDir proc;
    fs::create_directories(proc.Path() / "42");
    // The link target does not exist, so the name has to come from the link text itself, with the
    // " (deleted)" suffix dropped.
    fs::create_symlink("/usr/games/strategy (deleted)", proc.Path() / "42" / "exe");
    EXPECT_EQ(ExecutableOfProcess(42, proc.Path()), "/usr/games/strategy");
    // pid 43 has no directory under the given root, so the result is empty.
    EXPECT_EQ(ExecutableOfProcess(43, proc.Path()), "");
}

TEST(DesktopApplications, EntriesThatShowInMenusWithTheirResolvedExecutables) {
    CTempDir root;
    const fs::path user = root.Path() / "user" / "applications";
    const fs::path system = root.Path() / "system" / "applications";
    const fs::path bin = root.Path() / "bin";
    WriteFile(bin / "strategy", "#!/bin/sh\n");
    WriteFile(root.Path() / "opt" / "puzzle game" / "run", "#!/bin/sh\n");
    // Exec names the link; the result must be the file it resolves to.
    fs::create_symlink(bin / "strategy", bin / "strategy-link");

    // The Desktop Action group also has an Exec line, and the test expects the main entry's Exec
    // to be the one used.
    WriteFile(system / "org.example.Strategy.desktop",
              "[Desktop Entry]\nType=Application\nName=Strategy\nExec=strategy-link %U\n"
              "[Desktop Action New]\nName=Other\nExec=other\n");
    // A file in the vendor subdirectory gets the id "vendor-puzzle.desktop". The entry also checks
    // spaces around "=" and a quoted path that contains a space.
    WriteFile(system / "vendor" / "puzzle.desktop",
              "[Desktop Entry]\nType=Application\nName = Puzzle\nExec=\"" +
                  (root.Path() / "opt" / "puzzle game" / "run").string() + "\" --full\n");
    // NoDisplay=true, Type=Link and the entry hidden by the user's copy are all left out of the
    // list.
    WriteFile(system / "hidden.desktop",
              "[Desktop Entry]\nType=Application\nName=Hidden\nExec=strategy\nNoDisplay=true\n");
    WriteFile(system / "link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=x\n");
    WriteFile(system / "removed.desktop",
              "[Desktop Entry]\nType=Application\nName=Removed\nExec=strategy\n");
    // The user's entry of the same id hides the system's.
    WriteFile(user / "removed.desktop", "[Desktop Entry]\nType=Application\nHidden=true\n");
    // An entry with X-Flatpak is listed by its id, with no executable.
    WriteFile(system / "org.example.Sandboxed.desktop",
              "[Desktop Entry]\nType=Application\nName=Sandboxed\n"
              "Exec=/usr/bin/flatpak run org.example.Sandboxed\nX-Flatpak=org.example.Sandboxed\n");
    // Exec names nothing in the search path, yet the entry is still listed, with an empty
    // executable.
    WriteFile(system / "missing.desktop",
              "[Desktop Entry]\nType=Application\nName=Missing\nExec=not-installed\n");

    // Bare Exec names are looked up in the second argument. The entries come first from the user's
    // directory and then from the system's.
    const auto applications = ListDesktopApplications({user, system}, bin.string());
    // Seven entries go in and four come out, in name order: Missing, Puzzle, Sandboxed, Strategy.
    ASSERT_EQ(applications.size(), 4u);
    EXPECT_EQ(applications[0].name, "Missing");
    EXPECT_EQ(applications[0].executable, "");
    EXPECT_EQ(applications[1].name, "Puzzle");
    EXPECT_EQ(applications[1].id, "vendor-puzzle.desktop");
    EXPECT_EQ(applications[1].executable,
              fs::canonical(root.Path() / "opt" / "puzzle game" / "run").string());
    // Known by its id only: the launcher is not the program.
    EXPECT_EQ(applications[2].id, "org.example.Sandboxed.desktop");
    EXPECT_EQ(applications[2].executable, "");
    EXPECT_EQ(applications[3].id, "org.example.Strategy.desktop");
    EXPECT_EQ(applications[3].executable, fs::canonical(bin / "strategy").string());
}

}  // namespace
}  // namespace orvex
