/*
 * Paints the keyboard face as one widget and makes its keys act like buttons. KeyboardPictureCells
 * places each logical key on a grid, Layout turns the grid into pixel rectangles on every resize,
 * and BuildPictures draws the resting caps, the key names and a light mask once for that size and
 * display scale. SetLights stores each key's light and marks only the changed rectangles dirty;
 * paintEvent then lays hover, press and selection states, the light layer and the names over the
 * cached caps. Mouse handlers track the hot and pressed keys, pass drags to the base class and
 * turn a release over the pressed key into KeyClicked.
 */
#include "ui/pages/keyboard_picture.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <utility>

#include "lighting/keyboard_effects.h"
#include "ui/skin_image.h"

namespace orvex {

namespace {

// The skin's key colours (the style sheet's push buttons).
const QColor kCapFill(0x1d, 0x21, 0x29);
const QColor kCapBorder(0x2f, 0x35, 0x41);
const QColor kHotFill(0x26, 0x2b, 0x35);
const QColor kHotBorder(0x3a, 0x41, 0x50);
const QColor kPressedFill(0x1a, 0x1e, 0x25);
const QColor kSelectedBorder(0x2e, 0xc4, 0xa9);
const QColor kText(0xe4, 0xe7, 0xee);
const QColor kTextEdge(0x0b, 0x0d, 0x10, 190);

// The face in key widths: the macro column, the main block, the navigation keys and the
// number pad stand apart, and the function row stands above the rest.
constexpr double kClusterGap = 0.25;
// Extra height between the function row and the rest, added by RowY to every later row.
constexpr double kFunctionRowGap = 0.35;
constexpr double kMargin = 0.3;
// The logical key that KeyboardPictureCells places by hand at the top of column 0.
constexpr int kGameModeKey = 16;

// Adds one cluster gap from column 1 on, another from 16 and another from 19: column 1 lands at
// 1.25, column 16 at 16.5 and column 22 at 22.75 key widths.
double ColumnX(int column) {
    return column +
           kClusterGap * ((column >= 1 ? 1 : 0) + (column >= 16 ? 1 : 0) + (column >= 19 ? 1 : 0));
}

// Every row below row 0 moves down by the function-row gap, so row 1 starts at 1.35 and row 5 at
// 5.35.
double RowY(int row) {
    return row + (row >= 1 ? kFunctionRowGap : 0.0);
}

// Keys wider or taller than one cell, as on the keyboard: they cover the free cells beside
// them on the face.
struct SWideKey {
    int key;
    SKeyCell cell;
};
// Each entry replaces the one-cell place the light table gives that key. Space at column 4
// covering 5 columns spans ColumnX(4) = 4.25 to ColumnX(8) + 1 = 9.25.
constexpr SWideKey kWideKeys[] = {
    {34, {14, 1, 2, 1, true}},   // Backspace
    {55, {14, 2, 2, 1, true}},   // backslash
    {75, {13, 3, 3, 1, true}},   // Enter
    {95, {12, 4, 4, 1, true}},   // right Shift
    {108, {4, 5, 5, 1, true}},   // Space
    {109, {9, 5, 2, 1, true}},   // right Alt
    {125, {11, 5, 2, 1, true}},  // right Windows
    {111, {13, 5, 2, 1, true}},  // Menu
    {116, {19, 5, 2, 1, true}},  // number pad 0
    {119, {22, 2, 1, 2, true}},  // number pad +
    {118, {22, 4, 1, 2, true}},  // number pad Enter
};

// The light picture where the skin has none: a soft glow.
QImage DefaultGlow() {
    QImage glow(64, 64, QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    QPainter painter(&glow);
    // Only this image's alpha counts once it becomes the mask, so its white carries no colour into
    // the lit keys.
    QRadialGradient gradient(QPointF(32, 32), 34);
    gradient.setColorAt(0.0, QColor(255, 255, 255, 250));
    gradient.setColorAt(0.7, QColor(255, 255, 255, 200));
    gradient.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.fillRect(glow.rect(), gradient);
    return glow;
}

}  // namespace

// Walks the light table column by column; a key met at several matrix positions keeps the first,
// values of kKeyboardPictureKeys or more are skipped, and keys never met stay hidden.
std::array<SKeyCell, kKeyboardPictureKeys> KeyboardPictureCells() {
    std::array<SKeyCell, kKeyboardPictureKeys> cells{};
    // Every key that has a light on the face sits where the light table puts it.
    for (size_t column = 0; column < kMatrixColumns; ++column) {
        for (size_t row = 0; row < kMatrixRows; ++row) {
            const uint8_t key = kKeyMatrix[column][row];
            if (key < kKeyboardPictureKeys && !cells[key].shown) {
                cells[key] = {int(column), int(row), 1, 1, true};
            }
        }
    }
    // Applied after the matrix pass so the wide spans overwrite the single cells found there.
    for (const SWideKey& wide : kWideKeys) {
        cells[size_t(wide.key)] = wide.cell;
    }
    // The game-mode key has no light of its own; it heads the macro keys' column.
    cells[kGameModeKey] = {0, 0, 1, 1, true};
    return cells;
}

CKeyboardPicture::CKeyboardPicture(const std::array<QString, kKeyboardPictureKeys>& names,
                                   QWidget* parent)
    : CSelectPanelUI(parent), m_cells(KeyboardPictureCells()), m_names(names) {
    setMouseTracking(true);
    // Hover comes from mouseMoveEvent and SetHot, which the mouse tracking above feeds without a
    // pressed button.
    setAttribute(Qt::WA_Hover, false);
}

void CKeyboardPicture::SetMetrics(int fontPixels, int cornerRadius) {
    // Equal values return before clamping, so a repeat call costs no rebuild; otherwise the font
    // stays at least 1 pixel, the radius at least 0, and the cached pictures are redrawn on the
    // next paint.
    if (fontPixels == m_fontPixels && cornerRadius == m_radius) {
        return;
    }
    m_fontPixels = std::max(1, fontPixels);
    m_radius = std::max(0, cornerRadius);
    m_picturesStale = true;
    update();
}

void CKeyboardPicture::SetKeyToolTip(int key, const QString& tip) {
    // Keys outside 0 to 125 are ignored; a tip on a hidden key is kept but never shown, since
    // KeyAt never returns that key.
    if (key >= 0 && key < kKeyboardPictureKeys) {
        m_tips[size_t(key)] = tip;
    }
}

QString CKeyboardPicture::KeyToolTip(int key) const {
    return key >= 0 && key < kKeyboardPictureKeys ? m_tips[size_t(key)] : QString();
}

// Only shown keys take part. Colour is cut to 24 bits, alpha clamped to 0 to 255, and any unlit
// light becomes the default, so unlit entries with different colours compare equal and cause no
// repaint. Keys past the end of a short span keep their last light. The dirty area is the union of
// changed keys' rectangles.
void CKeyboardPicture::SetLights(std::span<const SKeyLight> lights) {
    const size_t count = std::min(lights.size(), size_t(kKeyboardPictureKeys));
    QRect changed;
    bool anyLit = false;
    for (size_t key = 0; key < size_t(kKeyboardPictureKeys); ++key) {
        if (!m_cells[key].shown) {
            continue;
        }
        if (key < count) {
            SKeyLight light = lights[key];
            light.colour &= 0xFFFFFFu;
            light.alpha = std::clamp(light.alpha, 0, 255);
            if (!light.lit) {
                light = {};
            }
            if (light != m_lights[key]) {
                m_lights[key] = light;
                changed |= m_rects[key];
            }
        }
        // Recomputed over every shown key, including ones this call left alone, so paintEvent can
        // skip the light layer when all are dark.
        anyLit = anyLit || m_lights[key].lit;
    }
    m_anyLit = anyLit;
    // A null union means nothing changed: the light layer stays as it is and no paint is
    // scheduled.
    if (!changed.isNull()) {
        m_lightsStale = true;
        update(changed);
    }
}

SKeyLight CKeyboardPicture::Light(int key) const {
    return key >= 0 && key < kKeyboardPictureKeys ? m_lights[size_t(key)] : SKeyLight{};
}

bool CKeyboardPicture::IsShown(int key) const {
    return key >= 0 && key < kKeyboardPictureKeys && m_cells[size_t(key)].shown;
}

QRect CKeyboardPicture::KeyRect(int key) const {
    return IsShown(key) ? m_rects[size_t(key)] : QRect();
}

// Scans in key order and returns the first shown key whose rectangle holds the point.
int CKeyboardPicture::KeyAt(const QPoint& pos) const {
    for (int key = 0; key < kKeyboardPictureKeys; ++key) {
        if (m_cells[size_t(key)].shown && m_rects[size_t(key)].contains(pos)) {
            return key;
        }
    }
    return -1;
}

std::vector<int> CKeyboardPicture::SelectedKeys() const {
    std::vector<int> keys;
    for (int key = 0; key < kKeyboardPictureKeys; ++key) {
        if (m_selected[size_t(key)]) {
            keys.push_back(key);
        }
    }
    return keys;
}

// Fits the grid into the contents rect at one scale for both axes, centred, with 0.3 key widths of
// margin on each side. The full grid is ColumnX(22) + 1 + 0.6 = 24.35 units wide and RowY(5) + 1 +
// 0.6 = 6.95 high, so a 974 by 278 area gives a 40-pixel unit.
void CKeyboardPicture::Layout() {
    const QRect area = contentsRect();
    const double unitsWide = ColumnX(kKeyboardPictureColumns - 1) + 1 + 2 * kMargin;
    const double unitsHigh = RowY(kKeyboardPictureRows - 1) + 1 + 2 * kMargin;
    const double unit =
        std::max(1.0, std::min(area.width() / unitsWide, area.height() / unitsHigh));
    const double left = area.x() + (area.width() - unit * unitsWide) / 2 + kMargin * unit;
    const double top = area.y() + (area.height() - unit * unitsHigh) / 2 + kMargin * unit;
    // Half the gap comes off each side of a key; at a 40-pixel unit the gap is 4, leaving a
    // one-cell key 36 pixels wide.
    const double gap = std::max(2.0, unit * 0.1);
    for (size_t key = 0; key < m_cells.size(); ++key) {
        const SKeyCell& cell = m_cells[key];
        if (!cell.shown) {
            m_rects[key] = QRect();
            continue;
        }
        const double x0 = left + ColumnX(cell.column) * unit + gap / 2;
        // The right edge is the last covered column's position plus one, so a cluster gap inside a
        // wide key's span belongs to that key.
        const double x1 = left + (ColumnX(cell.column + cell.columns - 1) + 1) * unit - gap / 2;
        const double y0 = top + RowY(cell.row) * unit + gap / 2;
        const double y1 = top + (RowY(cell.row + cell.rows - 1) + 1) * unit - gap / 2;
        // Both edges are rounded separately and the size taken as their difference, keeping
        // neighbours evenly spaced; width and height never drop below 1.
        const int x = int(std::lround(x0));
        const int y = int(std::lround(y0));
        m_rects[key] = QRect(x, y, std::max(1, int(std::lround(x1)) - x),
                             std::max(1, int(std::lround(y1)) - y));
    }
    // New rectangles invalidate every cached picture, redrawn on the next paint.
    m_picturesStale = true;
}

void CKeyboardPicture::PaintCapState(QPainter& painter, int key, const QColor& fill,
                                     const QColor& border) {
    // Inset by half a pixel so the 1-pixel antialiased border falls on whole pixels.
    const QRectF cap = QRectF(m_rects[size_t(key)]).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(cap, m_radius, m_radius);
}

void CKeyboardPicture::BuildPictures() {
    // The caches are sized in device pixels and tagged with the ratio, so drawing into them and
    // blitting them use the widget's logical coordinates.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();

    m_caps = QPixmap(pixels);
    m_caps.setDevicePixelRatio(ratio);
    m_caps.fill(Qt::transparent);
    {
        QPainter painter(&m_caps);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int key = 0; key < kKeyboardPictureKeys; ++key) {
            if (m_cells[size_t(key)].shown) {
                PaintCapState(painter, key, kCapFill, kCapBorder);
            }
        }
    }

