/*
 * Exercises the custom-animation path: reading animation and config JSON, mapping effect ids to
 * list entries, loading files from storage into a slot, and playing frames. A CAnimationSlot holds
 * the installed frames with a generation counter, and a CLightAnimationPlayer built on a kind and
 * a slot picks up each new installation on its next Pass. Pass returns true only on passes that
 * draw into the caller's LED frame, and it moves between frames by comparing its time argument
 * with the start of the current period. Load tests write a config and animation files into a
 * temporary folder through CStorage before calling InstallAnimationForEffect.
 */
#include "lighting/light_animation.h"
#include "lighting/light_output.h"

#include "profiles/json_file.h"
#include "profiles/seeding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace orvex {
namespace {

// Brightness 3 and speed 2 are fixed so that only mode, colour and timing vary between cases, and
// cycle and cycleTime default to 0.
SLightFrame Frame(uint8_t mode, SRgb colour, int32_t time, int32_t cycle = 0,
                  int32_t cycleTime = 0) {
    SLightFrame f;
    f.mode = mode;
    f.brightness = 3;
    f.speed = 2;
    f.red = colour.red;
    f.green = colour.green;
    f.blue = colour.blue;
    f.time = time;
    f.cycle = cycle;
    f.cycleTime = cycleTime;
    return f;
}

SLed Led(SRgb colour, uint8_t brightness) {
    return {colour.red, colour.green, colour.blue, brightness};
}

constexpr SRgb kRed{255, 0, 0};
constexpr SRgb kGreen{0, 255, 0};

// A keyboard kind's animation slot and player with its frame.
struct SKeyboardPlayer {
    // Installing frames here is how each test changes what the player shows.
    CAnimationSlot slot;
    // Declared after slot, so slot is already constructed when this initialiser uses it.
    CLightAnimationPlayer player{EPlayerKind::Keyboard, slot};
    std::array<SLed, kKeyboardLeds> frame{};
    SLightRecord own;

