/*
 * Defines the constant key, function and mouse catalogues, the lookups over them and the naming of
 * assignments. The key catalogue is ordered in bands: modifier rows, ordinary keys that carry scan
 * codes, then consumer, system, macro-key and special rows. The Find functions depend on those
 * bands through the header's size constants. NameAssignment dispatches on the type byte and names
 * an assignment from the key catalogue, the function catalogue or the caller's macro list.
 * AssignmentText then turns that name into display text, translating each language key.
 */
#include "macros/assignment_catalogue.h"

#include <algorithm>

namespace orvex {
namespace {

// Modifier rows put the modifier bit in value 1 and leave value 2 at 0. Key rows leave value 1 at
// 0 and put the usage in value 2. KeyboardName and FindModifierRow read exactly these positions.
constexpr SKeyRow Mod(uint16_t vk, uint8_t bit, uint8_t scan, bool ext, std::string_view name) {
    return {vk, {kAssignKeyboard, bit, 0}, scan, ext, name};
}
constexpr SKeyRow Key(uint16_t vk, uint8_t usage, uint8_t scan, bool ext, std::string_view name) {
    return {vk, {kAssignKeyboard, 0, usage}, scan, ext, name};
}
// The 16-bit usage is split, with the low byte in value 1 and the high byte in value 2, so 0x0192
// becomes {kAssignConsumer, 0x92, 0x01}. Consumer and Other rows get scan code 0 and are not
// extended.
constexpr SKeyRow Consumer(uint16_t vk, uint16_t usage, std::string_view name) {
    return {vk,
            {kAssignConsumer, static_cast<uint8_t>(usage & 0xFF), static_cast<uint8_t>(usage >> 8)},
            0,
            false,
            name};
}
constexpr SKeyRow Other(uint16_t vk, SAssignment a, std::string_view name) {
    return {vk, a, 0, false, name};
}

}  // namespace

// Row order is fixed by the header constants: rows 0 to 7 are modifiers, 8 to 112 are ordinary
// keys with scan codes, and 113 to 130 are consumer keys. System, macro-key and special rows
// follow, 141 rows in all. Moving a row across these bands changes what the Find functions return.
// Scan codes repeat with different extended flags, such as 0x1D on both Ctrl rows.
const std::array<SKeyRow, kKeyCatalogueSize> kKeyCatalogue = {{
    Mod(0xA2, kModLeftCtrl, 0x1D, false, "keyboard_key_LCtrl"),
    Mod(0xA0, kModLeftShift, 0x2A, false, "keyboard_key_LShift"),
    Mod(0xA4, kModLeftAlt, 0x38, false, "keyboard_key_LAlt"),
    Mod(0x5B, kModLeftWin, 0x5B, true, "keyboard_key_LWin"),
    Mod(0xA3, kModRightCtrl, 0x1D, true, "keyboard_key_RCtrl"),
    Mod(0xA1, kModRightShift, 0x36, true, "keyboard_key_RShift"),
    Mod(0xA5, kModRightAlt, 0x38, true, "keyboard_key_RAlt"),
    Mod(0x5C, kModRightWin, 0x5C, true, "keyboard_key_RWin"),
    Key(0x41, 0x04, 0x1E, false, "keyboard_key_A"),
    Key(0x42, 0x05, 0x30, false, "keyboard_key_B"),
    Key(0x43, 0x06, 0x2E, false, "keyboard_key_C"),
    Key(0x44, 0x07, 0x20, false, "keyboard_key_D"),
    Key(0x45, 0x08, 0x12, false, "keyboard_key_E"),
    Key(0x46, 0x09, 0x21, false, "keyboard_key_F"),
    Key(0x47, 0x0A, 0x22, false, "keyboard_key_G"),
    Key(0x48, 0x0B, 0x23, false, "keyboard_key_H"),
    Key(0x49, 0x0C, 0x17, false, "keyboard_key_I"),
    Key(0x4A, 0x0D, 0x24, false, "keyboard_key_J"),
    Key(0x4B, 0x0E, 0x25, false, "keyboard_key_K"),
    Key(0x4C, 0x0F, 0x26, false, "keyboard_key_L"),
    Key(0x4D, 0x10, 0x32, false, "keyboard_key_M"),
    Key(0x4E, 0x11, 0x31, false, "keyboard_key_N"),
    Key(0x4F, 0x12, 0x18, false, "keyboard_key_O"),
    Key(0x50, 0x13, 0x19, false, "keyboard_key_P"),
    Key(0x51, 0x14, 0x10, false, "keyboard_key_Q"),
    Key(0x52, 0x15, 0x13, false, "keyboard_key_R"),
    Key(0x53, 0x16, 0x1F, false, "keyboard_key_S"),
    Key(0x54, 0x17, 0x14, false, "keyboard_key_T"),
    Key(0x55, 0x18, 0x16, false, "keyboard_key_U"),
    Key(0x56, 0x19, 0x2F, false, "keyboard_key_V"),
    Key(0x57, 0x1A, 0x11, false, "keyboard_key_W"),
    Key(0x58, 0x1B, 0x2D, false, "keyboard_key_X"),
    Key(0x59, 0x1C, 0x15, false, "keyboard_key_Y"),
    Key(0x5A, 0x1D, 0x2C, false, "keyboard_key_Z"),
    Key(0x31, 0x1E, 0x02, false, "keyboard_key_1"),
    Key(0x32, 0x1F, 0x03, false, "keyboard_key_2"),
    Key(0x33, 0x20, 0x04, false, "keyboard_key_3"),
    Key(0x34, 0x21, 0x05, false, "keyboard_key_4"),
    Key(0x35, 0x22, 0x06, false, "keyboard_key_5"),
    Key(0x36, 0x23, 0x07, false, "keyboard_key_6"),
    Key(0x37, 0x24, 0x08, false, "keyboard_key_7"),
    Key(0x38, 0x25, 0x09, false, "keyboard_key_8"),
    Key(0x39, 0x26, 0x0A, false, "keyboard_key_9"),
    Key(0x30, 0x27, 0x0B, false, "keyboard_key_0"),
    Key(0x0D, 0x28, 0x1C, false, "keyboard_key_Enter"),
    Key(0x1B, 0x29, 0x01, false, "keyboard_key_Esc"),
    Key(0x08, 0x2A, 0x0E, false, "keyboard_key_BackSpace"),
    Key(0x09, 0x2B, 0x0F, false, "keyboard_key_Tab"),
    Key(0x20, 0x2C, 0x39, false, "keyboard_key_Space"),
    Key(0xBD, 0x2D, 0x0C, false, "keyboard_key_-"),
    Key(0xBB, 0x2E, 0x0D, false, "keyboard_key_="),
    Key(0xDB, 0x2F, 0x1A, false, "keyboard_key_["),
    Key(0xDD, 0x30, 0x1B, false, "keyboard_key_]"),
    Key(0xDC, 0x31, 0x2B, false, "keyboard_key_xiegang"),
    Key(0xBA, 0x33, 0x27, false, "keyboard_key_;"),
    Key(0xDE, 0x34, 0x28, false, "keyboard_key_'"),
    Key(0xC0, 0x35, 0x29, false, "keyboard_key_`"),
    Key(0xBC, 0x36, 0x33, false, "keyboard_key_<"),
    Key(0xBE, 0x37, 0x34, false, "keyboard_key_."),
    Key(0xBF, 0x38, 0x35, false, "keyboard_key_/"),
    Key(0x14, 0x39, 0x3A, false, "keyboard_key_Caplk"),
    Key(0x70, 0x3A, 0x3B, false, "keyboard_key_F1"),
    Key(0x71, 0x3B, 0x3C, false, "keyboard_key_F2"),
    Key(0x72, 0x3C, 0x3D, false, "keyboard_key_F3"),
    Key(0x73, 0x3D, 0x3E, false, "keyboard_key_F4"),
    Key(0x74, 0x3E, 0x3F, false, "keyboard_key_F5"),
    Key(0x75, 0x3F, 0x40, false, "keyboard_key_F6"),
    Key(0x76, 0x40, 0x41, false, "keyboard_key_F7"),
    Key(0x77, 0x41, 0x42, false, "keyboard_key_F8"),
    Key(0x78, 0x42, 0x43, false, "keyboard_key_F9"),
    Key(0x79, 0x43, 0x44, false, "keyboard_key_F10"),
    Key(0x7A, 0x44, 0x57, false, "keyboard_key_F11"),
    Key(0x7B, 0x45, 0x58, false, "keyboard_key_F12"),
    Key(0x2C, 0x46, 0x37, true, "keyboard_key_Print Scr"),
    Key(0x91, 0x47, 0x46, false, "keyboard_key_Scroll Lock"),
    Key(0x13, 0x48, 0x45, false, "keyboard_key_Pause"),
    Key(0x2D, 0x49, 0x52, true, "keyboard_key_Insert"),
    Key(0x24, 0x4A, 0x47, true, "keyboard_key_Home"),
    Key(0x21, 0x4B, 0x49, true, "keyboard_key_Page Up"),
    Key(0x2E, 0x4C, 0x53, true, "keyboard_key_Delete"),
    Key(0x23, 0x4D, 0x4F, true, "keyboard_key_End"),
    Key(0x22, 0x4E, 0x51, true, "keyboard_key_Page Down"),
    Key(0x27, 0x4F, 0x4D, true, "keyboard_key_Right"),
    Key(0x25, 0x50, 0x4B, true, "keyboard_key_Left"),
    Key(0x28, 0x51, 0x50, true, "keyboard_key_Down"),
    Key(0x26, 0x52, 0x48, true, "keyboard_key_Up"),
    Key(0x90, 0x53, 0x45, true, "keyboard_key_Num Lock"),
    Key(0x6F, 0x54, 0x35, true, "keyboard_key_Num /"),
    Key(0x6A, 0x55, 0x37, false, "keyboard_key_Num *"),
    Key(0x6D, 0x56, 0x4A, false, "keyboard_key_Num -"),
    Key(0x6B, 0x57, 0x4E, false, "keyboard_key_Num +"),
    Key(0x101, 0x58, 0x1C, true, "keyboard_key_Num Enter"),
    Key(0x61, 0x59, 0x4F, false, "keyboard_key_Num 1"),
    Key(0x62, 0x5A, 0x50, false, "keyboard_key_Num 2"),
    Key(0x63, 0x5B, 0x51, false, "keyboard_key_Num 3"),
    Key(0x64, 0x5C, 0x4B, false, "keyboard_key_Num 4"),
    Key(0x65, 0x5D, 0x4C, false, "keyboard_key_Num 5"),
    Key(0x66, 0x5E, 0x4D, false, "keyboard_key_Num 6"),
    Key(0x67, 0x5F, 0x47, false, "keyboard_key_Num 7"),
    Key(0x68, 0x60, 0x48, false, "keyboard_key_Num 8"),
    Key(0x69, 0x61, 0x49, false, "keyboard_key_Num 9"),
    Key(0x60, 0x62, 0x52, false, "keyboard_key_Num 0"),
    Key(0x6E, 0x63, 0x53, false, "keyboard_key_Decimal"),
    Key(0x5D, 0x65, 0x5D, true, "keyboard_key_App"),
    Key(0xE2, 0x64, 0x56, false, "keyboard_key_K45"),
    Key(0xC1, 0x87, 0x73, false, "keyboard_key_K56"),
    Key(0xFF, 0x89, 0x7D, false, "keyboard_key_K14"),
    Key(0xC2, 0x85, 0x7E, false, "keyboard_key_K107"),
    Key(0xEB, 0x8B, 0x7B, false, "keyboard_key_K131"),
    Key(0xFF, 0x8A, 0x79, false, "keyboard_key_K132"),
    Key(0xFF, 0x88, 0x70, false, "keyboard_key_K133"),
    Key(0xE9, 0x91, 0x71, false, "keyboard_key_K150"),
    Key(0xFF, 0x90, 0x72, false, "keyboard_key_K151"),
    Consumer(0xB7, 0x0192, "keyboard_key_Launch App2"),
    Consumer(0xAC, 0x0223, "keyboard_key_Browaer Home"),
    Consumer(0xB3, 0x00CD, "keyboard_key_Media Play Pause"),
    Consumer(0xAA, 0x0221, "keyboard_key_Browser Search"),
    Consumer(0xB4, 0x018A, "keyboard_key_Launch Mail"),
    Consumer(0xAF, 0x00E9, "keyboard_key_Volume Up"),
    Consumer(0xAD, 0x00E2, "keyboard_key_Volume Mute"),
    Consumer(0xB2, 0x00B7, "keyboard_key_Media Stop"),
    Consumer(0xAE, 0x00EA, "keyboard_key_Volume Down"),
    Consumer(0xAB, 0x022A, "keyboard_key_Browser Favorites"),
    Consumer(0xA7, 0x0225, "keyboard_key_Browser ForWard"),
    Consumer(0xA6, 0x0224, "keyboard_key_Browser Back"),
    Consumer(0xB1, 0x00B6, "keyboard_key_Media Prev Track"),
    Consumer(0xB0, 0x00B5, "keyboard_key_Media Next Track"),
    Consumer(0xB6, 0x0194, "keyboard_key_Computer"),
    Consumer(0xA8, 0x0227, "keyboard_key_Browser Refresh"),
    Consumer(0xA9, 0x0226, "wed_stop"),
    Consumer(0xB5, 0x0183, "keyboard_key_Launch Media Select"),
    Other(0x103, {kAssignSystem, 0x01, 0}, "keyboard_key_Power"),
    Other(0x104, {kAssignSystem, 0x02, 0}, "keyboard_key_Sleep"),
    Other(0x105, {kAssignSystem, 0x04, 0}, "keyboard_key_Wakeup"),
    Other(0, {kAssignMacroKey, 0xA2, 1}, "keyboard_key_M1"),
    Other(0, {kAssignMacroKey, 0xA2, 2}, "keyboard_key_M2"),
    Other(0, {kAssignMacroKey, 0xA2, 3}, "keyboard_key_M3"),
    Other(0, {kAssignMacroKey, 0xA2, 4}, "keyboard_key_M4"),
    Other(0, {kAssignMacroKey, 0xA2, 5}, "keyboard_key_M5"),
    Other(0, {kAssignSpecial, 0x01, 0}, "keyboard_key_FN"),
    Other(0, {kAssignSpecial, 0x1B, 0}, "keyboard_key_GM"),
}};

namespace {

// Same byte split as the key catalogue's Consumer helper, so a media function and the consumer key
// with the same usage hold equal assignments.
constexpr SFunctionRow Media(uint16_t usage, std::string_view name) {
    return {{kAssignConsumer, static_cast<uint8_t>(usage & 0xFF), static_cast<uint8_t>(usage >> 8)},
            name};
}

}  // namespace

// Row indices are part of the interface: the header's groups take rows 0 to 14 as basic, 15 to 32
// as multimedia and 33 to 41 as office functions. Constants such as kFunctionCombination = 6 and
// kFunctionDpiShift = 13 name single rows. FunctionName returns the first match, so order also
// decides which name wins.
const std::array<SFunctionRow, kFunctionCatalogueSize> kFunctionCatalogue = {{
    {{kAssignMouseButton, kMouseLeft, 0}, "mouse_key_left"},
    {{kAssignMouseButton, kMouseRight, 0}, "mouse_key_right"},
    {{kAssignMouseButton, kMouseMiddle, 0}, "mouse_key_middle"},
    {{kAssignMouseButton, kMouseForward, 0}, "mouse_key_forward"},
    {{kAssignMouseButton, kMouseBack, 0}, "mouse_key_back"},
    {{kAssignFireKey, 0x50, 0x02}, "mouse_key_fire_key"},
    {{kAssignKeyboard, 0, 0}, "mouse_key_shortcut_key"},
    {{kAssignKeyboard, kModRightWin, 0}, "win_key_text"},
    {{kAssignSpecial, 0x02, 0}, "mouse_key_smart_key"},
    {{kAssignSpecial, 0x00, 0}, "close_text"},
    {{kAssignDpiStep, 0x03, 0}, "mouse_key_DPI_loop"},
    {{kAssignDpiStep, 0x01, 0}, "mouse_key_DPI_add"},
    {{kAssignDpiStep, 0x02, 0}, "mouse_key_DPI_sub"},
    {{kAssignDpiShift, 0, 0}, "mouse_key_DPI_shift"},
    {{kAssignShowWindow, 0, 0}, "show_window"},
    Media(0x0183, "media_text"),
    Media(0x00CD, "media_play"),
    Media(0x00B7, "media_stop"),
    Media(0x00B6, "media_prev"),
    Media(0x00B5, "media_next"),
    Media(0x00EA, "media_vol_sub"),
    Media(0x00E9, "media_vol_add"),
    Media(0x00E2, "media_mute"),
    Media(0x0223, "web_text"),
    Media(0x0227, "web_refresh"),
    Media(0x0226, "wed_stop"),
    Media(0x0224, "wed_back"),
    Media(0x0225, "wed_forward"),
    Media(0x022A, "wed_favorite"),
    Media(0x0221, "web_search"),
    Media(0x0194, "media_mypc"),
    Media(0x0192, "media_calc"),
    Media(0x018A, "media_mail"),
    {{kAssignOffice, 0, 0}, "custem_cut"},
    {{kAssignOffice, 0, 1}, "custem_copy"},
    {{kAssignOffice, 0, 2}, "custem_paste"},
    {{kAssignOffice, 0, 3}, "custem_undo"},
    {{kAssignOffice, 0, 4}, "custem_select_all"},
    {{kAssignOffice, 0, 5}, "custem_find"},
    {{kAssignOffice, 0, 6}, "custem_new"},
    {{kAssignOffice, 0, 7}, "custem_save"},
    {{kAssignOffice, 0, 8}, "custem_open"},
}};

// Buttons come in pairs, a row with action bit 7 set followed by one without. Forward and back
// share the same message values and differ only in value1.
const std::array<SMouseRow, kMouseCatalogueSize> kMouseCatalogue = {{
    {0x201, 0x10, kMouseLeft, 0x81, "mouse_key_left"},
    {0x202, 0x10, kMouseLeft, 0x01, "mouse_key_left"},
    {0x204, 0x10, kMouseRight, 0x81, "mouse_key_right"},
    {0x205, 0x10, kMouseRight, 0x01, "mouse_key_right"},
    {0x207, 0x10, kMouseMiddle, 0x81, "mouse_key_middle"},
    {0x208, 0x10, kMouseMiddle, 0x01, "mouse_key_middle"},
    {0x20B, 0x10, kMouseForward, 0x81, "mouse_key_forward"},
    {0x20C, 0x10, kMouseForward, 0x01, "mouse_key_forward"},
    {0x20B, 0x10, kMouseBack, 0x81, "mouse_key_back"},
    {0x20C, 0x10, kMouseBack, 0x01, "mouse_key_back"},
    {4, 0x15, 0, 0x84, "mouse_move_to_left_text"},
    {4, 0x15, 0, 0x04, "mouse_move_to_right_text"},
    {5, 0x15, 0, 0x85, "mouse_move_to_up_text"},
    {5, 0x15, 0, 0x05, "mouse_move_to_down_text"},
    {0x20A, 0x12, 0, 0x00, "mouse_cursor_text"},
}};

std::optional<size_t> FindKeyRowByScanCode(uint8_t scanCode, bool extended) {
    // The scan stops before the consumer band. Those rows all hold scan code 0 with no extended
    // flag, so a key reported with scan code 0 would otherwise match row 113. The first matching
    // row wins.
    for (size_t i = 0; i < kScanCodeRows; ++i) {
        if (kKeyCatalogue[i].scanCode == scanCode && kKeyCatalogue[i].extended == extended) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<size_t> FindKeyRowByAssignment(const SAssignment& assignment) {
    // Compares all three bytes on every row, the consumer, system, macro-key and special bands
    // included; the first equal row wins.
    for (size_t i = 0; i < kKeyCatalogue.size(); ++i) {
        if (kKeyCatalogue[i].assignment == assignment) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<size_t> FindOrdinaryKeyRowByUsage(uint8_t usage) {
    // No ordinary row has usage 0, so 0 returns none without scanning.
    if (usage == 0) {
        return std::nullopt;
    }
    // Starting at row 8 skips the modifier rows, whose value 2 is 0. Stopping before row 113 keeps
    // consumer high bytes out: usage 0x01 would otherwise find row 113, whose value 2 is the high
    // byte of 0x0192.
    for (size_t i = kFirstOrdinaryKeyRow; i < kScanCodeRows; ++i) {
        if (kKeyCatalogue[i].assignment[2] == usage) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<size_t> FindModifierRow(uint8_t bit) {
    // Value 1 must equal the bit exactly, so a mask of several bits such as 0x03 finds no row.
    for (size_t i = 0; i < kModifierRows; ++i) {
        if (kKeyCatalogue[i].assignment[1] == bit) {
            return i;
        }
    }
    return std::nullopt;
}

std::string_view MouseButtonName(uint8_t bit) {
    // Only single bits have names; a mask such as kMouseLeft | kMouseRight falls to the default
    // and yields an empty key.
    switch (bit) {
        case kMouseLeft:
            return "mouse_key_left";
        case kMouseRight:
            return "mouse_key_right";
        case kMouseMiddle:
            return "mouse_key_middle";
        case kMouseBack:
            return "mouse_key_back";
        case kMouseForward:
            return "mouse_key_forward";
        default:
            return {};
    }
}

namespace {

SAssignmentName KeyName(std::string_view key) {
    // An empty key leaves the kind None, so an unnamed value gives no name rather than a Key
    // holding an empty string.
    SAssignmentName name;
    if (!key.empty()) {
        name.kind = SAssignmentName::EKind::Key;
        name.keys.push_back(key);
    }
    return name;
}

// The function-catalogue row with these three bytes; `valuesMatter` false compares the type
// and value 1 only (a smart-key count or a DPI value is not part of the function).
std::string_view FunctionName(const SAssignment& a, bool compareValue2, bool compareValue1 = true) {
    for (const SFunctionRow& row : kFunctionCatalogue) {
        // With both comparisons off, only the type byte counts: a DPI-shift assignment matches
        // {kAssignDpiShift, 0, 0} whatever values it carries.
        if (row.assignment[0] == a[0] && (!compareValue1 || row.assignment[1] == a[1]) &&
            (!compareValue2 || row.assignment[2] == a[2])) {
            return row.name;
        }
    }
    return {};
}

SAssignmentName KeyboardName(const SAssignment& a) {
    // An exact row covers a single key or a single modifier, so {kAssignKeyboard, kModLeftCtrl, 0}
    // is named by the LCtrl row as a Key. Keyboard assignments never consult the function
    // catalogue, so {kAssignKeyboard, kModRightWin, 0} takes the RWin row's name, not
    // win_key_text.
    if (const auto row = FindKeyRowByAssignment(a)) {
        return KeyName(kKeyCatalogue[*row].name);
    }
    // A combination: the modifier rows whose bit is set, then the key with that usage. Rows of
    // other types never take part.
    SAssignmentName name;
    for (const SKeyRow& row : kKeyCatalogue) {
        if (row.assignment[0] != a[0]) {
            continue;
        }
        // Trace {kAssignKeyboard, 0x03, 0x04}: no row equals it, the LCtrl and LShift rows match
        // by bit and the A row matches by usage. That gives LCtrl, LShift, A in catalogue order,
        // so modifiers come before the key.
        const bool modifier = row.assignment[1] != 0 && (a[1] & row.assignment[1]) != 0;
        const bool key = row.assignment[2] != 0 && row.assignment[2] == a[2];
        if (modifier || key) {
            name.keys.push_back(row.name);
        }
    }
    // {kAssignKeyboard, 0, 0} and kAssignNone assignments match no row in the loop, so they stay
    // kind None and show no text.
    if (!name.keys.empty()) {
        name.kind = SAssignmentName::EKind::Combination;
    }
    return name;
}

}  // namespace

SAssignmentName NameAssignment(const SAssignment& a, std::span<const std::string> macroNames) {
    // The type byte selects the catalogue that names the assignment; kAssignNone shares the
    // keyboard path, where it ends with no name.
    switch (a[0]) {
        case kAssignNone:
        case kAssignKeyboard:
            return KeyboardName(a);
        case kAssignMouseButton:
            return KeyName(MouseButtonName(a[1]));
        case kAssignFireKey:
            return KeyName("mouse_key_fire_key");
        case kAssignWheelTilt:
            // Bit 7 of value 2 picks the direction: 0x80 and above gives right (or down for a
            // turn), and anything below gives left (or up).
            return KeyName((a[2] & 0x80) != 0 ? "mouse_key_right_Swing" : "mouse_key_left_Swing");
        case kAssignWheelTurn:
            return KeyName((a[2] & 0x80) != 0 ? "mouse_key_down_Swing" : "mouse_key_up_Swing");
        case kAssignDpiStep:
        case kAssignShowWindow:
        case kAssignConsumer:
        case kAssignOffice:
            // These types must match a function row on all three bytes; any combination not in the
            // catalogue yields no name.
            return KeyName(FunctionName(a, true));
        case kAssignDpiShift:
            // Both values hold the DPI; the function is the type alone.
            return KeyName(FunctionName(a, false, false));
        case kAssignSystem:
        case kAssignMacroKey:
            // These have no function row; their key-catalogue rows name them.
            if (const auto row = FindKeyRowByAssignment(a)) {
                return KeyName(kKeyCatalogue[*row].name);
            }
            return {};
        case kAssignMacro:
        case kAssignMacroRepeat: {
            SAssignmentName name;
            // Value 1 indexes the caller's macro list; an index at or past its end, including any
            // index into an empty list, leaves the kind None.
            if (a[1] < macroNames.size()) {
                name.kind = SAssignmentName::EKind::Macro;
                name.macroName = macroNames[a[1]];
            }
            return name;
        }
        case kAssignSpecial: {
            // The smart key carries a count in value 2.
            const std::string_view function =
                a[1] == 0x02 ? FunctionName(a, false) : FunctionName(a, true);
            if (!function.empty()) {
                return KeyName(function);
            }
            for (const SKeyRow& row : kKeyCatalogue) {
                if (row.assignment[0] == a[0] && row.assignment[1] == a[1]) {
                    return KeyName(row.name);
                }
            }
            return {};
        }
        // These type bytes return no name at all, whereas a type not listed anywhere in the switch
        // is shown with kUnknownAssignmentKey.
        case 0x15:
        case 0x21:
        case 0x50:
        case 0x60:
        case 0xB0:
        case 0xC0:
            return {};
        default:
            return KeyName(kUnknownAssignmentKey);
    }
}

std::string AssignmentText(const SAssignmentName& name, const TranslateFunction& translate) {
    // An empty translate function leaves language keys as they are.
    const auto tr = [&](std::string_view key) {
        return translate ? translate(key) : std::string(key);
    };
    switch (name.kind) {
        case SAssignmentName::EKind::None:
            return {};
        case SAssignmentName::EKind::Macro:
            // Macro names are user text and are returned without translation.
            return name.macroName;
        case SAssignmentName::EKind::Key:
            // Only the first key is used for a Key kind; KeyName never stores more than one.
            return name.keys.empty() ? std::string() : tr(name.keys.front());
        case SAssignmentName::EKind::Combination: {
            std::string text;
            for (const std::string_view key : name.keys) {
                // The plus sign is added before each later part, so three parts give
                // first+second+third and a single part gives no separator.
                if (!text.empty()) {
                    text += '+';
                }
                text += tr(key);
            }
            return text;
        }
    }
    return {};
}

}  // namespace orvex
