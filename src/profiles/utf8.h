#pragma once
// Text in our files is UTF-8. Old files may carry bytes of a legacy code page; those are
// repaired on the way in so that no invalid sequence reaches the rest of the program.

#include <string>
#include <string_view>

namespace orvex {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool IsValidUtf8(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD, one replacement per maximal
// ill-formed subpart (so ASCII bytes are never swallowed by a broken sequence before them).
std::string RepairUtf8(std::string_view text);

}  // namespace orvex
