#pragma once
// Identifiers of stored items (macros, light animations, game modes): the local time to the
// millisecond, "2019_03_07_14_05_09_042". An identifier also names the item's file, and some
// arrive from downloads, so only identifiers of a safe shape ever become file names.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvex {

struct SLocalTime {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Source of the local time; tests give a fixed one.
class IClock {
  public:
    virtual ~IClock() = default;
    virtual SLocalTime LocalNow() const = 0;
};

class CSystemClock final : public IClock {
  public:
    SLocalTime LocalNow() const override;
};

inline constexpr size_t kMaxIdentifierLength = 64;

// "%d_%02d_%02d_%02d_%02d_%02d_%03d" of the seven fields.
std::string FormatIdentifier(const SLocalTime& time);

// A new identifier from the clock's current local time.
std::string NewIdentifier(const IClock& clock);

// Letters, digits, '_' and '-' only, 1 to kMaxIdentifierLength characters.
bool IsValidIdentifier(std::string_view identifier);

}  // namespace orvex
