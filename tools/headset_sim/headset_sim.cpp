// Simulated headset library: the entry points of the headset chip's audio library with C
// linkage, an in-memory headset whose presence can be switched while it runs, and a log of
// every call. The state lives in the library because its callers see only free C functions.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "audio/headset_abi.h"
#include "audio/headset_entry_points.h"
#include "headset_sim/headset_sim_control.h"

// Gives each entry point default symbol visibility, so that it can still be found with dlsym when
// other symbols are hidden.
#define ORVEX_SIM_EXPORT __attribute__((visibility("default")))

namespace {

using orvex::headset_abi::SPresenceBuffer;
using orvex::headset_abi::SSurroundBlock;

// Only the exact value "1" counts as present. "true", "01", an empty value or an unset variable
// all give an absent headset.
bool StartsPresent() {
    const char* value = std::getenv("ORVEX_HEADSET_SIM_PRESENT");
    return value != nullptr && std::string_view(value) == "1";
}

// Read again on every call. An empty result means no state file is consulted.
std::string StateFile() {
    const char* value = std::getenv("ORVEX_HEADSET_SIM_STATE_FILE");
    return value != nullptr ? std::string(value) : std::string();
}

// One mutex guards the presence flag, the fixed report and the log. Every public method takes it,
// so the private helpers run with it already held. When building a search answer, a fixed report
// wins over the presence flag.
class CSimHeadset {
  public:
    // Built on the first call to Headset(), so the environment is read at the first entry point
    // call.
    CSimHeadset() : m_present(StartsPresent()) {}

    // Leaves the state file alone. If one is configured, the next search can overwrite the
    // presence restored here.
    void Reset() {
        std::lock_guard lock(m_lock);
        m_present = StartsPresent();
        m_report.reset();
        m_log.clear();
    }

    // Drops any fixed report so that this flag alone decides the next search. A valid state file
    // read at that search can still override it.
    void SetPresent(bool present) {
        std::lock_guard lock(m_lock);
        m_present = present;
        m_report.reset();
    }

    // The report stays until SetPresent, Reset, or a state file holding '0' or '1' clears it.
    void SetReport(const SPresenceBuffer& report) {
        std::lock_guard lock(m_lock);
        m_report = report;
    }

    // The call is logged before the null check, so a search with a null buffer still shows in the
    // log. The caller's buffer must hold at least sizeof(SPresenceBuffer) bytes.
    void Search(void* out) {
        std::lock_guard lock(m_lock);
        AddLine("DLL3S_Search_Present_Device()");
        if (out == nullptr) {
            return;
        }
        // Done before the answer is built, so a file change made since the last search takes
        // effect in this one.
        ReadStateFile();
        SPresenceBuffer buffer;
        if (m_report) {
            buffer = *m_report;
        } else if (m_present) {
            buffer.count = 1;
        }
        std::memcpy(out, &buffer, sizeof buffer);
    }

    void Log(std::string line) {
        std::lock_guard lock(m_lock);
        AddLine(std::move(line));
    }

    // Builds the whole text on each call and returns its full length, so a caller can pass null or
    // 0 first to learn the size. For example, with the lines "A()" and "B(1)" the text is
    // "A()\nB(1)\n" (9 chars). A capacity of 5 copies "A()\n" plus a NUL and returns 9.
    std::size_t CopyLog(char* out, std::size_t capacity) const {
        std::lock_guard lock(m_lock);
        std::string text;
        for (const std::string& line : m_log) {
            text += line;
            text += '\n';
        }
        // The capacity check keeps capacity - 1 from wrapping around when capacity is 0.
        if (out != nullptr && capacity > 0) {
            const std::size_t n = std::min(text.size(), capacity - 1);
            std::memcpy(out, text.data(), n);
            out[n] = '\0';
        }
        return text.size();
    }

  private:
    void AddLine(std::string line) {
        // Lines are added one at a time, so once the log reaches the limit, dropping the oldest
        // line keeps it exactly at kHeadsetSimLogLines.
        if (m_log.size() == kHeadsetSimLogLines) {
            m_log.pop_front();
        }
        m_log.push_back(std::move(line));
    }

    // Read at every search, so that the headset can be plugged and unplugged from outside.
    void ReadStateFile() {
        // Only the first character counts: "1\n" and "10" read as present. A missing file, an
        // empty file or any other character leaves both presence and report unchanged.
        const std::string path = StateFile();
        if (path.empty()) {
            return;
        }
        std::ifstream file(path);
        char state = '\0';
        if (file.get(state) && (state == '0' || state == '1')) {
            m_present = state == '1';
            m_report.reset();
        }
    }

