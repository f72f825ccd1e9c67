// Every language key the application uses, in its code and in its layouts, has a text in every
// shipped language file, so that no label ever shows a bare key.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <map>
#include <set>

#include "profiles/json_file.h"
#include "ui/effect_name_text.h"
#include "ui/language_table.h"
#include "ui/skin_panels.h"

namespace orvex::test {
namespace {

// Gathers every language key from three sources and checks each against every .lang file in the
// skin. The sources are string literals in the C++ sources, the skin's .ui layouts, and data
// tables: the language list, device-selector prefixes, phone-type keys and built-in light-effect
// names. StripComments runs before code is scanned, so keys that appear only in comments are not
// demanded, and Collect records each key with the first file seen for it, which failure messages
// then name. A third test parses the raw .lang files itself and requires all shipped languages to
// define the same keys, each with a non-empty text.
const QString kSource = QStringLiteral(ORVEX_SOURCE_DIR);

QString ReadText(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty and so adds no keys.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The code without its comments; string and character literals are kept whole.
QString StripComments(const QString& code) {
    QString out;
    out.reserve(code.size());
    // A small state machine: ordinary code, a line comment, a block comment, and inside a string
    // or a character literal.
    enum { Code, Line, Block, String, Char } state = Code;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        // At the end of the text the lookahead is a null QChar, so the last character needs no
        // special case.
        const QChar next = i + 1 < code.size() ? code[i + 1] : QChar();
        switch (state) {
            case Code:
                if (c == u'/' && next == u'/') {
                    state = Line;
                    // Skips the second character of the comment opener.
                    ++i;
                } else if (c == u'/' && next == u'*') {
                    state = Block;
                    ++i;
                } else {
                    state = c == u'"' ? String : c == u'\'' ? Char : Code;
                    out.append(c);
                }
                break;
            case Line:
                if (c == u'\n') {
                    state = Code;
                    // The newline that ends a line comment is kept.
                    out.append(c);
                }
                break;
            case Block:
                if (c == u'*' && next == u'/') {
                    state = Code;
                    ++i;
                }
                break;
            case String:
            case Char:
                out.append(c);
                if (c == u'\\') {
                    // An escaped character is copied and skipped, so \" inside a string or '\''
                    // does not end the literal.
                    out.append(next);
                    ++i;
                } else if ((state == String && c == u'"') || (state == Char && c == u'\'')) {
                    // A quote of the same kind closes the literal; a '"' inside a character
                    // literal does not.
                    state = Code;
                }
                break;
        }
    }
    return out;
}

// Keys with the file that uses them.
using KeyUses = std::map<QString, QString>;

void Collect(const QRegularExpression& pattern, const QString& text, int group,
             const QString& where, KeyUses& keys) {
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        // emplace keeps the first file recorded for a key; later uses of the same key do not
        // replace it.
        keys.emplace(it.next().captured(group), where);
    }
}

KeyUses KeysOfCode() {
    // Matches "%[key]" references written inside string literals in code.
    static const QRegularExpression kReference(QStringLiteral(R"re("%\[([A-Za-z0-9_]+)\]")re"));
    static const QRegularExpression kMessage(QStringLiteral(R"re("(message_text_\d+)")re"));
    // Takes the first string literal among a call's arguments, with no ';' or other quote before
    // it. For example, SetTextKey(w, QStringLiteral("real")) yields "real".
    static const QRegularExpression kCall(QStringLiteral(
        R"re(\b(?:Text|SetTextKey|SetToolTipKey|CaptionedRow)\s*\([^;"]*"([A-Za-z][A-Za-z0-9_]*)")re"));
    KeyUses keys;
    // Walks src recursively over every .cpp and .h file.
    QDirIterator it(kSource + "/src", {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString code = StripComments(ReadText(path));
        Collect(kReference, code, 1, path, keys);
        Collect(kMessage, code, 1, path, keys);
        Collect(kCall, code, 1, path, keys);
    }
    return keys;
}

KeyUses KeysOfLayouts() {
    // In layouts a %[key] reference needs no surrounding quotes.
    static const QRegularExpression kReference(QStringLiteral(R"re(%\[([A-Za-z0-9_]+)\])re"));
    // Also takes dynamic properties whose names end in "Key" and which hold a key as their string.
    static const QRegularExpression kKeyProperty(QStringLiteral(
        R"re(<property name="\w*Key" stdset="0">\s*<string>([A-Za-z0-9_]+)</string>)re"));
    KeyUses keys;
    QDirIterator it(kSource + "/skin", {"*.ui"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString text = ReadText(path);
        Collect(kReference, text, 1, path, keys);
        Collect(kKeyProperty, text, 1, path, keys);
    }
    return keys;
}

KeyUses KeysOfTables() {
    KeyUses keys;
    const QString list = kSource + "/DefaultData/Language.config";
    const Json::Value doc = readjsonFile(list.toStdString());
    for (const Json::Value& entry : doc["Language"]) {
        // Each entry's Language_text in the language list is itself a key.
        keys.emplace(QString::fromStdString(entry["Language_text"].asString()), list);
    }
    // Seven kinds times two variants gives fourteen prefixes, each needing its "_device_name_text"
    // key.
    for (int kind = 0; kind <= 6; ++kind) {
        for (int variant = 0; variant <= 1; ++variant) {
            const QString prefix = CDeviceOptionUI::KindPrefix(kind, variant);
            keys.emplace(prefix + "_device_name_text", "device selector");
        }
    }
    for (const char* key : kPhoneTypeKeys) {
        keys.emplace(QString::fromLatin1(key), "power indicator");
    }
    // The shipped names of the built-in light effects are shown in the window's language.
    const QString effects = kSource + "/DefaultData/talmo_default_light.json";
    const Json::Value names = readjsonFile(effects.toStdString());
    // Each of the three lists holds groups of entries, and each entry's LightName maps to a key
    // through EffectNameKey.
    for (const char* list : {"DefaultLightName", "AreaLightName", "CustomLightName"}) {
        for (const Json::Value& kind : names[list]) {
            for (const Json::Value& entry : kind) {
                keys.emplace(EffectNameKey(entry["LightName"].asString()), effects);
            }
        }
    }
    return keys;
}

std::map<QString, CLanguageTable*> LanguageFiles(
    std::vector<std::unique_ptr<CLanguageTable>>& own) {
    std::map<QString, CLanguageTable*> files;
    for (const QString& name : QDir(kSource + "/skin/lang").entryList({"*.lang"}, QDir::Files)) {
        own.push_back(std::make_unique<CLanguageTable>());
        EXPECT_TRUE(own.back()->Load(kSource + "/skin/lang/" + name)) << name.toStdString();
        files[name] = own.back().get();
    }
    return files;
}

TEST(LanguageKeys, TheScanSeesTheKeysItIsMeantToSee) {
    const QString code = StripComments(QStringLiteral(
        "// SetTextKey(x, \"in_a_comment\")\n"
        "/* \"message_text_77\" */ auto a = \"http://x\"; SetTextKey(w, QStringLiteral(\"real\"));"
        " const char* s = \"%[ref]\"; char q = '\"'; Show(\"message_text_3\");"));
    // Keys that appear only in comments must be gone.
    EXPECT_FALSE(code.contains("in_a_comment"));
    EXPECT_FALSE(code.contains("message_text_77"));
    EXPECT_TRUE(code.contains("http://x"));
    EXPECT_TRUE(code.contains("message_text_3"));
    // These probe the real sources, so the scan must find at least one known key in code and one
    // in layouts.
    EXPECT_TRUE(KeysOfCode().count("message_text_9") == 1);
    EXPECT_TRUE(KeysOfLayouts().count("main_title") == 1);
}

TEST(LanguageKeys, EveryUsedKeyIsInEveryShippedLanguage) {
    std::vector<std::unique_ptr<CLanguageTable>> own;
    const std::map<QString, CLanguageTable*> files = LanguageFiles(own);
    // Both shipped languages must be present, or the other checks would pass over nothing.
    ASSERT_TRUE(files.count("en.lang"));
    ASSERT_TRUE(files.count("zh_CN.lang"));

    KeyUses used = KeysOfCode();
    // merge leaves a key already present with its first source.
    used.merge(KeysOfLayouts());
    used.merge(KeysOfTables());
    // A floor so that a scan finding almost nothing cannot pass silently.
    ASSERT_GT(used.size(), 30u);
    for (const auto& [key, where] : used) {
        for (const auto& [name, table] : files) {
            EXPECT_TRUE(table->Contains(key))
                << name.toStdString() << " lacks \"" << key.toStdString() << "\" used in "
                << where.toStdString();
        }
    }
}

TEST(LanguageKeys, ShippedLanguagesHaveTheSameKeysAndNoEmptyTexts) {
    std::vector<std::unique_ptr<CLanguageTable>> own;
    const std::map<QString, CLanguageTable*> files = LanguageFiles(own);
    std::set<QString> all;
    for (const auto& [name, table] : files) {
        QFile file(kSource + "/skin/lang/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QByteArray& line : file.readAll().split('\n')) {
            // "\=" writes an '=' inside a key.
            int eq = line.indexOf('=');
            // Skips escaped signs: in "a\=b=text" the first '=' follows a backslash, so the key
            // ends at the second one and reads "a=b".
            while (eq > 0 && line[eq - 1] == '\\') {
                eq = line.indexOf('=', eq + 1);
            }
            // Lines with no '=', lines starting with '=', and lines starting with '#' add no key.
            if (eq > 0 && !line.startsWith('#')) {
                all.insert(QString::fromUtf8(line.left(eq))
                               .trimmed()
                               .replace(QStringLiteral("\\="), QStringLiteral("=")));
            }
        }
    }
    // A key defined in any shipped file must exist with a non-empty text in all of them.
    for (const QString& key : all) {
        for (const auto& [name, table] : files) {
            EXPECT_TRUE(table->Contains(key)) << name.toStdString() << ": " << key.toStdString();
            EXPECT_FALSE(table->Text(key).isEmpty())
                << name.toStdString() << ": " << key.toStdString();
        }
    }
}

}  // namespace
}  // namespace orvex::test
