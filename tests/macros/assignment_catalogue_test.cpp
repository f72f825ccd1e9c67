/*
 * Checks the key and function catalogues and how three-byte assignments are named. Key rows are
 * checked by index and found by scan code plus extended flag. The function table splits into three
 * adjacent groups, and entries 15 to 32 must cover every consumer key row. NameAssignment turns an
 * assignment and a macro list into a name, which AssignmentText renders through a translation
 * callback.
 */
#include "macros/assignment_catalogue.h"

#include <gtest/gtest.h>

#include <set>

namespace orvex {
namespace {

// Each expected row gives its catalogue index, name, assignment bytes and virtual key. Modifier
// rows such as LCtrl and RWin hold a bit in the second byte and 0 in the third, and ordinary keys
// the reverse. M1, M5 and GM carry virtual key 0.
TEST(KeyCatalogue, RowsSitWhereBindingsAndTheEditorExpectThem) {
    struct SRow {
        size_t row;
        std::string_view name;
        SAssignment assignment;
        uint16_t virtualKey;
    };
    const SRow rows[] = {
        {0, "keyboard_key_LCtrl", {0x20, 0x01, 0}, 0xA2},
        {7, "keyboard_key_RWin", {0x20, 0x80, 0}, 0x5C},
        {8, "keyboard_key_A", {0x20, 0, 0x04}, 0x41},
        {43, "keyboard_key_0", {0x20, 0, 0x27}, 0x30},
        {53, "keyboard_key_xiegang", {0x20, 0, 0x31}, 0xDC},
        {57, "keyboard_key_<", {0x20, 0, 0x36}, 0xBC},
        {91, "keyboard_key_Num Enter", {0x20, 0, 0x58}, 0x101},
        {112, "keyboard_key_K151", {0x20, 0, 0x90}, 0xFF},
        {113, "keyboard_key_Launch App2", {0x30, 0x92, 0x01}, 0xB7},
        {129, "wed_stop", {0x30, 0x26, 0x02}, 0xA9},
        {131, "keyboard_key_Power", {0x40, 0x01, 0}, 0x103},
        {134, "keyboard_key_M1", {0xD0, 0xA2, 0x01}, 0},
        {138, "keyboard_key_M5", {0xD0, 0xA2, 0x05}, 0},
        {140, "keyboard_key_GM", {0xA0, 0x1B, 0}, 0},
    };
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(kKeyCatalogue[r.row].name, r.name);
        EXPECT_EQ(kKeyCatalogue[r.row].assignment, r.assignment);
        EXPECT_EQ(kKeyCatalogue[r.row].virtualKey, r.virtualKey);
    }
    // Every ordinary key has a usage of its own, so that a usage names exactly one key.
    std::set<uint8_t> usages;
    for (size_t i = kFirstOrdinaryKeyRow; i < kScanCodeRows; ++i) {
        // A repeated third byte makes insert report false and names the row. With all codes
        // distinct, the count of 105 is also the number of rows from kFirstOrdinaryKeyRow up to
        // kScanCodeRows.
        EXPECT_TRUE(usages.insert(kKeyCatalogue[i].assignment[2]).second) << i;
    }
    EXPECT_EQ(usages.size(), 105u);
}

// Several scan codes belong to two keys, and the extended flag picks one: 0x1C is Enter plain and
// Num Enter extended, 0x37 is Num * plain and Print Scr extended.
TEST(KeyCatalogue, ScanCodeLookupTellsTheSharedCodesApartByTheExtendedFlag) {
    struct SCase {
        uint8_t scan;
        bool extended;
        std::string_view name;
    };
    const SCase cases[] = {
        {0x45, false, "keyboard_key_Pause"},    {0x45, true, "keyboard_key_Num Lock"},
        {0x1C, false, "keyboard_key_Enter"},    {0x1C, true, "keyboard_key_Num Enter"},
        {0x1D, false, "keyboard_key_LCtrl"},    {0x1D, true, "keyboard_key_RCtrl"},
        {0x38, true, "keyboard_key_RAlt"},      {0x36, true, "keyboard_key_RShift"},
        {0x35, true, "keyboard_key_Num /"},     {0x35, false, "keyboard_key_/"},
        {0x37, true, "keyboard_key_Print Scr"}, {0x37, false, "keyboard_key_Num *"},
        {0x52, true, "keyboard_key_Insert"},    {0x52, false, "keyboard_key_Num 0"},
    };
    for (const SCase& c : cases) {
        const auto row = FindKeyRowByScanCode(c.scan, c.extended);
        ASSERT_TRUE(row) << c.name;
        EXPECT_EQ(kKeyCatalogue[*row].name, c.name);
    }
    EXPECT_FALSE(FindKeyRowByScanCode(0x36, false));  // not a row: the hook reports it extended
    EXPECT_FALSE(FindKeyRowByScanCode(0x00, false));  // consumer rows carry no scan code
}

TEST(FunctionCatalogue, GroupsCoverTheTableAndHoldTheirCodes) {
    // The basic, multimedia and office groups follow one another with no gap or overlap and end at
    // the table's size.
    EXPECT_EQ(kBasicFunctions.start + kBasicFunctions.count, kMultimediaFunctions.start);
    EXPECT_EQ(kMultimediaFunctions.start + kMultimediaFunctions.count, kOfficeFunctions.start);
    EXPECT_EQ(kOfficeFunctions.start + kOfficeFunctions.count, kFunctionCatalogueSize);
    EXPECT_EQ(kFunctionCatalogue[5].assignment, (SAssignment{0x14, 0x50, 0x02}));
    EXPECT_EQ(kFunctionCatalogue[15].assignment, (SAssignment{0x30, 0x83, 0x01}));
    EXPECT_EQ(kFunctionCatalogue[32].assignment, (SAssignment{0x30, 0x8A, 0x01}));
    EXPECT_EQ(kFunctionCatalogue[41].assignment, (SAssignment{0x22, 0, 8}));
    // The consumer keys of the key catalogue are the multimedia functions.
    for (size_t i = kFirstConsumerKeyRow; i < kFirstConsumerKeyRow + 18; ++i) {
        // Each of the 18 consumer rows must match one of function entries 15 to 32; once found is
        // true, the || skips further comparisons.
        bool found = false;
        for (size_t f = 15; f < 33; ++f) {
            found = found || kFunctionCatalogue[f].assignment == kKeyCatalogue[i].assignment;
        }
        EXPECT_TRUE(found) << kKeyCatalogue[i].name;
    }
}

// Translation that makes a key visible in the result.
std::string Tr(std::string_view key) {
    // Angle brackets show which parts went through translation; macro names come back bare.
    return "<" + std::string(key) + ">";
}

// Macro codes 0x70 and 0x71 name the macro at the index in their second byte, untranslated, and an
// index past the list gives empty text. For 0x11 and 0x12 the high bit of the third byte picks the
// direction. The codes 0x15 0 0x84, 0xB0 1 1 and all zeros give empty text, while 0x99 gives
// keyset_close_text.
TEST(AssignmentNames, EachCodeFamilyHasItsName) {
    const std::vector<std::string> macros = {"Reload", "Combo"};
    struct SCase {
        SAssignment assignment;
        std::string text;
    };
    const SCase cases[] = {
        {{0x10, 0x08, 0}, "<mouse_key_back>"},
        {{0x10, 0x10, 0}, "<mouse_key_forward>"},
        {{0x11, 0, 0x80}, "<mouse_key_right_Swing>"},
        {{0x11, 0, 0x00}, "<mouse_key_left_Swing>"},
        {{0x12, 0, 0x81}, "<mouse_key_down_Swing>"},
        {{0x12, 0, 0x01}, "<mouse_key_up_Swing>"},
        {{0x13, 0x03, 0}, "<mouse_key_DPI_loop>"},
        {{0x14, 0x50, 0x02}, "<mouse_key_fire_key>"},
        {{0x16, 0x40, 0x06}, "<mouse_key_DPI_shift>"},
        {{0x20, 0, 0x04}, "<keyboard_key_A>"},
        {{0x20, 0x80, 0}, "<keyboard_key_RWin>"},
        {{0x22, 0, 2}, "<custem_paste>"},
        {{0x23, 0, 0}, "<show_window>"},
        {{0x30, 0xE9, 0x00}, "<media_vol_add>"},
        {{0x40, 0x02, 0}, "<keyboard_key_Sleep>"},
        {{0xD0, 0xA2, 0x03}, "<keyboard_key_M3>"},
        {{0x70, 1, 2}, "Combo"},
        {{0x71, 0, 5}, "Reload"},
        {{0x70, 2, 0}, ""},  // past the macro list
        {{0xA0, 0x02, 17}, "<mouse_key_smart_key>"},
        {{0xA0, 0x00, 0}, "<close_text>"},
        {{0xA0, 0x01, 0}, "<keyboard_key_FN>"},
        {{0xA0, 0x1B, 0}, "<keyboard_key_GM>"},
        {{0x15, 0, 0x84}, ""},
        {{0xB0, 1, 1}, ""},
        {{0x99, 1, 1}, "<keyset_close_text>"},
        {{0x00, 0, 0}, ""},
    };
    for (const SCase& c : cases) {
        // Adds the three bytes, in hex, to any failure message.
        SCOPED_TRACE(testing::Message() << std::hex << int(c.assignment[0]) << " "
                                        << int(c.assignment[1]) << " " << int(c.assignment[2]));
        EXPECT_EQ(AssignmentText(NameAssignment(c.assignment, macros), Tr), c.text);
    }
}

TEST(AssignmentNames, CombinationsTranslateEachPartBeforeJoining) {
    // Modifier bit 0x04 is LAlt; together with a key in the third byte, the name becomes a
    // combination.
    const SAssignmentName name = NameAssignment({0x20, 0x04, 0x2B}, {});
    EXPECT_EQ(name.kind, SAssignmentName::EKind::Combination);
    EXPECT_EQ(AssignmentText(name, Tr), "<keyboard_key_LAlt>+<keyboard_key_Tab>");
    // Several modifiers name each of their keys, in catalogue order.
    EXPECT_EQ(AssignmentText(NameAssignment({0x20, 0x11, 0x06}, {}), Tr),
              "<keyboard_key_LCtrl>+<keyboard_key_RCtrl>+<keyboard_key_C>");
    // Modifier bits 0x01 and 0x02 without a key still make a combination, of LCtrl and LShift
    // alone.
    EXPECT_EQ(AssignmentText(NameAssignment({0x20, 0x03, 0x00}, {}), Tr),
              "<keyboard_key_LCtrl>+<keyboard_key_LShift>");
}

}  // namespace
}  // namespace orvex
