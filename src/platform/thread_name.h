#pragma once
// Names the calling thread as tools (top, perf, /proc/PID/task/*/comm) show it, so that each
// thread's cost can be told apart.

#include <string_view>

namespace orvex {

// Names the calling thread; the kernel keeps at most 15 characters, the rest is cut.
void SetThreadName(std::string_view name);

}  // namespace orvex
