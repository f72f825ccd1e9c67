#pragma once
// The event list of the macro being edited: recording from captured input under a delay
// policy, inserting and replacing events at the selection, removing, moving and clearing
// events, the per-event delays and the fixed-delay box. Every change that the editor saves
// runs the commit callback. Time comes from a tick source that tests set by hand.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macros/assignment_catalogue.h"
#include "macros/input_capture.h"
#include "macros/macro_store.h"

namespace orvex {

// Milliseconds from an arbitrary start, wrapping like a 32-bit tick count.
class ITickSource {
  public:
    virtual ~ITickSource() = default;
    virtual uint32_t TickCount() const = 0;
};

class CSteadyTickSource final : public ITickSource {
  public:
    uint32_t TickCount() const override;
};

enum class EDelayPolicy : uint8_t {
    Idle = 0,
    Measure = 1,  // the time between events
    Fixed = 2,    // the fixed delay
    Ignore = 3,   // 0
};

inline constexpr uint16_t kDefaultFixedDelay = 50;

// The language key that names an event: the key's, the button's or the move's; empty for the
// mouse events of types 2 and 3.
std::string_view MacroEventNameKey(const SMacroEvent& event);
// The text of an event's name: the translated key, for moves followed by the distance.
std::string MacroEventText(const SMacroEvent& event, const TranslateFunction& translate);

// A delay or fixed-delay box's text as the box keeps it: its leading digits, "0" when there
// are none, at most "65535".
std::string ClampDelayText(std::string_view text);

struct SScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;  // exclusive
    int bottom = 0;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

class CMacroEventEditor : public ICaptureTarget {
  public:
    explicit CMacroEventEditor(const ITickSource& ticks) : m_ticks(ticks) {}

    // The events of the selected macro; the selection is cleared.
    void Load(std::vector<SMacroEvent> events);
    const std::vector<SMacroEvent>& Events() const { return m_events; }
    std::optional<size_t> Selected() const { return m_selected; }
    // An index past the end clears the selection.
    void Select(std::optional<size_t> row);

    // Runs after every change that the editor saves (the events then go to the macro file).
    void SetCommit(std::function<void()> commit) { m_commit = std::move(commit); }
    // Runs whenever captured input or a menu item changed the events or the selection, so
    // that a window shows them at once (a commit may follow later).
    void SetChanged(std::function<void()> changed) { m_changed = std::move(changed); }

    // --- fixed delay ---
    bool FixedDelayChecked() const { return m_fixedChecked; }
    // During a capture the policy follows the box: fixed when checked, measured when not.
    void SetFixedDelayChecked(bool checked);
    uint16_t FixedDelay() const { return m_fixedDelay; }
    // Returns the text the box shows.
    std::string SetFixedDelayText(std::string_view text);

    // --- captures ---
    EDelayPolicy Policy() const { return m_policy; }
    bool IsCapturing() const { return m_mode != ECaptureMode::None; }
    // The record button: measured delays (fixed when the box is checked), mode 4.
    int StartRecording(CCaptureController& capture);
    // A context menu item: the insert items ("redio_previous_record_time" and the rest) and
    // "macro_action_edit" start a capture; the mouse button items insert events at once.
    // Returns whether the item was known.
    bool MenuItem(std::string_view item, CCaptureController& capture);
    // Stops the capture and commits.
    void StopRecording(CCaptureController& capture);
    // Left clicks inside this rectangle (the stop button) are not recorded.
    void SetStopButtonRect(const SScreenRect& rect) { m_stopButton = rect; }

    void OnHookKey(EHookMessage message, const SKeyEvent& event) override;
    void OnHookMouse(EHookMessage message, const SMouseEvent& event) override;

    // --- editing ---
    // Removes the selected event; false when none is selected.
    bool RemoveSelected();
    void Clear();
    // Moves the event at `from` to position `to`; it stays selected.
    bool Move(size_t from, size_t to);
    // A delay box changed; returns the text the box shows.
    std::string SetDelayText(size_t row, std::string_view text);

  private:
    int StartCapture(CCaptureController& capture, ECaptureMode mode, EDelayPolicy policy);
    // Adds `event` where the message puts it, with the delays of the policy.
    // `eventTime` is the input's own time of the event (0: not known, the tick source's now).
    void Place(EHookMessage message, SMacroEvent event, uint32_t eventTime);
    // Passes the auto-repeat filter; false for a repeated press.
    bool FilterRepeat(const SKeyEvent& event);
    void InsertMenuEvent(uint8_t button, bool down);
    void Commit();
    void Changed();

    const ITickSource& m_ticks;
    std::vector<SMacroEvent> m_events;
    std::optional<size_t> m_selected;
    std::function<void()> m_commit;
    std::function<void()> m_changed;
    bool m_fixedChecked = false;
    uint16_t m_fixedDelay = kDefaultFixedDelay;
    EDelayPolicy m_policy = EDelayPolicy::Idle;
    ECaptureMode m_mode = ECaptureMode::None;
    uint32_t m_lastTick = 0;
    // Whether m_lastTick came from an event's own time rather than the tick source.
    bool m_lastTickFromEvent = false;
    bool m_hasPrevious = false;
    std::optional<SKeyEvent> m_heldKey;
    uint16_t m_lastMouseMessage = 0;
    std::optional<SScreenRect> m_stopButton;
};

}  // namespace orvex