    m_text = QPixmap(pixels);
    m_text.setDevicePixelRatio(ratio);
    m_text.fill(Qt::transparent);
    {
        QPainter painter(&m_text);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont capFont = font();
        capFont.setPixelSize(m_fontPixels);
        painter.setFont(capFont);
        const QFontMetrics metrics(capFont);
        // Each name is drawn four times, one pixel left, right, up and down, in the edge colour,
        // then once on top in the text colour, giving an outline.
        static constexpr QPoint kEdge[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (int key = 0; key < kKeyboardPictureKeys; ++key) {
            if (!m_cells[size_t(key)].shown || m_names[size_t(key)].isEmpty()) {
                continue;
            }
            // Two pixels are kept clear on each side; longer names end in an ellipsis.
            const QRect box = m_rects[size_t(key)].adjusted(2, 0, -2, 0);
            const QString text =
                metrics.elidedText(m_names[size_t(key)], Qt::ElideRight, box.width());
            painter.setPen(kTextEdge);
            for (const QPoint& offset : kEdge) {
                painter.drawText(box.translated(offset), Qt::AlignCenter, text);
            }
            painter.setPen(kText);
            painter.drawText(box, Qt::AlignCenter, text);
        }
    }

    m_lightMask = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_lightMask.setDevicePixelRatio(ratio);
    m_lightMask.fill(Qt::transparent);
    {
        // The skin's light picture, or the generated glow, is stretched to each key's rectangle,
        // so wide keys get a wide glow.
        QImage glow = LoadSkinImage(SkinOf(this), QStringLiteral("kb/key_light.png"));
        if (glow.isNull()) {
            glow = DefaultGlow();
        }
        QPainter painter(&m_lightMask);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int key = 0; key < kKeyboardPictureKeys; ++key) {
            if (m_cells[size_t(key)].shown) {
                painter.drawImage(QRectF(m_rects[size_t(key)]), glow);
            }
        }
    }
    // Only allocated here; setting m_lightsStale makes paintEvent fill it before its first use.
    m_lightLayer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_lightLayer.setDevicePixelRatio(ratio);
    m_picturesStale = false;
    m_lightsStale = true;
}

void CKeyboardPicture::BuildLightLayer() {
    m_lightLayer.fill(Qt::transparent);
    QPainter painter(&m_lightLayer);
    // Source mode writes each key's colour and alpha as they are instead of blending over
    // transparency.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (size_t key = 0; key < m_lights.size(); ++key) {
        const SKeyLight& light = m_lights[key];
        if (light.lit && light.alpha > 0) {
            QColor colour = QColor::fromRgb(light.colour);
            colour.setAlpha(light.alpha);
            painter.fillRect(m_rects[key], colour);
        }
    }
    // Each key's colour through the light picture at its size.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    // DestinationIn keeps the layer only where the mask has alpha, scaled by it: a key at alpha
    // 200 under mask alpha 250 ends near 196, and unlit keys stay transparent.
    painter.drawImage(QPoint(0, 0), m_lightMask);
    m_lightsStale = false;
}

