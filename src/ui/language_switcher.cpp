/*
 * Keeps the list of offered languages, decides which one is current and applies it. LoadList fills
 * the entries from a JSON list; ApplyStartup then picks the remembered language from the INI file,
 * or the desktop locale's one, and passes it to Switch, which Apply and Show also reach. Switch
 * rebuilds the shared fonts when a script face is involved, loads the language file with the first
 * entry's file as fallback, writes the choice when asked and emits LanguageApplied. Indices are
 * positions in the entry list, so the list must be loaded before any index is used.
 */
#include "ui/language_switcher.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLocale>
#include <QSettings>
#include <algorithm>

#include "platform/trace.h"
#include "profiles/json_file.h"
#include "ui/skin_resources.h"

namespace orvex {

namespace {

// Identifiers that LocaleIndex looks for: every locale starting with "zh" wants
// kSimplifiedChineseId, any other wants kEnglishId.
constexpr int kSimplifiedChineseId = 2052;
constexpr int kEnglishId = 1033;

// Pixel size and style of one shared font; id is the key that Font() looks it up by.
struct SFontSpec {
    int id;
    int size;
    bool bold;
    bool underline;
};

// Each RebuildFonts makes one font per row here; ids 12 to 49 have no row, so Font() answers them
// with font 0.
constexpr SFontSpec kFonts[] = {
    {0, 15, false, false}, {1, 14, false, true},  {2, 18, false, false},  {3, 30, false, false},
    {4, 16, false, false}, {5, 20, false, false}, {6, 22, false, false},  {7, 14, false, false},
    {8, 12, false, false}, {9, 11, false, false}, {10, 10, false, false}, {11, 28, false, false},
    {50, 18, true, false},
};

// These are positions in the language list, not language ids; moving to or from one of them
// rebuilds the fonts, because FaceFor gives them a face of their own.
bool IsScriptIndex(int index) {
    return index == 0 || index == 2 || index == 15;
}

// The face tried first for a script index; an empty name means the fonts use Verdana only.
QString FaceFor(int index) {
    switch (index) {
        case 0:
            return QStringLiteral("汉仪菱心体简");
        case 2:
            return QStringLiteral("Noto Sans CJK TC Regular");
        case 15:
            return QStringLiteral("Noto Sans Thai");
        default:
            return {};
    }
}

// A missing or non-string value gives an empty text instead of failing the whole entry.
QString JsonText(const Json::Value& v) {
    return v.isString() ? QString::fromStdString(v.asString()) : QString();
}

}  // namespace

CLanguageSwitcher::CLanguageSwitcher(CSkinResources& skin, QString languageListPath,
                                     QString iniPath, QObject* parent)
    : QObject(parent),
      m_skin(skin),
      m_listPath(std::move(languageListPath)),
      m_iniPath(std::move(iniPath)) {}

bool CLanguageSwitcher::LoadList() {
    m_entries.clear();
    // m_entries was cleared above, so a list that cannot be read leaves it empty and ApplyStartup
    // then does nothing.
    const Json::Value doc = readjsonFile(m_listPath.toStdString());
    if (!doc.isObject() || !doc["Language"].isArray()) {
        Trace("Language.config not loaded");
        return false;
    }
    for (const Json::Value& item : doc["Language"]) {
        SLanguageEntry entry;
        if (item.isObject()) {
            entry.name = JsonText(item["Language_name"]);
            entry.file = JsonText(item["Language_file"]);
            entry.textKey = JsonText(item["Language_text"]);
            // A missing or non-integer id becomes 0; the entry can still be chosen by position.
            entry.id = item["Language_ID"].isInt() ? item["Language_ID"].asInt() : 0;
        }
        // A damaged entry keeps its place: languages are known by their position.
        m_entries.push_back(entry);
    }
    return true;
}

int CLanguageSwitcher::StoredIndex() const {
    if (m_iniPath.isEmpty()) {
        return 0;
    }
    const QSettings settings(m_iniPath, QSettings::IniFormat);
    bool ok = false;
    // A value that is not a whole number counts as nothing remembered and gives index 0.
    const int id = settings.value(QString::fromLatin1(kLanguageIniKey)).toString().toInt(&ok);
    if (!ok) {
        return 0;
    }
    // When ids repeat, the first entry with the stored id wins.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].id == id) {
            return int(i);
        }
    }
    return 0;
}

bool CLanguageSwitcher::HasStoredChoice() const {
    if (m_iniPath.isEmpty()) {
        return false;
    }
    const QSettings settings(m_iniPath, QSettings::IniFormat);
    bool ok = false;
    const int id = settings.value(QString::fromLatin1(kLanguageIniKey)).toString().toInt(&ok);
    // Both must hold: a stored id that no entry has any more counts as no choice, so start-up
    // falls back to the locale.
    return ok && std::any_of(m_entries.begin(), m_entries.end(),
                             [id](const SLanguageEntry& e) { return e.id == id; });
}

