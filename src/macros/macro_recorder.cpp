/*
 * Turns captured keyboard and mouse input into macro events in the editor's list, and edits that
 * list. StartCapture resets the timing and repeat state and registers the editor as the capture
 * target. While the mode is not None, OnHookKey and OnHookMouse convert each input to an
 * SMacroEvent and pass it to Place. Place chooses the position from the hook message and sets
 * delays according to the policy. Menu items either start such a capture or insert mouse-button
 * events directly. Edits that should be saved end in the commit callback; Place and menu inserts
 * also run the changed callback so a window can redraw at once.
 */
#include "macros/macro_recorder.h"

#include <algorithm>
#include <array>
#include <ctime>

namespace orvex {
namespace {

struct SMenuButton {
    std::string_view item;  // the item's name without "_down", "_up" or "_click"
    uint8_t button;
};

// MenuItem matches these names followed by "_down", "_up" or "_click", so "forward_click" inserts
// a press and a release of kMouseForward.
constexpr std::array<SMenuButton, 5> kMenuButtons = {{
    {"left", kMouseLeft},
    {"middle", kMouseMiddle},
    {"right", kMouseRight},
    {"forward", kMouseForward},
    {"back", kMouseBack},
}};

struct SMenuCapture {
    std::string_view item;
    ECaptureMode mode;
    EDelayPolicy policy;  // Measure turns to Fixed while the fixed-delay box is checked
};

// For "macro_action_edit", MenuItem ignores the Idle listed here and keeps the editor's current
// policy.
constexpr std::array<SMenuCapture, 7> kMenuCaptures = {{
    {"redio_previous_record_time", ECaptureMode::Previous, EDelayPolicy::Measure},
    {"redio_previous_constant_time", ECaptureMode::Previous, EDelayPolicy::Fixed},
    {"redio_previous_ignore_time", ECaptureMode::Previous, EDelayPolicy::Ignore},
    {"redio_later_record_time", ECaptureMode::Later, EDelayPolicy::Measure},
    {"redio_later_constant_time", ECaptureMode::Later, EDelayPolicy::Fixed},
    {"redio_later_ignore_time", ECaptureMode::Later, EDelayPolicy::Ignore},
    {"macro_action_edit", ECaptureMode::Replace, EDelayPolicy::Idle},
}};

// The mouse-catalogue row of a button message; none for other messages.
std::optional<SMacroEvent> MouseEventOf(const SMouseEvent& event) {
    // The high word of mouseData is read only for X-button messages, where it tells back from
    // forward.
    const uint16_t extra = static_cast<uint16_t>(event.mouseData >> 16);
    // Only the first ten catalogue rows are searched, and the first row whose message and button
    // match wins.
    for (size_t i = 0; i < 10; ++i) {
        const SMouseRow& row = kMouseCatalogue[i];
        if (row.message != event.message) {
            continue;
        }
        if (event.message == kWmXButtonDown || event.message == kWmXButtonUp) {
            // An X-button message with an unrecognised high word looks for a row whose value1 is
            // 0.
            const uint8_t wanted = extra == kXButtonBack      ? kMouseBack
                                   : extra == kXButtonForward ? kMouseForward
                                                              : 0;
            if (row.value1 != wanted) {
                continue;
            }
        }
        SMacroEvent macroEvent;
        // The row's action carries the event type in its low seven bits and the press flag in its
        // top bit; for example, 0x81 gives type 1, pressed.
        macroEvent.type = static_cast<uint8_t>(row.action & 0x7F);
        macroEvent.button = row.value1;
        macroEvent.down = (row.action & 0x80) != 0;
        return macroEvent;
    }
    return std::nullopt;
}

}  // namespace

uint32_t CSteadyTickSource::TickCount() const {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds are combined in 64 bits and then truncated to 32. The count
    // therefore wraps, and Place's unsigned subtraction still yields the right difference across a
    // wrap.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

std::string_view MacroEventNameKey(const SMacroEvent& event) {
    switch (event.type) {
        case kEventKey:
            // A usage or modifier code with no catalogue row gives an empty key.
            if (const auto row = FindOrdinaryKeyRowByUsage(event.button)) {
                return kKeyCatalogue[*row].name;
            }
            return {};
        case kEventModifier:
            if (const auto row = FindModifierRow(event.button)) {
                return kKeyCatalogue[*row].name;
            }
            return {};
        case kEventMouseButton:
            return MouseButtonName(event.button);
        case kEventMoveHorizontal:
            // For moves, the down flag selects the direction: left for horizontal moves, up for
            // vertical ones.
            return event.down ? "mouse_move_to_left_text" : "mouse_move_to_right_text";
        case kEventMoveVertical:
            return event.down ? "mouse_move_to_up_text" : "mouse_move_to_down_text";
        default:
            return {};
    }
}

std::string MacroEventText(const SMacroEvent& event, const TranslateFunction& translate) {
    const std::string_view key = MacroEventNameKey(event);
    // Without a translate function the raw language key is the text. An empty key stays empty even
    // when a translator is set.
    std::string text =
        key.empty() ? std::string() : (translate ? translate(key) : std::string(key));
    // For moves, the button field holds the distance; a horizontal move with button 5 ends in "
    // 5".
    if (event.type == kEventMoveHorizontal || event.type == kEventMoveVertical) {
        text += ' ';
        text += std::to_string(event.button);
    }
    return text;
}

namespace {

// Reads only the leading digits. "12a3" gives 12 and "" or "x" gives 0. The value is clamped at
// every step, so a long digit string saturates at kMaxMacroDelay instead of overflowing 32 bits.
uint16_t ClampDelayValue(std::string_view text) {
    uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(c - '0'), kMaxMacroDelay);
    }
    return static_cast<uint16_t>(value);
}

}  // namespace

