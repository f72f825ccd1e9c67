#pragma once
// The skin's small pictures, drawn in code: line glyphs for the title bar and notices, and the
// application icon.

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace orvex {

enum class EGlyph {
    Minimise,
    Maximise,
    Restore,
    Close,
    Skin,
    GameMode,
    Cloud,
    SmartEyes,
    Settings,
    Plug,
};

// A glyph drawn in color on a transparent square of size logical pixels.
QPixmap PaintGlyph(EGlyph glyph, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// The glyph in its normal colour, and in the active colour while hovered or focused.
QIcon GlyphIcon(EGlyph glyph, int size, const QColor& normal, const QColor& active);

// The application's icon (window, tray), in the sizes desktops ask for.
QIcon AppIcon();
QPixmap PaintAppLogo(int size, qreal devicePixelRatio = 1.0);

}  // namespace orvex
