// Starting at login: the entry's place, the entry made from the template, turning it on and
// off through the file system and through the tray menu.

#include "app/autostart.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTemporaryDir>
#include <fstream>
#include <set>
#include <sstream>

#include "app_test_support.h"
#include "ui/language_switcher.h"
#include "ui/main_wnd.h"

namespace orvex {
namespace {

// Reads the whole file into one string through its stream buffer.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next line runs.
    std::ofstream(path) << text;
}

// A disk whose rename fails: the new file never takes the old one's place.
class CRenameFails : public CPosixFileWriter {
  public:
    // Enable writes through this writer; refusing the rename must make it report NotWritten and
    // leave no stray file beside the entry.
    bool Rename(const std::filesystem::path&, const std::filesystem::path&) override {
        return false;
    }
};

TEST(AutostartTest, EntryFollowsTheBaseDirectoryRules) {
    struct SCase {
        const char* config;
        const char* home;
        const char* entry;
    };
    // An absolute config folder is used as given. An empty or relative one falls back to
    // home/.config. An empty or relative home with no config folder gives an empty path.
    const SCase cases[] = {
        {"/cfg", "/home/u", "/cfg/autostart/org.orvex.Orvex.desktop"},
        {"", "/home/u", "/home/u/.config/autostart/org.orvex.Orvex.desktop"},
        {"relative/cfg", "/home/u", "/home/u/.config/autostart/org.orvex.Orvex.desktop"},
        {"", "", ""},
        {"", "relative", ""},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(CAutostart::EntryPath(c.config, c.home), std::filesystem::path(c.entry))
            << c.config << " " << c.home;
    }
}

TEST(AutostartTest, ExecStartsThisProgramHidden) {
    const std::string templateText =
        "[Desktop Entry]\nType=Application\nName=ORVEX\nExec=orvex --hidden\nNoDisplay=true\n"
        "\n[Desktop Action Other]\nExec=other\n";
    struct SCase {
        const char* program;
        const char* exec;  // null: no entry can start it
    };
    // A path is quoted only when it needs quoting, as the space case shows. A line break cannot be
    // written into an Exec line, so that program gets no entry.
    const SCase cases[] = {
        {"/usr/bin/orvex", "Exec=/usr/bin/orvex --hidden"},
        {"/home/a b/orvex", "Exec=\"/home/a b/orvex\" --hidden"},
        // Quoted, ", `, $ and \ escaped inside the quotes, then \ doubled and % doubled.
        {"/t/q\"b`d$s\\p%/orvex", "Exec=\"/t/q\\\\\"b\\\\`d\\\\$s\\\\\\\\p%%/orvex\" --hidden"},
        {"/t/line\nbreak/orvex", nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.program);
        const std::optional<std::string> text = CAutostart::EntryText(templateText, c.program);
        if (c.exec == nullptr) {
            EXPECT_FALSE(text);
            continue;
        }
        ASSERT_TRUE(text);
        // Only the main group's Exec line is replaced; the other group keeps its own Exec line.
        EXPECT_EQ(*text, "[Desktop Entry]\nType=Application\nName=ORVEX\n" + std::string(c.exec) +
                             "\nNoDisplay=true\n\n[Desktop Action Other]\nExec=other\n");
    }
    // A template without an Exec line gets one; a text without the main group is no entry.
    EXPECT_EQ(CAutostart::EntryText("[Desktop Entry]\r\nName=ORVEX\r\n", "/usr/bin/orvex"),
              "[Desktop Entry]\nName=ORVEX\nExec=/usr/bin/orvex --hidden\n");
    // As the line above shows, CRLF comes back as LF and a missing Exec line is added at the end
    // of the main group. Without the [Desktop Entry] header there is no entry at all.
    EXPECT_FALSE(CAutostart::EntryText("Name=ORVEX\n", "/usr/bin/orvex"));
    EXPECT_FALSE(CAutostart::EntryText("", "/usr/bin/orvex"));
}

TEST(AutostartTest, OnWritesTheEntryFromTheTemplateOffRemovesIt) {
    QTemporaryDir home;
    const std::filesystem::path entry =
        CAutostart::EntryPath("", home.path().toStdString());  // folder not there yet
    const CAutostart autostart(entry, ORVEX_AUTOSTART_TEMPLATE, "/usr/bin/orvex");
    EXPECT_FALSE(autostart.IsEnabled());

    ASSERT_EQ(autostart.Enable(), EAutostartResult::Ok);
    EXPECT_TRUE(autostart.IsEnabled());
    const std::string text = ReadText(entry);
    EXPECT_EQ(text, CAutostart::EntryText(ReadText(ORVEX_AUTOSTART_TEMPLATE), "/usr/bin/orvex"));
    EXPECT_NE(text.find("\nExec=/usr/bin/orvex --hidden\n"), std::string::npos);
    // Turned on again, it is the same entry.
    EXPECT_EQ(autostart.Enable(), EAutostartResult::Ok);
    EXPECT_EQ(ReadText(entry), text);

    EXPECT_EQ(autostart.Disable(), EAutostartResult::Ok);
    EXPECT_FALSE(std::filesystem::exists(entry));
    // Disabling when no entry exists still reports Ok.
    EXPECT_EQ(autostart.Disable(), EAutostartResult::Ok);
}

TEST(AutostartTest, FailuresLeaveTheEntryAsItWas) {
    QTemporaryDir home;
    const std::filesystem::path entry = CAutostart::EntryPath("", home.path().toStdString());
    std::filesystem::create_directories(entry.parent_path());
    WriteText(entry, "[Desktop Entry]\nExec=old\n");

    // Each of the four failures below must leave the old entry's text untouched.
    const CAutostart failing(entry, ORVEX_AUTOSTART_TEMPLATE, "/usr/bin/orvex");
    CRenameFails disk;
    EXPECT_EQ(failing.Enable(disk), EAutostartResult::NotWritten);
    const CAutostart noTemplate(entry, entry.parent_path() / "missing.desktop", "/usr/bin/orvex");
    EXPECT_EQ(noTemplate.Enable(), EAutostartResult::NoTemplate);
    const CAutostart badProgram(entry, ORVEX_AUTOSTART_TEMPLATE, "/a\nb/orvex");
    EXPECT_EQ(badProgram.Enable(), EAutostartResult::BadProgram);
    const std::filesystem::path notAnEntry = entry.parent_path() / "plain.txt";
    WriteText(notAnEntry, "Exec=orvex\n");
    EXPECT_EQ(CAutostart(entry, notAnEntry, "/usr/bin/orvex").Enable(),
              EAutostartResult::BadTemplate);

    EXPECT_EQ(ReadText(entry), "[Desktop Entry]\nExec=old\n");
    // No unfinished file is left beside it.
    size_t files = 0;
    for ([[maybe_unused]] const auto& file :
         std::filesystem::directory_iterator(entry.parent_path())) {
        ++files;
    }
    // The two files are the old entry and plain.txt; missing.desktop is never created, and no
    // temporary file is left behind.
    EXPECT_EQ(files, 2u);
}

class AutostartTrayTest : public test::CDeviceManagerFixture {
  protected:
    bool WithWindow() const override { return true; }
};

TEST_F(AutostartTrayTest, TrayEntryShowsAndChangesTheSetting) {
    QTemporaryDir home;
    const std::filesystem::path entry = CAutostart::EntryPath("", home.path().toStdString());
    const CAutostart autostart(entry, ORVEX_AUTOSTART_TEMPLATE, "/usr/bin/orvex");
    AttachAutostartToTray(*m_window, autostart);
    // The tray action is found by its object name, "autostart".
    auto* action = m_window->findChild<QAction*>(QStringLiteral("autostart"));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isCheckable());
    EXPECT_FALSE(action->isChecked());
    // In every language of the list, in that language's words.
    m_window->SetDataFolders(m_skin, QStringLiteral(ORVEX_DEFAULTS_SOURCE_DIR), m_data.path());
    ASSERT_NE(m_window->Language(), nullptr);
    ASSERT_TRUE(m_window->Language()->LoadList());
    std::set<QString> texts;
    // Each language index is applied in turn; the action must show the skin's translated text,
    // never the raw key.
    for (size_t i = 0; i < m_window->Language()->Entries().size(); ++i) {
        m_window->Language()->Apply(int(i));
        EXPECT_EQ(action->text(), m_skin.Language().Text(QStringLiteral("tray_autostart")));
        EXPECT_FALSE(action->text().contains(QStringLiteral("tray_")));
        texts.insert(action->text());
    }
    // The list holds languages whose words differ, so exactly two distinct texts are expected.
    EXPECT_EQ(texts.size(), 2u);

    // Each trigger flips the check mark and writes or removes the entry to match.
    action->trigger();
    EXPECT_TRUE(action->isChecked());
    EXPECT_TRUE(std::filesystem::exists(entry));
    action->trigger();
    EXPECT_FALSE(action->isChecked());
    EXPECT_FALSE(std::filesystem::exists(entry));

    // Where the entry cannot be written, the menu goes on showing it off.
    const CAutostart unwritable("/proc/orvex-autostart/entry.desktop", ORVEX_AUTOSTART_TEMPLATE,
                                "/usr/bin/orvex");
    AttachAutostartToTray(*m_window, unwritable);
    QAction* second = nullptr;
    // The second attach adds another action with the same name; the loop keeps the one that is not
    // the first.
    for (QAction* a : m_window->findChildren<QAction*>(QStringLiteral("autostart"))) {
        second = a != action ? a : second;
    }
    ASSERT_NE(second, nullptr);
    second->trigger();
    // The failed Enable leaves the action unchecked even though it was triggered.
    EXPECT_FALSE(second->isChecked());
}

}  // namespace
}  // namespace orvex
