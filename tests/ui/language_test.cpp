// The language table's file format, and keyed texts of a window across a language switch.

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/language_table.h"
#include "ui/ui_test_support.h"

namespace orvex::test {
namespace {

// One row of the format table: the bytes of a language file, the key looked up after loading them,
// and the text expected for it, where nullopt means Contains must report the key as absent.
struct SParseCase {
    const char* name;
    QByteArray file;
    QString key;
    std::optional<QString> text;  // nothing: the key must be absent
};

TEST(LanguageTable, ReadsTheLineFormat) {
    const std::vector<SParseCase> cases = {
        {"plain", "a=b", "a", "b"},
        {"key trimmed, text kept as written", "  spaced  =  two words ", "spaced", "  two words "},
        {"line break escape", "multi=one\\ntwo", "multi", "one\ntwo"},
        {"tab and backslash escapes", "esc=a\\tb\\\\c", "esc", "a\tb\\c"},
        {"unknown escape stays", "odd=a\\qb", "odd", "a\\qb"},
        {"trailing backslash stays", "tail=end\\", "tail", "end\\"},
        {"equals sign in the text", "eq=a=b", "eq", "a=b"},
        {"empty text", "empty=", "empty", ""},
        {"comment", "# hidden=no", "# hidden", std::nullopt},
        {"no equals sign", "lonely", "lonely", std::nullopt},
        {"empty key", "=orphan", "", std::nullopt},
        {"byte order mark",
         "\xEF\xBB\xBF"
         "first=1",
         "first", "1"},
        {"CRLF line ends", "a=1\r\nb=2\r\n", "a", "1"},
        {"later entry wins", "dup=old\ndup=new", "dup", "new"},
        {"UTF-8 text", "cn=\xE4\xB8\xAD\xE6\x96\x87", "cn", QString::fromUtf8("中文")},
    };
    // Each row gets a fresh table, so an entry left by one row cannot make another row pass, and
    // SCOPED_TRACE tags any failure with the row's name.
    for (const SParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLanguageTable table;
        table.LoadFromText(QString::fromUtf8(c.file));
        // Presence is checked for every row, but the text is only compared when one is expected,
        // because Text on a missing key returns the key itself rather than an empty string.
        EXPECT_EQ(table.Contains(c.key), c.text.has_value());
        if (c.text) {
            EXPECT_EQ(table.Text(c.key), *c.text);
        }
    }
}

// Two rules: an unknown key reads back as the key itself, and Load on an unreadable path returns
// false while keeping the entries already loaded.
TEST(LanguageTable, MissingKeyShowsTheKeyAndAFailedLoadKeepsTheTable) {
    CLanguageTable table;
    table.LoadFromText(u"known=Known");
    int changes = 0;
    // The counter is connected after the first LoadFromText, so it only sees the failed Load. A
    // count of 0 shows that the failure emits no Changed.
    QObject::connect(&table, &CLanguageTable::Changed, [&changes] { ++changes; });
    EXPECT_EQ(table.Text("message_text_9"), "message_text_9");
    EXPECT_FALSE(table.Load("/nonexistent/orvex/lang.lang"));
    EXPECT_EQ(table.Text("known"), "Known");
    EXPECT_EQ(changes, 0);
}

// ParseReference yields a key only when the whole string is "%[key]" with a non-empty key and no
// further bracket inside. Text before or after, an empty or unclosed reference, nested brackets,
// or a bare key all give nullopt.
TEST(LanguageTable, OnlyWholeReferencesAreKeys) {
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"%[message_text_9]", QString("message_text_9")},
        {"%[]", std::nullopt},
        {"%[open", std::nullopt},
        {"before %[key]", std::nullopt},
        {"%[key] after", std::nullopt},
        {"%[a[b]]", std::nullopt},
        {"message_text_9", std::nullopt},
    };
    for (const auto& [text, key] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(CLanguageTable::ParseReference(text), key);
    }
}