std::string ClampDelayText(std::string_view text) {
    return std::to_string(ClampDelayValue(text));
}

// Events beyond kMaxMacroEvents are cut off. The selection is cleared because it may index past
// the new list.
void CMacroEventEditor::Load(std::vector<SMacroEvent> events) {
    if (events.size() > kMaxMacroEvents) {
        events.resize(kMaxMacroEvents);
    }
    m_events = std::move(events);
    m_selected.reset();
}

void CMacroEventEditor::Select(std::optional<size_t> row) {
    m_selected = row && *row < m_events.size() ? row : std::nullopt;
}

void CMacroEventEditor::Commit() {
    if (m_commit) {
        m_commit();
    }
}

void CMacroEventEditor::Changed() {
    if (m_changed) {
        m_changed();
    }
}

// The box setting is kept for later captures. Only a Measure or Fixed policy follows it, so Ignore
// and Idle captures are unaffected.
void CMacroEventEditor::SetFixedDelayChecked(bool checked) {
    m_fixedChecked = checked;
    if (m_policy == EDelayPolicy::Measure || m_policy == EDelayPolicy::Fixed) {
        m_policy = checked ? EDelayPolicy::Fixed : EDelayPolicy::Measure;
    }
}

std::string CMacroEventEditor::SetFixedDelayText(std::string_view text) {
    m_fixedDelay = ClampDelayValue(text);
    return std::to_string(m_fixedDelay);
}

// Resets the per-capture state so that no delay carries over from an earlier capture. m_lastTick
// starts at the tick source's time with m_lastTickFromEvent false. Because of this, a first event
// that brings its own time gets a measured delay of 0.
int CMacroEventEditor::StartCapture(CCaptureController& capture, ECaptureMode mode,
                                    EDelayPolicy policy) {
    m_policy = policy;
    m_mode = mode;
    m_hasPrevious = false;
    m_heldKey.reset();
    m_lastMouseMessage = 0;
    m_lastTick = m_ticks.TickCount();
    m_lastTickFromEvent = false;
    return capture.StartCapture(mode, this, true, true);
}

int CMacroEventEditor::StartRecording(CCaptureController& capture) {
    return StartCapture(capture, ECaptureMode::Record,
                        m_fixedChecked ? EDelayPolicy::Fixed : EDelayPolicy::Measure);
}