    // Returns whether this pass drew into frame.
    bool Pass(uint32_t nowMs) { return player.Pass(frame, own, nowMs); }
};

TEST(LightAnimationPlayerTest, FramesLastCycleTimePlusOnePeriodsEveryRound) {
    SKeyboardPlayer p;
    p.slot.Install({Frame(1, kRed, 100, 0, 1), Frame(1, kGreen, 100, 0, 0)});
    // One pass every 10 ms; static draws every 4 passes at speed 2.
    std::vector<std::pair<uint32_t, size_t>> changes;
    size_t index = 0;
    // A period ends on the first pass more than 100 ms after it began, so the first ends at 110
    // and frame 0 (cycleTime 1, two periods) ends at 220. Frame 1 then runs one period to 330, and
    // the pattern repeats every 330 ms.
    for (uint32_t now = 0; now <= 1000; now += 10) {
        p.Pass(now);
        // Only passes where the index changes are recorded, so each switch appears once.
        if (p.player.State().frameIndex != index) {
            index = p.player.State().frameIndex;
            changes.emplace_back(now, index);
        }
    }
    // Frame 0 lasts two periods, frame 1 one period; a period ends once more than 100 ms
    // have passed.
    EXPECT_EQ(changes, (std::vector<std::pair<uint32_t, size_t>>{
                           {220, 1}, {330, 0}, {550, 1}, {660, 0}, {880, 1}, {990, 0}}));
}

TEST(LightAnimationPlayerTest, DrawsEachFrameAtItsModesTicks) {
    SKeyboardPlayer p;
    p.slot.Install({Frame(1, kRed, 100), Frame(1, kGreen, 100)});
    // Passes at times 0 to 2 only count; the fourth, at time 3, draws.
    for (uint32_t pass = 0; pass < 3; ++pass) {
        EXPECT_FALSE(p.Pass(pass));
    }
    EXPECT_TRUE(p.Pass(3));
    EXPECT_EQ(p.frame[0], Led(kRed, 255));
    EXPECT_EQ(p.frame[125], Led(kRed, 255));
    p.Pass(150);  // the period ends: frame 1
    // Four passes are one draw interval for static at speed 2, so green has been drawn by the
    // check below.
    for (uint32_t pass = 0; pass < 4; ++pass) {
        p.Pass(151 + pass);
    }
    EXPECT_EQ(p.frame[0], Led(kGreen, 255));
}

TEST(LightAnimationPlayerTest, RepeatingFrameStaysForEver) {
    SKeyboardPlayer p;
    // Frame 0 has cycle 1. Passes every 7 ms for 100 s never leave it, although its time is only
    // 10.
    p.slot.Install({Frame(1, kRed, 10, 1), Frame(1, kGreen, 10)});
    for (uint32_t now = 0; now < 100000; now += 7) {
        p.Pass(now);
    }
    EXPECT_EQ(p.player.State().frameIndex, 0u);
    EXPECT_EQ(p.frame[0], Led(kRed, 255));
}

TEST(LightAnimationPlayerTest, NewInstallationRestartsAtFrameZero) {
    SKeyboardPlayer p;
    p.slot.Install({Frame(1, kRed, 10), Frame(1, kGreen, 10), Frame(1, kRed, 10)});
    // Each 10 ms frame ends on the first pass more than 10 ms after it began: frame 1 starts at 11
    // and frame 2 at 22.
    for (uint32_t now = 0; now <= 25; ++now) {
        p.Pass(now);
    }
    EXPECT_EQ(p.player.State().frameIndex, 2u);
    // Installing again raises the slot's generation. The player sees it on its next pass and
    // restarts at frame 0, with the period starting at that pass's time.
    p.slot.Install({Frame(1, kGreen, 10), Frame(1, kRed, 10)});
    p.Pass(26);
    EXPECT_EQ(p.player.State().frameIndex, 0u);
    EXPECT_EQ(p.player.FrameCount(), 2u);
    EXPECT_EQ(p.player.State().periodStart, 26u);
    // Without a new installation nothing restarts.
    for (uint32_t now = 27; now <= 40; ++now) {
        p.Pass(now);
    }
    EXPECT_EQ(p.player.State().frameIndex, 1u);
}

TEST(LightAnimationPlayerTest, EmptyAnimationKeepsTheLedsDark) {
    SKeyboardPlayer p;
    // The non-zero fill means the all-zero check below cannot pass merely because the frame
    // started zeroed.
    p.frame.fill({9, 9, 9, 9});
    p.slot.InstallEmpty();
    for (uint32_t now = 0; now < 40; ++now) {
        p.Pass(now);
    }
    for (uint8_t byte : EncodeKeyboardFrame(p.frame)) {
        ASSERT_EQ(byte, 0);
    }
}

TEST(LightAnimationPlayerTest, ModesAKindDoesNotKnowDrawNothing) {
    struct SCase {
        EPlayerKind kind;
        uint8_t mode;
    };
    for (const SCase& c :
         {SCase{EPlayerKind::Keyboard, 7}, SCase{EPlayerKind::Mouse, 6}, SCase{EPlayerKind::Hub, 5},
          SCase{EPlayerKind::MousePad, 5}, SCase{EPlayerKind::Headset, 4},
          SCase{EPlayerKind::DeviceObject, 3}, SCase{EPlayerKind::DeviceObject, 255}}) {
        CAnimationSlot slot;
        CLightAnimationPlayer player(c.kind, slot);
        slot.Install({Frame(c.mode, kRed, 1)});
        std::vector<SLed> frame(26, SLed{1, 2, 3, 4});
        for (uint32_t now = 0; now < 500; ++now) {
            EXPECT_FALSE(player.Pass(frame, {}, now));
        }
        // The mode is widened to int because streaming a uint8_t prints it as a character.
        EXPECT_EQ(frame, std::vector<SLed>(26, SLed{1, 2, 3, 4})) << int{c.mode};
    }
}

TEST(LightAnimationPlayerTest, ZeroAndNegativeTimesMoveOnWithoutHarm) {
    SKeyboardPlayer p;
    // Only checks that the index stays within the three frames; the times 0, -5000 and INT32_MIN
    // must not stall or overrun the player.
    p.slot.Install({Frame(1, kRed, 0), Frame(1, kGreen, -5000), Frame(1, kRed, INT32_MIN)});
    for (uint32_t now = 0; now < 30; ++now) {
        p.Pass(now);
    }
    EXPECT_LT(p.player.State().frameIndex, 3u);
}

// Passes until the player's phase reaches `phase` after a draw.
template <class TFrame>
void PlayToPhase(CLightAnimationPlayer& player, TFrame& frame, uint8_t phase) {
    // Every pass uses time 0, so only the tick count advances the phase. The bound ends in a
    // failure rather than an endless loop.
    for (uint32_t pass = 0; pass < 100000; ++pass) {
        // The phase is checked only after a drawing pass, so frame holds the draw made at that
        // phase.
        if (player.Pass(frame, {}, 0) && player.State().phase == phase) {
            return;
        }
    }
    FAIL() << "phase " << int{phase} << " never reached";
}

TEST(LightAnimationPlayerTest, WavesReadTheCurveWithinItsNinetySixEntries) {
    {
        // Hub, multi-colour: the hue runs to 191 and also picks the brightness.
        CAnimationSlot slot;
        CLightAnimationPlayer player(EPlayerKind::Hub, slot);
        // Time 1000000 with cycle 1 keeps this single frame playing throughout.
        SLightFrame f = Frame(3, kRed, 1000000, 1);
        f.multiColor = 1;
        slot.Install({f});
        std::array<SLed, 12> frame{};
        PlayToPhase(player, frame, 100);
        // Start 101; entry 0 shows hue 101, its brightness the curve at (101 + 16) mod 96.
        EXPECT_EQ(frame[0], Led(kColourWheel[101], Dim(255, kWaveCurve[21])));
        // Each further LED moves both the hue and the curve index on by 16: LED 1 shows hue 117
        // and reads curve entry 133 mod 96 = 37.
        EXPECT_EQ(frame[1], Led(kColourWheel[117], Dim(255, kWaveCurve[(133) % 96])));
    }
    {
        // Mouse, fixed colour: a start of 151 is brought into the curve.
        CAnimationSlot slot;
        CLightAnimationPlayer player(EPlayerKind::Mouse, slot);
        slot.Install({Frame(4, kRed, 1000000, 1)});
        std::array<SLed, 26> frame{};
        PlayToPhase(player, frame, 150);
        // LED 0 reads entry 161 mod 96 = 65. LED 8 adds 90 to the start, giving 241 mod 96 = 49.
        EXPECT_EQ(frame[0], Led(kRed, Dim(255, kWaveCurve[(151 + 10) % 96])));
        EXPECT_EQ(frame[8], Led(kRed, Dim(255, kWaveCurve[(151 + 90) % 96])));
    }
    {
        // Keyboard column wave, fixed colour, direction set: the start is 192 - phase.
        CAnimationSlot slot;
        CLightAnimationPlayer player(EPlayerKind::Keyboard, slot);
        SLightFrame f = Frame(4, kRed, 1000000, 1);
        f.direction = 1;
        slot.Install({f});
        std::array<SLed, kKeyboardLeds> frame{};
        PlayToPhase(player, frame, 10);
        // Phase 10 gives start 182. LED 120 adds 7, giving entry 189 mod 96 = 93.
        EXPECT_EQ(frame[120], Led(kRed, Dim(255, kWaveCurve[(182 + 7) % 96])));
    }
}

TEST(LightAnimationFileTest, FieldsAreHeldWithinTheirRanges) {
    const Json::Value document = ParseJsonText(R"({"LEDEffectList": [
        {"LEDREGMode": 300, "LEDBrightness": -1, "LEDSpeed": 7, "red": 256, "green": -20,
         "blue": "x", "Time": "5000", "Cyle": 2.5, "CyleTime": 1},
        7, null, {"LEDMultiColor": 2, "LEDDirection": true}]})");
    const std::vector<SLightFrame> frames = ReadLightFrames(document);
    // Non-object entries still count: 7 and null each become a default frame, so four entries give
    // four frames.
    ASSERT_EQ(frames.size(), 4u);
    // Numbers above a field's range are held at its top (mode 300 and red 256 give 255), and
    // numbers below it at 0 (brightness -1, green -20). A string, even one holding digits, reads
    // as 0 for blue and for time.
    EXPECT_EQ(frames[0].mode, 255);
    EXPECT_EQ(frames[0].brightness, 0);
    EXPECT_EQ(frames[0].speed, 7);
    EXPECT_EQ((SRgb{frames[0].red, frames[0].green, frames[0].blue}), (SRgb{255, 0, 0}));
    EXPECT_EQ(frames[0].time, 0);
    EXPECT_EQ(frames[0].cycleTime, 1);
    EXPECT_EQ(frames[1], SLightFrame{});
    EXPECT_EQ(frames[2], SLightFrame{});
    // multiColor 2 and direction true both read as 1.
    EXPECT_EQ(frames[3].multiColor, 1);
    EXPECT_EQ(frames[3].direction, 1);

    // Each entry is taken from AnimationDocument, so its keys are exactly those the reader looks
    // for.
    Json::Value huge;
    for (int i = 0; i < 5000; ++i) {
        huge["LEDEffectList"].append(
            AnimationDocument(std::vector{NewAnimationFrame()})["LEDEffectList"][0]);
    }
    EXPECT_EQ(ReadLightFrames(huge).size(), kMaxLightFrames);
    // A list that is an object rather than an array, or a null document, yields no frames.
    EXPECT_TRUE(ReadLightFrames(ParseJsonText(R"({"LEDEffectList": {"a": 1}})")).empty());
    EXPECT_TRUE(ReadLightFrames(Json::Value()).empty());
}

