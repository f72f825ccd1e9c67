/*
 * Drives CProfileApplier against simulated keyboard and mouse devices on a simulated bus, then
 * checks the frames each apply sent and the device memory it left. The ApplyTest fixture builds a
 * private data folder of game-mode lists, per-slot documents made from the defaults template, and
 * stored macros. Open then gives a plugged device its channel and key-position map and clears its
 * frame log, so every later frame belongs to the apply under test. Commands and RecordOffsets
 * reduce that log to the command sequence and the profile-write offsets the tests compare. Storage
 * has to be filled before an apply, because the applier reads documents and macros from it during
 * each call.
 */
#include "profiles/apply/profile_apply.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/device_records.h"
#include "gamemodes/game_mode_store.h"
#include "lighting/light_settings.h"
#include "macros/macro_store.h"
#include "profiles/json_value.h"
#include "profiles/storage.h"
#include "protocol/command_channel.h"
#include "sim/sim_device.h"
#include "support/sim_bus.h"
#include "support/sim_frames.h"

namespace orvex {
namespace {

using sim::Memory;
using test::Heads;
using test::SFrameHead;
using Bytes = std::vector<uint8_t>;

// Command numbers as they appear in the frame heads the simulated device records. The tests
// compare sequences of them.
constexpr int kBeginConfig = 1;
constexpr int kEndConfig = 2;
constexpr int kReadDeviceInfo = 3;
constexpr int kReadMemory = 5;
constexpr int kWriteMemory = 6;
constexpr int kWriteKeyTable = 9;
constexpr int kWriteMacroData = 21;

// The assignment value that binds a key to macro `number`. For example, MacroCall(2) is 0x70 << 16
// | 2 << 8 = 0x700200.
constexpr uint32_t MacroCall(int number) {
    return (0x70u << 16) | (static_cast<uint32_t>(number) << 8);
}

// A private data folder with `h` hardware game modes, each with a document of its own made
// from the shipped template, and the special game modes; a simulated bus.
class ApplyTest : public ::testing::Test {
  protected:
    // mkdtemp fills in the XXXXXX in place and creates the folder. If it fails, m_dataDir stays
    // empty. Storage writes into the private folder and reads the shipped defaults, including the
    // template EditDocument starts from, from ORVEX_DEFAULT_DATA_DIR.
    ApplyTest() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvex-apply-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_dataDir = pattern;
        }
        m_storage = std::make_unique<CStorage>(CStoragePaths(m_dataDir, ORVEX_DEFAULT_DATA_DIR));
        m_applier = std::make_unique<CProfileApplier>(*m_storage, m_clock);
    }
    ~ApplyTest() override {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_dataDir, ignored);
    }

    // The identifiers differ only in their appended number and their prefix, so GameId(0) and
    // SpecialId(0) name separate documents.
    static std::string GameId(int slot) { return "2024_01_01_00_00_00_00" + std::to_string(slot); }
    static std::string SpecialId(int n) { return "2024_02_02_00_00_00_00" + std::to_string(n); }

    // `hardware` hardware game modes and one software game mode; `selected` is the selection.
    void WriteGameModes(int hardware, int selected = 0) {
        // The loop runs up to and including i == hardware, so it writes hardware + 1 records. Only
        // the last one has GamePosition false, which makes it the one software game mode.
        // EditDocument with a no-op edit creates a document only where none exists, so documents
        // edited earlier survive a repeated call.
        Json::Value list(Json::objectValue);
        list["GmHardwareSelectIndex"] = selected;
        for (int i = 0; i <= hardware; ++i) {
            Json::Value record(Json::objectValue);
            record["game_mode"] = "Game " + std::to_string(i);
            record["game_uuid"] = GameId(i);
            record["GamePosition"] = i < hardware;
            list["gamemodeinfo"].append(record);
            EditDocument(GameId(i), [](Json::Value&) {});
        }
        ASSERT_TRUE(m_storage->Write(m_storage->Paths().DataFile("talmo_gm.config"), list));
        Json::Value special(Json::objectValue);
        // Four special game modes are always written, with selection index 1.
        special["SpecialGmSelectIndex"] = 1;
        for (int n = 0; n < 4; ++n) {
            Json::Value record(Json::objectValue);
            record["game_mode"] = "Special " + std::to_string(n);
            record["game_uuid"] = SpecialId(n);
            special["gamemodeinfo"].append(record);
            EditDocument(SpecialId(n), [](Json::Value&) {});
        }
        ASSERT_TRUE(
            m_storage->Write(m_storage->Paths().DataFile("talmo_special_gm.config"), special));
    }

    void EditDocument(const std::string& id, const std::function<void(Json::Value&)>& edit) {
        const auto path = m_storage->Paths().IdentifierFile(id, ".json");
        Json::Value document = m_storage->Read(path);
        // A missing or non-object file falls back to the defaults template. The first edit of an
        // identifier therefore creates its document, and later edits build on the stored one.
        if (!document.isObject()) {
            document = m_storage->Read(m_storage->Paths().DefaultsFile("DefaultGame.json"));
        }
        edit(document);
        ASSERT_TRUE(m_storage->Write(path, document));
    }
    // Creates the Device, KeyList and key members as needed. The tests use element 0 for the
    // keyboard and element 1 for the mouse.
    static void Bind(Json::Value& document, int device, int key, uint32_t assignment) {
        document["Device"][device]["KeyList"][key]["Assignment"] = assignment;
    }

    // Macros with the given numbers of events, each a key press of usage 4 + i.
    void WriteMacros(const std::vector<size_t>& eventCounts) {
        // Macro m gets eventCounts[m] events, all of usage 4 + m, alternating press and release
        // starting with a press, each with delay 30. So WriteMacros({2, 3, 1}) makes macro 2 a
        // single press of usage 6. A second store reloads the file to confirm that every macro was
        // saved.
        CMacroStore store(*m_storage, m_clock);
        store.Load();
        for (size_t m = 0; m < eventCounts.size(); ++m) {
            size_t number = 0;
            ASSERT_EQ(store.Add("Macro " + std::to_string(m), &number), EMacroResult::Ok);
            std::vector<SMacroEvent> events(eventCounts[m]);
            for (size_t i = 0; i < events.size(); ++i) {
                events[i].button = static_cast<uint8_t>(4 + m);
                events[i].down = i % 2 == 0;
                events[i].delay = 30;
            }
            ASSERT_EQ(store.SaveEvents(number, events), EMacroResult::Ok);
        }
        ASSERT_TRUE(store.Save());
        CMacroStore reread(*m_storage, m_clock);
        reread.Load();
        ASSERT_EQ(reread.Count(), eventCounts.size());
    }

    // The device as the main window holds it after arrival: channel with the key table's
    // block size and the logical key → position map.
    SApplyDevice Open(sim::CSimDevice& device, std::span<const SAssignment> defaults) {
        // Each call replaces the fixture's channel. The sleep function does nothing, so any
        // waiting inside the channel costs no time. The block size is set to positions ×
        // kAssignmentBytes, and the applier refuses a key table whose size does not match it (see
        // the block-size case below). The key-position map is built from the defaults and the
        // device's current key table.
        m_channel = std::make_unique<CCommandChannel>(m_bus.Backend());
        m_channel->SetSleepFunction([](std::chrono::milliseconds) {});
        m_channel->SetIdentity(0, 0, 0x92, 0xFF1C);
        EXPECT_TRUE(m_channel->OpenTransport(device.CommandPath()));
        const size_t positions = device.Read(Memory::DeviceInfo)[kInfoKeyPositions];
        m_channel->SetBlockSize(static_cast<uint16_t>(positions * kAssignmentBytes));
        SApplyDevice target;
        target.channel = m_channel.get();
        UpdateKeyPositionMap(target.keyPositionMap, defaults, device.Read(Memory::KeyTable),
                             positions);
        // Dropping the frames from opening means Commands and RecordOffsets see only what the
        // apply sends.
        device.ClearFrames();
        return target;
    }

    // Collapses each run of the same command into one entry, but keeps memory writes one per frame
    // so that every profile-record write is visible. For example, three WriteMacroData frames
    // followed by two WriteMemory frames yield {21, 6, 6}.
    static std::vector<int> Commands(const sim::CSimDevice& device) {
        std::vector<int> commands;
        for (const SFrameHead& head : Heads(device)) {
            if (commands.empty() || commands.back() != head.command ||
                head.command == kWriteMemory) {
                commands.push_back(head.command);
            }
        }
        return commands;
    }
    static std::vector<int> RecordOffsets(const sim::CSimDevice& device) {
        std::vector<int> offsets;
        for (const SFrameHead& head : Heads(device)) {
            if (head.command == kWriteMemory) {
                offsets.push_back(head.offset);
            }
        }
        return offsets;
    }

    std::filesystem::path m_dataDir;
    CSystemClock m_clock;
    std::unique_ptr<CStorage> m_storage;
    std::unique_ptr<CProfileApplier> m_applier;
    test::CSimBus m_bus;
    // Owned by the fixture so that the SApplyDevice returned by Open can point at it. The next
    // Open replaces it.
    std::unique_ptr<CCommandChannel> m_channel;
};

