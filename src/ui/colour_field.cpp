/*
 * Draws a hue and saturation field at full value and lets the user pick a colour from it. The
 * field is the widget's rectangle inset by the marker radius. ColourAt maps a point to a colour,
 * PositionOf maps a colour back to a point, and the painted spectrum is built pixel by pixel
 * through ColourAt, so what is drawn matches what is picked. The spectrum image is cached and
 * rebuilt only when the field's size changes. Resizing or SetMetrics drops the cache and places
 * the marker again. A press starts a drag, moves update the marker and colour silently, and the
 * release emits ColourChosen once.
 */
#include "ui/colour_field.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace orvex {

CColourField::CColourField(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::CrossCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CColourField::SetMetrics(int markerRadius, int cornerRadius) {
    // The radius is at least 2 and is also the field's margin, so changing it moves and resizes
    // the field.
    m_markerRadius = std::max(2, markerRadius);
    m_corner = std::max(0, cornerRadius);
    // Dropping the cache makes the next paint rebuild the spectrum for the new field, even when
    // the new field happens to keep its old size.
    m_spectrum = QImage();
    // The field's origin moved with the margin, so the marker's position is taken again from the
    // current colour.
    m_marker = PositionOf(m_colour);
    update();
}

QSize CColourField::sizeHint() const {
    return {360, 120};
}

QSize CColourField::minimumSizeHint() const {
    return {120, 48};
}

// With the preferred size of 360 by 120 and a radius of 6, the field is 348 by 108 with its top
// left at (6, 6).
QRect CColourField::Field() const {
    // Room for the marker at the edges.
    return rect().adjusted(m_markerRadius, m_markerRadius, -m_markerRadius, -m_markerRadius);
}

QRgb CColourField::ColourAt(const QPoint& pos) const {
    const QRect field = Field();
    // A field under 2 pixels wide or high would divide by zero below (width - 1 or height - 1), so
    // it gives white instead.
    if (field.width() < 2 || field.height() < 2) {
        return 0xFFFFFF;
    }
    // The offsets are clamped to 0..width-1 and 0..height-1, so points in the margin or outside
    // the widget pick the nearest edge colour.
    const double x = std::clamp(pos.x() - field.left(), 0, field.width() - 1);
    const double y = std::clamp(pos.y() - field.top(), 0, field.height() - 1);
    // The first column is hue 0 and the last is 359 degrees; with a width of 348, x = 347 gives
    // 359 and x = 0 gives 0.
    const double hue = x / (field.width() - 1) * 359.0;
    // The top row has saturation 1 and the bottom row 0, which at full value is white.
    const double saturation = 1.0 - y / (field.height() - 1);
    // The alpha byte is masked off so results compare as plain 0xRRGGBB values.
    return QColor::fromHsvF(float(hue / 360.0), float(saturation), 1.0f).rgb() & 0xFFFFFFu;
}

QPoint CColourField::PositionOf(QRgb rgb) const {
    const QRect field = Field();
    const QColor colour = QColor::fromRgb(rgb);
    // hsvHueF is -1 for a colour with no hue, so the clamp puts greys and white at hue 0; white
    // also has saturation 0 and lands in the bottom left corner.
    const float hue = std::max(0.0f, colour.hsvHueF());  // greys have no hue: the left edge
    const float saturation = colour.hsvSaturationF();
    // Pure red (hue 0, saturation 1) maps to the field's top left; positions are rounded to the
    // nearest pixel.
    return {field.left() + int(std::lround(hue * (field.width() - 1))),
            field.top() + int(std::lround((1.0f - saturation) * (field.height() - 1)))};
}

void CColourField::SetColour(QRgb rgb) {
    // Colours from outside lose their alpha byte here as well, matching what ColourAt returns.
    m_colour = rgb & 0xFFFFFFu;
    // During a drag the marker stays under the pointer; only the stored colour is replaced.
    if (!m_dragging) {
        m_marker = PositionOf(m_colour);
    }
    update();
}

// The field follows the widget's size, so the cache is dropped and the marker recomputed for the
// new geometry.
void CColourField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_spectrum = QImage();
    m_marker = PositionOf(m_colour);
}

void CColourField::paintEvent(QPaintEvent* /*event*/) {
    const QRect field = Field();
    // Nothing is drawn while the field is too small to hold a spectrum, not even the marker.
    if (field.width() < 2 || field.height() < 2) {
        return;
    }
    // The rebuild costs one ColourAt call per pixel, so it runs only when the cached image's size
    // no longer matches the field.
    if (m_spectrum.size() != field.size()) {
        m_spectrum = QImage(field.size(), QImage::Format_RGB32);
        for (int y = 0; y < field.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(m_spectrum.scanLine(y));
            for (int x = 0; x < field.width(); ++x) {
                // Format_RGB32 wants an opaque alpha byte on top of the 0xRRGGBB value.
                line[x] = 0xFF000000u | ColourAt(field.topLeft() + QPoint(x, y));
            }
        }
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(field), m_corner, m_corner);
    // The clip rounds the image's corners; it is turned off afterwards so the border and the
    // marker, which reach into the margin, are not cut.
    painter.setClipPath(rounded);
    painter.drawImage(field.topLeft(), m_spectrum);
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0x2f, 0x35, 0x41), 1));
    painter.setBrush(Qt::NoBrush);
    // A half-pixel inset puts the 1-pixel border on pixel centres so it stays sharp under
    // antialiasing.
    painter.drawRoundedRect(QRectF(field).adjusted(0.5, 0.5, -0.5, -0.5), m_corner, m_corner);
    // The marker: the colour chosen in a ring that shows on light and dark parts alike.
    const QPointF centre(m_marker);
    // The marker is filled with the chosen colour inside a 3-pixel dark ring, then a 1.5-pixel
    // white ring is drawn over it.
    painter.setBrush(QColor::fromRgb(m_colour));
    painter.setPen(QPen(QColor(0x12, 0x14, 0x19), 3));
    painter.drawEllipse(centre, m_markerRadius, m_markerRadius);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, m_markerRadius, m_markerRadius);
}

// QRect::right() and bottom() are the last pixels inside the field, so the clamp keeps the marker
// within the same range ColourAt accepts.
void CColourField::MoveMarker(const QPoint& pos) {
    const QRect field = Field();
    m_marker = QPoint(std::clamp(pos.x(), field.left(), field.right()),
                      std::clamp(pos.y(), field.top(), field.bottom()));
    m_colour = ColourAt(m_marker);
    update();
}

void CColourField::mousePressEvent(QMouseEvent* event) {
    // Other buttons go to QWidget and do not start a drag.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    // The press already moves the marker and colour, but the signal waits for the release.
    MoveMarker(event->position().toPoint());
}

void CColourField::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging) {
        MoveMarker(event->position().toPoint());
    }
}

void CColourField::mouseReleaseEvent(QMouseEvent* event) {
    // A release is handled only when it ends a left-button drag; anything else is passed on.
    if (event->button() != Qt::LeftButton || !m_dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The release position is taken once more, dragging ends before the signal is emitted, and a
    // SetColour from a connected slot then moves the marker.
    MoveMarker(event->position().toPoint());
    m_dragging = false;
    emit ColourChosen(m_colour);
}

}  // namespace orvex
