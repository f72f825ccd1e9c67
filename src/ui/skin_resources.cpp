/*
 * Turns skin entries into paths inside the skin folder, refusing any that are absolute or climb
 * out of it, maps layout entries written with .xml onto their .ui files, and reads the style sheet
 * up to a size limit.
 */
#include "ui/skin_resources.h"

#include <QDir>
#include <QFile>

namespace orvex {

namespace {

constexpr qint64 kMaxStyleSheetBytes = 1024 * 1024;

// Normalised relative entry, or empty when the entry would leave the skin folder.
QString SafeEntry(QString entry) {
    entry.replace(u'\\', u'/');
    if (entry.isEmpty() || entry.startsWith(u'/') || QDir::isAbsolutePath(entry)) {
        return {};
    }
    const QString clean = QDir::cleanPath(entry);
    // cleanPath folds inner climbs first, so "XML/../../x" becomes "../x" and is refused, while
    // "." would name the folder itself.
    if (clean == u".." || clean.startsWith(u"../") || clean == u".") {
        return {};
    }
    return clean;
}

}  // namespace

CSkinResources::CSkinResources(QString skinDir) : m_skinDir(std::move(skinDir)) {}

QString CSkinResources::FilePath(const QString& entry) const {
    const QString clean = SafeEntry(entry);
    return clean.isEmpty() ? QString() : QDir(m_skinDir).filePath(clean);
}

QString CSkinResources::LayoutPath(const QString& entry) const {
    QString clean = SafeEntry(entry);
    if (clean.isEmpty()) {
        return {};
    }
    if (clean.endsWith(u".xml", Qt::CaseInsensitive)) {
        clean.chop(4);
        clean.append(u".ui");
    }
    return QDir(m_skinDir).filePath(clean);
}

std::optional<QString> CSkinResources::StyleSheet() const {
    QFile file(FilePath(QStringLiteral("orvex.qss")));
    // A sheet larger than the limit is refused as a whole rather than shown cut short.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxStyleSheetBytes) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.read(kMaxStyleSheetBytes));
}

}  // namespace orvex
