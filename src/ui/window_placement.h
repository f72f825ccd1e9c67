#pragma once
// Where the main window goes and at which display scale: the scale follows the monitor's size,
// and steps down while the window would not fit the monitor's available area (a laptop's
// 1366 × 768 screen with its panel still shows the whole window).

#include <QSize>

namespace orvex {

// The window's size at 96 dots per inch once placed.
inline constexpr QSize kPlacedBaseSize{1450, 900};

struct SPlacement {
    int dpi = 96;
    QSize size;  // the window's size at that scale, never beyond the available area
    bool operator==(const SPlacement&) const = default;
};

// The scale a monitor of that full size asks for: 96; 144 above 2175 × 1350; 192 above
// 2900 × 1800 (both limits exceeded each time).
int MonitorDpi(QSize monitor);

// The placement on a monitor of `monitor` size whose free area is `available`.
SPlacement ChoosePlacement(QSize monitor, QSize available, QSize base = kPlacedBaseSize);

}  // namespace orvex
