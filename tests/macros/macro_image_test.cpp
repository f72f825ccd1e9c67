/*
 * Checks the macro image that is built for the device's macro memory. It covers the byte layout,
 * the renumbering of macro bindings to match the image, the capacity limit, and the download that
 * sends the image before the key table to a simulated device. The golden bytes fix the sizes used
 * throughout: a 16-byte header whose bytes 2 and 3 hold the total length, a 2-byte offset per
 * macro, then for each macro a 4-byte event count and 4 bytes per event. The simulated device's
 * decoder is checked on a downloaded image and on single-byte corruptions.
 */
#include "macros/macro_image.h"

#include <gtest/gtest.h>

#include "macros/assignment_catalogue.h"
#include "macros_test_support.h"
#include "protocol/command_channel.h"
#include "sim/sim_macro_memory.h"
#include "support/sim_bus.h"
#include "support/sim_frames.h"

namespace orvex {
namespace {

using test::Button;
using test::Key;

// Reads two hex digits at a time and skips spaces. The string pieces join without a space between
// them, which still parses because every byte is written as two digits.
std::vector<uint8_t> Hex(std::string_view text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(
            static_cast<uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

SMacroEvent MoveLeft(uint8_t distance) {
    return {kEventMoveHorizontal, distance, true, 0};
}

TEST(MacroImage, OneMacroGoldenBytes) {
    const std::vector<std::vector<SMacroEvent>> macros = {{Key(4, true, 30), Key(4, false, 0)}};
    // Length 0x1E is 30 bytes: 16 for the header, 2 for the offset, 4 for the count and 8 for two
    // events. The offset 0x12 is 18, just past the header and offset table.
    const SMacroImage image = BuildMacroImage(macros, 1024);
    ASSERT_EQ(image.result, EMacroImageResult::Ok);
    EXPECT_EQ(image.bytes, Hex("AA 55 1E 00 01 00 00 00 00 00 00 00 00 00 00 00"
                               "12 00"
                               "02 00 00 00 1E 00 8A 04 00 00 0A 04"));
}

TEST(MacroImage, NumberingFollowsFirstUseAcrossAllSlots) {
    // Slot 0: macro 7, then macro 2, then 7 again; slot 1: macro 2 and a binding past the list.
    std::vector<SSlotKeyTable> slots(2);
    slots[0].assignments = {{0x70, 7, 1}, {0x20, 0, 4}, {0x71, 2, 5}, {0x70, 7, 0}};
    slots[0].defaults = std::vector<SAssignment>(4, {0x20, 0, 0x29});
    slots[1].assignments = {{0x70, 2, 3}, {0x71, 8, 2}};
    slots[1].defaults = {{0x10, 1, 0}, {0x10, 2, 0}};
    // Macros are numbered by first use across all slots, so 7 becomes 0 and 2 becomes 1; the
    // returned list maps each new number back to its store index. Macro 8 is outside the 8 macros,
    // so that key takes its default.
    const std::vector<int> used = NumberMacroBindings(slots, 8);
    EXPECT_EQ(used, (std::vector<int>{7, 2}));
    EXPECT_EQ(slots[0].assignments,
              (std::vector<SAssignment>{{0x70, 0, 1}, {0x20, 0, 4}, {0x71, 1, 5}, {0x70, 0, 0}}));
    EXPECT_EQ(slots[1].assignments, (std::vector<SAssignment>{{0x70, 1, 3}, {0x10, 2, 0}}));

    // The blob holds macro 7 first.
    const std::vector<std::vector<SMacroEvent>> macros = {
        {Button(kMouseLeft, true), Button(kMouseLeft, false)}, {MoveLeft(10)}};
    const SMacroImage image = BuildMacroImage(macros, 1024);
    ASSERT_EQ(image.result, EMacroImageResult::Ok);
    // Offsets 0x14 and 0x20 are 20 and 32. Macro 0 starts after 16 + 4 bytes of header and
    // offsets, and macro 1 after macro 0's count and two events. The length 0x28 is 40.
    EXPECT_EQ(image.bytes, Hex("AA 55 28 00 02 00 00 00 00 00 00 00 00 00 00 00"
                               "14 00 20 00"
                               "02 00 00 00 00 00 81 01 00 00 01 01"
                               "01 00 00 00 00 00 84 0A"));
}

TEST(MacroImage, CapacityBoundary) {
    const std::vector<std::vector<SMacroEvent>> fits = {std::vector<SMacroEvent>(250)};
    // 250 events take 16 + 2 + 4 + 1000 = 1022 bytes and fit. 251 events need 1026, and that image
    // is refused with no bytes.
    const SMacroImage ok = BuildMacroImage(fits, 8 * kMacroMemoryUnit);
    EXPECT_EQ(ok.result, EMacroImageResult::Ok);
    EXPECT_EQ(ok.bytes.size(), 1022u);

    const std::vector<std::vector<SMacroEvent>> over = {std::vector<SMacroEvent>(251)};
    const SMacroImage refused = BuildMacroImage(over, 8 * kMacroMemoryUnit);
    EXPECT_EQ(refused.result, EMacroImageResult::TooLarge);
    EXPECT_TRUE(refused.bytes.empty());
    EXPECT_EQ(refused.requiredBytes, 1026u);
    EXPECT_EQ(MacroImageMessage(refused), (SUserMessage{"message_text_16", 1}));

    EXPECT_EQ(BuildMacroImage(std::vector<std::vector<SMacroEvent>>{}, 1024).result,
              EMacroImageResult::Empty);
}

TEST(MacroImage, EventsToRemoveRoundUp) {
    struct SCase {
        size_t required;
        size_t capacity;
        size_t remove;
    };
    // The excess is rounded up to whole 4-byte events. 1026 over 1024 leaves 2 bytes, still one
    // event; 400316 over 8192 is 392124 bytes, or 98031 events.
    const SCase cases[] = {
        {1024, 1024, 0}, {1026, 1024, 1}, {1028, 1024, 1},  // an excess of 4 is one event
        {1030, 1024, 2}, {1032, 1024, 2}, {400316, 8192, 98031},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(EventsToRemove(c.required, c.capacity), c.remove) << c.required;
    }
    // Two macros of 125 events: 1028 bytes, four too many for 1024.
    const std::vector<std::vector<SMacroEvent>> two(2, std::vector<SMacroEvent>(125));
    // Two macros of 125 events take 16 + 4 + 8 + 1000 = 1028 bytes.
    EXPECT_EQ(BuildMacroImage(two, 1024).eventsToRemove, 1u);
    // The largest image the limits allow never fits a 16-bit length.
    const std::vector<std::vector<SMacroEvent>> worst(50, std::vector<SMacroEvent>(2000));
    EXPECT_EQ(BuildMacroImage(worst, 0x20000).result, EMacroImageResult::TooLarge);
}

TEST(MacroImage, AMissingFileIsAMacroWithoutEvents) {
    test::CMacroFolder folder;
    CMacroStore store(folder.Storage(), folder.Clock());
    ASSERT_EQ(store.Add("saved"), EMacroResult::Ok);
    ASSERT_EQ(store.Add("never saved"), EMacroResult::Ok);
    ASSERT_EQ(store.SaveEvents(0, {Key(0x28, true, 0x1234)}), EMacroResult::Ok);
    // The image puts store macro 1 first. It was never saved, so it shows as a zero event count.
    // Macro 0's third Key argument 0x1234 appears as 34 12.
    const std::vector<int> used = {1, 0};
    const SMacroImage image = BuildMacroImage(store, used, 1024);
    ASSERT_EQ(image.result, EMacroImageResult::Ok);
    EXPECT_EQ(image.bytes, Hex("AA 55 20 00 02 00 00 00 00 00 00 00 00 00 00 00"
                               "14 00 18 00"
                               "00 00 00 00"
                               "01 00 00 00 34 12 8A 28"));
}

class MacroDownloadTest : public ::testing::Test {
  protected:
    // The sleep function is replaced with a no-op, so the channel's waits take no time. The
    // channel then opens on the plugged device's command path.
    sim::CSimDevice& Connect() {
        sim::CSimDevice& device = m_bus.Plug("mouse");
        m_channel = std::make_unique<CCommandChannel>(m_bus.Backend());
        m_channel->SetSleepFunction([](std::chrono::milliseconds) {});
        m_channel->SetIdentity(0, 0, 0x92, 0xFF1C);
        EXPECT_TRUE(m_channel->OpenTransport(device.CommandPath()));
        EXPECT_EQ(m_channel->SetBlockSize(30), 1);
        return device;
    }

    test::CSimBus m_bus;
    std::unique_ptr<CCommandChannel> m_channel;
};

TEST_F(MacroDownloadTest, TheImageGoesBeforeTheKeyTableAndTheDeviceDecodesIt) {
    sim::CSimDevice& device = Connect();
    test::CMacroFolder folder;
    CMacroStore store(folder.Storage(), folder.Clock());
    for (const char* name : {"a", "b", "c"}) {
        ASSERT_EQ(store.Add(name), EMacroResult::Ok);
    }
    std::vector<SMacroEvent> big;
    for (int i = 0; i < 20; ++i) {
        big.push_back(Key(static_cast<uint8_t>(4 + i), i % 2 == 0, static_cast<uint16_t>(i)));
    }
    ASSERT_EQ(store.SaveEvents(2, big), EMacroResult::Ok);
    ASSERT_EQ(store.SaveEvents(0, {MoveLeft(10)}), EMacroResult::Ok);

    std::vector<SSlotKeyTable> slots(1);
    slots[0].assignments = std::vector<SAssignment>(10, {0x10, 1, 0});
    slots[0].defaults = slots[0].assignments;
    slots[0].assignments[3] = {0x70, 2, 0};
    slots[0].assignments[7] = {0x70, 0, 1};
    // Key 3 uses macro 2 first and key 7 uses macro 0 second. Macro 1 is left out, so the image
    // holds two macros.
    const std::vector<int> used = NumberMacroBindings(slots, store.Count());

    uint8_t info[kDeviceInfoSize] = {};
    ASSERT_EQ(m_channel->ReadDeviceInfo(info), kResultOk);
    const SMacroImage image = BuildMacroImage(store, used, info[6] * kMacroMemoryUnit);
    ASSERT_EQ(image.result, EMacroImageResult::Ok);
    // 16 bytes of header, 4 of offsets and 8 of counts, plus 20 events for macro 2 and one for
    // macro 0 at 4 bytes each, make 112. That is the length sent under command 21.
    ASSERT_EQ(image.bytes.size(), 16u + 12u + 80u + 4u);

    std::vector<uint8_t> table;
    for (const SAssignment& a : slots[0].assignments) {
        table.insert(table.end(), a.begin(), a.end());
    }
    device.ClearFrames();
    int macroResult = 0;
    EXPECT_EQ(WriteKeyTableWithMacros(*m_channel, image.bytes, table, &macroResult), kResultOk);
    EXPECT_EQ(macroResult, kResultOk);
    // The frames must arrive in order: command 1, the 112-byte image under command 21, the 30-byte
    // key table under command 9, then command 2.
    EXPECT_EQ(
        test::Heads(device),
        test::Join({{{1, 0, 0}}, test::Chunked(21, 112, 0), test::Chunked(9, 30, 0), {{2, 0, 0}}}));
    EXPECT_EQ(test::Payload(device, 21), image.bytes);

    const sim::SSimMacroMemory memory = sim::DecodeMacroMemory(device.Read(sim::Memory::Macro));
    ASSERT_TRUE(memory.valid) << memory.error;
    ASSERT_EQ(memory.macros.size(), 2u);
    ASSERT_EQ(memory.macros[0].size(), 20u);
    EXPECT_EQ(memory.macros[0][1], (sim::SSimMacroEvent{1, 0x0A, 5}));
    EXPECT_EQ(memory.macros[1], (std::vector<sim::SSimMacroEvent>{{0, 0x84, 10}}));
    // The key table holds three bytes per key. Byte 9 is key 3's type, and byte 22 is key 7's
    // macro number.
    const auto keys = device.Read(sim::Memory::KeyTable, 0, 30);
    EXPECT_EQ(keys[9], 0x70);
    EXPECT_EQ(keys[10], 0);  // macro 2 is the device's macro 0
    EXPECT_EQ(keys[22], 1);  // macro 0 is the device's macro 1
    EXPECT_NE(device.MemoryJson().find("\"macros\":{\"error\":\"\",\"length\":112"),
              std::string::npos);
}

TEST_F(MacroDownloadTest, WithoutMacrosNoCommand21IsSent) {
    sim::CSimDevice& device = Connect();
    const std::vector<uint8_t> table(30, 0);
    EXPECT_EQ(WriteKeyTableWithMacros(*m_channel, {}, table), kResultOk);
    EXPECT_EQ(test::Heads(device), test::Join({{{1, 0, 0}}, test::Chunked(9, 30, 0), {{2, 0, 0}}}));
}

// The good image is 26 bytes: the header, offset 18, one count and one event. Each case changes
// one byte: the signature, the length, the first offset, the event count, or the macro count at
// byte 4, set to zero so the records end at the header.
TEST(SimMacroMemory, RejectsImagesThatDoNotHoldTogether) {
    const std::vector<uint8_t> good =
        Hex("AA 55 1A 00 01 00 00 00 00 00 00 00 00 00 00 00"
            "12 00 01 00 00 00 05 00 8A 04");
    ASSERT_TRUE(sim::DecodeMacroMemory(good).valid);
    struct SCase {
        size_t at;
        uint8_t value;
        std::string_view error;
    };
    const SCase cases[] = {
        {0, 0x55, "no signature"},
        {2, 0xFF, "length outside the memory"},
        {16, 0x14, "offset of macro 0 is 20, expected 18"},
        {18, 0x02, "events of macro 0 beyond the length"},
        {4, 0x00, "length 26 but the records end at 16"},
    };
    for (const SCase& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        const sim::SSimMacroMemory decoded = sim::DecodeMacroMemory(bad);
        EXPECT_FALSE(decoded.valid);
        EXPECT_EQ(decoded.error, c.error);
        EXPECT_TRUE(decoded.macros.empty());
    }
}

}  // namespace
}  // namespace orvex
