/*
 * Exercises the key assignment editor. It opens a three-byte assignment together with a default
 * and shows which page, function and values that assignment stands for. It takes edits through
 * Choose and Set calls and turns the result back into bytes with Store. Open comes first in each
 * scenario, and Store falls back to the opened assignment when the edits leave nothing complete.
 * The last test covers StoreKeyAssignment, which writes an assignment into an existing key of a
 * JSON document and reports whether it did.
 */
#include "macros/key_assignment_editor.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "capture_test_support.h"
#include "macros_test_support.h"
#include "profiles/json_value.h"

namespace orvex {
namespace {

// The default passed to every Open. The renumbering test expects a binding to a deleted macro to
// fall back to it.
constexpr SAssignment kDefault{0x20, 0, 0x04};

TEST(KeyAssignmentEditor, OpeningShowsTheAssignment) {
    CKeyAssignmentEditor editor;
    struct SCase {
        SAssignment assignment;
        EEditorPage page;
        std::optional<int> function;
        EFunctionSubPage subPage;
    };
    const SCase cases[] = {
        {{0x10, 0x08, 0}, EEditorPage::Functions, 4, EFunctionSubPage::Basic},
        {{0x14, 0x50, 0x02}, EEditorPage::Functions, 5, EFunctionSubPage::Basic},
        {{0x13, 0x02, 0}, EEditorPage::Functions, 12, EFunctionSubPage::Basic},
        {{0x20, 0x80, 0}, EEditorPage::Functions, 7, EFunctionSubPage::Basic},
        {{0x20, 0x04, 0x2B}, EEditorPage::Functions, 6, EFunctionSubPage::Basic},
        {{0x22, 0, 4}, EEditorPage::Functions, 37, EFunctionSubPage::Office},
        {{0x30, 0xE2, 0x00}, EEditorPage::Functions, 22, EFunctionSubPage::Multimedia},
        {{0xA0, 0x00, 0}, EEditorPage::Functions, 9, EFunctionSubPage::Basic},
        {{0x70, 3, 2}, EEditorPage::Macros, std::nullopt, EFunctionSubPage::Basic},
        {{0x40, 1, 0}, EEditorPage::Functions, std::nullopt, EFunctionSubPage::Basic},
    };
    // Every case reuses one editor, so Open must reset whatever the previous case left behind. An
    // unchanged Store must return the bytes exactly as opened.
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.assignment[0]));
        editor.Open(c.assignment, kDefault);
        EXPECT_EQ(editor.Page(), c.page);
        EXPECT_EQ(editor.Function(), c.function);
        EXPECT_EQ(editor.SubPage(), c.subPage);
        // Confirming without a change stores what was there.
        EXPECT_EQ(editor.Store(), c.assignment);
    }
    // The DPI shift is read from the last two bytes, low byte first: 0x06 * 256 + 0x40 = 1600.
    editor.Open({0x16, 0x40, 0x06}, kDefault);
    EXPECT_EQ(editor.DpiShift(), 1600);
    // Type 0x71 rather than 0x70 selects the repeat stop way, and the third byte carries the
    // count.
    editor.Open({0x71, 3, 5}, kDefault);
    EXPECT_EQ(editor.StopWay(), kStopWayRepeat);
    EXPECT_EQ(editor.RepeatCount(), 5);
    editor.Open({0xA0, 0x02, 17}, kDefault);
    EXPECT_EQ(editor.SmartCount(), 17);
}

TEST(KeyAssignmentEditor, RightHandModifiersAreStoredAsLeftHandOnes) {
    CKeyAssignmentEditor editor;
    // 0x40 is given as right Alt. The option shown and the stored 0x04 are the left-hand form,
    // while the key usage 0x2B is kept.
    editor.Open({0x20, 0x40, 0x2B}, kDefault);  // right Alt + Tab
    EXPECT_EQ(editor.ModifierOption(), 3);
    EXPECT_EQ(editor.CapturedUsage(), 0x2B);
    EXPECT_EQ(editor.Store(), (SAssignment{0x20, 0x04, 0x2B}));
}

TEST(KeyAssignmentEditor, KeyCombinationFromACapturedKey) {
    CKeyAssignmentEditor editor;
    editor.Open({0x10, 0x01, 0}, kDefault);
    EXPECT_TRUE(editor.ChooseFunction(kFunctionCombination, true));  // starts the capture
    editor.ChooseModifier(3);
    // A modifier key alone does not finish the capture, so this returns false. The Tab release
    // that follows does finish it, and the chosen option 3 becomes the 0x04 byte.
    EXPECT_FALSE(editor.OnCapturedKey(test::LinuxKey(KEY_LEFTSHIFT, true)));  // a modifier
    EXPECT_TRUE(editor.OnCapturedKey(test::LinuxKey(KEY_TAB, false)));
    EXPECT_EQ(editor.Store(), (SAssignment{0x20, 0x04, 0x2B}));

    // No modifier and no key keeps the old assignment.
    editor.Open({0x10, 0x02, 0}, kDefault);
    editor.ChooseFunction(kFunctionCombination, true);
    EXPECT_EQ(editor.Store(), (SAssignment{0x10, 0x02, 0}));
    // Unchecking the function restores the previous assignment too.
    editor.Open({0x10, 0x02, 0}, kDefault);
    editor.ChooseFunction(kFunctionCombination, true);
    editor.ChooseModifier(1);
    editor.ChooseFunction(kFunctionCombination, false);
    EXPECT_EQ(editor.Store(), (SAssignment{0x10, 0x02, 0}));
}

