// A custom animation installed by the light load, played by the engine and streamed to a
// simulated hub: the frames that reach the device follow the animation file frame by frame,
// with the per-element list drawn over them.

#include "lighting/light_rig.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lighting/light_stream.h"
#include "manual_light_clock.h"
#include "profiles/storage.h"
#include "protocol/command_channel.h"
#include "support/sim_bus.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Identifier of the custom hub animation: it names the .light file written below and is the Guid
// of the config entry that lists it.
constexpr const char* kHubAnimation = "2024_04_04_00_00_00_001";

// Builds one animation frame in static mode at brightness level 3 with the given colour and a Time
// of 100. The key names, spellings included, are the ones the animation file uses.
Json::Value StaticFrame(int red, int green, int blue) {
    Json::Value f(Json::objectValue);
    f["LEDREGMode"] = 1;  // the hub's static mode
    f["LEDBrightness"] = 3;
    f["LEDSpeed"] = 0;
    f["LEDDirection"] = 1;
    f["LEDMultiColor"] = 0;
    f["red"] = red;
    f["green"] = green;
    f["blue"] = blue;
    f["Time"] = 100;
    f["Cyle"] = 0;
    f["CyleTime"] = 0;
    f["ActualCyle"] = 0;
    return f;
}

class LightRigTest : public ::testing::Test {
  protected:
    // Gives each test its own temporary data folder. The folder holds a three-frame animation
    // (red, then green, then blue) and a light config that lists it. If mkdtemp fails, m_dir stays
    // empty and the storage is rooted at that empty path.
    LightRigTest() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvex-rig-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_dir = pattern;
        }
        m_storage = std::make_unique<CStorage>(CStoragePaths(m_dir, m_dir));
        Json::Value animation(Json::objectValue);
        for (const auto& [r, g, b] : {std::tuple{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}) {
            animation["LEDEffectList"].append(StaticFrame(r, g, b));
        }
        EXPECT_TRUE(m_storage->Write(m_storage->Paths().IdentifierFile(kHubAnimation, ".light"),
                                     animation));
        // The config holds five light lists, and only list 4 gets an entry. The hub load below
        // returns Installed for effect 6, so that is the list a hub rig reads its custom effects
        // from.
        Json::Value config(Json::objectValue);
        for (int kind = 0; kind < 5; ++kind) {
            config["LightInfo"][kind] = Json::Value(Json::arrayValue);
        }
        Json::Value entry(Json::objectValue);
        entry["Guid"] = kHubAnimation;
        entry["LightName"] = "Three colours";
        config["LightInfo"][4].append(entry);
        EXPECT_TRUE(m_storage->Write(m_storage->Paths().DataFile("talmo_light.config"), config));
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~LightRigTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    std::filesystem::path m_dir;
    std::unique_ptr<CStorage> m_storage;
    test::CSimBus m_bus;
    // Drives only the stream's pacing; the engine is passed by hand with its own time in the test.
    test::CManualLightClock m_clock;
};

TEST_F(LightRigTest, TheHubReceivesTheAnimationsFramesInTurnWithItsOwnLightsOnTop) {
    sim::CSimDevice& hub = m_bus.Plug("hub");
    CCommandChannel channel(m_bus.Backend());
    ASSERT_TRUE(channel.OpenTransport(hub.CommandPath()));
    CHubLightEngine engine{SLightThreadTiming{}};
    CLightRig rig(engine, ELightKind::Hub, EPlayerKind::Hub, ELightListKind::Hub);

    // Effect 6 is the hub's first custom animation; LED 11 keeps a static white of its own.
    Json::Value element(Json::objectValue);
    element["LightInfo"]["SelectItem"] = 6;
    element["LightInfo"]["Light"] = 3;
    element["LightList"] = Json::Value(Json::arrayValue);
    // Assigning index 11 grows the list to twelve entries, with 0 to 10 left null, so only LED 11
    // gets a light of its own.
    element["LightList"][11]["LEDREGMode"] = 1;
    element["LightList"][11]["LEDBrightness"] = 3;
    element["LightList"][11]["red"] = 255;
    element["LightList"][11]["green"] = 255;
    element["LightList"][11]["blue"] = 255;
    ASSERT_EQ(rig.Load(*m_storage, element), EAnimationLoad::Installed);

    CChannelLightSink sink(channel);
    CLightStream stream(engine, sink);
    stream.SetArmed(true);
    ASSERT_TRUE(stream.Start(m_clock));
    // Returns once the stream's worker has sent its first frame and gone to sleep.
    ASSERT_TRUE(m_clock.Settle(1));

    // The engine passes every 2 ms; the stream sends the current frame every 5 ms.
    std::vector<Bytes> seen;
    // Engine time in milliseconds, kept apart from the manual clock. Each step passes the engine
    // five times (10 ms), then advances the clock 10 ms, so two 5 ms sends happen per step. The 60
    // steps cover 600 ms.
    uint32_t now = 0;
    for (int step = 0; step < 60; ++step) {
        for (int pass = 0; pass < 5; ++pass) {
            engine.Pass(now);
            now += 2;
        }
        ASSERT_TRUE(m_clock.Advance(10ms, 1));
        const Bytes frame = hub.LastLightFrame();
        // The 36 bytes are 12 LEDs of three bytes each; the first three are LED 0, where the
        // animation shows.
        ASSERT_EQ(frame.size(), 36u);
        const Bytes first(frame.begin(), frame.begin() + 3);
        // Until the player's first step the frame is dark.
        const bool dark = first == Bytes{0, 0, 0};
        // Records each change of LED 0's colour. Dark frames are skipped only before the first lit
        // one, so a run of equal frames adds a single entry and later changes stay in order.
        if ((seen.empty() && !dark) || (!seen.empty() && seen.back() != first)) {
            seen.push_back(first);
        }
        // Bytes 33 to 35 are LED 11, which must stay white on every frame whatever the animation
        // shows. Its 255 arrives as 254; the engine time is printed on failure.
        EXPECT_EQ(Bytes(frame.begin() + 33, frame.end()), (Bytes{254, 254, 254})) << now;
    }
    stream.Stop();
    // The first three distinct colours must follow the file's frame order.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], (Bytes{254, 0, 0}));
    EXPECT_EQ(seen[1], (Bytes{0, 254, 0}));
    EXPECT_EQ(seen[2], (Bytes{0, 0, 254}));
}

