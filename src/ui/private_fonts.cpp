/*
 * Registers font files with Qt's application font database for as long as the object lives. It
 * keeps the id of each file that loaded so the destructor can remove exactly those fonts.
 */
#include "ui/private_fonts.h"

#include <QDir>
#include <QFontDatabase>

namespace orvex {

CPrivateFonts::CPrivateFonts(const QString& folder, const QStringList& names) {
    const QDir dir(folder);
    for (const QString& name : names) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
        // A file that fails to load gets id −1 and is left out, so LoadedCount can be lower than
        // the number of names.
        if (id >= 0) {
            m_ids.push_back(id);
        }
    }
}

CPrivateFonts::~CPrivateFonts() {
    for (auto it = m_ids.rbegin(); it != m_ids.rend(); ++it) {
        QFontDatabase::removeApplicationFont(*it);
    }
}

QStringList PrivateFontFileNames() {
    QStringList names;
    for (const char* name : kPrivateFontFiles) {
        names.append(QString::fromLatin1(name));
    }
    return names;
}

}  // namespace orvex
