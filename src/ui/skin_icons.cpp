/*
 * Draws the title-bar and notice glyphs and the application logo as vector shapes into transparent
 * pixmaps. Every shape is given on a 24 x 24 grid. PaintGlyph and PaintAppLogo size the pixmap for
 * the device pixel ratio and scale the painter so the grid fills the requested logical size.
 * GlyphIcon and AppIcon then collect several such pixmaps into a QIcon.
 */
#include "ui/skin_icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace orvex {

namespace {

// Glyphs are drawn on a 24 x 24 grid and scaled to the requested size.
constexpr qreal kGrid = 24.0;

// Builds one closed outline of 8 straight-edged teeth. Each tooth climbs from radius 7.2 at 13
// degrees before its centre to radius 9.6 at 7 degrees before, crosses to 7 degrees after, and
// falls back at 13 degrees after. For the tooth at 45 degrees the points lie at 32, 38, 52 and 58
// degrees, and the root then runs to 77 degrees, where the next tooth starts.
QPainterPath GearPath() {
    constexpr int kTeeth = 8;
    constexpr qreal kOuter = 9.6;
    constexpr qreal kInner = 7.2;
    constexpr qreal kStep = 360.0 / kTeeth;
    const auto at = [](qreal degrees, qreal radius) {
        const qreal r = degrees * std::numbers::pi / 180.0;
        return QPointF(12.0 + radius * std::cos(r), 12.0 + radius * std::sin(r));
    };
    QPainterPath path;
    for (int i = 0; i < kTeeth; ++i) {
        const qreal a = i * kStep;
        const QPointF p0 = at(a - 13.0, kInner);
        if (i == 0) {
            path.moveTo(p0);
        } else {
            // This point equals the previous tooth's last point, so the segment has zero length
            // and only keeps the path continuous.
            path.lineTo(p0);
        }
        path.lineTo(at(a - 7.0, kOuter));
        path.lineTo(at(a + 7.0, kOuter));
        path.lineTo(at(a + 13.0, kInner));
        path.lineTo(at(a + kStep - 13.0, kInner));
    }
    path.closeSubpath();
    return path;
}

QPainterPath CloudPath() {
    QPainterPath left;
    left.addEllipse(QPointF(8.0, 14.5), 4.0, 4.0);
    QPainterPath top;
    top.addEllipse(QPointF(13.0, 11.0), 5.2, 5.2);
    QPainterPath right;
    right.addEllipse(QPointF(17.5, 14.8), 3.7, 3.7);
    QPainterPath base;
    // The rectangle fills the space under the circles; its bottom at 18.5 matches the lowest
    // points of the left circle (14.5 + 4) and the right circle (14.8 + 3.7), which gives a flat
    // base.
    base.addRect(QRectF(8.0, 14.5, 9.5, 4.0));
    // Uniting and simplifying leaves a single outline, so the stroked cloud shows no lines where
    // the circles overlap.
    return left.united(top).united(right).united(base).simplified();
}

void DrawGlyph(QPainter& p, EGlyph glyph, const QColor& color) {
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
        case EGlyph::Minimise:
            p.drawLine(QPointF(6.5, 12.5), QPointF(17.5, 12.5));
            break;
        case EGlyph::Maximise:
            p.drawRoundedRect(QRectF(6.5, 6.5, 11.0, 11.0), 1.5, 1.5);
            break;
        case EGlyph::Restore: {
            p.drawRoundedRect(QRectF(6.0, 9.0, 9.0, 9.0), 1.5, 1.5);
            // The back square is an open path from (9, 9) to (15, 15) that stops on the front
            // square's top and right edges, so no line runs inside the front square.
            QPainterPath back;
            back.moveTo(9.0, 9.0);
            back.lineTo(9.0, 6.0);
            back.lineTo(18.0, 6.0);
            back.lineTo(18.0, 15.0);
            back.lineTo(15.0, 15.0);
            p.drawPath(back);
            break;
        }
        case EGlyph::Close:
            p.drawLine(QPointF(7.0, 7.0), QPointF(17.0, 17.0));
            p.drawLine(QPointF(17.0, 7.0), QPointF(7.0, 17.0));
            break;
        case EGlyph::Skin: {
            const QRectF disc(4.5, 4.5, 15.0, 15.0);
            p.drawEllipse(disc);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            // Pie angles are in sixteenths of a degree: starting at 90 degrees (the top) and
            // sweeping 180 degrees counterclockwise fills the left half of a disc inset 2.5 from
            // the ring.
            p.drawPie(disc.adjusted(2.5, 2.5, -2.5, -2.5), 90 * 16, 180 * 16);
            break;
        }
        case EGlyph::GameMode: {
            // A corner radius of 5.5, half the height of 11, rounds the ends into semicircles.
            p.drawRoundedRect(QRectF(2.5, 7.0, 19.0, 11.0), 5.5, 5.5);
            p.drawLine(QPointF(6.5, 12.5), QPointF(10.5, 12.5));
            p.drawLine(QPointF(8.5, 10.5), QPointF(8.5, 14.5));
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(15.2, 11.3), 1.2, 1.2);
            p.drawEllipse(QPointF(17.6, 13.7), 1.2, 1.2);
            break;
        }
        case EGlyph::Cloud:
            p.drawPath(CloudPath());
            break;
        case EGlyph::SmartEyes: {
            QPainterPath eye;
            eye.moveTo(2.5, 12.0);
            eye.quadTo(12.0, 2.0, 21.5, 12.0);
            eye.quadTo(12.0, 22.0, 2.5, 12.0);
            p.drawPath(eye);
            p.drawEllipse(QPointF(12.0, 12.0), 3.4, 3.4);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(12.0, 12.0), 1.3, 1.3);
            break;
        }
        case EGlyph::Settings:
            p.drawPath(GearPath());
            p.drawEllipse(QPointF(12.0, 12.0), 3.0, 3.0);
            break;
        case EGlyph::Plug: {
            pen.setWidthF(1.2);
            p.setPen(pen);
            p.drawRoundedRect(QRectF(7.5, 8.0, 9.0, 7.0), 1.5, 1.5);
            p.drawLine(QPointF(10.0, 8.0), QPointF(10.0, 4.5));
            p.drawLine(QPointF(14.0, 8.0), QPointF(14.0, 4.5));
            p.drawLine(QPointF(10.5, 15.0), QPointF(10.5, 17.0));
            p.drawLine(QPointF(13.5, 15.0), QPointF(13.5, 17.0));
            p.drawLine(QPointF(10.5, 17.0), QPointF(13.5, 17.0));
            QPainterPath cable;
            cable.moveTo(12.0, 17.0);
            cable.cubicTo(12.0, 21.0, 17.0, 19.0, 19.5, 21.5);
            p.drawPath(cable);
            break;
        }
    }
}

}  // namespace

