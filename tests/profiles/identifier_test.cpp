/*
 * Tests how profile identifiers are made and checked. NewIdentifier formats a clock's local time
 * as underscore-separated fields, and IsValidIdentifier decides which names pass.
 * CStoragePaths::IdentifierFile joins a passing name and extension into a path in the data folder,
 * and returns an empty path otherwise. A fixed clock makes the formatting deterministic.
 */
#include "profiles/identifier.h"
#include "profiles/json_file.h"
#include "profiles/storage_paths.h"

#include "profiles_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace orvex {
namespace {

// Returns the same time on every call, so NewIdentifier's output can be compared exactly.
class CFixedClock final : public IClock {
  public:
    explicit CFixedClock(SLocalTime time) : m_time(time) {}
    SLocalTime LocalNow() const override { return m_time; }

  private:
    SLocalTime m_time;
};

struct SFormatCase {
    SLocalTime time;
    const char* identifier;
};

class IdentifierFormatTest : public ::testing::TestWithParam<SFormatCase> {};

// Month, day, hour, minute and second are padded to two digits and milliseconds to three, but the
// year is not. For example {987,1,2,3,4,5,6} gives "987_01_02_03_04_05_006".
TEST_P(IdentifierFormatTest, PadsEverythingButTheYear) {
    const CFixedClock clock(GetParam().time);
    const std::string identifier = NewIdentifier(clock);
    EXPECT_EQ(identifier, GetParam().identifier);
    EXPECT_TRUE(IsValidIdentifier(identifier));
}

INSTANTIATE_TEST_SUITE_P(
    Times, IdentifierFormatTest,
    ::testing::Values(SFormatCase{{2019, 3, 7, 14, 5, 9, 42}, "2019_03_07_14_05_09_042"},
                      SFormatCase{{2024, 12, 31, 23, 59, 59, 999}, "2024_12_31_23_59_59_999"},
                      SFormatCase{{2000, 1, 1, 0, 0, 0, 0}, "2000_01_01_00_00_00_000"},
                      SFormatCase{{987, 1, 2, 3, 4, 5, 6}, "987_01_02_03_04_05_006"}));

TEST(IdentifierTest, SystemClockGivesTheSameShape) {
    const std::string identifier = NewIdentifier(CSystemClock());
    ASSERT_TRUE(IsValidIdentifier(identifier));
    // year_MM_DD_hh_mm_ss_mmm
    ASSERT_EQ(identifier.size(), 23u);
    EXPECT_EQ(std::count(identifier.begin(), identifier.end(), '_'), 6);
}

TEST(IdentifierTest, OnlySafeIdentifiersAreAccepted) {
    // These cases accept letters, digits, '_' and '-' up to 64 characters. They reject an empty
    // name, 65 characters, slashes, dots, spaces, non-ASCII bytes, an embedded NUL (the string is
    // built with length 3 to keep it), and backslash or colon.
    for (const std::string& good :
         {std::string("2019_03_07_14_05_09_042"), std::string("Default_Game1"),
          std::string("smart_eyes"), std::string("a-b"), std::string(64, 'x')}) {
        EXPECT_TRUE(IsValidIdentifier(good)) << good;
    }
    for (const std::string& bad :
         {std::string(), std::string(65, 'x'), std::string("../x"), std::string("a/b"),
          std::string("a.b"), std::string("a b"), std::string(".."), std::string("Caf\xC3\xA9"),
          std::string("a\0b", 3), std::string("C:\\x")}) {
        EXPECT_FALSE(IsValidIdentifier(bad)) << bad;
    }
}

TEST(IdentifierTest, UnsafeIdentifiersNeverReachTheFileSystem) {
    test::CTempDir dir;
    const CStoragePaths paths(dir / "data", dir / "defaults");
    std::filesystem::create_directory(paths.DataDir());
    // A document outside the data folder that a crafted identifier would reach.
    test::WriteRaw(dir / "outside.json", R"({"stolen": 1})");

    EXPECT_EQ(paths.IdentifierFile("2019_03_07_14_05_09_042", ".json"),
              paths.DataDir() / "2019_03_07_14_05_09_042.json");
    EXPECT_EQ(paths.IdentifierFile("m1", ".mac"), paths.DataDir() / "m1.mac");
    // Each bad name yields an empty path. Reading that path gives null and writing it fails, so
    // nothing is created.
    for (const char* bad : {"../outside", "/etc/passwd", "", "a\nb"}) {
        const std::filesystem::path path = paths.IdentifierFile(bad, ".json");
        EXPECT_TRUE(path.empty()) << bad;
        EXPECT_TRUE(readjsonFile(path).isNull());
        EXPECT_EQ(wirtejsonFile(path, Json::Value(1)), kJsonWriteFailed);
    }
    // Extensions without a leading dot, a bare dot, one containing a slash, or one with a second
    // dot are all refused.
    for (const char* badExtension : {"", ".", "json", "./x", ".a/b", ".j.s"}) {
        EXPECT_TRUE(paths.IdentifierFile("m1", badExtension).empty()) << badExtension;
    }
    // An empty data folder and an untouched outside document show that no call wrote or moved
    // anything.
    EXPECT_TRUE(std::filesystem::is_empty(paths.DataDir()));
    EXPECT_EQ(test::ReadRaw(dir / "outside.json"), R"({"stolen": 1})");
}

}  // namespace
}  // namespace orvex
