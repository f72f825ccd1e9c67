// Choosing the language: the list, the remembered choice, the font rule, the fallback to the
// first language and the texts of open windows.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>

#include "platform/trace.h"
#include "ui/language_switcher.h"
#include "ui/ui_test_support.h"

namespace orvex::test {
namespace {

// Tests CLanguageSwitcher against a throw-away skin holding a sixteen-entry language list, three
// of whose files exist, and a layout with two keyed labels. Switcher builds a switcher from the
// list and an ini file and loads the list, and Stored reads the remembered identifier back from
// that ini. The tests cover how often fonts are rebuilt and when the choice is written. They also
// cover start-up selection from the stored identifier or the desktop locale, and relabelling of
// open windows with fallback to the first language. The last test checks that a language file
// pointing outside the skin is refused.
class CSwitchFixture : public ::testing::Test {
  protected:
    // Sixteen languages; entry i loads "lang/l<i>.lang" (only 0, 1 and 15 exist) and has
    // identifier 100 + i. Language 1 lacks the key "only_first".
    CSwitchFixture() {
        QByteArray list = R"({"Language":[)";
        for (int i = 0; i < 16; ++i) {
            // For i = 1 this appends
            // ,{"Language_name":"n1","Language_file":"lang/l1.lang","Language_text":"t1","Language_ID":101};
            // only the first entry has no leading comma.
            list += QByteArray(i ? "," : "") + R"({"Language_name":"n)" + QByteArray::number(i) +
                    R"(","Language_file":"lang/l)" + QByteArray::number(i) +
                    R"(.lang","Language_text":"t)" + QByteArray::number(i) + R"(","Language_ID":)" +
                    QByteArray::number(100 + i) + "}";
        }
        list += "]}";
        EXPECT_TRUE(skin.Write("Language.config", list));
        EXPECT_TRUE(skin.Write("lang/l0.lang", "greet=Ni hao\nonly_first=First only\n"));
        EXPECT_TRUE(skin.Write("lang/l1.lang", "greet=Hello\n"));
        EXPECT_TRUE(skin.Write("lang/l15.lang", "greet=Sawasdee\n"));
        // One label uses a key every file has, the other a key only language 0 has, so the
        // fallback can be seen.
        EXPECT_TRUE(skin.Write("keyed.ui", UiDocument(R"(<layout class="QVBoxLayout" name="l">
            <item><widget class="QLabel" name="greeting"><property name="text"><string>%[greet]</string></property></widget></item>
            <item><widget class="QLabel" name="first"><property name="text"><string>%[only_first]</string></property></widget></item>
            </layout>)")));
    }
    QString Path(const char* entry) { return skin.Resources().FilePath(entry); }
    std::unique_ptr<CLanguageSwitcher> Switcher() {
        auto s = std::make_unique<CLanguageSwitcher>(skin.Resources(), Path("Language.config"),
                                                     Path("registry.ini"));
        // Switcher loads the list itself; the start-up tests build switchers directly and rely on
        // ApplyStartup.
        s->LoadList();
        return s;
    }
    QString Stored() {
        return QSettings(Path("registry.ini"), QSettings::IniFormat)
            .value(kLanguageIniKey)
            .toString();
    }
    CTestSkin skin;
};

TEST_F(CSwitchFixture, FontsAreRebuiltOnlyWhenTheScriptNeedsIt) {
    auto s = Switcher();
    ASSERT_EQ(s->Entries().size(), 16u);
    struct SStep {
        int index;
        int rebuilds;
    };
    // The first language always rebuilds; 15 does; 3 after 15 does; 4 after 3 does not.
    const SStep steps[] = {{1, 1}, {15, 2}, {3, 3}, {4, 3}, {2, 4}, {5, 5}, {6, 5}};
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.index);
        EXPECT_EQ(s->Apply(step.index), CLanguageSwitcher::EApply::Applied);
        EXPECT_EQ(s->FontRebuildCount(), step.rebuilds);
    }
    EXPECT_EQ(s->Font(50).pixelSize(), 18);
    EXPECT_TRUE(s->Font(50).bold());
    EXPECT_TRUE(s->Font(1).underline());
    // Font 50 is 18 px and bold, font 1 is underlined, and an unknown id such as 999 gets a 15 px
    // font.
    EXPECT_EQ(s->Font(999).pixelSize(), 15);
}

TEST_F(CSwitchFixture, TheChoiceIsRememberedOnceAndIndexesOutsideTheListAreIgnored) {
    auto s = Switcher();
    CTraceCapture trace;
    EXPECT_EQ(s->Apply(1), CLanguageSwitcher::EApply::Applied);
    // What is remembered is the identifier, 100 + 1, not the index.
    EXPECT_EQ(Stored(), "101");
    const std::vector<std::string> lines = trace.Lines();
    // The write is traced exactly once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "写成功！"), 1);

    // Same language: nothing at all, not even a write.
    QFile::remove(Path("registry.ini"));
    EXPECT_EQ(s->Apply(1), CLanguageSwitcher::EApply::Unchanged);
    EXPECT_FALSE(QFile::exists(Path("registry.ini")));

    // 16 equals the list size and is out of range, just like negative and far-off indexes.
    for (const int bad : {-1, 16, 1000}) {
        EXPECT_EQ(s->Apply(bad), CLanguageSwitcher::EApply::OutOfRange);
    }
    // A rejected index leaves the current language, its texts and the ini untouched.
    EXPECT_EQ(s->CurrentIndex(), 1);
    EXPECT_FALSE(QFile::exists(Path("registry.ini")));
    EXPECT_EQ(skin.Resources().Language().Text("greet"), "Hello");
}