TEST(LightAnimationFileTest, NewFrameRoundTripsThroughTheFile) {
    const SLightFrame fresh = NewAnimationFrame();
    EXPECT_EQ(fresh, (SLightFrame{0, 3, 2, 1, 1, 0, 153, 255, 5000, 0, 1}));
    const Json::Value document = AnimationDocument(std::vector{fresh, Frame(5, kGreen, 70, 1, 3)});
    // The writer adds an ActualCyle key, which starts at 0.
    EXPECT_EQ(document["LEDEffectList"][0]["ActualCyle"], 0);
    // Writing, formatting to text and parsing back must give the same frames.
    EXPECT_EQ(ReadLightFrames(ParseJsonText(FormatJsonText(document))),
              (std::vector{fresh, Frame(5, kGreen, 70, 1, 3)}));
}

TEST(LightAnimationFileTest, EffectIdsAboveTheBuiltInCountSelectListEntries) {
    // These pin the first list id per kind: keyboard 14, mouse 9 (since 10 gives entry 1), mouse
    // pad 6, headset 5, and hub 6 (since 255 gives 249).
    EXPECT_EQ(AnimationEntryForEffect(ELightKind::Keyboard, 13), std::nullopt);
    EXPECT_EQ(AnimationEntryForEffect(ELightKind::Keyboard, 14), 0u);
    EXPECT_EQ(AnimationEntryForEffect(ELightKind::Mouse, 10), 1u);
    EXPECT_EQ(AnimationEntryForEffect(ELightKind::MousePad, 6), 0u);
    EXPECT_EQ(AnimationEntryForEffect(ELightKind::Headset, 5), 0u);
    EXPECT_EQ(AnimationEntryForEffect(ELightKind::Hub, 255), 249u);
}