TEST(KeyAssignmentEditor, StoredValues) {
    CKeyAssignmentEditor editor;
    editor.Open(kDefault, kDefault);
    editor.ChooseFunction(kFunctionDpiShift, true);
    editor.SetDpiShift(30);
    // 30 is raised to 50, stored as 0x32 with a zero high byte. 1600 is then stored as 0x40, 0x06.
    EXPECT_EQ(editor.Store(), (SAssignment{0x16, 0x32, 0x00}));
    EXPECT_EQ(editor.DpiShift(), 50);
    editor.SetDpiShift(1600);
    EXPECT_EQ(editor.Store(), (SAssignment{0x16, 0x40, 0x06}));

    editor.ChooseFunction(kFunctionSmartKey, true);
    editor.SetSmartCount(300);
    // 300 does not fit the count byte, so it is stored as 0xFF.
    EXPECT_EQ(editor.Store(), (SAssignment{0xA0, 0x02, 0xFF}));
    // Choosing function 20 also switches the sub page to Multimedia.
    editor.ChooseFunction(20, true);
    EXPECT_EQ(editor.SubPage(), EFunctionSubPage::Multimedia);
    EXPECT_EQ(editor.Store(), (SAssignment{0x30, 0xEA, 0x00}));

    editor.SetPage(EEditorPage::Macros);
    editor.ChooseMacro(4);
    editor.SetStopWay(2);
    EXPECT_EQ(editor.Store(), (SAssignment{0x70, 4, 2}));
    editor.SetStopWay(kStopWayRepeat);
    // SetRepeatCount returns the count it kept: 0 becomes 1, and 5 stays 5.
    EXPECT_EQ(editor.SetRepeatCount(0), 1);
    EXPECT_EQ(editor.SetRepeatCount(5), 5);
    EXPECT_EQ(editor.Store(), (SAssignment{0x71, 4, 5}));

    EXPECT_TRUE(IsMouseOnlyFunction(5));
    EXPECT_TRUE(IsMouseOnlyFunction(13));
    EXPECT_FALSE(IsMouseOnlyFunction(14));
}

TEST(KeyAssignmentEditor, StateFollowsTheRenumberingOfADeletedMacro) {
    CKeyAssignmentEditor editor;
    editor.Open({0x70, 3, 1}, kDefault);
    // Deleting macro 2 moves macro 3 down to 2, both in the previous assignment and in the checked
    // macro.
    editor.RenumberAfterMacroDelete(2);
    EXPECT_EQ(editor.Previous(), (SAssignment{0x70, 2, 1}));
    EXPECT_EQ(editor.Macro(), 2u);
    // With no macro checked, confirming restores the renumbered binding, not the stale one.
    editor.ChooseMacro(std::nullopt);
    EXPECT_EQ(editor.Store(), (SAssignment{0x70, 2, 1}));

    editor.Open({0x71, 2, 4}, kDefault);
    // Deleting the very macro that is bound drops the binding back to the default and clears the
    // macro choice.
    editor.RenumberAfterMacroDelete(2);
    EXPECT_EQ(editor.Previous(), kDefault);
    EXPECT_EQ(editor.Macro(), std::nullopt);
    EXPECT_EQ(editor.Store(), kDefault);
}

TEST(KeyAssignmentEditor, StoreWritesOnlyAnExistingKey) {
    test::CMacroFolder folder;
    Json::Value document;
    document["Device"][1]["KeyList"][0]["Assignment"] = 0x100100;
    document["Device"][1]["KeyList"][0]["DefaultAssignment"] = 0x100100;
    folder.Write("Doc.json", document);
    const auto path = folder.Dir() / "Doc.json";
    // The packed value puts the first assignment byte highest, so {0x70, 1, 2} becomes 0x700102.
    EXPECT_EQ(StoreKeyAssignment(folder.Storage(), path, 1, 0, {0x70, 1, 2}), EStoreResult::Stored);
    EXPECT_EQ(folder.Read("Doc.json")["Device"][1]["KeyList"][0]["Assignment"], 0x700102);
    // Key 5 lies past the one-entry KeyList, and the missing file is not created. Both report
    // NotStored.
    EXPECT_EQ(StoreKeyAssignment(folder.Storage(), path, 1, 5, {0x70, 1, 2}),
              EStoreResult::NotStored);
    EXPECT_EQ(StoreKeyAssignment(folder.Storage(), folder.Dir() / "none.json", 1, 0, {0x70, 1, 2}),
              EStoreResult::NotStored);
    EXPECT_FALSE(std::filesystem::exists(folder.Dir() / "none.json"));
}

}  // namespace
}  // namespace orvex