TEST_F(CSwitchFixture, StartUpUsesTheRememberedLanguageOrTheFirst) {
    struct SCase {
        const char* stored;
        int index;
    };
    // A stored identifier picks its entry (115 gives 15). An unknown identifier, one that is not a
    // number, or nothing stored falls back to index 0.
    const SCase cases[] = {{"115", 15}, {"101", 1}, {"999", 0}, {"abc", 0}, {nullptr, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "nothing");
        QFile::remove(Path("registry.ini"));
        if (c.stored != nullptr) {
            QSettings(Path("registry.ini"), QSettings::IniFormat)
                .setValue(kLanguageIniKey, c.stored);
        }
        auto s = std::make_unique<CLanguageSwitcher>(skin.Resources(), Path("Language.config"),
                                                     Path("registry.ini"));
        s->ApplyStartup();
        EXPECT_EQ(s->CurrentIndex(), c.index);
    }
    // Without a list nothing is applied and nothing breaks.
    CLanguageSwitcher none(skin.Resources(), Path("missing.config"), Path("registry.ini"));
    none.ApplyStartup();
    // -1 means no language was applied.
    EXPECT_EQ(none.CurrentIndex(), -1);
    EXPECT_EQ(none.Apply(0), CLanguageSwitcher::EApply::OutOfRange);
}

TEST_F(CSwitchFixture, AFirstStartFollowsTheDesktopLocaleUntilTheUserPicks) {
    // The shipped order: Simplified Chinese first, English second.
    ASSERT_TRUE(skin.Write("Shipped.config", R"({"Language":[
        {"Language_name":"cn","Language_file":"lang/l0.lang","Language_ID":2052},
        {"Language_name":"en","Language_file":"lang/l1.lang","Language_ID":1033}]})"));
    struct SCase {
        const char* locale;
        int index;
    };
    // Locales starting with "zh" pick the Chinese entry, and every other locale, "C" included,
    // picks English.
    const SCase cases[] = {{"zh_CN", 0}, {"zh_TW", 0}, {"zh", 0},   {"en_US", 1},
                           {"de_DE", 1}, {"C", 1},     {"ja_JP", 1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.locale);
        QFile::remove(Path("registry.ini"));
        CLanguageSwitcher s(skin.Resources(), Path("Shipped.config"), Path("registry.ini"));
        s.ApplyStartup(QString::fromLatin1(c.locale));
        EXPECT_EQ(s.CurrentIndex(), c.index);
        // Shown, not remembered: a later start on another desktop follows that one.
        EXPECT_FALSE(s.HasStoredChoice());
        EXPECT_TRUE(Stored().isEmpty());
    }
    // Once picked, the choice wins over the locale, also when it was the one shown.
    CLanguageSwitcher picked(skin.Resources(), Path("Shipped.config"), Path("registry.ini"));
    // With en_GB the English entry is shown but nothing is stored.
    picked.ApplyStartup(QStringLiteral("en_GB"));
    // With nothing stored yet, picking the shown language returns Unchanged and still records its
    // identifier. In the remembering test, where a choice already existed, the same call wrote
    // nothing.
    EXPECT_EQ(picked.Apply(1), CLanguageSwitcher::EApply::Unchanged);
    EXPECT_EQ(Stored(), QStringLiteral("1033"));
    CLanguageSwitcher again(skin.Resources(), Path("Shipped.config"), Path("registry.ini"));
    again.ApplyStartup(QStringLiteral("zh_CN"));
    // The stored choice overrides the zh_CN desktop.
    EXPECT_EQ(again.CurrentIndex(), 1);
}

TEST_F(CSwitchFixture, OpenWindowsFollowAndMissingKeysShowTheFirstLanguage) {
    auto s = Switcher();
    CRecordingWindow one(skin.Resources(), "ONE");
    CRecordingWindow two(skin.Resources(), "TWO");
    ASSERT_TRUE(one.LoadLayout("keyed.ui"));
    ASSERT_TRUE(two.LoadLayout("keyed.ui"));
    s->Apply(0);
    EXPECT_EQ(one.FindControl<QLabel>("greeting")->text(), "Ni hao");
    s->Apply(1);
    // Both windows relabel on the switch. Language 1 lacks "only_first", so that label shows
    // language 0's text.
    for (CRecordingWindow* w : {&one, &two}) {
        EXPECT_EQ(w->FindControl<QLabel>("greeting")->text(), "Hello");
        EXPECT_EQ(w->FindControl<QLabel>("first")->text(), "First only");
    }
    // A language whose file is missing or broken still shows words, the first language's.
    s->Apply(7);
    // Language 7 has no file, so language 0's texts are shown.
    EXPECT_EQ(two.FindControl<QLabel>("greeting")->text(), "Ni hao");
    // A file whose bytes are not a language file is treated like a missing one.
    ASSERT_TRUE(skin.Write("lang/l8.lang", QByteArray("\x00\xff\xfe garbage \x01", 14)));
    s->Apply(8);
    EXPECT_EQ(two.FindControl<QLabel>("greeting")->text(), "Ni hao");
}

TEST_F(CSwitchFixture, ALanguageFileOutsideTheSkinIsNotRead) {
    // The second entry's path climbs out of the skin folder.
    ASSERT_TRUE(skin.Write("Language.config",
                           R"({"Language":[{"Language_file":"lang/l0.lang","Language_ID":1},
                               {"Language_file":"../../../etc/passwd","Language_ID":2}]})"));
    auto s = Switcher();
    s->Apply(1);
    EXPECT_EQ(skin.Resources().Language().Text("greet"), "Ni hao");
    // Language 0's text remains and nothing from the outside file was loaded.
    EXPECT_FALSE(skin.Resources().Language().Contains("root"));
}

}  // namespace
}  // namespace orvex::test
