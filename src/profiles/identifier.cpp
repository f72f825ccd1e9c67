/*
 * Makes identifiers from the local wall-clock time and checks the shape of identifiers.
 * CSystemClock reads the time and FormatIdentifier prints its seven fields joined by underscores.
 * NewIdentifier chains the two, and IsValidIdentifier decides which strings may become file names.
 */
#include "profiles/identifier.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace orvex {

SLocalTime CSystemClock::LocalNow() const {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    SLocalTime time;
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted to calendar values.
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
    // Nanoseconds truncate to milliseconds: 42,999,999 ns gives 42.
    time.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return time;
}

std::string FormatIdentifier(const SLocalTime& time) {
    char buffer[96];
    const int n =
        std::snprintf(buffer, sizeof buffer, "%d_%02d_%02d_%02d_%02d_%02d_%03d", time.year,
                      time.month, time.day, time.hour, time.minute, time.second, time.millisecond);
    if (n <= 0) {
        return std::string();
    }
    return std::string(buffer, std::min(static_cast<size_t>(n), sizeof buffer - 1));
}

std::string NewIdentifier(const IClock& clock) {
    return FormatIdentifier(clock.LocalNow());
}

bool IsValidIdentifier(std::string_view identifier) {
    if (identifier.empty() || identifier.size() > kMaxIdentifierLength) {
        return false;
    }
    for (const char c : identifier) {
        // ASCII only, so no '.', '/' or space can reach a file name.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace orvex
