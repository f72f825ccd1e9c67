// The headset library interface against the simulated headset library, which lies beside the
// test executable as it lies beside the application.

#include "audio/headset_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "headset_sim/headset_sim_control.h"
#include "platform/trace.h"

namespace orvex {
namespace {

using headset_abi::SPresenceBuffer;

// Reaches the control entry points of a simulated library that is already loaded.
class CSimControl {
  public:
    // RTLD_NOLOAD gives a handle only when the library is already in the process. Otherwise the
    // handle stays null and nothing new is loaded. The handle holds a reference that the
    // destructor releases.
    explicit CSimControl(const std::filesystem::path& file)
        : m_handle(::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD)) {}
    ~CSimControl() {
        if (m_handle != nullptr) {
            ::dlclose(m_handle);
        }
    }
    // Copying is deleted so that the single dlopen is matched by a single dlclose.
    CSimControl(const CSimControl&) = delete;
    CSimControl& operator=(const CSimControl&) = delete;

    bool Valid() const { return m_handle != nullptr; }

    // Each control call looks up its entry point by name at the moment of the call. SetUp and the
    // load test check Valid before any call.
    void Reset() const { Get<OrvexHeadsetSim_Reset_t>(kHeadsetSimReset)(); }
    void SetPresent(bool present) const {
        Get<OrvexHeadsetSim_SetPresent_t>(kHeadsetSimSetPresent)(present ? 1 : 0);
    }
    void SetReport(const SPresenceBuffer& report) const {
        Get<OrvexHeadsetSim_SetPresenceReport_t>(kHeadsetSimSetPresenceReport)(&report);
    }
    // The first call, with no buffer, returns the log's length. The string is made one byte longer
    // for the copy, and the extra byte is removed afterwards.
    std::vector<std::string> Log() const {
        auto* copy = Get<OrvexHeadsetSim_CallLog_t>(kHeadsetSimCallLog);
        std::string text(copy(nullptr, 0) + 1, '\0');
        copy(text.data(), text.size());
        text.pop_back();
        std::vector<std::string> lines;
        // Splits the log at each newline. A log ending in a newline yields no empty last line, and
        // an empty log yields no lines.
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

  private:
    template <typename Fn>
    Fn* Get(const char* name) const {
        return reinterpret_cast<Fn*>(::dlsym(m_handle, name));
    }

    void* m_handle;
};

// The simulated library is looked for beside the test executable.
std::filesystem::path SimulatedLibraryFile() {
    return ExecutableDir() / kHeadsetLibraryFileName;
}

class HeadsetLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The library must be loaded first, because CSimControl only attaches to a library that is
        // already loaded. Reset runs for every test so that the presence state and the call log of
        // earlier tests don't carry over.
        ASSERT_EQ(m_library.Load(), CHeadsetLibrary::kLoaded);
        // Reachable only once the loader has brought the library in.
        m_sim.emplace(SimulatedLibraryFile());
        ASSERT_TRUE(m_sim->Valid());
        m_sim->Reset();
    }

    CHeadsetLibrary m_library;
    std::optional<CSimControl> m_sim;
};

TEST_F(HeadsetLibraryTest, FindsEveryEntryPointBesideTheExecutable) {
    EXPECT_TRUE(m_library.IsLoaded());
    EXPECT_TRUE(m_library.MissingEntryPoint().empty());
    // Loading again releases the first load and ends in the same state.
    EXPECT_EQ(m_library.Load(), CHeadsetLibrary::kLoaded);
    EXPECT_TRUE(m_library.IsLoaded());
}

TEST_F(HeadsetLibraryTest, PollReportsArrivalAndRemovalOncePerChange) {
    CHeadsetPresencePoll poll(m_library);
    struct SStep {
        bool simulated;
        HeadsetChange expected;
    };
    // Pass reports a change only on a transition. A headset that stays present or stays absent
    // gives None.
    const SStep steps[] = {
        {true, HeadsetChange::Arrived},  {true, HeadsetChange::None},
        {false, HeadsetChange::Removed}, {false, HeadsetChange::None},
        {true, HeadsetChange::Arrived},
    };
    for (const SStep& step : steps) {
        m_sim->SetPresent(step.simulated);
        EXPECT_EQ(poll.Pass(), step.expected);
        EXPECT_EQ(poll.Present(), step.simulated);
    }
    // Every pass asks the library, also while the headset is known, so that removal is seen.
    EXPECT_EQ(m_sim->Log(),
              std::vector<std::string>(std::size(steps), "DLL3S_Search_Present_Device()"));
}

