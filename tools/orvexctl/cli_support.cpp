/*
 * Backs the shared CLI helpers: range-checked integer parsing and printf-style writers for the
 * output and error streams.
 */
#include "cli_support.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string>

namespace orvex::cli {

bool ParseInteger(std::string_view text, long min, long max, long* value, int base) {
    if (text.empty()) {
        return false;
    }
    // strtol needs a terminated string, so the view is copied.
    const std::string s(text);
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, base);
    // Rejects overflow, text with no digits, trailing characters such as "12x", and values outside
    // [min, max]. On failure *value is left unchanged.
    if (errno != 0 || end == s.c_str() || *end != '\0' || v < min || v > max) {
        return false;
    }
    *value = v;
    return true;
}

void CReporter::Out(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    std::vfprintf(m_out, format, args);
    va_end(args);
}

int CReporter::Fail(const char* format, ...) const {
    std::fputs("orvexctl: ", m_err);
    va_list args;
    va_start(args, format);
    std::vfprintf(m_err, format, args);
    va_end(args);
    std::fputc('\n', m_err);
    return kExitFailed;
}

}  // namespace orvex::cli
