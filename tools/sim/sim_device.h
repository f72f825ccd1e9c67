#pragma once
// One simulated device on the virtual HID bus: its command and event interfaces, its memories
// and the command protocol spoken on them, with injectable faults.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/bus_endpoint.h"
#include "sim/sim_models.h"

namespace orvex::sim {

// The memories of a device, as the commands address them.
enum class Memory {
    DeviceInfo,  // 34-byte information record (command 3)
    KeyTable,    // key table (commands 7 and 9), kKeyTableSize bytes
    Profile,     // profile memory (commands 5 and 6): 10 records of the model's record size
    Power,       // power information (command 26), 6 bytes
    Macro,       // macro memory (command 21), information byte 6 x 128 bytes
    Light,       // the light frames last written (command 18), addressed by offset
};

enum class Fault {
    None,
    Silent,        // no reply; the frame is not carried out
    StatusFF,      // reply with status 0xFF; not carried out
    StatusFE,      // reply with status 0xFE; not carried out
    WrongCommand,  // carried out, but the reply carries another command byte (request ^ 0x80)
    StrayReply,    // carried out; a reply with another command byte comes before the right one
    Unplug,        // no reply; the device unplugs both interfaces (a cable pulled mid-transfer)
    LinkDrop,      // a receiver loses its mouse just before the frame, and answers accordingly
    ShortReply,    // carried out, but the reply ends after its status byte (8 bytes)
};

// A frame as the device received it.
struct SReceivedFrame {
    std::vector<uint8_t> bytes;
    // A 64-byte frame whose bytes 1-2 hold the sum of bytes 3-63.
    bool checksumOk = false;
};

// Low 16 bits of the sum of bytes 3 to 63 (the frame checksum of both directions).
uint16_t FrameChecksum(std::span<const uint8_t> frame);

class CSimDevice {
  public:
    // `number` tells devices of one model apart in their file names and paths; 0 lets Plug take
    // the lowest number that no live device on the bus uses.
    explicit CSimDevice(const SModelInfo& model, unsigned number = 0);
    // Null for an unknown model name.
    static std::unique_ptr<CSimDevice> Create(std::string_view modelName, unsigned number = 0);
    ~CSimDevice();
    CSimDevice(const CSimDevice&) = delete;
    CSimDevice& operator=(const CSimDevice&) = delete;

    const SModelInfo& Model() const { return m_model; }

    // Puts both interfaces on the bus (command interface first). The memories keep their
    // contents across Unplug and Plug, as a real device keeps its flash.
    bool Plug(const std::filesystem::path& busDirectory);
    void Unplug();
    bool IsPlugged() const;

    // The number in the names; 0 until the first Plug when it was left to Plug.
    unsigned Number() const;
    // File names without extension ("01-keyboard-01-col04"), interface paths and socket paths;
    // empty until the first Plug.
    std::string CommandName() const;
    std::string EventName() const;
    std::string CommandPath() const;
    std::string EventPath() const;
    std::filesystem::path CommandSocket() const;
    std::filesystem::path EventSocket() const;

    // Memories: copies in and out. Read of a range outside the memory and Write that would not
    // fit return empty / false and change nothing. Writing the power information of a mouse
    // also writes its mirror in the profile memory.
    std::vector<uint8_t> Read(Memory memory) const;
    std::vector<uint8_t> Read(Memory memory, size_t offset, size_t length) const;
    bool Write(Memory memory, size_t offset, std::span<const uint8_t> bytes);
    size_t MemorySize(Memory memory) const;
    // Profile memory byte 0.
    uint8_t ActiveProfile() const;
    // Back to the contents at construction; counters and the frame log are cleared too.
    void ResetMemory();

    // The receiver's link to its mouse; other models are always linked and refuse the change.
    bool SetLinked(bool linked);
    bool IsLinked() const;

    unsigned BeginConfigCount() const;
    unsigned EndConfigCount() const;
    // Light chunks (command 18 frames) received.
    unsigned LightFrameCount() const;

    // --- software lighting, frame by frame ---
    // A light frame is the run of chunks from offset 0 up to the frame size. Frames whose
    // chunks arrived in order count as complete; a frame with a chunk missing (dropped by the
    // host) or cut short by the next frame counts as partial.
    void SetLightFrameSize(size_t bytes);
    size_t LightFrameSize() const;
    unsigned CompleteLightFrames() const;
    unsigned PartialLightFrames() const;
    // The bytes of the last complete frame; empty before the first.
    std::vector<uint8_t> LastLightFrame() const;
    // Waits until CompleteLightFrames() reaches `count`; false on time-out.
    bool WaitForLightFrames(unsigned count, std::chrono::milliseconds timeout) const;
    // Keeps "<command name>.light" beside the interface files up to date with the last
    // complete frame (one line of JSON: "complete", "partial", "frame" in hexadecimal), for
    // tools in other processes: written within 100 ms of a change, never more often. Off by
    // default.
    void SetLightFile(bool enabled);

    // Every frame received on the command interface, oldest first. The log keeps the newest
    // `FrameLogLimit` frames so that a long-running device does not grow without bound.
    std::vector<SReceivedFrame> Frames() const;
    size_t FrameCount() const;  // frames received since construction or ClearFrames
    void ClearFrames();
    void SetFrameLogLimit(size_t limit);
    // Waits until FrameCount() reaches `count`; false on time-out.
    bool WaitForFrames(size_t count, std::chrono::milliseconds timeout) const;

