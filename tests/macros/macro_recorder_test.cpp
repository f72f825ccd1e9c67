/*
 * Checks CMacroEventEditor, which turns keyboard and mouse input from a CCaptureController into a
 * list of macro events and edits that list. Each test moves time forward on a manual tick source
 * and feeds Linux key events or mouse messages into the capture controller. The controller passes
 * them to the editor between StartRecording and StopRecording, or while a context-menu insert or
 * replace mode chosen through MenuItem is active. A recorded row's delay is the gap to the row
 * after it, so the newest row shows 0 until another follows. Each change the editor reports
 * through its commit callback is counted in m_commits.
 */
#include "macros/macro_recorder.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "capture_test_support.h"
#include "macros_test_support.h"

namespace orvex {
namespace {

using test::Button;
using test::Key;
using test::LinuxKey;

// Usage values the editor stores for KEY_A and KEY_B, as the expectations below show.
constexpr uint8_t kUsageA = 0x04;
constexpr uint8_t kUsageB = 0x05;

class RecorderTest : public ::testing::Test {
  protected:
    // Counts commits so each test can check how many changes the editor announced; Load adds none,
    // as the totals in EditingOperations and ContextMenuButtonsInsertWithTheFixedDelay show.
    RecorderTest() {
        m_editor.SetCommit([this] { ++m_commits; });
    }
    // A key pressed or released `after` ms after the previous event.
    void KeyAt(uint32_t after, uint16_t code, bool press) {
        // The clock moves before the event is delivered, so the event is seen at the new tick and
        // the gap becomes the delay of the row before it.
        m_ticks.Advance(after);
        m_capture.OnKeyEvent(LinuxKey(code, press));
    }
    // Collects only the delay column, for tests that compare timing without the rest of each row.
    std::vector<uint16_t> Delays() const {
        std::vector<uint16_t> delays;
        for (const SMacroEvent& e : m_editor.Events()) {
            delays.push_back(e.delay);
        }
        return delays;
    }

