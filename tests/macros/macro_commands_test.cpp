// orvexctl's macro and bind commands on a private data folder.
#include "macro_commands.h"

#include <gtest/gtest.h>

#include "gamemodes/game_mode_record.h"
#include "macros/macro_store.h"
#include "macros_test_support.h"
#include "profiles/json_file.h"
#include "profiles/json_value.h"
#include "support/captured_output.h"

namespace orvex {
namespace {

class MacroCommandsTest : public ::testing::Test {
  protected:
    // Each run points the storage paths at the test folder and uses the folder's clock. What the
    // command prints goes into m_out and m_err, replacing the previous run's text.
    int Run(std::vector<std::string_view> args) {
        SMacroCommandContext context;
        context.paths = CStoragePaths(m_folder.Dir(), ORVEX_DEFAULT_DATA_DIR);
        context.clock = &m_folder.Clock();
        return test::RunCaptured(
            context,
            [&](const SMacroCommandContext& c) { return RunMacroCommand(std::move(args), c); },
            m_out, m_err);
    }

    test::CMacroFolder m_folder;
    std::string m_out;
    std::string m_err;
};

TEST_F(MacroCommandsTest, ImportExportAndBind) {
    Json::Value file;
    file["MacroName"] = "Reload";
    file["Events"].append(MacroEventToJson(test::Key(0x15, true, 30)));
    file["Events"].append(MacroEventToJson(test::Key(0x15, false, 0)));
    Json::Value bad;
    // An event of unknown type is skipped on import. The skip shows up on stderr as a count of
    // records, while stdout counts only the two kept events.
    bad["Type"] = 77;
    file["Events"].append(bad);
    m_folder.Write("import.json", file);
    const std::string path = (m_folder.Dir() / "import.json").string();

    ASSERT_EQ(Run({"macro", "import", path}), 0) << m_err;
    EXPECT_EQ(m_out, "macro 0 \"Reload\": 2 events\n");
    EXPECT_NE(m_err.find("1 records"), std::string::npos);
    // Importing the same file again is refused with exit code 1, because the name is already
    // taken.
    EXPECT_EQ(Run({"macro", "import", path}), 1);
    EXPECT_EQ(m_err, "orvexctl: another macro has that name\n");

    // The export is asked for the name in lower case and still finds Reload.
    ASSERT_EQ(Run({"macro", "export", "reload"}), 0);
    const Json::Value exported = ParseJsonText(m_out);
    EXPECT_EQ(exported["MacroName"], "Reload");
    EXPECT_EQ(exported["Events"].size(), 2u);
    EXPECT_EQ(exported["Events"][0]["Delay"], "30");

    // Binding writes into game mode files. Slot 1 lands in entry 1 of the game mode list and slot
    // 5 in entry 0 of the special list. Mouse keys go under Device 1 and keyboard keys under
    // Device 0.
    ASSERT_EQ(Run({"bind", "1", "mouse:3", "macro:Reload"}), 0) << m_err;
    EXPECT_EQ(m_out, "slot 1 mouse:3: 70 00 00 Reload\n");
    ASSERT_EQ(Run({"bind", "5", "keyboard:0", "0x20042B"}), 0) << m_err;
    EXPECT_EQ(m_out, "slot 5 keyboard:0: 20 04 2B keyboard_key_LAlt+keyboard_key_Tab\n");

    const Json::Value gm = m_folder.Read(kGameModeListFile);
    const std::string uuid = gm["gamemodeinfo"][1]["game_uuid"].asString();
    EXPECT_EQ(m_folder.Read(uuid + ".json")["Device"][1]["KeyList"][3]["Assignment"], 0x700000);
    const Json::Value special = m_folder.Read(kSpecialGameModeListFile);
    const std::string specialUuid = special["gamemodeinfo"][0]["game_uuid"].asString();
    EXPECT_EQ(m_folder.Read(specialUuid + ".json")["Device"][0]["KeyList"][0]["Assignment"],
              0x20042B);
}

TEST_F(MacroCommandsTest, BadArgumentsAreRefused) {
    struct SCase {
        std::vector<std::string_view> args;
        int code;
    };
    // A missing subcommand and slot 9 give exit code 2, and every other refusal gives 1. Each
    // refusal must also print an error.
    const SCase cases[] = {
        {{"macro"}, 2},
        {{"macro", "show", "none"}, 1},
        {{"macro", "import", "/nonexistent/file.mac"}, 1},
        {{"bind", "9", "mouse:1", "100100"}, 2},
        {{"bind", "0", "hub:1", "100100"}, 1},
        {{"bind", "0", "mouse:1", "10010"}, 1},
        {{"bind", "0", "mouse:1", "macro:none"}, 1},
        {{"bind", "0", "mouse:400", "100100"}, 1},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(Run(c.args), c.code) << c.args.back();
        EXPECT_FALSE(m_err.empty());
    }
}

}  // namespace
}  // namespace orvex
