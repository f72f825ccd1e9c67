// orvexctl apply against simulated devices on a private data folder.
#include "orvexctl/apply_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "devices/device_records.h"
#include "profiles/json_value.h"
#include "profiles/seeding.h"
#include "profiles/storage.h"
#include "sim/sim_device.h"
#include "support/captured_output.h"
#include "support/sim_bus.h"

namespace orvex {
namespace {

using Bytes = std::vector<uint8_t>;

// Each test works in its own new temporary data folder, which is removed with any error ignored
// when the test ends.
class ApplyCommandTest : public ::testing::Test {
  protected:
    ApplyCommandTest() : m_dir(MakeFolder()), m_paths(m_dir, ORVEX_DEFAULT_DATA_DIR) {}
    ~ApplyCommandTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    static std::filesystem::path MakeFolder() {
        // mkdtemp replaces the XXXXXX in place. A failure is only recorded by EXPECT_NE, and the
        // unchanged pattern is still returned.
        std::string pattern = (std::filesystem::temp_directory_path() / "orvex-apply-XXXXXX");
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        return pattern;
    }

    // The command runs against the simulated bus's backend. Its standard output and error go into
    // m_out and m_err, and its exit code is returned.
    int Run(std::vector<std::string_view> args) {
        SApplyCommandContext context;
        context.paths = m_paths;
        context.backend = m_bus.Backend();
        return test::RunCaptured(
            context,
            [&](const SApplyCommandContext& c) { return RunApplyCommand(std::move(args), c); },
            m_out, m_err);
    }

    std::filesystem::path m_dir;
    CStoragePaths m_paths;
    test::CSimBus m_bus;
    std::string m_out;
    std::string m_err;
};

TEST_F(ApplyCommandTest, WritesTheStoredGameModesIntoTheKeyboardAndTheMouse) {
    // Nothing is plugged in yet, so apply fails with code 1 before any data folder exists.
    EXPECT_EQ(Run({"apply"}), 1);
    EXPECT_EQ(m_err, "orvexctl: no keyboard or mouse found\n");

    // The first game mode gives key 0 key 1's default.
    CStorage storage(m_paths);
    ASSERT_TRUE(storage.Paths().EnsureDataDir());
    // The folder is seeded first, so Default_Game1 exists. Then its first device's first key gets
    // key 1's default assignment.
    SeedDataFolder(storage, nullptr);
    const auto path = storage.Paths().IdentifierFile("Default_Game1", ".json");
    Json::Value document = storage.Read(path);
    const SAssignment swapped = kKeyboardDefaultAssignments[1];
    document["Device"][0]["KeyList"][0]["Assignment"] = PackAssignment(swapped);
    ASSERT_TRUE(storage.Write(path, document));

    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    m_bus.Plug("mouse");
    ASSERT_EQ(Run({"apply"}), 0) << m_err;
    EXPECT_EQ(m_out, "keyboard: written\nmouse: written\n");
    const Bytes table = keyboard.Read(sim::Memory::KeyTable);
    // The first three bytes of the keyboard's key table must equal the first three bytes of the
    // swapped assignment.
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 3), (Bytes{swapped[0], swapped[1], swapped[2]}));

    // `--slot 10` ends with code 2, not the code 1 returned for the failures above.
    EXPECT_EQ(Run({"apply", "--slot", "10"}), 2);
}

TEST_F(ApplyCommandTest, AKeyboardWhoseKeyTableCouldNotBeReadKeepsItsKeys) {
    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    // The table is read before the fault is set, so it can be compared unchanged afterwards.
    const Bytes table = keyboard.Read(sim::Memory::KeyTable);
    // The key table read is refused: its positions are unknown, so no table may go out.
    keyboard.SetFault(sim::Fault::StatusFF, 7);
    EXPECT_EQ(Run({"apply"}), 1);
    EXPECT_EQ(m_out, "keyboard: the key table's size is not known; nothing was written\n");
    EXPECT_EQ(keyboard.Read(sim::Memory::KeyTable), table);
    // No frame the keyboard received may carry 9 or 6 in byte 3.
    for (const sim::SReceivedFrame& frame : keyboard.Frames()) {
        EXPECT_NE(frame.bytes[3], 9);
        EXPECT_NE(frame.bytes[3], 6);
    }
}

}  // namespace
}  // namespace orvex
