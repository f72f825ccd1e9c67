#pragma once
// Diagnostic trace lines. The system writes its state changes and every command frame here;
// they reach stderr only when ORVEX_TRACE is set. Never pass secrets to these functions.

#include <cstdarg>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// Writes one line (without its end-of-line) to the current sink.
void Trace(std::string_view line);

// printf-style form of Trace.
void TraceF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether anything listens; callers may skip formatting work when not.
bool TraceEnabled();

// Collects the trace lines written while it lives (tests and diagnostics tools).
// Captures nest: the innermost one receives the lines.
class CTraceCapture {
  public:
    CTraceCapture();
    ~CTraceCapture();
    CTraceCapture(const CTraceCapture&) = delete;
    CTraceCapture& operator=(const CTraceCapture&) = delete;

    std::vector<std::string> Lines() const;
    void Clear();

  private:
    friend void Trace(std::string_view line);
    void Add(std::string_view line);

    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
    CTraceCapture* m_previous = nullptr;
};

}  // namespace orvex