class LightAnimationLoadTest : public ::testing::Test {
  protected:
    LightAnimationLoadTest() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvex-anim-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a mutable string
        // passed through data().
        if (mkdtemp(pattern.data()) != nullptr) {
            m_dir = pattern;
        }
        std::filesystem::create_directories(m_dir / "data");
        m_storage = std::make_unique<CStorage>(CStoragePaths(m_dir / "data", m_dir / "defaults"));
    }
    ~LightAnimationLoadTest() override {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing if removal fails.
        std::filesystem::remove_all(m_dir, ec);
    }

    void WriteConfig() {
        TAnimationLists lists;
        // Entry 0 names an existing file, entry 1 an identifier that climbs out of the data
        // folder, and entry 2 a file that is never written.
        lists[0] = {{"mine", "2021_01_01_00_00_00_001"},
                    {"escape", "../2021_01_01_00_00_00_001"},
                    {"deleted", "2021_01_01_00_00_00_002"}};
        // ASSERT_TRUE inside this void helper returns from the helper only, not from the calling
        // test.
        ASSERT_TRUE(m_storage->Write(m_storage->Paths().DataFile(kLightConfigFile),
                                     LightConfigDocument(lists)));
        ASSERT_TRUE(m_storage->Write(
            m_storage->Paths().IdentifierFile("2021_01_01_00_00_00_001", kLightAnimationExtension),
            AnimationDocument(std::vector{Frame(1, kRed, 100)})));
        // A file where the escaping identifier would lead.
        ASSERT_TRUE(m_storage->Write(m_dir / "2021_01_01_00_00_00_001.light",
                                     AnimationDocument(std::vector{Frame(1, kGreen, 100)})));
    }

    std::filesystem::path m_dir;
    std::unique_ptr<CStorage> m_storage;
};

