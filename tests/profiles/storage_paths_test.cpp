/*
 * Tests how CStoragePaths chooses the data and defaults folders from options, environment and
 * executable location. It also tests how the data folder is created with private permissions and
 * which file names turn into paths.
 */
#include "profiles/storage_paths.h"

#include "profiles_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orvex {
namespace {

// One row of the data-folder table: overrides and environment go in, the expected folder comes
// out, and label names the generated test.
struct SDataDirCase {
    const char* label;
    SStorageOverrides overrides;
    SStorageEnvironment environment;
    const char* expected;
};

class DataDirTest : public ::testing::TestWithParam<SDataDirCase> {};

TEST_P(DataDirTest, ResolvesInOrder) {
    const SDataDirCase& c = GetParam();
    EXPECT_EQ(CStoragePaths::Resolve(c.overrides, c.environment).DataDir(),
              std::filesystem::path(c.expected));
}

// Fills only the three environment fields the data folder depends on; the rows below pass "" where
// a source should be skipped.
SStorageEnvironment Environment(const char* dataDir, const char* xdg, const char* home) {
    SStorageEnvironment e;
    e.dataDir = dataDir;
    e.xdgDataHome = xdg;
    e.home = home;
    return e;
}

// The order checked is: explicit option first, then the data-folder variable taken verbatim (its
// trailing slash is kept), then XDG_DATA_HOME/ORVEX, then HOME/.local/share/ORVEX.
INSTANTIATE_TEST_SUITE_P(
    Sources, DataDirTest,
    ::testing::Values(
        SDataDirCase{
            "option_first", {"/opt/d", {}}, Environment("/env/d", "/xdg", "/home/u"), "/opt/d"},
        SDataDirCase{"environment", {}, Environment("/env/d/", "/xdg", "/home/u"), "/env/d/"},
        SDataDirCase{"xdg", {}, Environment("", "/xdg", "/home/u"), "/xdg/ORVEX"},
        // A relative XDG_DATA_HOME is invalid and ignored.
        SDataDirCase{"relative_xdg",
                     {},
                     Environment("", "rel/xdg", "/home/u"),
                     "/home/u/.local/share/ORVEX"},
        SDataDirCase{"home", {}, Environment("", "", "/home/u"), "/home/u/.local/share/ORVEX"}),
    [](const auto& info) { return std::string(info.param.label); });

// DefaultData beside the executable is used when that folder exists; the environment beats it and
// an option beats both. With none of these, InstalledDefaultsDir() is returned.
TEST(DefaultsDirTest, ResolvesInOrder) {
    test::CTempDir dir;
    std::filesystem::create_directories(dir / "bin" / "DefaultData");
    SStorageEnvironment environment;
    environment.home = "/home/u";
    environment.executable = dir / "bin" / "orvex";

    EXPECT_EQ(CStoragePaths::Resolve({}, environment).DefaultsDir(), dir / "bin" / "DefaultData");
    environment.defaultsDir = "/env/defaults";
    EXPECT_EQ(CStoragePaths::Resolve({}, environment).DefaultsDir(), "/env/defaults");
    EXPECT_EQ(CStoragePaths::Resolve({{}, "/opt/defaults"}, environment).DefaultsDir(),
              "/opt/defaults");

    environment.defaultsDir.clear();
    environment.executable = dir / "elsewhere" / "orvex";
    EXPECT_EQ(CStoragePaths::Resolve({}, environment).DefaultsDir(), InstalledDefaultsDir());

    // Installed under some prefix: PREFIX/bin/orvex reads PREFIX/share/orvex/DefaultData.
    std::filesystem::create_directories(dir / "prefix" / "share" / "orvex" / "DefaultData");
    environment.executable = dir / "prefix" / "bin" / "orvex";
    EXPECT_EQ(CStoragePaths::Resolve({}, environment).DefaultsDir(),
              dir / "prefix" / "share" / "orvex" / "DefaultData");
}

// All three missing folders, not only the last, must end up with mode 0700. The second call finds
// the folder already there and still succeeds.
TEST(DataDirCreationTest, CreatesParentsPrivately) {
    test::CTempDir dir;
    const CStoragePaths paths(dir / "share" / "deep" / "ORVEX", {});
    ASSERT_TRUE(paths.EnsureDataDir());
    for (const auto& created : {dir / "share", dir / "share" / "deep", paths.DataDir()}) {
        struct stat info {};
        ASSERT_EQ(::stat(created.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << created;
    }
    EXPECT_TRUE(paths.EnsureDataDir());
}

// Creation fails whether a file blocks a parent or the folder itself. A default-constructed
// CStoragePaths has no data folder, so it fails too.
TEST(DataDirCreationTest, FailsWhenAFileIsInTheWay) {
    test::CTempDir dir;
    test::WriteRaw(dir / "share", "x");
    EXPECT_FALSE(CStoragePaths(dir / "share" / "ORVEX", {}).EnsureDataDir());
    test::WriteRaw(dir / "ORVEX", "x");
    EXPECT_FALSE(CStoragePaths(dir / "ORVEX", {}).EnsureDataDir());
    EXPECT_FALSE(CStoragePaths().EnsureDataDir());
}

// Only a plain stem with one extension is accepted. Empty names, a missing stem, parent
// references, separators, a trailing dot, a second extension or a space all give an empty path,
// and so does a default-constructed CStoragePaths.
TEST(DataFileTest, OnlySafeNamesBecomePaths) {
    const CStoragePaths paths("/d", "/s");
    EXPECT_EQ(paths.DataFile("talmo_gm.config"), "/d/talmo_gm.config");
    EXPECT_EQ(paths.DataFile("main.ini"), "/d/main.ini");
    EXPECT_EQ(paths.DefaultsFile("DefaultGame.json"), "/s/DefaultGame.json");
    for (const char* bad : {"", ".json", "../x.json", "a/b.json", "x.", "x.json.bak", "x.a b"}) {
        EXPECT_TRUE(paths.DataFile(bad).empty()) << bad;
    }
    EXPECT_TRUE(CStoragePaths().DataFile("main.ini").empty());
}

}  // namespace
}  // namespace orvex
