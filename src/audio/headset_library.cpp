/*
 * Loads the headset's shared library with dlopen and resolves every entry point it needs. Each
 * setting is forwarded through one locked call that does nothing unless all entries were found.
 * Load tries a bare file name beside the executable first, then the loader's own search; a missing
 * entry clears all addresses and records which one failed. A poll turns successive presence
 * readings into arrival and removal changes.
 */
#include "audio/headset_library.h"

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "platform/trace.h"

namespace orvex {
namespace {

using namespace headset_abi;

// dlerror returns null when no error is pending; the fallback keeps TraceF from receiving a null
// string.
const char* LastDlError() {
    const char* text = ::dlerror();
    return text != nullptr ? text : "unknown error";
}

}  // namespace

bool HeadsetPresentIn(const SPresenceBuffer& buffer) {
    // The library writes the count; a count beyond the arrays must not lead the read past them.
    const std::size_t count = std::min<std::size_t>(buffer.count, kPresenceEntries);
    // For example, a count of 300 is cut to 128, and entry 3 holding 0 and 0 makes the headset
    // present even when entries 0 to 2 do not.
    for (std::size_t i = 0; i < count; ++i) {
        if (buffer.first[i] == 0 && buffer.second[i] == 0) {
            return true;
        }
    }
    return false;
}

std::filesystem::path ExecutableDir() {
    std::error_code ec;
    // /proc/self/exe links to the running program; when it cannot be read, the empty path makes
    // Load skip the attempt beside the executable.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : executable.parent_path();
}

void CHeadsetLibrary::SHandleCloser::operator()(void* handle) const {
    ::dlclose(handle);
}

CHeadsetLibrary::CHeadsetLibrary() = default;

CHeadsetLibrary::~CHeadsetLibrary() = default;

int CHeadsetLibrary::Load(std::string_view fileName, const std::filesystem::path& executableDir) {
    // Any earlier library is released and the state reset before the new one is opened; Unload
    // takes the lock itself, so it is called before the lock here.
    Unload();
    std::lock_guard lock(m_lock);
    const std::string name(fileName);
    void* handle = nullptr;
    // Only a bare name is looked for beside the executable; a name with a slash goes to dlopen as
    // given.
    if (!executableDir.empty() && name.find('/') == std::string::npos) {
        const std::filesystem::path besideExecutable = executableDir / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(besideExecutable, ec)) {
            // RTLD_NOW resolves the library's symbols at once, so unresolved dependencies fail
            // here rather than on a later call.
            handle = ::dlopen(besideExecutable.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                TraceF("headset library %s not loaded: %s", besideExecutable.c_str(),
                       LastDlError());
            }
        }
    }
    if (handle == nullptr) {
        handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle == nullptr) {
        TraceF("headset library %s not loaded: %s", name.c_str(), LastDlError());
        return kLibraryMissing;
    }
    // Owned from here on: SHandleCloser runs dlclose when the handle is reset or the object goes,
    // also after a missing entry.
    m_handle.reset(handle);

    for (std::size_t i = 0; i < kHeadsetEntryCount; ++i) {
        const std::string entryName(kHeadsetEntryNames[i]);
        ::dlerror();
        void* address = ::dlsym(handle, entryName.c_str());
        if (address == nullptr) {
            // Later entries are not looked up: the headset counts as absent anyway.
            TraceF("***** %s *****", entryName.c_str());
            m_entries.fill(nullptr);
            // For example, a missing third name gives m_missing 2 and a result of
            // kFirstMissingEntry + 2. The handle stays open but m_complete stays false, so every
            // Call returns false.
            m_missing = i;
            return kFirstMissingEntry + static_cast<int>(i);
        }
        m_entries[i] = address;
    }
    // Set only after every entry resolved; it is the one flag Call checks.
    m_complete = true;
    return kLoaded;
}

void CHeadsetLibrary::Unload() {
    std::lock_guard lock(m_lock);
    m_complete = false;
    // kHeadsetEntryCount marks that no entry is missing, so MissingEntryPoint returns an empty
    // view.
    m_missing = kHeadsetEntryCount;
    m_entries.fill(nullptr);
    m_handle.reset();
}

bool CHeadsetLibrary::IsLoaded() const {
    std::lock_guard lock(m_lock);
    return m_complete;
}

std::string_view CHeadsetLibrary::MissingEntryPoint() const {
    std::lock_guard lock(m_lock);
    return m_missing < kHeadsetEntryCount ? kHeadsetEntryNames[m_missing] : std::string_view();
}

template <HeadsetEntry kEntry, typename Fn, typename... Args>
bool CHeadsetLibrary::Call(Args... args) {
    std::lock_guard lock(m_lock);
    if (!m_complete) {
        return false;
    }
    auto* function = reinterpret_cast<Fn*>(m_entries[static_cast<std::size_t>(kEntry)]);
    function(args...);
    return true;
}

bool CHeadsetLibrary::SearchPresentDevice(SPresenceBuffer& buffer) {
    // The library writes into a buffer of its own shape, never into the caller's object.
    SPresenceBuffer filled;
    if (!Call<HeadsetEntry::DLL3S_Search_Present_Device, DLL3S_Search_Present_Device_t>(
            static_cast<void*>(&filled))) {
        return false;
    }
    // The caller's buffer changes only when the call was made; on false it keeps what it held.
    buffer = filled;
    return true;
}