TEST_F(LightAnimationLoadTest, InstallsTheSelectedEntryOrAnEmptyAnimation) {
    CAnimationSlot slot;
    EXPECT_EQ(InstallAnimationForEffect(*m_storage, ELightKind::Keyboard, 14, slot),
              EAnimationLoad::NoConfig);
    // Without a config nothing is installed, so the generation stays at its starting 0.
    EXPECT_EQ(slot.Generation(), 0u);  // the previous animation stays
    WriteConfig();

    struct SCase {
        uint8_t effect;
        EAnimationLoad load;
        size_t frames;
    };
    // Effect 40 asks for entry 26, past the three listed, and is treated like a missing file.
    for (const SCase& c : {SCase{14, EAnimationLoad::Installed, 1},
                           SCase{15, EAnimationLoad::Missing, 0},  // unsafe identifier
                           SCase{16, EAnimationLoad::Missing, 0},  // file deleted
                           SCase{40, EAnimationLoad::Missing, 0}}) {
        const uint64_t before = slot.Generation();
        EXPECT_EQ(InstallAnimationForEffect(*m_storage, ELightKind::Keyboard, c.effect, slot),
                  c.load);
        // Once the config exists every outcome installs something, Missing included, so the
        // generation rises by exactly one each time.
        EXPECT_EQ(slot.Generation(), before + 1);
        uint64_t seen = 0;
        CAnimationSlot::TFrames frames;
        // A seen value of 0 makes TakeIfNewer hand over the current frames, since the generation
        // is already above 0.
        ASSERT_TRUE(slot.TakeIfNewer(seen, frames));
        EXPECT_EQ(frames->size(), c.frames) << int{c.effect};
    }
    // A built-in effect installs an empty animation: nothing of the last one plays on.
    const uint64_t before = slot.Generation();
    EXPECT_EQ(InstallAnimationForEffect(*m_storage, ELightKind::Keyboard, 3, slot),
              EAnimationLoad::BuiltIn);
    EXPECT_EQ(slot.Generation(), before + 1);
    uint64_t seen = 0;
    CAnimationSlot::TFrames frames;
    ASSERT_TRUE(slot.TakeIfNewer(seen, frames));
    EXPECT_TRUE(frames->empty());
}