TEST_F(ApplyTest, FullKeyboardApplyWritesMacrosKeyTableAndEveryRecordInOrder) {
    // Three hardware slots plus one software slot, with slot 1 selected.
    WriteGameModes(3, 1);
    WriteMacros({2, 3, 1});
    // Slot 0: key 5 calls macro 2, key 6 macro 7 (past the list: its default goes out).
    // Slot 1: key 1 calls macro 0 and key 2 macro 2 again.
    EditDocument(GameId(0), [](Json::Value& d) {
        Bind(d, 0, 5, MacroCall(2));
        Bind(d, 0, 6, MacroCall(7));
        d["Device"][0]["LightInfo"]["SelectItem"] = 15;
        d["Device"][0]["LightInfo"]["Speed"] = 0;
        d["Device"][0]["SystemStages"]["Repeat"] = 20;
    });
    EditDocument(GameId(1), [](Json::Value& d) {
        Bind(d, 0, 1, MacroCall(0));
        Bind(d, 0, 2, MacroCall(2));
    });
    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    const SApplyDevice device = Open(keyboard, kKeyboardDefaultAssignments);

    // Passing true applies every hardware slot starting from slot 0, as the three record offsets
    // below show.
    const SApplyOutcome outcome = m_applier->ApplyKeyboard(device, 0, true);
    ASSERT_EQ(outcome.status, EApplyStatus::Applied);
    EXPECT_EQ(outcome.Result(), 1);

    // The active slot is read before the bracket and again just before record 0.
    EXPECT_EQ(Commands(keyboard),
              (std::vector<int>{kReadDeviceInfo, kReadMemory, kBeginConfig, kWriteMacroData,
                                kReadDeviceInfo, kWriteKeyTable, kReadMemory, kWriteMemory,
                                kWriteMemory, kWriteMemory, kEndConfig}));
    // Keyboard records are 25 bytes apart, one for each of hardware slots 0 to 2. The software
    // slot gets no record.
    EXPECT_EQ(RecordOffsets(keyboard), (std::vector<int>{0, 25, 50}));

    // Macro 2 was met first (device number 0), then macro 0 (device number 1).
    const Bytes macros = keyboard.Read(Memory::Macro, 0, 16 + 2 * 2 + 4 + 4 + 4 + 8);
    EXPECT_EQ(Bytes(macros.begin(), macros.begin() + 6), (Bytes{0xAA, 0x55, 40, 0, 2, 0}));
    // Offsets 20 and 28: the first record starts right after the 20 bytes of header and offset
    // table, and the second starts 8 bytes later.
    EXPECT_EQ(Bytes(macros.begin() + 16, macros.begin() + 20), (Bytes{20, 0, 28, 0}));
    EXPECT_EQ(Bytes(macros.begin() + 20, macros.begin() + 28),
              (Bytes{1, 0, 0, 0, 30, 0, 0x8A, 6}));  // macro 2: one press of usage 6
    // Macro 0's record starts with its event count, 2. Macro 1 is bound by no slot and is left out
    // of the image.
    EXPECT_EQ(Bytes(macros.begin() + 28, macros.begin() + 32), (Bytes{2, 0, 0, 0}));

    // The key table on the device is slot 0's, bindings renumbered, a dangling one replaced.
    const Bytes table = keyboard.Read(Memory::KeyTable);
    // The map turns a logical key into a table position, and each position holds three assignment
    // bytes.
    const int p5 = device.keyPositionMap[5];
    const int p6 = device.keyPositionMap[6];
    // Macro 2 became device number 0, so the table holds MacroCall(0).
    EXPECT_EQ(Bytes(table.begin() + p5 * 3, table.begin() + p5 * 3 + 3), (Bytes{0x70, 0, 0}));
    // Macro 7 is past the three stored macros, so key 6 gets its default assignment instead.
    const SAssignment d6 = kKeyboardDefaultAssignments[6];
    EXPECT_EQ(Bytes(table.begin() + p6 * 3, table.begin() + p6 * 3 + 3),
              (Bytes{d6[0], d6[1], d6[2]}));

    // Record 0: selected slot, custom effect 15 as 0, speed 0 as 2, repeat at byte 23.
    const Bytes record0 = keyboard.Read(Memory::Profile, 0, 25);
    EXPECT_EQ(record0[0], 1);
    EXPECT_EQ(record0[1], 0);
    EXPECT_EQ(record0[3], 2);
    EXPECT_EQ(record0[23], 20);
    // The stored documents are untouched by the reversal.
    EXPECT_EQ(ReadInt(m_storage->Read(m_storage->Paths().IdentifierFile(
                  GameId(0), ".json"))["Device"][0]["LightInfo"]["Speed"]),
              0);
}