    test::CManualTicks m_ticks;
    test::CNotingBackend m_backend;
    // Declared after m_backend, which it is built from; members are initialised in declaration
    // order, so moving this line above m_backend would hand it an unconstructed object.
    CCaptureController m_capture{m_backend};
    // The editor reads m_ticks for its measured delays, which is why KeyAt advances it.
    CMacroEventEditor m_editor{m_ticks};
    int m_commits = 0;
};

TEST_F(RecorderTest, MeasuredDelaysAreTheTimesBetweenEvents) {
    ASSERT_EQ(m_editor.StartRecording(m_capture), 1);
    KeyAt(500, KEY_A, true);  // the wait before the first event is not recorded
    KeyAt(120, KEY_A, false);
    KeyAt(80000, KEY_B, true);  // longer than a delay can be
    KeyAt(35, KEY_B, false);
    m_editor.StopRecording(m_capture);
    // Trace: A down at 500, A up at 620, B down at 80620, B up at 80655. Each row carries the gap
    // to the next one: 120, then 80000 clamped to the 16-bit maximum 65535, then 35, and 0 for the
    // last row.
    EXPECT_EQ(m_editor.Events(),
              (std::vector<SMacroEvent>{Key(kUsageA, true, 120), Key(kUsageA, false, 65535),
                                        Key(kUsageB, true, 35), Key(kUsageB, false, 0)}));
    // The selection ends on the newest row, index 3, and the whole recording makes a single
    // commit, at the stop.
    EXPECT_EQ(m_editor.Selected(), 3u);
    EXPECT_EQ(m_commits, 1);
    EXPECT_EQ(m_editor.Policy(), EDelayPolicy::Idle);
    // After the stop, input is no longer recorded.
    KeyAt(10, KEY_C, true);
    EXPECT_EQ(m_editor.Events().size(), 4u);
}

TEST_F(RecorderTest, MeasuredDelaysComeFromTheEventsOwnTimesWhereTheInputGivesThem) {
    ASSERT_EQ(m_editor.StartRecording(m_capture), 1);
    // The editor sees the events late and all at once; their own times say when they were.
    const auto timed = [&](uint16_t code, bool press, uint32_t time) {
        SKeyEvent event = LinuxKey(code, press);
        event.time = time;
        m_ticks.Advance(40);
        m_capture.OnKeyEvent(event);
    };
    // Own times 90000, 90007 and 90008 give delays 7 and 1, although the clock moves 40 between
    // deliveries; those 40 ms steps do not count.
    timed(KEY_A, true, 90000);
    timed(KEY_A, false, 90007);
    timed(KEY_B, true, 90008);
    // An event without a time of its own is never measured against one with a time.
    m_ticks.Advance(40);
    m_capture.OnKeyEvent(LinuxKey(KEY_B, false));
    m_editor.StopRecording(m_capture);
    // B down gets 0 rather than the 40 ticks that passed, since the event after it carries no
    // time; the last row ends at 0.
    EXPECT_EQ(Delays(), (std::vector<uint16_t>{7, 1, 0, 0}));
}

TEST_F(RecorderTest, FixedAndIgnoredDelays) {
    // The box is ticked before recording, so the policy is Fixed from the start; the fixed delay
    // is 50 unless set otherwise.
    m_editor.SetFixedDelayChecked(true);
    m_editor.StartRecording(m_capture);
    EXPECT_EQ(m_editor.Policy(), EDelayPolicy::Fixed);
    KeyAt(7, KEY_A, true);
    EXPECT_EQ(Delays(), (std::vector<uint16_t>{0}));  // the first row starts at 0
    KeyAt(7, KEY_A, false);
    // A row first shows 0 and takes the fixed 50 once a following row arrives.
    EXPECT_EQ(Delays(), (std::vector<uint16_t>{50, 50}));
    // Unticking the box during the recording measures again, from the last measured tick
    // (the start of the recording).
    m_editor.SetFixedDelayChecked(false);
    KeyAt(300, KEY_B, true);
    // Trace: the recording starts at tick 0, then 7, 7 and 300 pass, so the row before B gets 314,
    // the whole span since the start, because no tick was measured while Fixed was in force.
    EXPECT_EQ(Delays(), (std::vector<uint16_t>{50, 314, 0}));
    m_editor.StopRecording(m_capture);

    m_editor.Load({});
    m_editor.Select(std::nullopt);
    // With an empty list and no selection the item still returns true, and its insert-after mode
    // stays active through the Load and Select that follow.
    ASSERT_TRUE(m_editor.MenuItem("redio_later_ignore_time", m_capture));
    m_editor.Load({Key(kUsageA, true, 9)});
    m_editor.Select(0);
    KeyAt(40, KEY_B, true);
    KeyAt(40, KEY_B, false);
    // Ignored time leaves each new row at 0, the two new rows go after row 0, and that row keeps
    // its loaded 9.
    EXPECT_EQ(Delays(), (std::vector<uint16_t>{9, 0, 0}));
}

TEST_F(RecorderTest, AutoRepeatAndTheStopClickAreNotRecorded) {
    // Only a left press inside this rectangle counts as the stop click; the right press at 110,110
    // below lies inside it too and is still recorded.
    m_editor.SetStopButtonRect({100, 100, 140, 120});
    m_editor.StartRecording(m_capture);
    KeyAt(0, KEY_A, true);
    KeyAt(30, KEY_A, true);  // auto-repeat
    KeyAt(30, KEY_A, true);
    KeyAt(30, KEY_A, false);
    KeyAt(0, KEY_A, true);  // pressed again after the release: a new press
    m_capture.OnMouseEvent({kWmRButtonDown, 110, 110, 0});
    // Dropped because it repeats the previous press message; only its coordinates differ.
    m_capture.OnMouseEvent({kWmRButtonDown, 10, 10, 0});  // the same message again
    // The expectation below shows 2 in the high 16 bits of the last field yielding a kMouseForward
    // row.
    m_capture.OnMouseEvent({kWmXButtonDown, 0, 0, 2u << 16});
    m_capture.OnMouseEvent({kWmLButtonDown, 120, 110, 0});  // on the stop button
    m_capture.OnMouseEvent({0x20A, 0, 0, 0});               // a wheel: no row
    // Five rows: A down, A up, A down again, right button, forward button; the repeats, the second
    // right press, the stop click and the wheel are left out.
    ASSERT_EQ(m_editor.Events().size(), 5u);
    EXPECT_EQ(m_editor.Events()[1], Key(kUsageA, false, 0));
    EXPECT_EQ(m_editor.Events()[2].down, true);
    EXPECT_EQ(m_editor.Events()[3].button, kMouseRight);
    EXPECT_EQ(m_editor.Events()[4], Button(kMouseForward, true, 0));
}

TEST_F(RecorderTest, InsertBeforeAfterAndReplaceWorkAtTheSelection) {
    m_editor.Load({Key(0x1E, true, 11), Key(0x1E, false, 22)});
    // Without a selection nothing is inserted.
    m_editor.MenuItem("redio_previous_ignore_time", m_capture);
    KeyAt(5, KEY_A, true);
    EXPECT_EQ(m_editor.Events().size(), 2u);

    m_editor.Select(1);
    // Insert-before with the constant delay: new rows go in front of row 1 and each takes the
    // fixed 50.
    m_editor.MenuItem("redio_previous_constant_time", m_capture);
    KeyAt(5, KEY_A, true);
    KeyAt(5, KEY_A, false);
    // Both went before the selected row, in order; it stays selected.
    EXPECT_EQ(m_editor.Events(),
              (std::vector<SMacroEvent>{Key(0x1E, true, 11), Key(kUsageA, true, 50),
                                        Key(kUsageA, false, 50), Key(0x1E, false, 22)}));
    // The selection follows the row it was on, from 1 to 3, so further inserts keep landing before
    // it.
    EXPECT_EQ(m_editor.Selected(), 3u);

    m_editor.Select(0);
    // Replace mode overwrites the selected row's kind and code only.
    m_editor.MenuItem("macro_action_edit", m_capture);
    KeyAt(5, KEY_RIGHTCTRL, true);
    KeyAt(5, KEY_RIGHTCTRL, false);  // releases replace too; the action and delay stay
    EXPECT_EQ(m_editor.Events()[0], (SMacroEvent{kEventModifier, kModRightCtrl, true, 11}));
    m_capture.OnMouseEvent({kWmMButtonUp, 0, 0, 0});
    // A mouse message replaces the same row too, an up message included, and down stays true from
    // the original row.
    EXPECT_EQ(m_editor.Events()[0], (SMacroEvent{kEventMouseButton, kMouseMiddle, true, 11}));
    // Replacing never adds rows.
    EXPECT_EQ(m_editor.Events().size(), 4u);
}

TEST_F(RecorderTest, ContextMenuButtonsInsertWithTheFixedDelay) {
    // Text above 65535 is clamped when stored.
    m_editor.SetFixedDelayText("70000");
    EXPECT_EQ(m_editor.FixedDelay(), 65535);
    // SetFixedDelayText returns the text the box should show after parsing; an empty entry becomes
    // 0.
    EXPECT_EQ(m_editor.SetFixedDelayText(""), "0");
    EXPECT_EQ(m_editor.SetFixedDelayText("25"), "25");
    m_editor.Load({Key(kUsageA, true, 1)});
    // left_click inserts a press and a release, back_down only a press, all with the fixed 25.
    ASSERT_TRUE(m_editor.MenuItem("left_click", m_capture));  // no selection: at the top
    ASSERT_TRUE(m_editor.MenuItem("back_down", m_capture));
    // An unknown item name returns false and changes nothing.
    EXPECT_FALSE(m_editor.MenuItem("left_sideways", m_capture));
    EXPECT_EQ(m_editor.Events(),
              (std::vector<SMacroEvent>{Button(kMouseLeft, true, 25), Button(kMouseLeft, false, 25),
                                        Button(kMouseBack, true, 25), Key(kUsageA, true, 1)}));
    // The selection ends on the last inserted row, index 2; two accepted items made two commits
    // and Load made none.
    EXPECT_EQ(m_editor.Selected(), 2u);
    EXPECT_EQ(m_commits, 2);
}

TEST_F(RecorderTest, TheListStopsAt2000Events) {
    // 1999 rows leave room for exactly one more.
    m_editor.Load(std::vector<SMacroEvent>(1999, Key(kUsageA, true)));
    m_editor.StartRecording(m_capture);
    KeyAt(1, KEY_B, true);
    KeyAt(1, KEY_B, false);
    KeyAt(1, KEY_C, true);
    m_editor.MenuItem("left_click", m_capture);
    // B down fills the 2000th place; B up, C down and the menu insertion are all dropped.
    EXPECT_EQ(m_editor.Events().size(), 2000u);
    EXPECT_EQ(m_editor.Events().back(), Key(kUsageB, true));
}

TEST_F(RecorderTest, EditingOperations) {
    m_editor.Load({Key(4, true), Key(5, true), Key(6, true)});
    // No row is selected after Load, so nothing is removed.
    EXPECT_FALSE(m_editor.RemoveSelected());
    // Moves row 0 to the end, and the selection moves with it.
    EXPECT_TRUE(m_editor.Move(0, 2));
    EXPECT_EQ(m_editor.Events()[2], Key(4, true));
    EXPECT_EQ(m_editor.Selected(), 2u);
    // Index 3 is past the last of three rows, so the move is refused.
    EXPECT_FALSE(m_editor.Move(0, 3));
    // Returns the text as stored: 123456 is clamped to 65535, and 12ab keeps its leading digits,
    // 12.
    EXPECT_EQ(m_editor.SetDelayText(0, "123456"), "65535");
    EXPECT_EQ(m_editor.SetDelayText(0, "12ab"), "12");
    EXPECT_EQ(m_editor.Events()[0].delay, 12);
    EXPECT_EQ(m_editor.SetDelayText(7, "5"), "5");  // no such row: nothing changes
    EXPECT_TRUE(m_editor.RemoveSelected());
    EXPECT_EQ(m_editor.Events().size(), 2u);
    m_editor.Clear();
    EXPECT_TRUE(m_editor.Events().empty());
    // Five commits: the successful Move, the two delay edits on row 0, the removal and Clear;
    // refused calls and Load add none.
    EXPECT_EQ(m_commits, 5);
}

TEST(MacroEventNames, EachEventKindHasItsName) {
    // Wraps each translation key in brackets so the expectations show which key MacroEventText
    // chose.
    const auto tr = [](std::string_view key) { return "[" + std::string(key) + "]"; };
    EXPECT_EQ(MacroEventText(Key(0x28, true), tr), "[keyboard_key_Enter]");
    EXPECT_EQ(MacroEventText({kEventModifier, kModRightShift, true, 0}, tr),
              "[keyboard_key_RShift]");
    EXPECT_EQ(MacroEventText(Button(kMouseBack, false), tr), "[mouse_key_back]");
    // Movement rows append the amount after the text, and the down flag picks the direction word:
    // true gives left on the horizontal axis, false gives down on the vertical.
    EXPECT_EQ(MacroEventText({kEventMoveHorizontal, 10, true, 0}, tr),
              "[mouse_move_to_left_text] 10");
    EXPECT_EQ(MacroEventText({kEventMoveVertical, 3, false, 0}, tr), "[mouse_move_to_down_text] 3");
    // kEventMouse2 has no name and gives an empty string.
    EXPECT_EQ(MacroEventText({kEventMouse2, 1, true, 0}, tr), "");
}

}  // namespace
}  // namespace orvex
