#pragma once
// The store logic of the key-function and macro pages of the device settings editor, without
// a window: what the pages show for the assignment being edited, the user's choices, and the
// assignment that confirming stores.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "macros/assignment_catalogue.h"
#include "macros/input_capture.h"
#include "profiles/profile_data.h"
#include "profiles/profile_document.h"
#include "profiles/storage.h"

namespace orvex {

inline constexpr int kModifierOptionCount = 5;  // "check_com_key_0" to "check_com_key_4"
inline constexpr int kStopWayRepeat = 4;        // "macro_stop_way_combo" item with a count
inline constexpr int kMinDpiShift = 50;
inline constexpr int kMaxSmartCount = 255;
inline constexpr int kMaxRepeatCount = 255;

enum class EEditorPage { Functions = 0, Macros = 1 };
enum class EFunctionSubPage { Basic = 0, Multimedia = 1, Office = 2 };

// Functions a keyboard does not offer (the DPI options and the fire key).
bool IsMouseOnlyFunction(int function);

class CKeyAssignmentEditor {
  public:
    // Shows `current` (the key's "Assignment"); `defaultAssignment` is its factory function.
    void Open(const SAssignment& current, const SAssignment& defaultAssignment);

    const SAssignment& Current() const { return m_current; }
    const SAssignment& Previous() const { return m_previous; }
    EEditorPage Page() const { return m_page; }
    EFunctionSubPage SubPage() const { return m_subPage; }
    std::optional<int> Function() const { return m_function; }
    bool FunctionChecked() const { return m_functionChecked; }
    int ModifierOption() const { return m_modifierOption; }
    uint8_t CapturedUsage() const { return m_capturedUsage; }
    int SmartCount() const { return m_smartCount; }
    int DpiShift() const { return m_dpiShift; }
    std::optional<size_t> Macro() const { return m_macro; }
    int StopWay() const { return m_stopWay; }
    int RepeatCount() const { return m_repeatCount; }

    void SetPage(EEditorPage page) { m_page = page; }
    // Checks or unchecks function `index`. Unchecking the combination clears its modifier and
    // key. Returns whether a key-combination capture (mode 1) should now run.
    bool ChooseFunction(int index, bool checked);
    // Checks modifier option 0 to 4; the combination capture should then run.
    void ChooseModifier(int option);
    // A key captured for the combination: only ordinary keys count. Returns whether it was
    // taken.
    bool OnCapturedKey(const SKeyEvent& event);
    void SetSmartCount(int count);
    // The DPI box; a value below 50 is raised when the box loses focus (or when storing).
    void SetDpiShift(int dpi) { m_dpiShift = dpi; }
    int DpiShiftFocusLost();
    void ChooseMacro(std::optional<size_t> macro) { m_macro = macro; }
    void SetStopWay(int index);
    // Kept between 1 and 255; returns the value kept.
    int SetRepeatCount(int count);

    // The assignment confirming stores; it also becomes the current one.
    SAssignment Store();

    // Macro `deleted` is gone: the assignments held here follow the renumbered bindings, so
    // that a restored previous assignment never points at another macro.
    void RenumberAfterMacroDelete(int deleted);

  private:
    SAssignment m_current{};
    SAssignment m_previous{};
    SAssignment m_default{};
    EEditorPage m_page = EEditorPage::Functions;
    EFunctionSubPage m_subPage = EFunctionSubPage::Basic;
    std::optional<int> m_function;
    bool m_functionChecked = false;
    int m_modifierOption = 0;
    uint8_t m_capturedUsage = 0;
    int m_smartCount = 1;
    int m_dpiShift = 0;
    std::optional<size_t> m_macro;
    int m_stopWay = 0;
    int m_repeatCount = 1;
};

// Writes `assignment` as key `key`'s "Assignment" of "Device"[element] in the document at
// `path`. Nothing is written when the document cannot be read or has no such key.
EStoreResult StoreKeyAssignment(CStorage& storage, const std::filesystem::path& path, int element,
                                size_t key, const SAssignment& assignment);

}  // namespace orvex