TEST_F(ApplyTest, RecordZeroCarriesTheActiveSlotAsItIsWhenRecordZeroIsWritten) {
    // Each case does something at the device or in the store while the apply runs, just
    // before the key table goes out (record 0 follows it), and names the slot record 0 must
    // carry. The selection is 1 when the apply begins; the device shows 0.
    struct SCase {
        const char* name;
        std::function<void(sim::CSimDevice&)> meanwhile;
        std::optional<int> active;  // none: record 0 is not written
    };
    const std::vector<SCase> cases = {
        {"nothing happens: the stored selection", [](sim::CSimDevice&) {}, 1},
        {"the device's profile button chose 2: the device's choice stands",
         [](sim::CSimDevice& d) { d.Write(Memory::Profile, 0, Bytes{2}); }, 2},
        {"game mode 2 selected meanwhile: the selection as stored now",
         [this](sim::CSimDevice&) {
             CGameModeStore store(*m_storage, m_clock);
             store.Load();
             store.Select(2);
         },
         2},
        {"the device does not answer the read: record 0 is not written",
         [](sim::CSimDevice& d) { d.SetFault(sim::Fault::StatusFF, kReadMemory, 1); },
         std::nullopt},
    };
    // Each case rebuilds storage and plugs a fresh keyboard, whose active profile starts at 0.
    for (const SCase& c : cases) {
        WriteGameModes(3, 1);
        EditDocument(GameId(0), [](Json::Value& d) { d["Device"][0]["LightInfo"]["Red"] = 7; });
        sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
        ASSERT_EQ(keyboard.ActiveProfile(), 0) << c.name;
        const SApplyDevice device = Open(keyboard, kKeyboardDefaultAssignments);
        // Runs the case's action when the device receives the key-table command. That is after the
        // first active-slot read and before the second.
        keyboard.BeforeCommand(kWriteKeyTable, [&] { c.meanwhile(keyboard); });

        const SApplyOutcome outcome = m_applier->ApplyKeyboard(device, 0, true);

        const Bytes record0 = keyboard.Read(Memory::Profile, 0, 25);
        if (c.active) {
            EXPECT_EQ(outcome.status, EApplyStatus::Applied) << c.name;
            EXPECT_EQ(keyboard.ActiveProfile(), *c.active) << c.name;
            // Byte 6 is slot 0's Red value 7. So whichever slot number record 0 carries, the rest
            // of the record comes from slot 0's document.
            EXPECT_EQ(record0[6], 7) << c.name << ": the rest is slot 0's document";
            EXPECT_EQ(RecordOffsets(keyboard), (std::vector<int>{0, 25, 50})) << c.name;
        } else {
            // The fault fails only the next memory read, which is the one just before record 0.
            // Record 0 is therefore skipped, while records 1 and 2 still go out and the bracket is
            // still ended.
            EXPECT_EQ(outcome.status, EApplyStatus::SlotUnread) << c.name;
            EXPECT_EQ(outcome.Result(), 0) << c.name;
            EXPECT_NE(record0[6], 7) << c.name;
            EXPECT_EQ(RecordOffsets(keyboard), (std::vector<int>{25, 50})) << c.name;
            EXPECT_EQ(keyboard.EndConfigCount(), 1u) << c.name << ": the bracket is closed";
        }
        // Unplugging lets the next iteration plug a new keyboard in its place.
        keyboard.ClearFault();
        keyboard.Unplug();
    }
}