TEST_F(HeadsetLibraryTest, StateFileSwitchesTheHeadsetFromOutside) {
    // The process id in the file name keeps test processes running at the same time from sharing
    // one state file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("orvex-headset-state-" + std::to_string(::getpid()));
    ::setenv("ORVEX_HEADSET_SIM_STATE_FILE", file.c_str(), 1);
    CHeadsetPresencePoll poll(m_library);
    // Each state is written before a pass, and the pass must reflect it.
    for (const char* state : {"1", "0", "1"}) {
        std::ofstream(file) << state;
        poll.Pass();
        EXPECT_EQ(poll.Present(), *state == '1') << state;
    }
    std::filesystem::remove(file);
    poll.Pass();  // a missing file leaves the headset as it was
    EXPECT_TRUE(poll.Present());
    ::unsetenv("ORVEX_HEADSET_SIM_STATE_FILE");
}

TEST_F(HeadsetLibraryTest, CallsReachTheLibraryInOrderWithTheirArguments) {
    headset_abi::SSurroundBlock surround;
    // The log prints 100 × 0.017 as 1.7 at distance index 3, and 50 × 0.0628 as 3.14 at angle
    // index 7.
    surround.distance[3] = 100 * 0.017f;
    surround.angle[7] = 50 * 0.0628f;

    EXPECT_TRUE(m_library.SetSpeakerMasterVolume(40));
    EXPECT_TRUE(m_library.SetSpeakerChannelVolume(70, 30));
    EXPECT_TRUE(m_library.SetMicVolume(55));
    EXPECT_TRUE(m_library.SetEncOnOff(1));
    EXPECT_TRUE(m_library.SetVirtual7ch1(surround));
    EXPECT_TRUE(m_library.SetVirtual7ch1OnOff(1));
    EXPECT_TRUE(m_library.SetSoundField(2));
    EXPECT_TRUE(m_library.SetSoundFieldOnOff(1));
    EXPECT_TRUE(m_library.Config3DById(0));
    EXPECT_TRUE(m_library.Set3DOnOffById(1, 0));
    EXPECT_TRUE(m_library.PwmSetConfigById(1, 0));
    EXPECT_TRUE(m_library.PwmSetRgbActionModeById(1, 0));
    EXPECT_TRUE(m_library.PwmSetRgbColorModeById(0, 0));
    EXPECT_TRUE(m_library.PwmSetRgbColorSelectById(0, 0));
    EXPECT_TRUE(m_library.PwmSetRgbSpeedById(15, 0));
    EXPECT_TRUE(m_library.PwmSetSpeedUnitById(1, 0));
    EXPECT_TRUE(m_library.PwmSetRgbBrightnessById(255, 0));
    EXPECT_TRUE(m_library.PwmSetRgbColorById(1, 0, 255, 0, 0));

    const std::vector<std::string> expected = {
        "DLL3S_SetSpeakerMasterVolume(40)",
        "DLL3S_SetSpeakerChannelVolume(70,30)",
        "DLL3S_SetMicVolume(55)",
        "DLL3S_SetEncOnOff(1)",
        "DLL3S_SetVirtual7ch1(0;0,0,0,1.7,0,0,0,0;0,0,0,0,0,0,0,3.14)",
        "DLL3S_SetVirtual7ch1_OnOff(1)",
        "DLL3S_SetSoundField(2)",
        "DLL3S_SetSoundField_OnOff(1)",
        "DLL3S_Config3D_ById(0)",
        "DLL3S_Set3D_OnOff_ById(1,0)",
        "DLL3S_PWM_SetConfig_ById(1,0)",
        "DLL3S_PWM_SetRGB_ActionMode_ById(1,0)",
        "DLL3S_PWM_SetRGB_ColorMode_ById(0,0)",
        "DLL3S_PWM_SetRGB_ColorSelect_ById(0,0)",
        "DLL3S_PWM_SetRGB_Speed_ById(15,0)",
        "DLL3S_PWM_SetSpeedUnit_ById(1,0)",
        "DLL3S_PWM_SetRGB_Brightness_ById(255,0)",
        "DLL3S_PWM_SetRGB_Color_ById(1,0,255,0,0)",
    };
    EXPECT_EQ(m_sim->Log(), expected);

    // Once released, nothing more reaches the library.
    m_library.Unload();
    EXPECT_FALSE(m_library.SetMicVolume(10));
    EXPECT_FALSE(m_library.HeadsetPresent());
    EXPECT_EQ(m_sim->Log(), expected);
}

TEST_F(HeadsetLibraryTest, CountBeyondTheArraysIsClampedToTheirEntries) {
    SPresenceBuffer report;
    // Count 0xFFFF is far past the arrays. With no zero entry anywhere, the headset is absent.
    report.count = 0xFFFF;
    report.first.fill(0x1234);
    report.second.fill(0x5678);
    m_sim->SetReport(report);
    EXPECT_FALSE(m_library.HeadsetPresent());

    // A zero at index 127 in both arrays is found, so the search covers every array entry even
    // though the count is too large.
    report.first[127] = 0;
    report.second[127] = 0;
    m_sim->SetReport(report);
    EXPECT_TRUE(m_library.HeadsetPresent());
}