void CKeyboardPicture::paintEvent(QPaintEvent* event) {
    CSelectPanelUI::paintEvent(event);
    // Also rebuilt when the display scale no longer matches the cached caps, as after moving to a
    // screen with another ratio.
    if (m_picturesStale || m_caps.devicePixelRatio() != devicePixelRatioF()) {
        BuildPictures();
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_caps);
    const QRect dirty = event->rect();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int key = 0; key < kKeyboardPictureKeys; ++key) {
        // A key looks pressed only while the pointer is over the key it was pressed on and no drag
        // has started.
        const bool pressed = key == m_pressed && m_pressed == m_hot && !IsDragging();
        const bool hot = key == m_hot;
        const bool selected = m_selected[size_t(key)];
        // Only keys in a non-resting state are redrawn over the cached caps, and only where they
        // meet the dirty area; pressed fill wins over hot, and a selected border wins over the hot
        // one.
        if ((pressed || hot || selected) && m_rects[size_t(key)].intersects(dirty)) {
            PaintCapState(painter, key,
                          pressed ? kPressedFill
                          : hot   ? kHotFill
                                  : kCapFill,
                          selected ? kSelectedBorder : kHotBorder);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Skipped while every key is dark; the layer is rebuilt only when SetLights or BuildPictures
    // marked it stale.
    if (m_anyLit) {
        if (m_lightsStale) {
            BuildLightLayer();
        }
        painter.drawImage(QPoint(0, 0), m_lightLayer);
    }
    // Names go last so no light ever covers them.
    painter.drawPixmap(0, 0, m_text);
}

void CKeyboardPicture::resizeEvent(QResizeEvent* event) {
    CSelectPanelUI::resizeEvent(event);
    Layout();
}

bool CKeyboardPicture::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ToolTip: {
            // The tip is bound to the key's rectangle, so it closes once the pointer leaves that
            // key; with no key or an empty tip any open tip is hidden. Both branches return true
            // without passing the event on.
            const auto* help = static_cast<QHelpEvent*>(event);
            const int key = KeyAt(help->pos());
            if (key >= 0 && !m_tips[size_t(key)].isEmpty()) {
                QToolTip::showText(help->globalPos(), m_tips[size_t(key)], this,
                                   m_rects[size_t(key)]);
            } else {
                QToolTip::hideText();
                event->ignore();
            }
            return true;
        }
        case QEvent::FontChange:
        case QEvent::StyleChange:
            // Marks the caches stale so names are redrawn in the new font; the event still reaches
            // the base class.
            m_picturesStale = true;
            update();
            break;
        default:
            break;
    }
    return CSelectPanelUI::event(event);
}

