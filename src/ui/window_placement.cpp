/*
 * Chooses the main window's display scale and size. MonitorDpi turns the monitor's full size into
 * 96, 144 or 192; for example, 2560 × 1440 gives 144, because it exceeds 2175 × 1350 but not 2900
 * × 1800. ChoosePlacement tries kScales from that value downward and keeps the first scaled size
 * that fits the available area.
 */
#include "ui/window_placement.h"

#include <algorithm>
#include <array>

#include "ui/skin_dpi.h"

namespace orvex {

namespace {

constexpr std::array<int, 7> kScales = {192, 168, 144, 120, 96, 72, 48};

QSize ScaledSize(QSize base, int dpi) {
    return {ScaleToDpi(base.width(), dpi), ScaleToDpi(base.height(), dpi)};
}

bool Fits(QSize size, QSize area) {
    return size.width() <= area.width() && size.height() <= area.height();
}

}  // namespace

int MonitorDpi(QSize monitor) {
    int dpi = 96;
    if (monitor.width() > 2175 && monitor.height() > 1350) {
        dpi = 144;
        if (monitor.width() > 2900 && monitor.height() > 1800) {
            dpi = 192;
        }
    }
    return dpi;
}

SPlacement ChoosePlacement(QSize monitor, QSize available, QSize base) {
    const int wanted = MonitorDpi(monitor);
    // An empty available area is treated as the whole monitor.
    if (available.isEmpty()) {
        available = monitor;
    }
    SPlacement placement{wanted, ScaledSize(base, wanted)};
    for (const int dpi : kScales) {
        if (dpi > wanted) {
            continue;
        }
        placement = {dpi, ScaledSize(base, dpi)};
        if (Fits(placement.size, available)) {
            return placement;
        }
    }
    // Even the smallest scale is too large: the window takes what there is.
    placement.size = placement.size.boundedTo(available);
    return placement;
}

}  // namespace orvex
