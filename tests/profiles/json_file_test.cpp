/*
 * Tests the JSON file layer. Reading turns any unreadable or invalid input into a null value,
 * enforces a nesting limit, and repairs invalid UTF-8. Writing replaces the target through a
 * temporary file in the same folder. CFaultyWriter fails each step of that write in turn, to show
 * that the old file stays whole and no temporary is left behind. RemoveStaleTemporaryFiles clears
 * leftover temporaries by name.
 */
#include "profiles/json_file.h"

#include "profiles_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace orvex {
namespace {

using test::CFaultyWriter;
using test::CTempDir;
using test::EFaultStep;
using test::ReadRaw;
using test::Temporaries;
using test::WriteRaw;

// ---- reading -----------------------------------------------------------------------------

struct SNullCase {
    // Also serves as the test name.
    const char* label;
    // Prepares `path` in the folder; the read must then yield null.
    void (*prepare)(const std::filesystem::path& path);
};

class ReadNullTest : public ::testing::TestWithParam<SNullCase> {};

TEST_P(ReadNullTest, ReadsAsNull) {
    CTempDir dir;
    const std::filesystem::path path = dir / "doc.json";
    GetParam().prepare(path);
    EXPECT_TRUE(readjsonFile(path).isNull());
}

// Builds depth nested empty arrays, e.g. Nested(3) is "[[[]]]".
std::string Nested(int depth) {
    return std::string(static_cast<size_t>(depth), '[') +
           std::string(static_cast<size_t>(depth), ']');
}

// The cases cover absent, empty or malformed text, numbers out of range, nesting past the limit,
// and paths that are not regular files. "just_too_deep" uses kJsonNestingLimit + 2, while the
// reading test below succeeds at kJsonNestingLimit - 1.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadNullTest,
    ::testing::Values(
        SNullCase{"missing", [](const std::filesystem::path&) {}},
        SNullCase{"empty", [](const std::filesystem::path& p) { WriteRaw(p, ""); }},
        SNullCase{"blank", [](const std::filesystem::path& p) { WriteRaw(p, " \n\t\n"); }},
        SNullCase{"truncated",
                  [](const std::filesystem::path& p) { WriteRaw(p, R"({"Device": [{"Light)"); }},
        SNullCase{"syntax_error",
                  [](const std::filesystem::path& p) { WriteRaw(p, R"({"a": 1,, "b": 2})"); }},
        SNullCase{"trailing_garbage",
                  [](const std::filesystem::path& p) { WriteRaw(p, "{\"a\": 1}\n}garbage"); }},
        SNullCase{"binary",
                  [](const std::filesystem::path& p) {
                      // An explicit length keeps the leading zero byte, which a plain C string
                      // would cut off.
                      WriteRaw(p, std::string_view("\x00\xFF\x01", 3));
                  }},
        SNullCase{"out_of_range_number",
                  [](const std::filesystem::path& p) { WriteRaw(p, R"({"a": 1e400})"); }},
        SNullCase{"deep_nesting",
                  [](const std::filesystem::path& p) { WriteRaw(p, Nested(100000)); }},
        SNullCase{
            "just_too_deep",
            [](const std::filesystem::path& p) { WriteRaw(p, Nested(kJsonNestingLimit + 2)); }},
        SNullCase{"directory",
                  [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
        SNullCase{"fifo", [](const std::filesystem::path& p) { ::mkfifo(p.c_str(), 0600); }},
        SNullCase{"dangling_link",
                  [](const std::filesystem::path&
                         p) { std::filesystem::create_symlink(p.parent_path() / "nowhere", p); }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ReadJsonTest, EmptyPathReadsAsNull) {
    EXPECT_TRUE(readjsonFile({}).isNull());
}

TEST(ReadJsonTest, ReadsDocumentsWithinTheNestingLimit) {
    CTempDir dir;
    // One level under the limit still parses, and a line comment before the object is accepted.
    WriteRaw(dir / "doc.json", Nested(kJsonNestingLimit - 1));
    EXPECT_TRUE(readjsonFile(dir / "doc.json").isArray());
    WriteRaw(dir / "doc.json", "// comment\n{\"a\": 1} \n");
    EXPECT_EQ(readjsonFile(dir / "doc.json")["a"].asInt(), 1);
}

TEST(ReadJsonTest, LegacyBytesComeBackAsValidUtf8) {
    CTempDir dir;
    // A name written through a one-byte code page.
    WriteRaw(dir / "doc.json", "{\"game_mode\": \"Caf\xE9\", \"k\xFF\": 1}");
    Json::Value value = readjsonFile(dir / "doc.json");
    ASSERT_TRUE(value.isObject());
    EXPECT_EQ(value["game_mode"].asString(), "Caf\xEF\xBF\xBD");
    EXPECT_TRUE(value.isMember("k\xEF\xBF\xBD"));

    // Clean bytes, but an escaped lone surrogate that the parser would pass on as bytes.
    WriteRaw(dir / "doc.json", R"({"a": "\udc00x", "b": "\ud83d\ude00", "c": "\u00e9"})");
    value = readjsonFile(dir / "doc.json");
    ASSERT_TRUE(value.isObject());
    // The lone surrogate becomes three copies of the same three-byte sequence used above. The
    // valid pair in "b" and the escaped "c" become their ordinary UTF-8 bytes.
    EXPECT_EQ(value["a"].asString(), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx");
    EXPECT_EQ(value["b"].asString(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(value["c"].asString(), "\xC3\xA9");
}

// ---- writing -----------------------------------------------------------------------------

TEST(WriteJsonTest, WritesStyledTextAndOneMoreNewline) {
    CTempDir dir;
    Json::Value value(Json::objectValue);
    value["Light"] = 3;
    value["Name"] = "Caf\xC3\xA9";
    value["Stages"] = Json::Value(Json::arrayValue);
    value["Stages"].append(1);
    value["Stages"].append(2);
    value["Info"]["Red"] = 255;
    ASSERT_EQ(wirtejsonFile(dir / "doc.json", value), kJsonWriteOk);
    EXPECT_EQ(ReadRaw(dir / "doc.json"),
              "{\n"
              "   \"Info\" : {\n"
              "      \"Red\" : 255\n"
              "   },\n"
              "   \"Light\" : 3,\n"
              "   \"Name\" : \"Caf\\u00e9\",\n"
              "   \"Stages\" : [ 1, 2 ]\n"
              "}\n"
              "\n");
    EXPECT_EQ(readjsonFile(dir / "doc.json"), value);
}

TEST(WriteJsonTest, ReplacesTheWholeFilePrivately) {
    CTempDir dir;
    // The old file is much longer than the new text, so any leftover tail would show. The result
    // must be exactly "5\n\n", with mode 0600 and no temporaries left.
    WriteRaw(dir / "doc.json", std::string(10000, ' ') + "{\"old\": 1}");
    ASSERT_EQ(wirtejsonFile(dir / "doc.json", Json::Value(5)), kJsonWriteOk);
    EXPECT_EQ(ReadRaw(dir / "doc.json"), "5\n\n");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "doc.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(Temporaries(dir.Path()).empty());
}

struct SFaultCase {
    const char* label;
    EFaultStep step;
    // True only for the folder sync, which comes after the rename, so the new file is already in
    // place when that step fails.
    bool replaced;  // whether the new text is in place after the failure
};

class WriteFaultTest : public ::testing::TestWithParam<SFaultCase> {};

// Every failing step must report kJsonWriteFailed and leave no temporary. A failure before the
// rename keeps the old bytes exactly, while a failure at the folder sync leaves the whole new
// document.
TEST_P(WriteFaultTest, ReportsFailureAndKeepsAWholeFile) {
    CTempDir dir;
    const std::filesystem::path path = dir / "talmo_gm.config";
    const std::string old = "{\n   \"gamemodeinfo\" : [ 1, 2, 3 ]\n}\n\n";
    WriteRaw(path, old);
    Json::Value value(Json::objectValue);
    // A large value makes the write substantial, so a partial file would differ from both old and
    // new.
    value["gamemodeinfo"] = std::string(100000, 'x');

    CFaultyWriter writer(GetParam().step);
    EXPECT_EQ(wirtejsonFile(path, value, writer), kJsonWriteFailed);
    if (GetParam().replaced) {
        EXPECT_EQ(readjsonFile(path), value);
    } else {
        EXPECT_EQ(ReadRaw(path), old);
    }
    EXPECT_TRUE(Temporaries(dir.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, WriteFaultTest,
                         ::testing::Values(SFaultCase{"create", EFaultStep::Create, false},
                                           SFaultCase{"disk_full", EFaultStep::Write, false},
                                           SFaultCase{"fsync", EFaultStep::Sync, false},
                                           SFaultCase{"close", EFaultStep::Close, false},
                                           SFaultCase{"rename", EFaultStep::Rename, false},
                                           SFaultCase{"folder_fsync", EFaultStep::SyncDirectory,
                                                      true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(WriteJsonTest, FailsWithoutHarmWhereNoFileCanBe) {
    CTempDir dir;
    // A folder standing at the target must make the write fail without touching what is inside it.
    // A missing parent folder and an empty path must fail too.
    std::filesystem::create_directory(dir / "taken.json");
    WriteRaw(dir / "taken.json" / "inner", "keep");
    EXPECT_EQ(wirtejsonFile(dir / "taken.json", Json::Value(1)), kJsonWriteFailed);
    EXPECT_EQ(ReadRaw(dir / "taken.json" / "inner"), "keep");
    EXPECT_EQ(wirtejsonFile(dir / "absent" / "doc.json", Json::Value(1)), kJsonWriteFailed);
    EXPECT_EQ(wirtejsonFile({}, Json::Value(1)), kJsonWriteFailed);
    EXPECT_TRUE(Temporaries(dir.Path()).empty());
}

TEST(WriteJsonTest, ReadOnlyFolderKeepsItsFile) {
    // Root ignores mode bits, so the read-only folder would not stop the write.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind root";
    }
    CTempDir dir;
    const std::filesystem::path folder = dir / "data";
    std::filesystem::create_directory(folder);
    WriteRaw(folder / "doc.json", "{\"a\": 1}");
    ::chmod(folder.c_str(), 0500);
    EXPECT_EQ(wirtejsonFile(folder / "doc.json", Json::Value(2)), kJsonWriteFailed);
    EXPECT_EQ(readjsonFile(folder / "doc.json")["a"].asInt(), 1);
}

TEST(TemporaryFileTest, StaleTemporariesAreRemovedAndNothingElse) {
    CTempDir dir;
    // Only the dot-led ".doc.json.tmp.a1B2c3" is removed. A dot file without ".tmp." and a ".tmp."
    // name without a leading dot both stay, as does the document itself.
    WriteRaw(dir / ".doc.json.tmp.a1B2c3", "{");
    WriteRaw(dir / "doc.json", "{}");
    WriteRaw(dir / ".hidden", "x");
    WriteRaw(dir / "notes.tmp.abcdef", "x");
    RemoveStaleTemporaryFiles(dir.Path());
    EXPECT_FALSE(std::filesystem::exists(dir / ".doc.json.tmp.a1B2c3"));
    EXPECT_TRUE(std::filesystem::exists(dir / "doc.json"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".hidden"));
    EXPECT_TRUE(std::filesystem::exists(dir / "notes.tmp.abcdef"));
}

}  // namespace
}  // namespace orvex