void CKeyboardPicture::SetHot(int key) {
    // Only the old and new hot keys are repainted; -1 means none.
    if (key == m_hot) {
        return;
    }
    if (m_hot >= 0) {
        update(m_rects[size_t(m_hot)]);
    }
    m_hot = key;
    if (m_hot >= 0) {
        update(m_rects[size_t(m_hot)]);
    }
}

void CKeyboardPicture::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Recorded before the base class sees the press; a press on no key stores -1.
        m_pressed = KeyAt(event->position().toPoint());
        m_pressPos = event->position().toPoint();
        if (m_pressed >= 0) {
            update(m_rects[size_t(m_pressed)]);
        }
    }
    CSelectPanelUI::mousePressEvent(event);
}

void CKeyboardPicture::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    SetHot(KeyAt(pos));
    // A press on a key stays a click until the pointer has really moved.
    if (m_pressed >= 0 && !IsDragging() &&
        (pos - m_pressPos).manhattanLength() < QApplication::startDragDistance()) {
        // While the pointer stays within the drag distance of a press on a key, the base class
        // never sees the move, so jitter cannot start a band.
        return;
    }
    // Read before the base class handles the move, so a drag that begins now is caught and the
    // pressed key repainted without its pressed look.
    const bool wasDragging = IsDragging();
    CSelectPanelUI::mouseMoveEvent(event);
    if (!wasDragging && IsDragging() && m_pressed >= 0) {
        update(m_rects[size_t(m_pressed)]);
    }
}

