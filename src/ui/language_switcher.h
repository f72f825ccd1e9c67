#pragma once
// The language of every window: the list of languages offered ("Language.config" in the
// defaults folder), the choice remembered in "registry.ini" of the data folder (key
// "ORVEX/LANGUAGE", the language's identifier), the language files of the skin and the shared
// fonts rebuilt when the script needs another face.

#include <QFont>
#include <QObject>
#include <QString>
#include <map>
#include <vector>

namespace orvex {

class CSkinResources;

inline constexpr char kLanguageListFile[] = "Language.config";
inline constexpr char kRegistryIniFile[] = "registry.ini";
inline constexpr char kLanguageIniKey[] = "ORVEX/LANGUAGE";

struct SLanguageEntry {
    QString name;     // "Language_name"
    QString file;     // "Language_file", a file of the skin folder
    QString textKey;  // "Language_text"
    int id = 0;       // "Language_ID"
};

class CLanguageSwitcher : public QObject {
    Q_OBJECT

  public:
    enum class EApply { Applied, Unchanged, OutOfRange };

    CLanguageSwitcher(CSkinResources& skin, QString languageListPath, QString iniPath,
                      QObject* parent = nullptr);

    // Reads the language list; a missing or damaged list leaves it empty (false).
    bool LoadList();
    const std::vector<SLanguageEntry>& Entries() const { return m_entries; }

    // The index of the remembered language; 0 when nothing (or no listed language) is
    // remembered.
    int StoredIndex() const;
    // Whether the user has picked a listed language (kept in the settings file).
    bool HasStoredChoice() const;
    // The language a first start shows for a desktop locale name ("zh_CN", "en_US", ...):
    // Simplified Chinese for every Chinese locale, English for any other; 0 when the list
    // has no such entry.
    int LocaleIndex(const QString& localeName) const;
    // Start-up: the list, then the remembered language or, until the user picks one, the
    // desktop locale's (not remembered).
    void ApplyStartup(const QString& localeName = QString());

    // Makes the language at index the current one: fonts (when the script needs it), the
    // language file, the texts of every open window and the remembered choice. An index
    // outside the list changes nothing.
    EApply Apply(int index);
    // The same without remembering the choice.
    EApply Show(int index);
    int CurrentIndex() const { return m_current; }
    QString CurrentName() const;

    // Whether moving from the current index to the new one rebuilds the fonts.
    static bool NeedsFontRebuild(int currentIndex, int newIndex);
    // The shared fonts by id (0 to 11 and 50); the default font for an unknown id.
    QFont Font(int id) const;
    int FontRebuildCount() const { return m_fontRebuilds; }

  signals:
    void LanguageApplied(int index);

  private:
    void RebuildFonts(int index);
    bool StoreChoice(int id) const;
    EApply Switch(int index, bool remember);

    CSkinResources& m_skin;
    QString m_listPath;
    QString m_iniPath;
    std::vector<SLanguageEntry> m_entries;
    int m_current = -1;
    bool m_currentRemembered = false;  // the current language is the stored choice
    std::map<int, QFont> m_fonts;
    int m_fontRebuilds = 0;
};

}  // namespace orvex
