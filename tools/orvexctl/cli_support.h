#pragma once
// Shared by orvexctl's command groups: exit codes, number arguments, and the output and error
// lines.

#include <cstdio>
#include <string_view>

namespace orvex::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// A whole number in [min, max]: decimal, or with base 0 also 0x.. and 0...
bool ParseInteger(std::string_view text, long min, long max, long* value, int base = 10);

class CReporter {
  public:
    CReporter(std::FILE* out, std::FILE* err) : m_out(out), m_err(err) {}

    __attribute__((format(printf, 2, 3))) void Out(const char* format, ...) const;
    // "orvexctl: " and the message on the error stream; returns kExitFailed.
    __attribute__((format(printf, 2, 3))) int Fail(const char* format, ...) const;

  private:
    std::FILE* m_out;
    std::FILE* m_err;
};

}  // namespace orvex::cli