    // Mutable so that the const CopyLog can lock it.
    mutable std::mutex m_lock;
    bool m_present;
    // When set, it is copied byte for byte in place of the answer built from m_present.
    std::optional<SPresenceBuffer> m_report;
    std::deque<std::string> m_log;
};

CSimHeadset& Headset() {
    // A function-local static, so it is constructed once and thread-safely on first use.
    static CSimHeadset headset;
    return headset;
}

// Formats "name(a,b,...)" with std::to_string, so only arithmetic arguments compile. The separator
// is empty before the first argument and "," after it. LogCall("X", 3, 4) logs "X(3,4)" and
// LogCall("X") logs "X()". It always returns 0.
template <typename... Args>
int LogCall(const char* name, Args... args) {
    std::string line = name;
    line += '(';
    std::string separator;
    ((line += separator, line += std::to_string(args), separator = ","), ...);
    line += ')';
    Headset().Log(std::move(line));
    return 0;
}

// Joins the eight values with %g and commas, using the empty text to spot the first value. {1,
// 0.5, 0, ...} gives "1,0.5,0,...".
std::string Floats(const std::array<float, 8>& values) {
    std::string text;
    for (const float value : values) {
        char number[32];
        std::snprintf(number, sizeof number, "%s%g", text.empty() ? "" : ",",
                      static_cast<double>(value));
        text += number;
    }
    return text;
}

}  // namespace

namespace abi = orvex::headset_abi;