    // Applies `kind` to frames of `command` (-1: any), after letting `skip` of them pass, for
    // `count` frames (-1: until cleared).
    void SetFault(Fault kind, int command = -1, int count = -1, int skip = 0);
    void ClearFault() { SetFault(Fault::None); }
    // Runs `action` once, on the device's own thread and without its lock, just before it
    // carries out the next frame of `command`: what a user does at the device at that moment,
    // such as pressing its profile button in the middle of a host's sequence.
    void BeforeCommand(int command, std::function<void()> action);
    // Delay before every reply; an unplug cuts it short.
    void SetLatency(std::chrono::milliseconds latency);
    // Wire time of one report in each direction (USB full speed sends one report per 1 ms
    // frame): the reply leaves two report times after the request arrived, and a stray reply
    // costs one more. 0 turns the model off.
    void SetReportTime(std::chrono::microseconds reportTime);

    // Everything the device holds, as one line of JSON: the model, link and counters, the
    // information record decoded, the key table as [type, first, second] per key position,
    // each profile record, the power information, and every memory in hexadecimal.
    std::string MemoryJson() const;

    // Sends an event report (report id 3, code little-endian) to every host connected to the
    // event interface; returns how many received it (0 when unplugged).
    size_t SendEvent(uint16_t code);
    // Sends `report` as it stands (report id first) on the event interface, as SendEvent.
    size_t SendEventReport(std::span<const uint8_t> report);
    // A keyboard key at device key position `position` going down (0x500 + position) or up
    // (0x600 + position), as SendEvent.
    size_t SendKeyEvent(uint8_t position, bool pressed);
    size_t CommandConnectionCount() const;
    size_t EventConnectionCount() const;
    // Hangs up the hosts' event connections while staying plugged; returns how many.
    size_t HangUpEvents();

  private:
    struct SFaultRule {
        Fault kind = Fault::None;
        int command = -1;
        int count = -1;
        int skip = 0;
    };
    struct SMemories {
        std::vector<uint8_t> deviceInfo;
        std::vector<uint8_t> keyTable;
        std::vector<uint8_t> profile;
        std::vector<uint8_t> power;
        std::vector<uint8_t> macro;
        std::vector<uint8_t> light;
    };

    static SMemories InitialMemories(const SModelInfo& model);
    template <typename Memories>
    static auto& Select(Memories& memories, Memory memory);
    std::vector<uint8_t>& MemoryLocked(Memory memory);
    const std::vector<uint8_t>& MemoryLocked(Memory memory) const;
    bool WriteLocked(Memory memory, size_t offset, std::span<const uint8_t> bytes);
    Fault TakeFaultLocked(std::span<const uint8_t> request);
    void LogFrameLocked(std::span<const uint8_t> request);
    // Carries out one request and fills `reply`.
    void ExecuteLocked(std::span<const uint8_t> request, std::span<uint8_t> reply);
    void OnCommand(ConnectionId connection, std::span<const uint8_t> request,
                   const std::stop_token& stop);
    void SetNames(unsigned number);
    // One chunk of command 18 that the device carried out.
    void TakeLightChunkLocked(size_t offset, std::span<const uint8_t> chunk);
    // Writes the light file when a frame completed since the last write.
    void UpdateLightFile();
    // The light file's writer: at most one write per kLightFilePeriod, none while nothing
    // changed.
    void LightFileLoop(const std::stop_token& stop);
    void MarkLightFileStaleLocked();

    const SModelInfo& m_model;

    mutable std::mutex m_lock;  // guards everything below up to the endpoints
    mutable std::condition_variable_any m_changed;
    SMemories m_memories;
    bool m_linked = true;
    unsigned m_beginConfigs = 0;
    unsigned m_endConfigs = 0;
    unsigned m_lightFrames = 0;
    struct SLightAssembly {
        std::vector<uint8_t> bytes;
        size_t next = 0;
        bool open = false;
        bool gap = false;
    } m_lightAssembly;
    size_t m_lightFrameSize = 0;
    unsigned m_completeLightFrames = 0;
    unsigned m_partialLightFrames = 0;
    std::vector<uint8_t> m_lastLightFrame;
    bool m_lightFile = false;
    bool m_lightFileStale = false;
    std::filesystem::path m_lightFilePath;  // beside the interface files; set by Plug
    std::chrono::steady_clock::time_point m_lightFileWrittenAt{};
    std::condition_variable_any m_lightFileWake;
    std::deque<SReceivedFrame> m_frames;
    size_t m_frameCount = 0;
    size_t m_frameLogLimit = 10000;
    SFaultRule m_fault;
    int m_beforeCommand = -1;
    std::function<void()> m_beforeAction;
    std::chrono::milliseconds m_latency{0};
    std::chrono::microseconds m_reportTime{0};
    unsigned m_number = 0;

    // Serialises Plug and Unplug; the endpoints are created on the first Plug.
    mutable std::mutex m_plugLock;
    std::unique_ptr<CBusEndpoint> m_command;
    std::unique_ptr<CBusEndpoint> m_event;
    // Last: stops before what it writes from goes.
    std::jthread m_lightFileWriter;
};

}  // namespace orvex::sim