bool CMacroEventEditor::MenuItem(std::string_view item, CCaptureController& capture) {
    for (const SMenuCapture& entry : kMenuCaptures) {
        if (entry.item == item) {
            EDelayPolicy policy = entry.policy;
            // A measured capture turns fixed while the box is checked.
            if (policy == EDelayPolicy::Measure && m_fixedChecked) {
                policy = EDelayPolicy::Fixed;
            }
            if (entry.mode == ECaptureMode::Replace) {
                // Replacing keeps the delays; the policy stays as it is.
                policy = m_policy;
            }
            StartCapture(capture, entry.mode, policy);
            return true;
        }
    }
    // A button item must be exactly the button name, an underscore and an action. An unknown
    // action such as "left_double" returns false and changes nothing.
    for (const SMenuButton& button : kMenuButtons) {
        if (item.substr(0, button.item.size()) != button.item ||
            item.size() <= button.item.size() || item[button.item.size()] != '_') {
            continue;
        }
        const std::string_view action = item.substr(button.item.size() + 1);
        if (action == "down" || action == "up") {
            InsertMenuEvent(button.button, action == "down");
        } else if (action == "click") {
            // For a click, the press is inserted first. Since InsertMenuEvent selects the new
            // event, the release lands right after it.
            InsertMenuEvent(button.button, true);
            InsertMenuEvent(button.button, false);
        } else {
            return false;
        }
        // Menu inserts are saved at once, unlike captured events, which are committed in
        // StopRecording.
        Changed();
        Commit();
        return true;
    }
    return false;
}

void CMacroEventEditor::StopRecording(CCaptureController& capture) {
    capture.StopCapture();
    // With the mode reset to None, hook callbacks that still arrive are ignored.
    m_mode = ECaptureMode::None;
    m_policy = EDelayPolicy::Idle;
    m_lastTick = 0;
    m_heldKey.reset();
    Commit();
}

// Only one held key is tracked. A press of the key already held is auto-repeat and is dropped, and
// a press of another key replaces it. Its release clears it, and releases of other keys pass
// without changing it. For example: A down, A down (dropped), B down (B now held), A up (passes).
bool CMacroEventEditor::FilterRepeat(const SKeyEvent& event) {
    const bool sameKey =
        m_heldKey && m_heldKey->scanCode == event.scanCode && m_heldKey->extended == event.extended;
    if (event.IsPress()) {
        if (sameKey) {
            return false;
        }
        m_heldKey = event;
    } else if (sameKey) {
        m_heldKey.reset();
    }
    return true;
}

void CMacroEventEditor::OnHookKey(EHookMessage message, const SKeyEvent& event) {
    if (m_mode == ECaptureMode::None) {
        return;
    }
    // The repeat filter runs before the catalogue lookup, so the held key is tracked even for keys
    // with no catalogue row.
    if (!FilterRepeat(event)) {
        return;
    }
    const auto row = FindKeyRowByScanCode(event.scanCode, event.extended);
    if (!row) {
        return;
    }
    const SAssignment& assignment = kKeyCatalogue[*row].assignment;
    SMacroEvent macroEvent;
    // A catalogue assignment with a non-zero byte 2 is an ordinary key with that usage; otherwise
    // byte 1 is taken as a modifier code.
    if (assignment[2] != 0) {
        macroEvent.type = kEventKey;
        macroEvent.button = assignment[2];
    } else {
        macroEvent.type = kEventModifier;
        macroEvent.button = assignment[1];
    }
    macroEvent.down = event.IsPress();
    Place(message, macroEvent, event.time);
}

void CMacroEventEditor::OnHookMouse(EHookMessage message, const SMouseEvent& event) {
    if (m_mode == ECaptureMode::None) {
        return;
    }
    const auto macroEvent = MouseEventOf(event);
    if (!macroEvent) {
        return;
    }
    // A message equal to the previous accepted one, such as a second down in a row, is dropped.
    if (event.message == m_lastMouseMessage) {
        return;
    }
    m_lastMouseMessage = event.message;
    const bool leftButton = event.message == kWmLButtonDown || event.message == kWmLButtonUp;
    // The last message is updated before this check, so a click on the stop button still counts
    // for the duplicate filter.
    if (leftButton && m_stopButton && m_stopButton->Contains(event.x, event.y)) {
        return;
    }
    Place(message, *macroEvent, event.time);
}

