#pragma once
// CColourField: a free choice of colour beside the fixed swatches. Hue runs across the field,
// saturation from full at the top to white at the bottom, always at full value: how bright a
// light shines is a setting of its own. A click or a drag moves the marker; the colour is
// chosen when the button is let go, so a drag sends one change, not one per pixel.

#include <QImage>
#include <QWidget>

namespace orvex {

class CColourField : public QWidget {
    Q_OBJECT

  public:
    explicit CColourField(QWidget* parent = nullptr);

    // Shows `rgb` (0xRRGGBB) by the marker; no signal.
    void SetColour(QRgb rgb);
    QRgb Colour() const { return m_colour; }
    // The colour at a point of the field (clamped to it), 0xRRGGBB.
    QRgb ColourAt(const QPoint& pos) const;
    // Where a colour sits on the field (its hue and saturation).
    QPoint PositionOf(QRgb rgb) const;

    // The marker's radius (also the field's margin) and the field's corner radius, in pixels
    // at the window's display scale.
    void SetMetrics(int markerRadius, int cornerRadius);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    // The button was let go over the field: the colour chosen, 0xRRGGBB.
    void ColourChosen(QRgb rgb);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QRect Field() const;
    void MoveMarker(const QPoint& pos);

    QImage m_spectrum;  // the field at its size, drawn once per size
    int m_markerRadius = 6;
    int m_corner = 6;
    QRgb m_colour = 0xFFFFFF;
    QPoint m_marker;
    bool m_dragging = false;
};

}  // namespace orvex
