/*
 * Parses and builds the skin's key='value' image descriptions, loads the pictures they name and
 * paints them. DrawImageDesc ties the steps together. ParseImageDesc yields the file, source part
 * and fade. LoadSkinImage resolves the file against the skin folder and reads it through the
 * shared pixmap cache. The picture is then cut, faded and optionally tinted into the destination,
 * and FileImageDesc writes descriptions that ParseImageDesc reads back.
 */
#include "ui/skin_image.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QWidget>

#include "ui/skin_resources.h"
#include "ui/skin_window.h"

namespace orvex {

namespace {

// These limits are checked against the image header before decoding: 8000 x 5000 passes the side
// limit, but its 40 million pixels exceed the total.
constexpr int kMaxImageSide = 8192;
constexpr qint64 kMaxImagePixels = 32LL * 1000 * 1000;

// Reads one quoted value starting after the opening quote; the end index is past the closing
// quote. Nothing when the quote is never closed.
std::optional<QString> ReadQuoted(const QString& text, qsizetype& i) {
    QString value;
    while (i < text.size()) {
        const QChar c = text[i++];
        // A backslash makes the next character literal, so the text a\'b' yields a'b and stops
        // after the final quote.
        if (c == u'\\' && i < text.size()) {
            value.append(text[i++]);
            continue;
        }
        if (c == u'\'') {
            return value;
        }
        value.append(c);
    }
    return std::nullopt;
}

}  // namespace

std::optional<SImageDesc> ParseImageDesc(const QString& desc) {
    const QString trimmed = desc.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    SImageDesc out;
    if (!trimmed.contains(u'=')) {
        // When there is no '=', the whole trimmed text is the file name, as in
        // "common/background.png".
        out.file = trimmed;
        return out;
    }
    qsizetype i = 0;
    while (i < trimmed.size()) {
        while (i < trimmed.size() && trimmed[i].isSpace()) {
            ++i;
        }
        if (i >= trimmed.size()) {
            break;
        }
        const qsizetype eq = trimmed.indexOf(u'=', i);
        // Each value must start with a quote directly after '='; key = 'x' or key=x makes the
        // whole description invalid.
        if (eq < 0 || eq + 1 >= trimmed.size() || trimmed[eq + 1] != u'\'') {
            return std::nullopt;
        }
        const QString key = trimmed.mid(i, eq - i).trimmed().toLower();
        i = eq + 2;
        const std::optional<QString> value = ReadQuoted(trimmed, i);
        if (!value) {
            return std::nullopt;
        }
        // A later file or res key overrides an earlier one; for an unknown key, the value is read
        // and then dropped.
        if (key == u"file" || key == u"res") {
            out.file = *value;
        } else if (key == u"source") {
            const QStringList parts = value->split(u',');
            if (parts.size() == 4) {
                bool ok[4] = {};
                const int l = parts[0].trimmed().toInt(&ok[0]);
                const int t = parts[1].trimmed().toInt(&ok[1]);
                const int r = parts[2].trimmed().toInt(&ok[2]);
                const int b = parts[3].trimmed().toInt(&ok[3]);
                // A source that is not four integers, or that has no area, is ignored and the
                // whole picture is used; '0,0,20,20' becomes a 20 x 20 rectangle at the origin.
                if (ok[0] && ok[1] && ok[2] && ok[3] && r > l && b > t) {
                    out.source = RectLTRB(l, t, r, b);
                }
            }
        } else if (key == u"fade") {
            bool ok = false;
            const int fade = value->toInt(&ok);
            if (ok) {
                // Fades outside the range are clamped, so 300 becomes 255 and -5 becomes 0; a fade
                // that cannot be parsed leaves 255.
                out.fade = std::clamp(fade, 0, 255);
            }
        }
        // Other keys of the format (corner, mask, dest) are not needed by our layouts.
    }
    if (out.file.isEmpty()) {
        return std::nullopt;
    }
    return out;
}

QString QuoteImageValue(const QString& value) {
    QString out;
    out.reserve(value.size() + 2);
    out.append(u'\'');
    for (const QChar c : value) {
        if (c == u'\'' || c == u'\\') {
            out.append(u'\\');
        }
        out.append(c);
    }
    out.append(u'\'');
    return out;
}

QString FileImageDesc(const QString& file, std::optional<QRect> source) {
    QString desc = QStringLiteral("file=") + QuoteImageValue(file) + u' ';
    if (source) {
        // QRect's right() is inclusive, so the exclusive edge is computed as left + width:
        // QRect(5, 5, 10, 10) is written as 5,5,15,15.
        desc += QStringLiteral("source='%1,%2,%3,%4'")
                    .arg(source->left())
                    .arg(source->top())
                    .arg(source->left() + source->width())
                    .arg(source->top() + source->height());
    }
    return desc;
}

bool IsAbsoluteImagePath(const QString& file) {
    return QDir::isAbsolutePath(file) || file.contains(u':');
}

QImage LoadSkinImage(const CSkinResources* skin, const QString& file) {
    QString path;
    if (QDir::isAbsolutePath(file)) {
        path = file;
    } else if (skin != nullptr && !file.contains(u':')) {
        path = skin->FilePath(file);
    }
    if (path.isEmpty()) {
        return {};
    }
    const QFileInfo info(path);
    if (!info.isFile()) {
        return {};
    }
    // The key combines path, modification time and size, so a replaced file is read again instead
    // of being served from the cache.
    const QString cacheKey = QStringLiteral("orvex-img:%1:%2:%3")
                                 .arg(info.absoluteFilePath())
                                 .arg(info.lastModified().toMSecsSinceEpoch())
                                 .arg(info.size());
    QPixmap cached;
    if (QPixmapCache::find(cacheKey, &cached)) {
        return cached.toImage();
    }
    QImageReader reader(path);
    // The size is read from the header, so an oversized picture is refused before its pixels are
    // decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide ||
        qint64(size.width()) * size.height() > kMaxImagePixels) {
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    QPixmapCache::insert(cacheKey, QPixmap::fromImage(image));
    return image;
}

const CSkinResources* SkinOf(const QWidget* control) {
    for (const QWidget* w = control; w != nullptr; w = w->parentWidget()) {
        if (const auto* window = qobject_cast<const CSkinWindow*>(w)) {
            return &window->Skin();
        }
    }
    return nullptr;
}

bool DrawImageDesc(QPainter& painter, const QRect& dest, const CSkinResources* skin,
                   const QString& desc, std::optional<QColor> tint, int tintAlpha) {
    const std::optional<SImageDesc> parsed = ParseImageDesc(desc);
    if (!parsed || dest.isEmpty()) {
        return false;
    }
    QImage image = LoadSkinImage(skin, parsed->file);
    if (image.isNull()) {
        return false;
    }
    if (parsed->source) {
        // The source is clipped to the picture: 0,0,20,20 on a 16 x 16 image copies 16 x 16, and a
        // source lying wholly outside draws nothing.
        const QRect part = parsed->source->intersected(image.rect());
        if (part.isEmpty()) {
            return false;
        }
        image = image.copy(part);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The fade multiplies the painter's current opacity: a fade of 128 at opacity 1 gives about
    // 0.5.
    painter.setOpacity(painter.opacity() * parsed->fade / 255.0);
    if (tint) {
        QImage tinted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tp(&tinted);
        // SourceAtop paints the tint only where the picture has alpha, which keeps its shape; in
        // this case the untinted picture is not drawn at all.
        tp.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        tp.fillRect(tinted.rect(), *tint);
        tp.end();
        painter.setOpacity(painter.opacity() * std::clamp(tintAlpha, 0, 255) / 255.0);
        painter.drawImage(dest, tinted);
    } else {
        painter.drawImage(dest, image);
    }
    painter.restore();
    return true;
}

std::optional<QColor> ParseColourAttribute(const QString& value) {
    QString text = value.trimmed();
    if (text.startsWith(u'#')) {
        text = text.mid(1);
    }
    if (text.isEmpty() || text.size() > 8) {
        return std::nullopt;
    }
    bool ok = false;
    const uint argb = text.toUInt(&ok, 16);
    if (!ok) {
        return std::nullopt;
    }
    // Up to six digits are made opaque by setting the top byte to FF, so #2EC4A9 gives FF2EC4A9
    // and FFF gives FF000FFF; seven or eight digits carry their own alpha.
    if (text.size() <= 6) {
        return QColor::fromRgb(0xFF000000u | argb);
    }
    return QColor::fromRgba(argb);
}

}  // namespace orvex