bool CHeadsetLibrary::HeadsetPresent() {
    SPresenceBuffer buffer;
    return SearchPresentDevice(buffer) && HeadsetPresentIn(buffer);
}

bool CHeadsetLibrary::SetSpeakerMasterVolume(int master) {
    return Call<HeadsetEntry::DLL3S_SetSpeakerMasterVolume, DLL3S_SetSpeakerMasterVolume_t>(master);
}

bool CHeadsetLibrary::SetSpeakerChannelVolume(int left, int right) {
    return Call<HeadsetEntry::DLL3S_SetSpeakerChannelVolume, DLL3S_SetSpeakerChannelVolume_t>(
        left, right);
}

bool CHeadsetLibrary::SetMicVolume(int micvol) {
    return Call<HeadsetEntry::DLL3S_SetMicVolume, DLL3S_SetMicVolume_t>(micvol);
}

bool CHeadsetLibrary::SetEncOnOff(int enc) {
    return Call<HeadsetEntry::DLL3S_SetEncOnOff, DLL3S_SetEncOnOff_t>(enc);
}

bool CHeadsetLibrary::SetVirtual7ch1(const SSurroundBlock& block) {
    // A copy, so that the library never holds or changes the caller's block.
    SSurroundBlock copy = block;
    return Call<HeadsetEntry::DLL3S_SetVirtual7ch1, DLL3S_SetVirtual7ch1_t>(
        static_cast<void*>(&copy));
}

bool CHeadsetLibrary::SetVirtual7ch1OnOff(int on) {
    return Call<HeadsetEntry::DLL3S_SetVirtual7ch1_OnOff, DLL3S_SetVirtual7ch1_OnOff_t>(on);
}

bool CHeadsetLibrary::SetSoundField(int soundmode) {
    return Call<HeadsetEntry::DLL3S_SetSoundField, DLL3S_SetSoundField_t>(soundmode);
}

bool CHeadsetLibrary::SetSoundFieldOnOff(int soundfield) {
    return Call<HeadsetEntry::DLL3S_SetSoundField_OnOff, DLL3S_SetSoundField_OnOff_t>(soundfield);
}

bool CHeadsetLibrary::Config3DById(int id) {
    return Call<HeadsetEntry::DLL3S_Config3D_ById, DLL3S_Config3D_ById_t>(id);
}

bool CHeadsetLibrary::Set3DOnOffById(int on, int id) {
    return Call<HeadsetEntry::DLL3S_Set3D_OnOff_ById, DLL3S_Set3D_OnOff_ById_t>(on, id);
}

bool CHeadsetLibrary::PwmSetConfigById(int config, int id) {
    return Call<HeadsetEntry::DLL3S_PWM_SetConfig_ById, DLL3S_PWM_SetConfig_ById_t>(config, id);
}

bool CHeadsetLibrary::PwmSetSpeedUnitById(int unit, int id) {
    return Call<HeadsetEntry::DLL3S_PWM_SetSpeedUnit_ById, DLL3S_PWM_SetSpeedUnit_ById_t>(unit, id);
}

bool CHeadsetLibrary::PwmSetRgbBrightnessById(int brightness, int id) {
    return Call<HeadsetEntry::DLL3S_PWM_SetRGB_Brightness_ById, DLL3S_PWM_SetRGB_Brightness_ById_t>(
        brightness, id);
}

bool CHeadsetLibrary::PwmSetRgbSpeedById(int speed, int id) {
    return Call<HeadsetEntry::DLL3S_PWM_SetRGB_Speed_ById, DLL3S_PWM_SetRGB_Speed_ById_t>(speed,
                                                                                          id);
}

bool CHeadsetLibrary::PwmSetRgbActionModeById(int mode, int id) {
    return Call<HeadsetEntry::DLL3S_PWM_SetRGB_ActionMode_ById, DLL3S_PWM_SetRGB_ActionMode_ById_t>(
        mode, id);
}

bool CHeadsetLibrary::PwmSetRgbColorModeById(int mode, int id) {
    return Call<HeadsetEntry::DLL3S_PWM_SetRGB_ColorMode_ById, DLL3S_PWM_SetRGB_ColorMode_ById_t>(
        mode, id);
}

bool CHeadsetLibrary::PwmSetRgbColorSelectById(int select, int id) {
    return Call<HeadsetEntry::DLL3S_PWM_SetRGB_ColorSelect_ById,
                DLL3S_PWM_SetRGB_ColorSelect_ById_t>(select, id);
}

bool CHeadsetLibrary::PwmSetRgbColorById(int index, int red, int green, int blue, int id) {
    return Call<HeadsetEntry::DLL3S_PWM_SetRGB_Color_ById, DLL3S_PWM_SetRGB_Color_ById_t>(
        index, red, green, blue, id);
}

HeadsetChange CHeadsetPresencePoll::Pass() {
    const bool present = m_library.HeadsetPresent();
    // exchange stores the new reading and returns the previous one in one step. For example,
    // previous false and now true gives Arrived, while the same reading twice gives None.
    const bool before = m_present.exchange(present);
    if (present == before) {
        return HeadsetChange::None;
    }
    return present ? HeadsetChange::Arrived : HeadsetChange::Removed;
}

}  // namespace orvex