void CKeyboardPicture::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        CSelectPanelUI::mouseReleaseEvent(event);
        return;
    }
    // Read before the base class handles the release; m_pressed is cleared first so the repaint
    // below draws the key at rest.
    const bool dragged = IsDragging();
    const int pressed = std::exchange(m_pressed, -1);
    CSelectPanelUI::mouseReleaseEvent(event);
    if (pressed >= 0) {
        update(m_rects[size_t(pressed)]);
    }
    if (!dragged) {
        // A click ends the last band's selection.
        SelectUnder(QRect());
        // QRect() meets no key, so a click first clears every selection; KeyClicked fires only if
        // the release lands on the pressed key.
        if (pressed >= 0 && KeyAt(event->position().toPoint()) == pressed) {
            emit KeyClicked(pressed);
        }
    }
}

void CKeyboardPicture::leaveEvent(QEvent* event) {
    // Leaving the widget clears the hot key and repaints it.
    SetHot(-1);
    CSelectPanelUI::leaveEvent(event);
}

// A key is selected when its rectangle meets the band at all; an empty band clears every key. Only
// keys whose state flips are repainted.
void CKeyboardPicture::SelectUnder(const QRect& band) {
    for (int key = 0; key < kKeyboardPictureKeys; ++key) {
        const bool selected = m_cells[size_t(key)].shown && m_rects[size_t(key)].intersects(band);
        if (selected != m_selected[size_t(key)]) {
            m_selected[size_t(key)] = selected;
            update(m_rects[size_t(key)]);
        }
    }
}

}  // namespace orvex