int CLanguageSwitcher::LocaleIndex(const QString& localeName) const {
    // Only the prefix counts: "zh_TW" and "zh_HK" also choose kSimplifiedChineseId, while "en_GB"
    // or "de_DE" choose kEnglishId.
    const bool chinese = localeName.startsWith(QLatin1String("zh"), Qt::CaseInsensitive);
    const int wanted = chinese ? kSimplifiedChineseId : kEnglishId;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].id == wanted) {
            return int(i);
        }
    }
    return 0;
}

void CLanguageSwitcher::ApplyStartup(const QString& localeName) {
    // The result is not checked here; an empty list is caught just below.
    LoadList();
    if (m_entries.empty()) {
        return;
    }
    if (HasStoredChoice()) {
        // Shown without writing, then marked as remembered because the stored value already names
        // it; a later Apply of the same index therefore writes nothing.
        Switch(StoredIndex(), false);
        m_currentRemembered = true;
        return;
    }
    // An empty argument means the system locale; for example "zh_CN" leads to the
    // kSimplifiedChineseId entry.
    const QString locale = localeName.isEmpty() ? QLocale::system().name() : localeName;
    Switch(LocaleIndex(locale), false);
}

bool CLanguageSwitcher::NeedsFontRebuild(int currentIndex, int newIndex) {
    // m_current is -1 before the first switch, so the first language shown always builds the
    // fonts.
    return IsScriptIndex(newIndex) || IsScriptIndex(currentIndex) || currentIndex == -1;
}

CLanguageSwitcher::EApply CLanguageSwitcher::Apply(int index) {
    return Switch(index, true);
}

CLanguageSwitcher::EApply CLanguageSwitcher::Show(int index) {
    return Switch(index, false);
}

CLanguageSwitcher::EApply CLanguageSwitcher::Switch(int index, bool remember) {
    if (index < 0 || std::size_t(index) >= m_entries.size()) {
        // The index comes from another window's message: a wrong one must not become the
        // remembered language.
        TraceF("language index %d outside the list", index);
        return EApply::OutOfRange;
    }
    if (index == m_current) {
        // The language shown from the desktop's locale becomes the user's once picked.
        if (remember && !m_currentRemembered) {
            m_currentRemembered = StoreChoice(m_entries[std::size_t(index)].id);
        }
        return EApply::Unchanged;
    }
    // Fonts are rebuilt before the language file loads, so whatever reacts to the table's Changed
    // signal already finds the new faces.
    if (NeedsFontRebuild(m_current, index)) {
        RebuildFonts(index);
    }
    m_current = index;
    const SLanguageEntry& entry = m_entries[std::size_t(index)];
    // The first entry's file backs every language, so a key missing from the chosen file shows the
    // first language's text.
    const QString first = m_entries.front().file;
    // A failed load is only traced: the index stays current and the table holds the fallback's
    // texts, or none.
    if (!m_skin.Language().LoadWithFallback(m_skin.FilePath(entry.file), m_skin.FilePath(first))) {
        Trace("language file not loaded: " + entry.file.toStdString());
    }
    // Show, or a failed write, leaves the flag false, so a later Apply of this index still stores
    // it.
    m_currentRemembered = remember && StoreChoice(entry.id);
    if (m_currentRemembered) {
        Trace("写成功！");
    }
    emit LanguageApplied(index);
    return EApply::Applied;
}

QString CLanguageSwitcher::CurrentName() const {
    // Empty until the first successful switch.
    return m_current >= 0 ? m_entries[std::size_t(m_current)].name : QString();
}

// The id is stored, not the index, so StoredIndex still finds the choice if the list is reordered;
// sync() forces the write so that status() reports a failure now.
bool CLanguageSwitcher::StoreChoice(int id) const {
    if (m_iniPath.isEmpty()) {
        return false;
    }
    QSettings settings(m_iniPath, QSettings::IniFormat);
    settings.setValue(QString::fromLatin1(kLanguageIniKey), QString::number(id));
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        Trace("language choice not written");
        return false;
    }
    return true;
}

void CLanguageSwitcher::RebuildFonts(int index) {
    // Counted on every rebuild, for FontRebuildCount.
    ++m_fontRebuilds;
    QStringList families;
    const QString face = FaceFor(index);
    // A face the system lacks is left out, so Verdana becomes the first family.
    if (!face.isEmpty() && QFontDatabase::hasFamily(face)) {
        families.append(face);
    }
    families.append(QStringLiteral("Verdana"));
    m_fonts.clear();
    for (const SFontSpec& spec : kFonts) {
        QFont font;
        font.setFamilies(families);
        font.setPixelSize(spec.size);
        font.setBold(spec.bold);
        font.setUnderline(spec.underline);
        m_fonts[spec.id] = font;
    }
    // Only the families of the application font change; its size and style stay, so widgets that
    // do not use Font() also get the face.
    QFont appFont = QApplication::font();
    appFont.setFamilies(families);
    QApplication::setFont(appFont);
}

QFont CLanguageSwitcher::Font(int id) const {
    const auto it = m_fonts.find(id);
    if (it != m_fonts.end()) {
        return it->second;
    }
    // Before the first rebuild m_fonts is empty and the application font is returned.
    const auto def = m_fonts.find(0);
    return def != m_fonts.end() ? def->second : QApplication::font();
}

}  // namespace orvex
