/*
 * Sends each trace line to the innermost live CTraceCapture and, when ORVEX_TRACE is set to
 * anything but empty or "0", to stderr. Captures form a stack through m_previous, linked and
 * unlinked under g_sinkLock, while each capture guards its own lines with its own mutex.
 */
#include "platform/trace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace orvex {
namespace {

// The sink is process-wide, like the debugger output it stands for.
std::mutex g_sinkLock;
CTraceCapture* g_capture = nullptr;

bool StderrWanted() {
    // The environment is read once, on the first call; later changes to ORVEX_TRACE are not seen.
    static const bool wanted = [] {
        const char* v = std::getenv("ORVEX_TRACE");
        return v != nullptr && *v != '\0' && std::string_view(v) != "0";
    }();
    return wanted;
}

}  // namespace

bool TraceEnabled() {
    if (StderrWanted()) {
        return true;
    }
    std::lock_guard lock(g_sinkLock);
    return g_capture != nullptr;
}

void Trace(std::string_view line) {
    {
        std::lock_guard lock(g_sinkLock);
        if (g_capture != nullptr) {
            g_capture->Add(line);
        }
    }
    if (StderrWanted()) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
}

void TraceF(const char* format, ...) {
    if (!TraceEnabled()) {
        return;
    }
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had, so a longer line is cut to what
    // fits: n = 1500 gives 1023 characters.
    if (n < 0) {
        return;
    }
    Trace(std::string_view(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1)));
}

CTraceCapture::CTraceCapture() {
    std::lock_guard lock(g_sinkLock);
    m_previous = g_capture;
    g_capture = this;
}

CTraceCapture::~CTraceCapture() {
    std::lock_guard lock(g_sinkLock);
    // Unlinks only when this capture is still the innermost one.
    if (g_capture == this) {
        g_capture = m_previous;
    }
}

std::vector<std::string> CTraceCapture::Lines() const {
    std::lock_guard lock(m_lock);
    return m_lines;
}

void CTraceCapture::Clear() {
    std::lock_guard lock(m_lock);
    m_lines.clear();
}

void CTraceCapture::Add(std::string_view line) {
    std::lock_guard lock(m_lock);
    m_lines.emplace_back(line);
}

}  // namespace orvex
