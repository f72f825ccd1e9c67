/*
 * Checks a window's requested dpi against the accepted scales and rewrites the pixel lengths of a
 * Qt style sheet for a chosen dpi, so that a layout written at 96 dpi can be shown at other
 * scales.
 */
#include "ui/skin_dpi.h"

#include <QRegularExpression>
#include <cmath>

#include "platform/trace.h"

namespace orvex {

int AcceptDpi(int dpi, const QString& windowName) {
    if (IsAcceptedDpi(dpi)) {
        return dpi;
    }
    Trace((windowName + QStringLiteral("_WND DPI SET ERROR")).toStdString());
    return kDefaultDpi;
}

QString ScaleStyleSheet(const QString& sheet, int dpi) {
    static const QRegularExpression kPixels(QStringLiteral("(?<![\\w#.])(\\d+(?:\\.\\d+)?)px\\b"));
    QString out;
    out.reserve(sheet.size());
    qsizetype last = 0;
    for (auto it = kPixels.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const double base = m.captured(1).toDouble();
        // For example, 12px at 144 dpi gives 12 * 144 / 96 = 18, while 0.5px at 48 dpi gives 0.25,
        // which rounds to 0 and is then raised to 1.
        long scaled = std::lround(base * dpi / kDefaultDpi);
        if (base > 0.0 && scaled < 1) {
            scaled = 1;
        }
        out += QStringView(sheet).mid(last, m.capturedStart() - last);
        out += QString::number(scaled) + QStringLiteral("px");
        last = m.capturedEnd();
    }
    out += QStringView(sheet).mid(last);
    return out;
}

}  // namespace orvex
