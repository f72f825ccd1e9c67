#pragma once
// Display scales a window accepts, in dots per inch; 96 is the unscaled size.

#include <QString>
#include <array>

namespace orvex {

inline constexpr int kDefaultDpi = 96;
inline constexpr std::array<int, 7> kAcceptedDpis = {48, 72, 96, 120, 144, 168, 192};

constexpr bool IsAcceptedDpi(int dpi) {
    for (const int accepted : kAcceptedDpis) {
        if (accepted == dpi) {
            return true;
        }
    }
    return false;
}

// The scale to use: dpi when accepted, otherwise 96 after the trace
// "<windowName>_WND DPI SET ERROR".
int AcceptDpi(int dpi, const QString& windowName);

// A style sheet with every pixel length ("12px") scaled from 96 dpi to dpi; a length that was
// not zero stays at least one pixel, so thin borders do not vanish.
QString ScaleStyleSheet(const QString& sheet, int dpi);

// A length at 96 dpi scaled to dpi, rounded to the nearest pixel.
constexpr int ScaleToDpi(int length, int dpi) {
    const long long scaled = static_cast<long long>(length) * dpi;
    return static_cast<int>(scaled >= 0 ? (scaled + kDefaultDpi / 2) / kDefaultDpi
                                        : (scaled - kDefaultDpi / 2) / kDefaultDpi);
}

}  // namespace orvex
