#include "platform/thread_name.h"

#include <pthread.h>

#include <algorithm>
#include <array>

namespace orvex {

void SetThreadName(std::string_view name) {
    // 16 bytes with the terminator: a longer name is refused whole, so it is cut here.
    std::array<char, 16> text{};
    const size_t length = std::min(name.size(), text.size() - 1);
    std::copy_n(name.begin(), length, text.begin());
    ::pthread_setname_np(::pthread_self(), text.data());
}

}  // namespace orvex