TEST_F(ApplyTest, RefusedSlotsAndMissingDocumentsSendNothing) {
    WriteGameModes(3);
    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    const SApplyDevice device = Open(keyboard, kKeyboardDefaultAssignments);

    // With three hardware slots, only slots 0 to 2 are accepted. Slot 3 is the software game mode,
    // and slots 4, 10 and -1 are refused too, all before any frame is sent.
    for (const int slot : {3, 4, 10, -1}) {
        const SApplyOutcome outcome = m_applier->ApplyKeyboard(device, slot, false);
        EXPECT_EQ(outcome.status, EApplyStatus::Refused) << slot;
        EXPECT_EQ(outcome.Result(), 0);
    }
    EXPECT_EQ(keyboard.FrameCount(), 0u);

    // With slot 2's document gone, a full apply from slot 0 fails before the bracket opens. This
    // shows the documents are read before anything is sent.
    std::filesystem::remove(m_storage->Paths().IdentifierFile(GameId(2), ".json"));
    const SApplyOutcome missing = m_applier->ApplyKeyboard(device, 0, true);
    EXPECT_EQ(missing.status, EApplyStatus::MissingDocument);
    EXPECT_EQ(missing.messageKey, "message_text_9");
    EXPECT_EQ(keyboard.BeginConfigCount(), 0u);
}

