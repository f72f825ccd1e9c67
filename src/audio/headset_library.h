#pragma once
// The headset is reached only through the headset chip's audio library, loaded at run time by
// name. A missing library, or a library without one of the expected entry points, leaves the
// headset absent: nothing is called then.

#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#include "audio/headset_abi.h"
#include "audio/headset_entry_points.h"

namespace orvex {

// The file the loader looks for, beside the executable first, then on the library path.
inline constexpr char kHeadsetLibraryFileName[] = "libDLL3S_UsbAudio16xx.so";

// Entry points by their position in the lookup order.
enum class HeadsetEntry : std::size_t {
#define ORVEX_HEADSET_ENUM(name) name,
    ORVEX_HEADSET_ENTRY_POINTS(ORVEX_HEADSET_ENUM, ORVEX_HEADSET_ENUM)
#undef ORVEX_HEADSET_ENUM
        Count
};

inline constexpr std::size_t kHeadsetEntryCount = static_cast<std::size_t>(HeadsetEntry::Count);

inline constexpr std::array<std::string_view, kHeadsetEntryCount> kHeadsetEntryNames = {
#define ORVEX_HEADSET_NAME(name) #name,
    ORVEX_HEADSET_ENTRY_POINTS(ORVEX_HEADSET_NAME, ORVEX_HEADSET_NAME)
#undef ORVEX_HEADSET_NAME
};
static_assert(kHeadsetEntryCount == 238);

// Whether a filled presence buffer reports a headset. Only the buffer's own 128 entries are
// read, whatever count the library wrote.
bool HeadsetPresentIn(const headset_abi::SPresenceBuffer& buffer);

// Folder of the running executable (from /proc/self/exe); empty when it cannot be read.
std::filesystem::path ExecutableDir();

class CHeadsetLibrary {
  public:
    // Results of Load.
    static constexpr int kLoaded = 0;
    static constexpr int kLibraryMissing = 1;
    // A missing entry point gives kFirstMissingEntry plus its position in the lookup order.
    static constexpr int kFirstMissingEntry = 2;

    CHeadsetLibrary();
    ~CHeadsetLibrary();
    CHeadsetLibrary(const CHeadsetLibrary&) = delete;
    CHeadsetLibrary& operator=(const CHeadsetLibrary&) = delete;

    // Loads `fileName` from `executableDir` when it is there, else through the library search
    // path, and looks up every entry point in order, stopping at the first missing one. A
    // library loaded before is released first.
    int Load(std::string_view fileName = kHeadsetLibraryFileName,
             const std::filesystem::path& executableDir = ExecutableDir());
    void Unload();

    // The library and all its entry points were found: the calls below reach it.
    bool IsLoaded() const;
    // The entry point that stopped the last load; empty when none did.
    std::string_view MissingEntryPoint() const;

    // One presence poll: a zeroed buffer handed to DLL3S_Search_Present_Device. False when the
    // library is not loaded.
    bool HeadsetPresent();

    // Each call returns whether it reached the library; the library's own result is not used.
    bool SearchPresentDevice(headset_abi::SPresenceBuffer& buffer);
    bool SetSpeakerMasterVolume(int master);
    bool SetSpeakerChannelVolume(int left, int right);
    bool SetMicVolume(int micvol);
    bool SetEncOnOff(int enc);
    bool SetVirtual7ch1(const headset_abi::SSurroundBlock& block);
    bool SetVirtual7ch1OnOff(int on);
    bool SetSoundField(int soundmode);
    bool SetSoundFieldOnOff(int soundfield);
    bool Config3DById(int id);
    bool Set3DOnOffById(int on, int id);
    bool PwmSetConfigById(int config, int id);
    bool PwmSetSpeedUnitById(int unit, int id);
    bool PwmSetRgbBrightnessById(int brightness, int id);
    bool PwmSetRgbSpeedById(int speed, int id);
    bool PwmSetRgbActionModeById(int mode, int id);
    bool PwmSetRgbColorModeById(int mode, int id);
    bool PwmSetRgbColorSelectById(int select, int id);
    bool PwmSetRgbColorById(int index, int red, int green, int blue, int id);

  private:
    struct SHandleCloser {
        void operator()(void* handle) const;
    };

    template <HeadsetEntry kEntry, typename Fn, typename... Args>
    bool Call(Args... args);

    // The library is not known to be safe across threads (discovery, lighting and the user
    // interface all call it), so calls are serialised here.
    mutable std::mutex m_lock;
    std::unique_ptr<void, SHandleCloser> m_handle;
    std::array<void*, kHeadsetEntryCount> m_entries{};
    bool m_complete = false;
    std::size_t m_missing = kHeadsetEntryCount;
};

enum class HeadsetChange { None, Arrived, Removed };

// The headset poll of the discovery pass: asks the library every pass and says whether the
// headset came or went since the pass before.
class CHeadsetPresencePoll {
  public:
    explicit CHeadsetPresencePoll(CHeadsetLibrary& library) : m_library(library) {}

    HeadsetChange Pass();
    bool Present() const { return m_present.load(); }

  private:
    CHeadsetLibrary& m_library;
    std::atomic<bool> m_present{false};
};

}  // namespace orvex
