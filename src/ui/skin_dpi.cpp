#include "ui/skin_dpi.h"

#include "platform/trace.h"

namespace orvex {

int AcceptDpi(int dpi, const QString& windowName) {
    if (IsAcceptedDpi(dpi)) {
        return dpi;
    }
    Trace((windowName + QStringLiteral("_WND DPI SET ERROR")).toStdString());
    return kDefaultDpi;
}

}  // namespace orvex