QPixmap PaintGlyph(EGlyph glyph, int size, const QColor& color, qreal devicePixelRatio) {
    // The pixmap is sized in device pixels and is never smaller than 1: size 16 at ratio 1.5 gives
    // 24. The painter then works in logical pixels, so scaling by size / 24 (16 / 24 here) maps
    // the grid onto the glyph.
    const int pixels = std::max(1, int(std::lround(size * devicePixelRatio)));
    QPixmap pixmap(pixels, pixels);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kGrid, size / kGrid);
    DrawGlyph(p, glyph, color);
    return pixmap;
}

QIcon GlyphIcon(EGlyph glyph, int size, const QColor& normal, const QColor& active) {
    QIcon icon;
    // Pixmaps at ratios 1 and 2 let the icon pick a sharp image on both normal and double-density
    // screens; Active and Selected share the active colour.
    for (const qreal ratio : {1.0, 2.0}) {
        icon.addPixmap(PaintGlyph(glyph, size, normal, ratio), QIcon::Normal);
        icon.addPixmap(PaintGlyph(glyph, size, active, ratio), QIcon::Active);
        icon.addPixmap(PaintGlyph(glyph, size, active, ratio), QIcon::Selected);
    }
    return icon;
}

QPixmap PaintAppLogo(int size, qreal devicePixelRatio) {
    const int pixels = std::max(1, int(std::lround(size * devicePixelRatio)));
    QPixmap pixmap(pixels, pixels);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kGrid, size / kGrid);
    QLinearGradient fill(QPointF(0, 0), QPointF(kGrid, kGrid));
    fill.setColorAt(0.0, QColor(0x3d, 0xe0, 0xc0));
    fill.setColorAt(1.0, QColor(0x1f, 0x8f, 0xb8));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(1.0, 1.0, 22.0, 22.0), 6.0, 6.0);
    // A ring open at the upper right, with a dot in its middle.
    QPen ring(QColor(0x10, 0x14, 0x1a), 2.8, Qt::SolidLine, Qt::RoundCap);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    // Arcs start at 3 o'clock and run counterclockwise: starting at 75 degrees and sweeping 300
    // ends at 15, which leaves a 60-degree gap between 15 and 75.
    p.drawArc(QRectF(6.0, 6.0, 12.0, 12.0), 75 * 16, 300 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x10, 0x14, 0x1a));
    p.drawEllipse(QPointF(12.0, 12.0), 2.0, 2.0);
    return pixmap;
}

QIcon AppIcon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(PaintAppLogo(size));
    }
    return icon;
}

}  // namespace orvex
