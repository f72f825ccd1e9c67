/*
 * Reads language files into key-to-text hashes and answers lookups with a fallback table behind
 * the current one. ReadLanguageFile limits the size, decodes UTF-8 and passes the text to Parse,
 * which splits it into lines and unescapes the values. The three load methods replace the tables
 * and emit Changed. Text looks in the current table, then the fallback, then returns the key, and
 * Resolve does this only for strings shaped as references.
 */
#include "ui/language_table.h"

#include <QFile>

namespace orvex {

namespace {

// Language files are small; anything beyond this is not one of ours.
constexpr qint64 kMaxLanguageFileBytes = 4 * 1024 * 1024;

// Example: "a\nb" becomes a, a line break and b; "a\qb" stays as written; a backslash at the very
// end is kept.
QString Unescape(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value[i + 1];
        if (next == u'n') {
            out.append(u'\n');
        } else if (next == u't') {
            out.append(u'\t');
        } else if (next == u'\\') {
            out.append(u'\\');
        } else {
            // Unknown escapes stay as written so that a stray backslash is visible, not lost.
            out.append(c);
            out.append(next);
        }
        // Skips the character after the backslash, which was consumed above.
        ++i;
    }
    return out;
}

QHash<QString, QString> Parse(QStringView text) {
    QHash<QString, QString> texts;
    // A leading byte-order mark would otherwise become part of the first key.
    if (text.startsWith(QChar(0xFEFF))) {
        text = text.mid(1);
    }
    for (QStringView line : text.split(u'\n')) {
        // Lines ending in CR LF lose the CR, so values do not carry it.
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) {
            continue;
        }
        // A key that holds '=' (a key name such as "keyboard_key_=") writes it as "\=".
        qsizetype eq = line.indexOf(u'=');
        // Example: in "keyboard_key_\==Equals" the first '=' follows a backslash, so the search
        // moves on and splits at the second one.
        while (eq > 0 && line[eq - 1] == u'\\') {
            eq = line.indexOf(u'=', eq + 1);
        }
        if (eq < 0) {
            continue;
        }
        const QString key =
            line.left(eq).trimmed().toString().replace(QStringLiteral("\\="), QStringLiteral("="));
        if (key.isEmpty()) {
            continue;
        }
        // insert replaces an earlier value for the same key, which is how a later entry wins.
        texts.insert(key, Unescape(line.mid(eq + 1)));
    }
    return texts;
}

std::optional<QHash<QString, QString>> ReadLanguageFile(const QString& filePath) {
    QFile file(filePath);
    // The size check turns large files away before reading; reading one byte past the limit below
    // also catches a file that grew after the check.
    if (filePath.isEmpty() || !file.open(QIODevice::ReadOnly) ||
        file.size() > kMaxLanguageFileBytes) {
        return std::nullopt;
    }
    const QByteArray bytes = file.read(kMaxLanguageFileBytes + 1);
    if (bytes.size() > kMaxLanguageFileBytes) {
        return std::nullopt;
    }
    return Parse(QString::fromUtf8(bytes));
}

}  // namespace

CLanguageTable::CLanguageTable(QObject* parent) : QObject(parent) {}

bool CLanguageTable::Load(const QString& filePath) {
    std::optional<QHash<QString, QString>> texts = ReadLanguageFile(filePath);
    if (!texts) {
        return false;
    }
    m_texts = std::move(*texts);
    // A plain Load leaves no fallback behind the table.
    m_fallback.clear();
    m_filePath = filePath;
    emit Changed();
    return true;
}

bool CLanguageTable::LoadWithFallback(const QString& filePath, const QString& fallbackPath) {
    // When both paths are equal the file is read once and its copy serves as the table; the
    // fallback is cleared below, so it does not repeat the table.
    std::optional<QHash<QString, QString>> fallback = ReadLanguageFile(fallbackPath);
    std::optional<QHash<QString, QString>> texts =
        filePath == fallbackPath ? fallback : ReadLanguageFile(filePath);
    m_fallback = fallback.value_or(QHash<QString, QString>());
    if (texts) {
        m_texts = std::move(*texts);
        m_filePath = filePath;
    } else {
        m_texts.clear();
        // With the language file unreadable, FilePath names the fallback when that loaded, or is
        // empty.
        m_filePath = fallback ? fallbackPath : QString();
    }
    if (filePath == fallbackPath) {
        m_fallback.clear();
    }
    emit Changed();
    // True only when the language's own file loaded; Changed is emitted either way.
    return texts.has_value();
}

void CLanguageTable::LoadFromText(QStringView text) {
    m_texts = Parse(text);
    m_fallback.clear();
    m_filePath.clear();
    emit Changed();
}

QString CLanguageTable::Text(const QString& key) const {
    if (const auto it = m_texts.constFind(key); it != m_texts.cend()) {
        return *it;
    }
    if (const auto it = m_fallback.constFind(key); it != m_fallback.cend()) {
        return *it;
    }
    return key;
}

bool CLanguageTable::Contains(const QString& key) const {
    return m_texts.contains(key) || m_fallback.contains(key);
}

QString CLanguageTable::Resolve(const QString& textOrReference) const {
    const std::optional<QString> key = ParseReference(textOrReference);
    return key ? Text(*key) : textOrReference;
}

std::optional<QString> CLanguageTable::ParseReference(const QString& text) {
    // Four characters is the shortest reference: "%[a]".
    if (text.size() < 4 || !text.startsWith(u"%[") || !text.endsWith(u']')) {
        return std::nullopt;
    }
    // Strips "%[" and "]": "%[ab]" has size 5, so mid(2, 2) gives "ab".
    QString key = text.mid(2, text.size() - 3);
    // Brackets inside make it no reference: "%[a]b]" gives the key "a]b" and is refused.
    if (key.isEmpty() || key.contains(u'[') || key.contains(u']')) {
        return std::nullopt;
    }
    return key;
}

}  // namespace orvex