// Every entry point the loader requires; the ones this program calls are written out below.
#define ORVEX_SIM_STUB(name)                 \
    extern "C" ORVEX_SIM_EXPORT int name() { \
        return LogCall(#name);               \
    }
// Expands to nothing, so the names the list passes to it get no stub here and are defined by hand
// below. Each stub takes no arguments and logs just "Name()".
#define ORVEX_SIM_WRITTEN_OUT(name)
ORVEX_HEADSET_ENTRY_POINTS(ORVEX_SIM_STUB, ORVEX_SIM_WRITTEN_OUT)
#undef ORVEX_SIM_STUB
#undef ORVEX_SIM_WRITTEN_OUT

extern "C" {

// Returns 0 even for a null buffer, which gets nothing written.
ORVEX_SIM_EXPORT int DLL3S_Search_Present_Device(void* buffer) {
    Headset().Search(buffer);
    return 0;
}

ORVEX_SIM_EXPORT int DLL3S_SetSpeakerMasterVolume(int master) {
    return LogCall("DLL3S_SetSpeakerMasterVolume", master);
}

ORVEX_SIM_EXPORT int DLL3S_SetSpeakerChannelVolume(int left, int right) {
    return LogCall("DLL3S_SetSpeakerChannelVolume", left, right);
}

// A build without this entry point stands for an incomplete library.
#ifndef ORVEX_HEADSET_SIM_WITHOUT_MIC_VOLUME
ORVEX_SIM_EXPORT int DLL3S_SetMicVolume(int micvol) {
    return LogCall("DLL3S_SetMicVolume", micvol);
}
#endif

ORVEX_SIM_EXPORT int DLL3S_SetEncOnOff(int enc) {
    return LogCall("DLL3S_SetEncOnOff", enc);
}

ORVEX_SIM_EXPORT int DLL3S_SetVirtual7ch1(void* block) {
    // A null block is still logged, with no fields.
    if (block == nullptr) {
        return LogCall("DLL3S_SetVirtual7ch1");
    }
    // The block is copied into an aligned local before its fields are read, so the caller's
    // pointer need not be aligned. The log line is
    // "DLL3S_SetVirtual7ch1(reserved;d0,...,d7;a0,...,a7)".
    SSurroundBlock surround;
    std::memcpy(&surround, block, sizeof surround);
    Headset().Log("DLL3S_SetVirtual7ch1(" + std::to_string(surround.reserved) + ";" +
                  Floats(surround.distance) + ";" + Floats(surround.angle) + ")");
    return 0;
}

ORVEX_SIM_EXPORT int DLL3S_SetVirtual7ch1_OnOff(int on) {
    return LogCall("DLL3S_SetVirtual7ch1_OnOff", on);
}

ORVEX_SIM_EXPORT int DLL3S_SetSoundField(int soundmode) {
    return LogCall("DLL3S_SetSoundField", soundmode);
}

ORVEX_SIM_EXPORT int DLL3S_SetSoundField_OnOff(int soundfield) {
    return LogCall("DLL3S_SetSoundField_OnOff", soundfield);
}

ORVEX_SIM_EXPORT int DLL3S_Config3D_ById(int id) {
    return LogCall("DLL3S_Config3D_ById", id);
}

ORVEX_SIM_EXPORT int DLL3S_Set3D_OnOff_ById(int on, int id) {
    return LogCall("DLL3S_Set3D_OnOff_ById", on, id);
}

ORVEX_SIM_EXPORT int DLL3S_PWM_SetConfig_ById(int config, int id) {
    return LogCall("DLL3S_PWM_SetConfig_ById", config, id);
}

ORVEX_SIM_EXPORT int DLL3S_PWM_SetSpeedUnit_ById(int unit, int id) {
    return LogCall("DLL3S_PWM_SetSpeedUnit_ById", unit, id);
}

ORVEX_SIM_EXPORT int DLL3S_PWM_SetRGB_Brightness_ById(int brightness, int id) {
    return LogCall("DLL3S_PWM_SetRGB_Brightness_ById", brightness, id);
}

ORVEX_SIM_EXPORT int DLL3S_PWM_SetRGB_Speed_ById(int speed, int id) {
    return LogCall("DLL3S_PWM_SetRGB_Speed_ById", speed, id);
}

ORVEX_SIM_EXPORT int DLL3S_PWM_SetRGB_ActionMode_ById(int mode, int id) {
    return LogCall("DLL3S_PWM_SetRGB_ActionMode_ById", mode, id);
}

ORVEX_SIM_EXPORT int DLL3S_PWM_SetRGB_ColorMode_ById(int mode, int id) {
    return LogCall("DLL3S_PWM_SetRGB_ColorMode_ById", mode, id);
}

ORVEX_SIM_EXPORT int DLL3S_PWM_SetRGB_ColorSelect_ById(int select, int id) {
    return LogCall("DLL3S_PWM_SetRGB_ColorSelect_ById", select, id);
}

ORVEX_SIM_EXPORT int DLL3S_PWM_SetRGB_Color_ById(int index, int red, int green, int blue, int id) {
    return LogCall("DLL3S_PWM_SetRGB_Color_ById", index, red, green, blue, id);
}

ORVEX_SIM_EXPORT void OrvexHeadsetSim_Reset() {
    Headset().Reset();
}

// Any non-zero value means present.
ORVEX_SIM_EXPORT void OrvexHeadsetSim_SetPresent(int present) {
    Headset().SetPresent(present != 0);
}

ORVEX_SIM_EXPORT void OrvexHeadsetSim_SetPresenceReport(const void* report) {
    // A null report is ignored and leaves any fixed report in place. Otherwise
    // sizeof(SPresenceBuffer) bytes are read from the pointer.
    if (report == nullptr) {
        return;
    }
    SPresenceBuffer buffer;
    std::memcpy(&buffer, report, sizeof buffer);
    Headset().SetReport(buffer);
}

ORVEX_SIM_EXPORT std::size_t OrvexHeadsetSim_CallLog(char* out, std::size_t capacity) {
    return Headset().CopyLog(out, capacity);
}

}  // extern "C"

// The entry points keep the types the loader calls them with.
static_assert(
    std::is_same_v<decltype(DLL3S_Search_Present_Device), abi::DLL3S_Search_Present_Device_t>);
static_assert(
    std::is_same_v<decltype(DLL3S_SetSpeakerChannelVolume), abi::DLL3S_SetSpeakerChannelVolume_t>);
static_assert(std::is_same_v<decltype(DLL3S_SetVirtual7ch1), abi::DLL3S_SetVirtual7ch1_t>);
static_assert(std::is_same_v<decltype(DLL3S_Set3D_OnOff_ById), abi::DLL3S_Set3D_OnOff_ById_t>);
static_assert(
    std::is_same_v<decltype(DLL3S_PWM_SetRGB_Color_ById), abi::DLL3S_PWM_SetRGB_Color_ById_t>);
static_assert(std::is_same_v<decltype(OrvexHeadsetSim_CallLog), OrvexHeadsetSim_CallLog_t>);
static_assert(std::is_same_v<decltype(OrvexHeadsetSim_SetPresenceReport),
                             OrvexHeadsetSim_SetPresenceReport_t>);
