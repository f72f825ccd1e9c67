/*
 * Holds the state of the key-function and macro pages while one key's assignment is edited, and
 * turns that state back into a three-byte assignment. Open decodes the assignment's first byte
 * into a page, a checked function and the extra values that function needs. The Choose and Set
 * methods change this state within their own limits, and Store encodes it again. Store falls back
 * to the assignment held since Open when the choices produce nothing. RenumberAfterMacroDelete
 * keeps the held assignments and the chosen macro on the same macros after one is deleted, and
 * StoreKeyAssignment writes a finished assignment into the profile document.
 */
#include "macros/key_assignment_editor.h"

#include <algorithm>

#include "macros/macro_store.h"
#include "profiles/json_value.h"

namespace orvex {
namespace {

// Searches only the slice [start, start + count) and compares whole assignments. The index
// returned is the position in the full catalogue, not within the group; no match gives none.
std::optional<int> FindFunction(const SAssignment& a, SFunctionGroup group) {
    for (size_t i = group.start; i < group.start + group.count; ++i) {
        if (kFunctionCatalogue[i].assignment == a) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

// Maps a single modifier bit to option 1 to 4, with left and right variants sharing an option. Any
// other value, including a combination of bits, gives 0, meaning no modifier.
int ModifierOptionOf(uint8_t bits) {
    switch (bits) {
        case kModLeftCtrl:
        case kModRightCtrl:
            return 1;
        case kModLeftShift:
        case kModRightShift:
            return 2;
        case kModLeftAlt:
        case kModRightAlt:
            return 3;
        case kModLeftWin:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

bool IsMouseOnlyFunction(int function) {
    return function == 5 || (function >= 10 && function <= kFunctionDpiShift);
}

// Starts from a default-constructed editor, so nothing from an earlier key survives. Current and
// previous both begin as `current`, and previous is what Store falls back to.
void CKeyAssignmentEditor::Open(const SAssignment& current, const SAssignment& defaultAssignment) {
    *this = CKeyAssignmentEditor();
    m_current = current;
    m_previous = current;
    m_default = defaultAssignment;
    // The function is checked exactly when one was found. An assignment that matches no catalogue
    // entry therefore opens with nothing checked.
    const auto check = [this](std::optional<int> function) {
        m_function = function;
        m_functionChecked = function.has_value();
    };
    switch (current[0]) {
        case kAssignMouseButton:
        case kAssignFireKey:
        case kAssignShowWindow:
        case kAssignDpiStep:
            check(FindFunction(current, kBasicFunctions));
            break;
        case kAssignDpiShift:
            check(kFunctionDpiShift);
            // The DPI value is stored little-endian in bytes 1 and 2: bytes 0x90 and 0x01 give
            // 0x01 * 256 + 0x90 = 400.
            m_dpiShift = current[2] * 256 + current[1];
            break;
        case kAssignKeyboard:
            // An exact right-Win modifier byte means the Windows-key function rather than a
            // combination, so it is tested first.
            if (current[1] == kModRightWin) {
                check(kFunctionWindowsKey);
                break;
            }
            check(kFunctionCombination);
            m_modifierOption = ModifierOptionOf(current[1]);
            // A usage that no ordinary key row holds is dropped, so the combination shows its
            // modifier with no key.
            if (FindOrdinaryKeyRowByUsage(current[2])) {
                m_capturedUsage = current[2];
            }
            break;
        case kAssignOffice:
            // Byte 2 is the offset within the Office group; for example, 3 checks function
            // kOfficeFunctions.start + 3. A value past the group leaves nothing checked.
            if (current[2] < kOfficeFunctions.count) {
                check(static_cast<int>(kOfficeFunctions.start + current[2]));
                m_subPage = EFunctionSubPage::Office;
            }
            break;
        case kAssignConsumer:
            if (const auto function = FindFunction(current, kMultimediaFunctions)) {
                check(function);
                m_subPage = EFunctionSubPage::Multimedia;
            }
            break;
        case kAssignMacro:
        case kAssignMacroRepeat:
            // Macro assignments open the Macros page and leave every function unchecked.
            m_page = EEditorPage::Macros;
            m_macro = current[1];
            if (current[0] == kAssignMacroRepeat) {
                m_stopWay = kStopWayRepeat;
                // A repeat count of 0 shows as 1.
                m_repeatCount = std::max<int>(1, current[2]);
            } else {
                // Capped below kStopWayRepeat, so a stored byte of 9 shows as way 3 instead of
                // becoming the repeat way.
                m_stopWay = std::min<int>(current[2], kStopWayRepeat - 1);
            }
            break;
        case kAssignSpecial:
            // Only the 0x02 and 0x00 forms are recognised; any other special value checks nothing.
            if (current[1] == 0x02) {
                check(kFunctionSmartKey);
                m_smartCount = std::max<int>(1, current[2]);
            } else if (current[1] == 0x00) {
                check(kFunctionDisabled);
            }
            break;
        default:
            break;
    }
}

// Out-of-range indices are ignored. Unchecking a function other than the checked one leaves the
// check alone, but unchecking the combination always clears its modifier and key.
bool CKeyAssignmentEditor::ChooseFunction(int index, bool checked) {
    if (index < 0 || index >= static_cast<int>(kFunctionCatalogueSize)) {
        return false;
    }
    if (!checked) {
        if (m_function == index) {
            m_functionChecked = false;
        }
        if (index == kFunctionCombination) {
            m_modifierOption = 0;
            m_capturedUsage = 0;
        }
        return false;
    }
    m_function = index;
    m_functionChecked = true;
    // The sub-page follows the catalogue's layout, with Multimedia entries before the Office ones.
    // Basic functions, which lie below Multimedia, leave the sub-page as it was.
    if (index >= static_cast<int>(kMultimediaFunctions.start) &&
        index < static_cast<int>(kOfficeFunctions.start)) {
        m_subPage = EFunctionSubPage::Multimedia;
    } else if (index >= static_cast<int>(kOfficeFunctions.start)) {
        m_subPage = EFunctionSubPage::Office;
    }
    return index == kFunctionCombination;
}

void CKeyAssignmentEditor::ChooseModifier(int option) {
    if (option >= 0 && option < kModifierOptionCount) {
        m_modifierOption = option;
        m_function = kFunctionCombination;
        m_functionChecked = true;
    }
}

// Rows before kFirstOrdinaryKeyRow and rows without a keyboard assignment are refused. The usage
// taken is therefore always one that an ordinary key row produces.
bool CKeyAssignmentEditor::OnCapturedKey(const SKeyEvent& event) {
    const auto row = FindKeyRowByScanCode(event.scanCode, event.extended);
    if (!row || *row < kFirstOrdinaryKeyRow ||
        kKeyCatalogue[*row].assignment[0] != kAssignKeyboard) {
        return false;
    }
    m_capturedUsage = kKeyCatalogue[*row].assignment[2];
    return true;
}

void CKeyAssignmentEditor::SetSmartCount(int count) {
    m_smartCount = std::clamp(count, 1, kMaxSmartCount);
}

int CKeyAssignmentEditor::DpiShiftFocusLost() {
    // Raises any value below kMinDpiShift but keeps larger ones; only Store applies the 16-bit
    // cap.
    m_dpiShift = std::max(m_dpiShift, kMinDpiShift);
    return m_dpiShift;
}

void CKeyAssignmentEditor::SetStopWay(int index) {
    // The top value, kStopWayRepeat, selects the repeat form in Store.
    m_stopWay = std::clamp(index, 0, kStopWayRepeat);
}

int CKeyAssignmentEditor::SetRepeatCount(int count) {
    m_repeatCount = std::clamp(count, 1, kMaxRepeatCount);
    return m_repeatCount;
}

SAssignment CKeyAssignmentEditor::Store() {
    // Starting from the previous assignment means that nothing checked, a combination with neither
    // modifier nor key, or an unset or out-of-range macro all store that assignment unchanged.
    SAssignment result = m_previous;
    if (m_page == EEditorPage::Functions) {
        if (m_function && m_functionChecked) {
            const int function = *m_function;
            if (function == kFunctionCombination) {
                const uint8_t modifier =
                    m_modifierOption == 0 ? 0 : static_cast<uint8_t>(1u << (m_modifierOption - 1));
                if (modifier != 0 || m_capturedUsage != 0) {
                    result = {kAssignKeyboard, modifier, m_capturedUsage};
                }
            } else if (function == kFunctionSmartKey) {
                result = {kAssignSpecial, 0x02, static_cast<uint8_t>(m_smartCount)};
            } else if (function == kFunctionDpiShift) {
                // Clamped into 16 bits before the split, so 70000 becomes 65535 and is stored as
                // 0xFF, 0xFF. The clamped value is also written back to the field.
                const int dpi = std::clamp(m_dpiShift, kMinDpiShift, 0xFFFF);
                m_dpiShift = dpi;
                result = {kAssignDpiShift, static_cast<uint8_t>(dpi & 0xFF),
                          static_cast<uint8_t>(dpi >> 8)};
            } else {
                result = kFunctionCatalogue[static_cast<size_t>(function)].assignment;
            }
        }
    } else if (m_macro && *m_macro < kMaxMacros) {
        const auto number = static_cast<uint8_t>(*m_macro);
        // The stop way picks the form: the repeat way stores the repeat count in byte 2, and any
        // other way stores the way itself.
        result = m_stopWay == kStopWayRepeat
                     ? SAssignment{kAssignMacroRepeat, number, static_cast<uint8_t>(m_repeatCount)}
                     : SAssignment{kAssignMacro, number, static_cast<uint8_t>(m_stopWay)};
    }
    m_current = result;
    return result;
}

// A held assignment changes only when RenumberMacroBinding gives a value. The chosen macro is
// cleared if it was the one deleted and moves down by one if it came after it; with macro 2
// deleted, 3 becomes 2.
void CKeyAssignmentEditor::RenumberAfterMacroDelete(int deleted) {
    if (const auto renumbered = RenumberMacroBinding(m_previous, deleted, m_default)) {
        m_previous = *renumbered;
    }
    if (const auto renumbered = RenumberMacroBinding(m_current, deleted, m_default)) {
        m_current = *renumbered;
    }
    if (m_macro) {
        if (*m_macro == static_cast<size_t>(deleted)) {
            m_macro.reset();
        } else if (*m_macro > static_cast<size_t>(deleted)) {
            --*m_macro;
        }
    }
}

EStoreResult StoreKeyAssignment(CStorage& storage, const std::filesystem::path& path, int element,
                                size_t key, const SAssignment& assignment) {
    // Refuses an invalid device index before opening the document.
    if (!IsValidDeviceIndex(element)) {
        return EStoreResult::NotStored;
    }
    return ModifyDeviceElement(storage, path, element, [&](Json::Value& device) {
        Json::Value& keys = device["KeyList"];
        // The callback writes nothing and returns false when KeyList is not an array, is too short
        // for `key`, or holds no object at that index.
        if (!keys.isArray() || key >= keys.size() ||
            !keys[static_cast<Json::ArrayIndex>(key)].isObject()) {
            return false;
        }
        WriteInt(keys[static_cast<Json::ArrayIndex>(key)], "Assignment",
                 static_cast<int>(PackAssignment(assignment)));
        return true;
    });
}

}  // namespace orvex