TEST_F(LightAnimationLoadTest, FirstRunSeedsTheDefaultAnimations) {
    CStorage storage(CStoragePaths(m_dir / "seeded", ORVEX_DEFAULTS_SOURCE_DIR));
    const SDataFolderReport report = PrepareDataFolder(storage, {});
    ASSERT_TRUE(report.Ok());
    ASSERT_EQ(report.animations.size(), 1u);
    EXPECT_EQ(report.animations[0].outcome, ESeedOutcome::Seeded);
    CAnimationSlot slot;
    EXPECT_EQ(InstallAnimationForEffect(storage, ELightKind::Keyboard, 14, slot),
              EAnimationLoad::Installed);
    EXPECT_EQ(InstallAnimationForEffect(storage, ELightKind::Hub, 6, slot),
              EAnimationLoad::Installed);
    // A second run finds the seeded animation and reports Present rather than Seeded.
    EXPECT_EQ(PrepareDataFolder(storage, {}).animations[0].outcome, ESeedOutcome::Present);
}

TEST_F(LightAnimationLoadTest, ConfigurationListsRoundTrip) {
    WriteConfig();
    const TAnimationLists lists =
        ReadLightConfig(m_storage->Read(m_storage->Paths().DataFile(kLightConfigFile)));
    ASSERT_EQ(lists[0].size(), 3u);
    EXPECT_EQ(lists[0][2], (SAnimationListEntry{"deleted", "2021_01_01_00_00_00_002"}));
    EXPECT_TRUE(lists[4].empty());
    // A non-array element (5) gives an empty list, and a non-object entry (7) still gives one
    // default entry.
    const TAnimationLists broken = ReadLightConfig(ParseJsonText(R"({"LightInfo": [5, [7]]})"));
    EXPECT_TRUE(broken[0].empty());
    ASSERT_EQ(broken[1].size(), 1u);
    EXPECT_EQ(broken[1][0], SAnimationListEntry{});
}

TEST(LightAnimationDefaultsTest, EveryShippedAnimationPlaysOnItsKind) {
    const std::filesystem::path defaults = ORVEX_DEFAULTS_SOURCE_DIR;
    const TAnimationLists lists = ReadLightConfig(readjsonFile(defaults / kLightConfigFile));
    // The order matches the list index k, so lists[k] is played on kKinds[k].
    constexpr std::array<EPlayerKind, kAnimationKinds> kKinds = {
        EPlayerKind::Keyboard, EPlayerKind::Mouse, EPlayerKind::MousePad, EPlayerKind::Headset,
        EPlayerKind::Hub};
    size_t animations = 0;
    for (size_t k = 0; k < kAnimationKinds; ++k) {
        EXPECT_FALSE(lists[k].empty()) << k;
        for (const SAnimationListEntry& entry : lists[k]) {
            const std::vector<SLightFrame> frames =
                ReadLightFrames(readjsonFile(defaults / (entry.guid + kLightAnimationExtension)));
            ASSERT_FALSE(frames.empty()) << entry.guid;
            ++animations;
            // Every frame is drawn: its mode is one the kind knows.
            for (const SLightFrame& f : frames) {
                CAnimationSlot slot;
                CLightAnimationPlayer player(kKinds[k], slot);
                slot.Install({f});
                std::vector<SLed> frame(kKeyboardLeds);
                bool drawn = false;
                // Stops at the first drawing pass; the pass number doubles as the time in
                // milliseconds.
                for (uint32_t pass = 0; pass < 100 && !drawn; ++pass) {
                    drawn = player.Pass(frame, {}, pass);
                }
                EXPECT_TRUE(drawn) << entry.guid << " mode " << int{f.mode};
            }
        }
    }
    // Every seed must appear in exactly one kind's list for the counts to match.
    EXPECT_EQ(animations, kLightAnimationSeeds.size());
}

}  // namespace
}  // namespace orvex