// Marks texts in three ways: a "%[key]" value in the standard properties text, toolTip,
// placeholderText and title, and a dynamic textKey property holding the key directly. It also has
// a plain label, a label whose key is missing, and an empty label that the test fills from code.
const QByteArray kKeyedControls = R"(
<layout class="QVBoxLayout" name="l">
 <item><widget class="QLabel" name="title"><property name="text"><string>%[hello]</string></property></widget></item>
 <item><widget class="QPushButton" name="btn">
  <property name="textKey" stdset="0"><string>press</string></property>
  <property name="toolTip"><string>%[tip]</string></property>
 </widget></item>
 <item><widget class="QLineEdit" name="edit"><property name="placeholderText"><string>%[hint]</string></property></widget></item>
 <item><widget class="QGroupBox" name="group"><property name="title"><string>%[group]</string></property></widget></item>
 <item><widget class="QLabel" name="fixed"><property name="text"><string>Plain text</string></property></widget></item>
 <item><widget class="QLabel" name="absent"><property name="text"><string>%[no_such_key]</string></property></widget></item>
 <item><widget class="QLabel" name="from_code"/></item>
</layout>)";

TEST(LanguageSwitch, KeyedTextsFollowTheLanguage) {
    CTestSkin skin;
    ASSERT_TRUE(skin.Write("keyed.ui", UiDocument(kKeyedControls)));
    CLanguageTable& language = skin.Resources().Language();
    language.LoadFromText(
        u"hello=Hello\npress=Press\ntip=A tip\nhint=Type\ngroup=Group\n"
        u"code=From code");
    // The window is built on the skin's resources, so it shares the language table that the test
    // reloads below.
    CRecordingWindow window(skin.Resources(), "TEST");
    ASSERT_TRUE(window.LoadLayout("keyed.ui"));
    auto* fromCode = window.FindControl<QLabel>("from_code");
    // The reference goes through SetControlText rather than QLabel::setText, and that is what
    // binds the label to key "code" so that later reloads reach it.
    window.SetControlText(fromCode, "%[code]");

    // Reads the eight texts in a fixed order, so each state of the window is checked with one
    // vector comparison.
    const auto texts = [&window] {
        return std::vector<QString>{
            window.FindControl<QLabel>("title")->text(),
            window.FindControl<QPushButton>("btn")->text(),
            window.FindControl<QPushButton>("btn")->toolTip(),
            window.FindControl<QLineEdit>("edit")->placeholderText(),
            window.FindControl<QGroupBox>("group")->title(),
            window.FindControl<QLabel>("fixed")->text(),
            window.FindControl<QLabel>("absent")->text(),
            window.FindControl<QLabel>("from_code")->text(),
        };
    };
    EXPECT_EQ(texts(), (std::vector<QString>{"Hello", "Press", "A tip", "Type", "Group",
                                             "Plain text", "no_such_key", "From code"}));

    // Reloading the table is the whole language switch; no window call follows it, so the controls
    // must follow the table on their own. The missing key that now exists shows that an unresolved
    // key stays bound.
    language.LoadFromText(
        u"hello=Hallo\npress=Drücken\ntip=Ein Hinweis\nhint=Tippen\n"
        u"group=Gruppe\ncode=Aus dem Code\nno_such_key=Jetzt da");
    EXPECT_EQ(texts(), (std::vector<QString>{"Hallo", "Drücken", "Ein Hinweis", "Tippen", "Gruppe",
                                             "Plain text", "Jetzt da", "Aus dem Code"}));

    // Plain text set afterwards ends the key: the next switch leaves it alone.
    window.SetControlText(fromCode, "Fixed now");
    // If from_code were still bound to "code" it would now read "Again".
    language.LoadFromText(u"code=Again");
    EXPECT_EQ(fromCode->text(), "Fixed now");
}

}  // namespace
}  // namespace orvex::test
