#pragma once
// Image descriptions of the skin: "file='ms/key.png' source='0,0,20,20' fade='200'", or a bare
// file name. Values are quoted with single quotes; a quote or backslash inside a value is
// escaped with a backslash, so a path chosen by the user can never end its value early and add
// keys of its own.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <optional>

class QPainter;
class QWidget;

namespace orvex {

class CSkinResources;

struct SImageDesc {
    QString file;
    std::optional<QRect> source;  // left, top, right, bottom (right and bottom exclusive)
    int fade = 255;
};

// Nothing for an empty or malformed description.
std::optional<SImageDesc> ParseImageDesc(const QString& desc);

// A value between single quotes, escaped.
QString QuoteImageValue(const QString& value);

// "file='<file>' ", then "source='l,t,r,b'" when a source is given (rectangle as
// left, top, right, bottom with right and bottom exclusive).
QString FileImageDesc(const QString& file, std::optional<QRect> source = std::nullopt);

// A file path outside the skin folder (chosen by the user, downloaded).
bool IsAbsoluteImagePath(const QString& file);

// The picture of a description: absolute paths as they are, other names inside the skin
// folder. A missing, corrupt or oversized picture (more than 8192 pixels a side or 32 million
// pixels) gives a null image.
QImage LoadSkinImage(const CSkinResources* skin, const QString& file);

// The skin of the window a control lives in; null outside a skinned window.
const CSkinResources* SkinOf(const QWidget* control);

// Draws a description into dest: its source part (the whole picture without one), at its fade,
// tinted with tint at alpha when given. A picture that cannot be loaded draws nothing; false
// then.
bool DrawImageDesc(QPainter& painter, const QRect& dest, const CSkinResources* skin,
                   const QString& desc, std::optional<QColor> tint = std::nullopt,
                   int tintAlpha = 255);

// A rectangle from Windows-style edges (right and bottom exclusive).
constexpr QRect RectLTRB(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

// A colour attribute: hexadecimal ARGB with an optional leading '#' ("FF2EC4A9", "#2EC4A9");
// six digits mean opaque.
std::optional<QColor> ParseColourAttribute(const QString& value);

}  // namespace orvex