void CMacroEventEditor::Place(EHookMessage message, SMacroEvent event, uint32_t eventTime) {
    size_t at = 0;
    switch (message) {
        // Plain captures append. Previous inserts at the selection and Later inserts after it, and
        // both need a selection.
        case EHookMessage::KeyKbMacro:
        case EHookMessage::KeyMsMacro:
            at = m_events.size();
            break;
        case EHookMessage::KeyKbMacroPrevious:
        case EHookMessage::KeyMsMacroPrevious:
            if (!m_selected) {
                return;
            }
            at = *m_selected;
            break;
        case EHookMessage::KeyKbMacroLater:
        case EHookMessage::KeyMsMacroLater:
            if (!m_selected) {
                return;
            }
            at = *m_selected + 1;
            break;
        // Single replaces only the type and button of the selected event; its press flag and delay
        // stay. The length limit and delay policy do not apply here.
        case EHookMessage::KeyKbMacroSingle:
        case EHookMessage::KeyMsMacroSingle:
            if (!m_selected) {
                return;
            }
            m_events[*m_selected].type = event.type;
            m_events[*m_selected].button = event.button;
            Changed();
            return;
        default:
            return;
    }
    // When the list is full, the event is dropped.
    if (m_events.size() >= kMaxMacroEvents) {
        return;
    }
    // measured becomes the delay of the event just before the inserted one.
    uint16_t measured = 0;
    switch (m_policy) {
        case EDelayPolicy::Measure: {
            // The event's own time where the input gives one, so that a busy window does not
            // stretch the delays; two times of different clocks are never subtracted.
            const bool fromEvent = eventTime != 0;
            const uint32_t now = fromEvent ? eventTime : m_ticks.TickCount();
            // Times are subtracted only when both came from the same source, and the result is
            // capped at kMaxMacroDelay. For example, a previous tick of 1000 and a current tick of
            // 1250 give 250.
            measured =
                fromEvent == m_lastTickFromEvent
                    ? static_cast<uint16_t>(std::min<uint32_t>(now - m_lastTick, kMaxMacroDelay))
                    : 0;
            m_lastTick = now;
            m_lastTickFromEvent = fromEvent;
            break;
        }
        case EDelayPolicy::Fixed:
            measured = m_fixedDelay;
            break;
        default:
            break;
    }
    // The new event's own delay is the fixed delay only under Fixed with a non-empty list. Under
    // Measure it stays 0 until the next event sets it.
    event.delay = m_events.empty() || m_policy != EDelayPolicy::Fixed ? 0 : m_fixedDelay;
    m_events.insert(m_events.begin() + static_cast<std::ptrdiff_t>(at), event);
    // The first event of a capture leaves alone the delay of the event ahead of it. Under Ignore,
    // each later event sets that delay to 0.
    if (m_hasPrevious && at > 0) {
        m_events[at - 1].delay = measured;
    }
    m_hasPrevious = true;
    const bool before =
        message == EHookMessage::KeyKbMacroPrevious || message == EHookMessage::KeyMsMacroPrevious;
    // Previous pushes the selected event to at + 1 and keeps it selected, so the next insert lands
    // after this one. Otherwise the new event is selected. For example, with row 3 selected, Later
    // inserts at 4 and then at 5.
    m_selected = before ? at + 1 : at;
    Changed();
}

void CMacroEventEditor::InsertMenuEvent(uint8_t button, bool down) {
    if (m_events.size() >= kMaxMacroEvents) {
        return;
    }
    SMacroEvent event;
    event.type = kEventMouseButton;
    event.button = button;
    event.down = down;
    // Menu inserts always take the fixed delay, whatever the policy.
    event.delay = m_fixedDelay;
    // With no selection, the event goes to the start of the list.
    const size_t at = m_selected ? *m_selected + 1 : 0;
    m_events.insert(m_events.begin() + static_cast<std::ptrdiff_t>(at), event);
    m_selected = at;
}

bool CMacroEventEditor::RemoveSelected() {
    if (!m_selected) {
        return false;
    }
    m_events.erase(m_events.begin() + static_cast<std::ptrdiff_t>(*m_selected));
    m_selected.reset();
    Commit();
    return true;
}

void CMacroEventEditor::Clear() {
    m_selected.reset();
    m_events.clear();
    Commit();
}

// Both indices must lie within the current list, and `to` is the position in the final list. With
// five events, Move(0, 4) makes the first event the last.
bool CMacroEventEditor::Move(size_t from, size_t to) {
    if (from >= m_events.size() || to >= m_events.size()) {
        return false;
    }
    const SMacroEvent event = m_events[from];
    m_events.erase(m_events.begin() + static_cast<std::ptrdiff_t>(from));
    m_events.insert(m_events.begin() + static_cast<std::ptrdiff_t>(to), event);
    m_selected = to;
    Commit();
    return true;
}

// The clamped text is returned even for a row past the end. The event is stored and committed only
// for a valid row.
std::string CMacroEventEditor::SetDelayText(size_t row, std::string_view text) {
    const uint16_t delay = ClampDelayValue(text);
    if (row < m_events.size()) {
        m_events[row].delay = delay;
        Commit();
    }
    return std::to_string(delay);
}

}  // namespace orvex
