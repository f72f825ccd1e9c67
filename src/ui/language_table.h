#pragma once
// Key-to-text table of the current language. Layouts and code name texts by key ("%[key]" in a
// layout, or a key set on a control); the table turns keys into the words of the language.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringView>
#include <optional>

namespace orvex {

// File format: UTF-8 text, one "key=text" entry per line. The key is trimmed, the text is kept
// as written except for the escapes \n (line break), \t (tab) and \\ (backslash). Empty lines,
// lines starting with '#' and lines without '=' are ignored; a later entry replaces an earlier
// one with the same key.
class CLanguageTable : public QObject {
    Q_OBJECT

  public:
    explicit CLanguageTable(QObject* parent = nullptr);

    // Replaces the table with the entries of the file and announces the change. A file that
    // cannot be read (missing, too large) leaves the current table in place and returns false.
    bool Load(const QString& filePath);

    // Replaces the table with entries in the file format and announces the change.
    void LoadFromText(QStringView text);

    // Loads the file of a language with the first language's file behind it: a key the
    // language lacks shows the first language's text, never an empty label. When the file
    // cannot be read the first language stands in for it and false is returned.
    bool LoadWithFallback(const QString& filePath, const QString& fallbackPath);

    // The text of a key; the fallback's text when the table has none; the key itself when
    // neither has it, so a missing entry shows up.
    QString Text(const QString& key) const;
    bool Contains(const QString& key) const;
    qsizetype Size() const { return m_texts.size(); }

    // The file of the last successful Load; empty for a table loaded from text.
    const QString& FilePath() const { return m_filePath; }

    // "%[key]" gives the key's text; any other string is returned unchanged.
    QString Resolve(const QString& textOrReference) const;

    // The key of a "%[key]" reference; nothing when the text is not one.
    static std::optional<QString> ParseReference(const QString& text);

  signals:
    void Changed();

  private:
    QHash<QString, QString> m_texts;
    QHash<QString, QString> m_fallback;
    QString m_filePath;
};

}  // namespace orvex
