/*
 * Table test of IsValidUtf8 and RepairUtf8. Valid input must come back unchanged, invalid bytes
 * must become U+FFFD, and every repaired result must pass validation.
 */
#include "profiles/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

// U+FFFD, the Unicode replacement character, in its UTF-8 form.
constexpr std::string_view kFffd = "\xEF\xBF\xBD";

std::string Fffd(int times) {
    std::string s;
    for (int i = 0; i < times; ++i) {
        s += kFffd;
    }
    return s;
}

struct SUtf8Case {
    const char* label;
    std::string input;
    std::string repaired;  // equal to input when the input is valid
};

class Utf8Test : public ::testing::TestWithParam<SUtf8Case> {};

TEST_P(Utf8Test, ValidatesAndRepairs) {
    const SUtf8Case& c = GetParam();
    // An input counts as valid exactly when the table expects it back unchanged.
    EXPECT_EQ(IsValidUtf8(c.input), c.input == c.repaired);
    const std::string repaired = RepairUtf8(c.input);
    EXPECT_EQ(repaired, c.repaired);
    EXPECT_TRUE(IsValidUtf8(repaired));
}

// A cut-off sequence that could still have been completed becomes a single replacement ("\xE2\x82"
// gives 1). Bytes that can never start or continue a valid sequence are replaced one each: the
// overlong pair gives 2 and the surrogate gives 3. The byte after a cut-off sequence is kept, as
// the ascii_not_swallowed row shows. std::string(…, 3) keeps the embedded NUL in its row.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Test,
    ::testing::Values(SUtf8Case{"empty", "", ""}, SUtf8Case{"ascii", "Game mode 1", "Game mode 1"},
                      SUtf8Case{"two_bytes", "Caf\xC3\xA9", "Caf\xC3\xA9"},
                      SUtf8Case{"three_bytes", "\xE2\x82\xAC", "\xE2\x82\xAC"},
                      SUtf8Case{"four_bytes", "\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E"},
                      SUtf8Case{"nul_inside", std::string("a\0b", 3), std::string("a\0b", 3)},
                      // A name written through a legacy code page: one byte per character.
                      SUtf8Case{"latin1", "Caf\xE9", "Caf" + Fffd(1)},
                      SUtf8Case{"truncated_at_end", "ab\xC3", "ab" + Fffd(1)},
                      SUtf8Case{"truncated_three", "\xE2\x82", Fffd(1)},
                      SUtf8Case{"ascii_not_swallowed", "\xE2\x82\x41\"", Fffd(1) + "A\""},
                      SUtf8Case{"lone_continuation", "\x80x", Fffd(1) + "x"},
                      SUtf8Case{"overlong", "\xC0\xAF", Fffd(2)},
                      SUtf8Case{"overlong_three", "\xE0\x80\xAF", Fffd(3)},
                      SUtf8Case{"surrogate", "\xED\xA0\x80", Fffd(3)},
                      SUtf8Case{"above_max", "\xF4\x90\x80\x80", Fffd(4)},
                      SUtf8Case{"invalid_lead", "\xFF\xFE", Fffd(2)}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace orvex