TEST_F(ApplyTest, DocumentsOfTheWrongShapeAndAPulledCableLeaveTheStoredFilesAlone) {
    WriteGameModes(3);
    // Three members of slot 2's document get values of the wrong type, while the rest of the
    // document stays as it was.
    EditDocument(GameId(2), [](Json::Value& d) {
        d["Device"][0]["KeyList"] = 5;
        d["Device"][0]["LightInfo"] = "red";
        d["Device"][0]["SystemStages"]["Repeat"] = "fast";
    });
    // Reads a slot's file as raw text, so the comparisons below catch any rewrite, even one with
    // the same data in a different layout.
    const auto fileText = [this](int slot) {
        std::ifstream in(m_storage->Paths().IdentifierFile(GameId(slot), ".json"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    const SApplyDevice device = Open(keyboard, kKeyboardDefaultAssignments);

    // A document without its device list is no profile: the user is told, nothing is sent.
    const std::string slot1 = fileText(1);
    EditDocument(GameId(1), [](Json::Value& d) { d["Device"] = "keyboard"; });
    const SApplyOutcome broken = m_applier->ApplyKeyboard(device, 0, true);
    EXPECT_EQ(broken.status, EApplyStatus::MissingDocument);
    EXPECT_EQ(broken.messageKey, "message_text_9");
    EXPECT_EQ(keyboard.BeginConfigCount(), 0u);
    {
        std::ofstream out(m_storage->Paths().IdentifierFile(GameId(1), ".json"));
        out << slot1;
    }

    // Members of the wrong type read as 0; the rest of the document is written as it stands.
    std::vector<std::string> before;
    for (int slot = 0; slot < 3; ++slot) {
        before.push_back(fileText(slot));
    }
    EXPECT_EQ(m_applier->ApplyKeyboard(device, 0, true).status, EApplyStatus::Applied);
    EXPECT_EQ(keyboard.EndConfigCount(), 1u);
    // Slot 2's string Repeat reads as 0. Slot 1, which is unedited, keeps the value from its
    // template, 31.
    EXPECT_EQ(keyboard.Read(Memory::Profile, 2 * 25 + 23, 1), Bytes{0});
    EXPECT_EQ(keyboard.Read(Memory::Profile, 1 * 25 + 23, 1), Bytes{31});

    // The cable is pulled while the key table goes out: the apply ends without waiting for
    // the device, and nothing on disk changes.
    keyboard.SetFault(sim::Fault::Unplug, kWriteKeyTable, 1);
    m_applier->ApplyKeyboard(device, 0, true);
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(fileText(slot), before[static_cast<size_t>(slot)]) << slot;
    }
}

TEST_F(ApplyTest, AKeyTableOfUnknownSizeIsNeverWritten) {
    WriteGameModes(2);
    struct SCase {
        const char* name;
        std::function<void(sim::CSimDevice&, SApplyDevice&)> spoil;
    };
    // Each case spoils one input the applier needs to size or place the key table.
    const std::vector<SCase> cases = {
        {"information read refused",
         [](sim::CSimDevice& d, SApplyDevice&) {
             d.SetFault(sim::Fault::StatusFF, kReadDeviceInfo);
         }},
        {"information record of 0 positions",
         [](sim::CSimDevice& d, SApplyDevice&) {
             ASSERT_TRUE(d.Write(Memory::DeviceInfo, kInfoKeyPositions, Bytes{0}));
         }},
        {"no key-position map (arrival read failed)",
         [](sim::CSimDevice&, SApplyDevice& a) { a.keyPositionMap.clear(); }},
        {"map without a position",
         [](sim::CSimDevice&, SApplyDevice& a) {
             std::fill(a.keyPositionMap.begin(), a.keyPositionMap.end(), kNoKeyPosition);
         }},
        {"block size left at 512",
         [](sim::CSimDevice&, SApplyDevice& a) { a.channel->SetBlockSize(512); }},
    };
    for (const SCase& c : cases) {
        sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
        SApplyDevice device = Open(keyboard, kKeyboardDefaultAssignments);
        const Bytes table = keyboard.Read(Memory::KeyTable);
        const Bytes profiles = keyboard.Read(Memory::Profile);
        c.spoil(keyboard, device);
        // In every case only the device-information read goes out, even when the device refuses
        // it, and the bracket never opens. Neither the key table nor the profile area changes.
        const SApplyOutcome outcome = m_applier->ApplyKeyboard(device, 0, true);
        EXPECT_EQ(outcome.status, EApplyStatus::BlockRefused) << c.name;
        EXPECT_EQ(outcome.messageKey, "message_text_11") << c.name;
        EXPECT_EQ(keyboard.BeginConfigCount(), 0u) << c.name;
        EXPECT_EQ(Commands(keyboard), std::vector<int>{kReadDeviceInfo}) << c.name;
        EXPECT_EQ(keyboard.Read(Memory::KeyTable), table) << c.name;
        EXPECT_EQ(keyboard.Read(Memory::Profile), profiles) << c.name;
        keyboard.ClearFault();
        keyboard.Unplug();
    }
}

TEST_F(ApplyTest, OutOfRangeLevelsReachTheDeviceAsTheHostRunsThem) {
    struct SCase {
        int light;
        int speed;
        uint8_t level;       // brightness and speed level the host runs
        uint8_t speedLevel;  //
    };
    // Light 259 and -1, light 4, and speeds 7, 3 and -2 all run as level 0. Light 3 with speed 2
    // stays at levels 3 and 2, so the device gets {3, 2 − 2} = {3, 0}. Light 1 with speed 0 gives
    // {1, 2}.
    const std::vector<SCase> cases = {
        {259, 7, 0, 0}, {-1, 3, 0, 0}, {4, -2, 0, 0}, {3, 2, 3, 2}, {1, 0, 1, 0}};
    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    sim::CSimDevice& mouse = m_bus.Plug("mouse");
    for (const SCase& c : cases) {
        // Each case rewrites the same slot 0 document, setting both the keyboard element 0 and the
        // mouse element 1.
        WriteGameModes(1);
        EditDocument(GameId(0), [&](Json::Value& d) {
            for (const int e : {0, 1}) {
                d["Device"][e]["LightInfo"]["Light"] = c.light;
                d["Device"][e]["LightInfo"]["Speed"] = c.speed;
            }
        });
        const Json::Value document =
            m_storage->Read(m_storage->Paths().IdentifierFile(GameId(0), ".json"));
        // The host-side conversion serves as the reference that the bytes on both devices must
        // match.
        const SLightRecord host = LightRecordFromElement(document["Device"][0]);
        EXPECT_EQ(host.brightness, c.level) << c.light;
        EXPECT_EQ(host.speed, c.speedLevel) << c.speed;
        // The firmware keeps the speed as 2 − level.
        const Bytes expected = {c.level, static_cast<uint8_t>(2 - c.speedLevel)};
        // Calling Open for each apply gives each device a fresh channel and cleared frames.
        ASSERT_EQ(
            m_applier->ApplyKeyboard(Open(keyboard, kKeyboardDefaultAssignments), 0, true).status,
            EApplyStatus::Applied);
        EXPECT_EQ(keyboard.Read(Memory::Profile, 2, 2), expected) << c.light << " " << c.speed;
        ASSERT_EQ(m_applier->ApplyMouse(Open(mouse, kMouseDefaultAssignments), 0, true).status,
                  EApplyStatus::Applied);
        EXPECT_EQ(mouse.Read(Memory::Profile, 2, 2), expected) << c.light << " " << c.speed;
    }
}

TEST_F(ApplyTest, MacrosBeyondTheDeviceMemoryStopTheApplyBeforeAnythingIsWritten) {
    WriteGameModes(1);
    // 64 units of 128 bytes: two macros of 2042 events in all need 16 + 12 + 8168 = 8196
    // bytes, 4 too many: exactly 1 event must go.
    WriteMacros({1000, 1042});
    EditDocument(GameId(0), [](Json::Value& d) {
        Bind(d, 0, 3, MacroCall(0));
        Bind(d, 0, 7, MacroCall(1));
    });
    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    const SApplyDevice device = Open(keyboard, kKeyboardDefaultAssignments);
    const Bytes before = keyboard.Read(Memory::KeyTable);

    const SApplyOutcome outcome = m_applier->ApplyKeyboard(device, 0, true);
    EXPECT_EQ(outcome.status, EApplyStatus::MacrosTooLarge);
    EXPECT_EQ(outcome.messageKey, "message_text_16");
    // messageNumber is 1 here, matching the single 4-byte event over the 8192 bytes the device has
    // room for.
    EXPECT_EQ(outcome.messageNumber, 1);
    EXPECT_EQ(keyboard.BeginConfigCount(), 0u);
    // The refusal comes before the bracket, so the key table is unchanged.
    EXPECT_EQ(keyboard.Read(Memory::KeyTable), before);
}

TEST_F(ApplyTest, SingleSlotRebuildsRecordZeroFromSlotZerosCurrentDocument) {
    // Slot 2 is selected, so record 0 must carry 2.
    WriteGameModes(3, 2);
    WriteMacros({1, 1});
    EditDocument(GameId(0), [](Json::Value& d) {
        d["Device"][0]["LightInfo"]["Light"] = 1;
        d["Device"][0]["LightInfo"]["Speed"] = 0;
        Bind(d, 0, 4, MacroCall(1));
    });
    EditDocument(GameId(2), [](Json::Value& d) {
        d["Device"][0]["LightInfo"]["Light"] = 2;
        d["Device"][0]["LightInfo"]["Speed"] = 2;
        Bind(d, 0, 4, MacroCall(0));
    });
    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    const SApplyDevice device = Open(keyboard, kKeyboardDefaultAssignments);

    // Two single-slot applies of slot 2. Each writes only record 0 and record 2, at offsets 0 and
    // 50. Repeating the apply checks that the speed reversal does not build up on the stored
    // document.
    ASSERT_EQ(m_applier->ApplyKeyboard(device, 2, false).status, EApplyStatus::Applied);
    ASSERT_EQ(m_applier->ApplyKeyboard(device, 2, false).status, EApplyStatus::Applied);

    EXPECT_EQ(RecordOffsets(keyboard), (std::vector<int>{0, 50, 0, 50}));
    const Bytes record0 = keyboard.Read(Memory::Profile, 0, 25);
    const Bytes record2 = keyboard.Read(Memory::Profile, 50, 25);
    // Record 0 carries the selection 2 but slot 0's light level 1.
    EXPECT_EQ(record0[0], 2);
    EXPECT_EQ(record0[2], 1);
    EXPECT_EQ(record0[3], 2);  // speed 0 sent as 2 by both applies: reversed on a copy
    // Slot 2's speed 2 goes out as 2 − 2 = 0.
    EXPECT_EQ(record2[2], 2);
    EXPECT_EQ(record2[3], 0);
    // The image is numbered over every slot, so it matches slot 0's table on the device:
    // key 4 there calls macro 1, met first.
    const int p4 = device.keyPositionMap[4];
    const Bytes table = keyboard.Read(Memory::KeyTable);
    EXPECT_EQ(Bytes(table.begin() + p4 * 3, table.begin() + p4 * 3 + 2), (Bytes{0x70, 0}));
    const Bytes image = keyboard.Read(Memory::Macro, 0, 28);
    // Both macros are in the image, because slot 0 binds macro 1 and slot 2 binds macro 0.
    EXPECT_EQ(image[4], 2);
    EXPECT_EQ(image[20], 1);  // first record: one event,
    EXPECT_EQ(image[27], 5);  // a press of usage 5: macro 1
}

TEST_F(ApplyTest, SpecialSlotUsesTheSelectedSpecialGameModesDocument) {
    // Special game mode 1 (slot 6) is the selected one, and stays the device's active profile.
    WriteGameModes(2, 6);
    EditDocument(SpecialId(1), [](Json::Value& d) { d["Device"][1]["LightInfo"]["Red"] = 77; });
    sim::CSimDevice& mouse = m_bus.Plug("mouse");
    // Before opening, the device is set to show slot 6 as active.
    ASSERT_TRUE(mouse.Write(Memory::Profile, 0, Bytes{6}));
    const SApplyDevice device = Open(mouse, kMouseDefaultAssignments);

    ASSERT_EQ(m_applier->ApplyMouse(device, 6, false).status, EApplyStatus::Applied);
    // Mouse records are 128 bytes apart, and each one goes out as two writes, at 0 and 56 within
    // the record. Record 0 is rebuilt alongside record 6.
    EXPECT_EQ(RecordOffsets(mouse), (std::vector<int>{0, 56, 6 * 128, 6 * 128 + 56}));
    // Byte 6 of record 6 holds the Red value 77 from special mode 1's mouse element.
    EXPECT_EQ(mouse.Read(Memory::Profile, 6 * 128 + 6, 1)[0], 77);
    EXPECT_EQ(mouse.ActiveProfile(), 6);
    // A full apply leaves the device's active profile at 6, and record 1's byte 0 also holds 6.
    ASSERT_EQ(m_applier->ApplyMouse(device, 0, true).status, EApplyStatus::Applied);
    EXPECT_EQ(mouse.ActiveProfile(), 6);
    EXPECT_EQ(mouse.Read(Memory::Profile, 128, 1)[0], 6);
}

TEST_F(ApplyTest, MouseRecordsCarryTheGameModeCountAndTheScreen) {
    WriteGameModes(3);
    sim::CSimDevice& mouse = m_bus.Plug("mouse");
    SApplyDevice device = Open(mouse, kMouseDefaultAssignments);
    device.screenWidth = 1920;
    device.screenHeight = 1080;
    ASSERT_EQ(m_applier->ApplyMouse(device, 0, true).status, EApplyStatus::Applied);
    // After the count 3 at byte 59, 1920 = 0x0780 and 1080 = 0x0438 are stored low byte first.
    // Every hardware slot's record holds the same bytes.
    for (const int slot : {0, 1, 2}) {
        // 3 game modes on the bar, 1920 x 1080, as the device objects write them.
        EXPECT_EQ(mouse.Read(Memory::Profile, static_cast<size_t>(slot) * 128 + 59, 5),
                  (Bytes{3, 0x80, 0x07, 0x38, 0x04}))
            << slot;
    }
}

TEST_F(ApplyTest, MouseRecordTakesTheSelectedCalibrationEntry) {
    struct SCase {
        const char* name;
        std::function<void(Json::Value&)> edit;
        uint8_t minSq;
        uint8_t pixThresh;
    };
    // With a CorrectInfo list, the entry whose CorrectSelect is 1 supplies both values (9 and 11),
    // not the first entry. Without the list, the short MinSq and PixThresh keys are read. With
    // neither, both bytes are 0.
    const std::vector<SCase> cases = {
        {"selected entry",
         [](Json::Value& e) {
             Json::Value a(Json::objectValue);
             a["CorrectMinSq"] = 3;
             a["CorrectPixThresh"] = 4;
             a["CorrectSelect"] = 0;
             Json::Value b = a;
             b["CorrectMinSq"] = 9;
             b["CorrectPixThresh"] = 11;
             b["CorrectSelect"] = 1;
             e["CorrectInfo"].append(a);
             e["CorrectInfo"].append(b);
         },
         9, 11},
        {"short keys of older documents",
         [](Json::Value& e) {
             e["MinSq"] = 5;
             e["PixThresh"] = 6;
         },
         5, 6},
        {"none", [](Json::Value&) {}, 0, 0},
    };
    for (const SCase& c : cases) {
        // Each case starts from a fresh copy of the template's mouse element.
        Json::Value element =
            m_storage->Read(m_storage->Paths().DefaultsFile("DefaultGame.json"))["Device"][1];
        c.edit(element);
        // Uses a default context, because only the two calibration bytes are checked.
        const auto record = MouseRecordFromElement(element, SMouseRecordContext{});
        EXPECT_EQ(record[kMouseCalibrationMinSq], c.minSq) << c.name;
        EXPECT_EQ(record[kMouseCalibrationPixThresh], c.pixThresh) << c.name;
    }
}

}  // namespace
}  // namespace orvex