// The buffer followed by zeros, as memory after it may be: a reader that trusted the count
// would find a "present" entry there.
struct SGuardedBuffer {
    // Zeros laid after the arrays, so that reading past the last entry would find a "present"
    // pair.
    SPresenceBuffer buffer;
    std::array<std::uint16_t, 256> zeros{};
};

TEST(HeadsetPresenceTest, PresentWhenBothArraysHoldZeroAtAnEntryBelowTheCount) {
    struct SCase {
        const char* name;
        std::uint16_t count;
        int zeroFirstAt;   // -1: none
        int zeroSecondAt;  // -1: none
        bool present;
    };
    // A headset is present only when both arrays hold 0 at the same index below the count, with
    // the count capped at the arrays' length. Count 300 still finds index 127, while the guard's
    // zeros after the arrays are never reached.
    const SCase cases[] = {
        {"no entries", 0, 0, 0, false},
        {"first entry", 1, 0, 0, true},
        {"later entry", 5, 4, 4, true},
        {"only the first array", 5, 2, -1, false},
        {"only the second array", 5, -1, 2, false},
        {"arrays at different entries", 5, 1, 2, false},
        {"entry at the count", 4, 4, 4, false},
        {"last entry", 128, 127, 127, true},
        {"count past the arrays, none zero", 0xFFFF, -1, -1, false},
        {"count past the arrays, last entry", 300, 127, 127, true},
    };
    for (const SCase& c : cases) {
        SGuardedBuffer guarded;
        guarded.buffer.count = c.count;
        // Both arrays are filled with 0xFFFF so that only the chosen indices are 0.
        guarded.buffer.first.fill(0xFFFF);
        guarded.buffer.second.fill(0xFFFF);
        if (c.zeroFirstAt >= 0) {
            guarded.buffer.first[static_cast<std::size_t>(c.zeroFirstAt)] = 0;
        }
        if (c.zeroSecondAt >= 0) {
            guarded.buffer.second[static_cast<std::size_t>(c.zeroSecondAt)] = 0;
        }
        EXPECT_EQ(HeadsetPresentIn(guarded.buffer), c.present) << c.name;
    }
}

// Every call on a library that did not load completely is refused, and the poll sees no headset.
void ExpectAbsentAndSilent(CHeadsetLibrary& library) {
    EXPECT_FALSE(library.IsLoaded());
    // A library that did not load completely yields no headset from the poll and false from every
    // call.
    CHeadsetPresencePoll poll(library);
    EXPECT_EQ(poll.Pass(), HeadsetChange::None);
    EXPECT_FALSE(poll.Present());
    headset_abi::SPresenceBuffer buffer;
    EXPECT_FALSE(library.SearchPresentDevice(buffer));
    EXPECT_FALSE(library.SetSpeakerMasterVolume(1));
    EXPECT_FALSE(library.SetVirtual7ch1({}));
    EXPECT_FALSE(library.PwmSetRgbColorById(1, 2, 3, 4, 0));
}

TEST(HeadsetLibraryLoadTest, MissingLibraryLeavesTheHeadsetAbsent) {
    const CTraceCapture trace;
    CHeadsetLibrary library;
    // Load takes a file name and a folder. The trace's first line names the file that was not
    // found.
    EXPECT_EQ(library.Load("liborvex-no-such-headset.so", ExecutableDir()),
              CHeadsetLibrary::kLibraryMissing);
    ExpectAbsentAndSilent(library);
    ASSERT_FALSE(trace.Lines().empty());
    EXPECT_NE(trace.Lines().front().find("liborvex-no-such-headset.so"), std::string::npos);
}

TEST(HeadsetLibraryLoadTest, MissingEntryPointStopsTheLookupAndLeavesTheHeadsetAbsent) {
    const CTraceCapture trace;
    const std::filesystem::path folder = ORVEX_HEADSET_INCOMPLETE_DIR;
    CHeadsetLibrary library;
    const auto micVolume = static_cast<int>(HeadsetEntry::DLL3S_SetMicVolume);
    // Load returns kFirstMissingEntry plus the enum index of the first entry point not found. The
    // lookup stops there and writes exactly one trace line for it.
    EXPECT_EQ(library.Load(kHeadsetLibraryFileName, folder),
              CHeadsetLibrary::kFirstMissingEntry + micVolume);
    EXPECT_EQ(library.MissingEntryPoint(), "DLL3S_SetMicVolume");
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"***** DLL3S_SetMicVolume *****"});

    // The folder given was searched first: it is its library that stays loaded, uncalled.
    const CSimControl sim(folder / kHeadsetLibraryFileName);
    ASSERT_TRUE(sim.Valid());
    ExpectAbsentAndSilent(library);
    // No call reached the partly loaded library.
    EXPECT_TRUE(sim.Log().empty());
}

}  // namespace
}  // namespace orvex