// Per-key hue cycle on a keyboard: the hues go back to their seeds on every load, not only when
// the effect changes.
TEST_F(LightRigTest, EveryKeyboardLoadReseedsThePerKeyHues) {
    CKeyboardLightEngine engine{SLightThreadTiming{}};
    CLightRig rig(engine);
    Json::Value element(Json::objectValue);
    element["LightInfo"]["SelectItem"] = 8;  // per-key hue cycle
    element["LightInfo"]["Light"] = 3;
    rig.Load(*m_storage, element);
    const auto seeded = engine.State().keys.hue;
    EXPECT_EQ(seeded[0], 33);
    EXPECT_EQ(seeded[5], 6);
    // A thousand passes over 2 s of engine time move the hues off their seeds.
    for (uint32_t t = 0; t < 2000; t += 2) {
        engine.Pass(t);
    }
    ASSERT_NE(engine.State().keys.hue, seeded);
    // The same effect loaded again (another game mode, a page refresh) starts from the seeds.
    element["LightInfo"]["Red"] = 9;
    rig.Load(*m_storage, element);
    EXPECT_EQ(engine.State().keys.hue, seeded);
}

// A built-in effect loaded after a custom one publishes a new, empty frame list to the slot rather
// than leaving the old frames there.
TEST_F(LightRigTest, ABuiltInEffectReplacesThePreviousAnimationWithAnEmptyOne) {
    CHubLightEngine engine{SLightThreadTiming{}};
    CLightRig rig(engine, ELightKind::Hub, EPlayerKind::Hub, ELightListKind::Hub);
    Json::Value element(Json::objectValue);
    element["LightInfo"]["SelectItem"] = 6;
    element["LightInfo"]["Light"] = 3;
    ASSERT_EQ(rig.Load(*m_storage, element), EAnimationLoad::Installed);
    // TakeIfNewer is given the version seen so far and fills frames. A second call that succeeds
    // shows the built-in load published again.
    uint64_t seen = 0;
    CAnimationSlot::TFrames frames;
    ASSERT_TRUE(rig.Slot().TakeIfNewer(seen, frames));
    // One frame for each entry of the file.
    EXPECT_EQ(frames->size(), 3u);
    element["LightInfo"]["SelectItem"] = 1;
    EXPECT_EQ(rig.Load(*m_storage, element), EAnimationLoad::BuiltIn);
    ASSERT_TRUE(rig.Slot().TakeIfNewer(seen, frames));
    EXPECT_TRUE(frames->empty());
}

TEST_F(LightRigTest, AnAnimationWhoseFileIsMissingLeavesTheLedsDark) {
    // Deleting the file keeps the config entry, so the load finds the entry but no frames behind
    // it.
    std::filesystem::remove(m_storage->Paths().IdentifierFile(kHubAnimation, ".light"));
    CHubLightEngine engine{SLightThreadTiming{}};
    CLightRig rig(engine, ELightKind::Hub, EPlayerKind::Hub, ELightListKind::Hub);
    Json::Value element(Json::objectValue);
    element["LightInfo"]["SelectItem"] = 6;
    element["LightInfo"]["Light"] = 3;
    EXPECT_EQ(rig.Load(*m_storage, element), EAnimationLoad::Missing);
    // After fifty passes over 100 ms, every LED of the snapshot must still equal a default SLed.
    for (uint32_t t = 0; t < 100; t += 2) {
        engine.Pass(t);
    }
    std::vector<SLed> frame(engine.LedCount());
    engine.Snapshot(frame);
    for (const SLed& led : frame) {
        EXPECT_EQ(led, SLed{});
    }
}

}  // namespace
}  // namespace orvex
