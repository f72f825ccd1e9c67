#pragma once
// CKeyboardPicture: the keys of the keyboard page, painted by one widget. The caps and their
// names are drawn once per size into pictures kept for it; a preview frame only lays each
// key's light over them, so the 126 keys cost one paint instead of 126. A click on a key, a
// rubber band over several and each key's tooltip work as they would on separate buttons.

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <array>
#include <span>
#include <vector>

#include "ui/skin_panels.h"

namespace orvex {

inline constexpr int kKeyboardPictureKeys = 126;
inline constexpr int kKeyboardPictureColumns = 23;
inline constexpr int kKeyboardPictureRows = 6;

// Where a logical key sits on the picture: the column and row of its first cell in the grid
// of the keyboard's face and how many cells it covers. Keys the face lacks (spare positions,
// keys of other regions' layouts) are not shown.
struct SKeyCell {
    int column = 0;
    int row = 0;
    int columns = 1;
    int rows = 1;
    bool shown = false;
};
std::array<SKeyCell, kKeyboardPictureKeys> KeyboardPictureCells();

// The light one key shows: colour 0xRRGGBB, alpha 0 to 255.
struct SKeyLight {
    QRgb colour = 0;
    int alpha = 0;
    bool lit = false;
    bool operator==(const SKeyLight&) const = default;
};

class CKeyboardPicture : public CSelectPanelUI {
    Q_OBJECT

  public:
    // `names`: the text on each key's cap, by logical key.
    explicit CKeyboardPicture(const std::array<QString, kKeyboardPictureKeys>& names,
                              QWidget* parent = nullptr);

    // The caps' font size and corner radius, in pixels at the window's display scale.
    void SetMetrics(int fontPixels, int cornerRadius);

    void SetKeyToolTip(int key, const QString& tip);
    QString KeyToolTip(int key) const;

    // The light of every key (one entry per logical key, extra entries ignored); repaints
    // only when one changed.
    void SetLights(std::span<const SKeyLight> lights);
    SKeyLight Light(int key) const;

    bool IsShown(int key) const;
    // The key's rectangle in the picture's coordinates; empty for a key not shown.
    QRect KeyRect(int key) const;
    // The key under `pos`; -1 for none.
    int KeyAt(const QPoint& pos) const;
    // The keys the last rubber band touched, in key order.
    std::vector<int> SelectedKeys() const;

  signals:
    void KeyClicked(int key);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void SelectUnder(const QRect& band) override;

  private:
    void Layout();
    // The pictures kept per size: caps, names, and where each key's light may shine.
    void BuildPictures();
    void BuildLightLayer();
    void SetHot(int key);
    void PaintCapState(QPainter& painter, int key, const QColor& fill, const QColor& border);

    const std::array<SKeyCell, kKeyboardPictureKeys> m_cells;
    std::array<QString, kKeyboardPictureKeys> m_names;
    std::array<QString, kKeyboardPictureKeys> m_tips;
    std::array<QRect, kKeyboardPictureKeys> m_rects{};
    std::array<SKeyLight, kKeyboardPictureKeys> m_lights{};
    std::array<bool, kKeyboardPictureKeys> m_selected{};
    int m_fontPixels = 11;
    int m_radius = 6;

    QPixmap m_caps;       // every cap at rest
    QPixmap m_text;       // every cap's name, with a dark edge that keeps it legible when lit
    QImage m_lightMask;   // the light picture at each key's size, alpha only
    QImage m_lightLayer;  // this frame's lights: each key's colour through the mask
    bool m_picturesStale = true;
    bool m_lightsStale = true;
    bool m_anyLit = false;

    int m_hot = -1;
    int m_pressed = -1;
    QPoint m_pressPos;
};

}  // namespace orvex
