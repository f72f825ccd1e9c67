#pragma once
// Key assignments: the three bytes (type, value 1, value 2) that tell a device what a key
// does, the catalogues the editor offers them from, and the one place that turns an
// assignment into a name. The catalogues are constant tables.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/profile_data.h"

namespace orvex {

// Assignment type bytes.
enum EAssignmentType : uint8_t {
    kAssignNone = 0x00,
    kAssignMouseButton = 0x10,
    kAssignWheelTilt = 0x11,
    kAssignWheelTurn = 0x12,
    kAssignDpiStep = 0x13,
    kAssignFireKey = 0x14,
    kAssignDpiShift = 0x16,
    kAssignKeyboard = 0x20,
    kAssignOffice = 0x22,
    kAssignShowWindow = 0x23,
    kAssignConsumer = 0x30,
    kAssignSystem = 0x40,
    kAssignMacro = 0x70,
    kAssignMacroRepeat = 0x71,
    kAssignSpecial = 0xA0,
    kAssignMacroKey = 0xD0,
};

inline constexpr bool IsMacroAssignment(const SAssignment& a) {
    return a[0] == kAssignMacro || a[0] == kAssignMacroRepeat;
}

// Modifier bits of a keyboard assignment's value 1 and of a type-9 macro event.
inline constexpr uint8_t kModLeftCtrl = 0x01;
inline constexpr uint8_t kModLeftShift = 0x02;
inline constexpr uint8_t kModLeftAlt = 0x04;
inline constexpr uint8_t kModLeftWin = 0x08;
inline constexpr uint8_t kModRightCtrl = 0x10;
inline constexpr uint8_t kModRightShift = 0x20;
inline constexpr uint8_t kModRightAlt = 0x40;
inline constexpr uint8_t kModRightWin = 0x80;

// Mouse button bits of a mouse-button assignment and of a type-1 macro event.
inline constexpr uint8_t kMouseLeft = 0x01;
inline constexpr uint8_t kMouseRight = 0x02;
inline constexpr uint8_t kMouseMiddle = 0x04;
inline constexpr uint8_t kMouseBack = 0x08;
inline constexpr uint8_t kMouseForward = 0x10;

// --- key catalogue ---
struct SKeyRow {
    uint16_t virtualKey = 0;
    SAssignment assignment{};
    // The PC scan code and extended-key flag that a keyboard hook reports for the key; only
    // rows below kScanCodeRows carry them.
    uint8_t scanCode = 0;
    bool extended = false;
    std::string_view name;
};

inline constexpr size_t kKeyCatalogueSize = 141;
inline constexpr size_t kScanCodeRows = 113;
inline constexpr size_t kModifierRows = 8;
inline constexpr size_t kFirstOrdinaryKeyRow = 8;
inline constexpr size_t kFirstConsumerKeyRow = 113;
extern const std::array<SKeyRow, kKeyCatalogueSize> kKeyCatalogue;

// The first row whose scan code and extended flag match; none for keys without a row.
std::optional<size_t> FindKeyRowByScanCode(uint8_t scanCode, bool extended);
// The row whose three bytes equal `assignment`.
std::optional<size_t> FindKeyRowByAssignment(const SAssignment& assignment);
// The ordinary key (row 8 to 112) with HID keyboard usage `usage`.
std::optional<size_t> FindOrdinaryKeyRowByUsage(uint8_t usage);
// The modifier row (0 to 7) of a single modifier bit.
std::optional<size_t> FindModifierRow(uint8_t bit);

// --- function catalogue of the editor ---
struct SFunctionRow {
    SAssignment assignment{};
    std::string_view name;
};

inline constexpr size_t kFunctionCatalogueSize = 42;
extern const std::array<SFunctionRow, kFunctionCatalogueSize> kFunctionCatalogue;

struct SFunctionGroup {
    size_t start;
    size_t count;
};
inline constexpr SFunctionGroup kBasicFunctions{0, 15};
inline constexpr SFunctionGroup kMultimediaFunctions{15, 18};
inline constexpr SFunctionGroup kOfficeFunctions{33, 9};

// Functions with a meaning of their own in the editor.
inline constexpr int kFunctionCombination = 6;
inline constexpr int kFunctionWindowsKey = 7;
inline constexpr int kFunctionSmartKey = 8;
inline constexpr int kFunctionDisabled = 9;
inline constexpr int kFunctionDpiShift = 13;

// --- mouse catalogue (macro events) ---
struct SMouseRow {
    uint16_t message = 0;
    uint8_t type = 0;
    uint8_t value1 = 0;
    // The macro event type code, bit 7 set for a press.
    uint8_t action = 0;
    std::string_view name;
};

inline constexpr size_t kMouseCatalogueSize = 15;
extern const std::array<SMouseRow, kMouseCatalogueSize> kMouseCatalogue;

// Language key of a mouse button bit; empty for anything else.
std::string_view MouseButtonName(uint8_t bit);

// --- names ---
// An assignment's name before translation: nothing, one language key, several language keys
// to be joined with "+" (a key combination), or a macro's own name.
struct SAssignmentName {
    enum class EKind { None, Key, Combination, Macro };
    EKind kind = EKind::None;
    std::vector<std::string_view> keys;
    std::string macroName;

    bool operator==(const SAssignmentName&) const = default;
};

inline constexpr std::string_view kUnknownAssignmentKey = "keyset_close_text";

// The name of `assignment`; macro bindings take their name from `macroNames` (the macro
// list in order).
SAssignmentName NameAssignment(const SAssignment& assignment,
                               std::span<const std::string> macroNames);

// The text shown: language keys through `translate`, each part of a combination on its own
// before the parts are joined; a macro's name as it stands.
using TranslateFunction = std::function<std::string(std::string_view key)>;
std::string AssignmentText(const SAssignmentName& name, const TranslateFunction& translate);

}  // namespace orvex
