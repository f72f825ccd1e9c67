/*
 * Simulates a HID device on the virtual bus as two CBusEndpoint interfaces plus a set of byte
 * memories: a command interface whose datagrams go to OnCommand, and an event interface used only
 * to push reports to hosts. Each command request is logged, checked against a counted fault rule,
 * executed against the memories under m_lock, checksummed, and sent back after an optional latency
 * and a modelled wire time. Light-frame chunks are also assembled into whole frames and counted,
 * and a background writer thread can mirror them into a ".light" JSON file. m_plugLock guards the
 * endpoints and plugging, and m_lock guards the memories, counters, frame log and fault settings.
 * m_changed is notified after every request so that the Wait methods can recheck their counts.
 */
#include "sim/sim_device.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <thread>
#include <utility>

#include <json/json.h>

#include "hid/hid_path.h"
#include "platform/thread_name.h"
#include "platform/trace.h"
#include "sim/sim_macro_memory.h"

namespace orvex::sim {
namespace {

// Highest number tried when Plug chooses one.
constexpr unsigned kMaxNumber = 99;
// A reply's report id, checksum, command, length, offset and status.
constexpr size_t kReplyHeaderLength = 8;

using Frame = std::array<uint8_t, kCommandReportLength>;

// Builds "<rank>-<name>-<number>-col<collection>". Rank and number get at least two decimal digits
// and the collection at least two hex digits, so rank 3, name "mx", number 1 and collection 0x2a
// give "03-mx-01-col2a". snprintf cuts anything past 95 characters.
std::string InterfaceName(const SModelInfo& model, unsigned number, unsigned collection) {
    char name[96];
    std::snprintf(name, sizeof name, "%02u-%.*s-%02u-col%02x", model.rank,
                  static_cast<int>(model.name.size()), model.name.data(), number, collection);
    return name;
}

// Both interfaces share the model's ids and an instance string such as "sim&mx&1" for number 1, so
// their paths differ only in the collection. The command interface gets equal input and output
// report lengths and the event interface an input length only. The feature length stays 0 for
// both.
SInterfaceDescription Describe(const SModelInfo& model, unsigned number, bool command) {
    const std::string instance = "sim&" + std::string(model.name) + "&" + std::to_string(number);
    SInterfaceDescription d;
    d.vendorId = model.vendorId;
    d.productId = model.productId;
    d.version = model.version;
    if (command) {
        d.path = hid::MakeInterfacePath(model.vendorId, model.productId, kInterfaceNumber,
                                        kCommandCollection, instance);
        d.usagePage = kCommandUsagePage;
        d.usage = kCommandUsage;
        d.reportDescriptor.assign(kCommandReportDescriptor.begin(), kCommandReportDescriptor.end());
        d.inputReportLength = static_cast<int>(kCommandReportLength);
        d.outputReportLength = static_cast<int>(kCommandReportLength);
    } else {
        d.path = hid::MakeInterfacePath(model.vendorId, model.productId, kInterfaceNumber,
                                        kEventCollection, instance);
        d.usagePage = kEventUsagePage;
        d.usage = kEventUsage;
        d.reportDescriptor.assign(kEventReportDescriptor.begin(), kEventReportDescriptor.end());
        d.inputReportLength = static_cast<int>(kEventReportLength);
    }
    return d;
}

// Stores `value` low byte first, so 1600 (0x0640) becomes 0x40, 0x06. operator[] checks no bounds,
// so the caller must leave two bytes of room.
void PutLe16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Every profile record as it leaves the factory; byte 0 (the active profile) stays 0.
void FillFactoryRecords(const SModelInfo& model, std::vector<uint8_t>& profile) {
    // Only whole records are walked, so a trailing partial record stays zero. Every record gets
    // the factory light bytes from its second byte on. Only records of the mouse size also get the
    // active DPI stage, the stage table and the screen size.
    const size_t size = model.profileRecordSize;
    for (size_t base = 0; base + size <= profile.size(); base += size) {
        std::copy(kFactoryLight.begin(), kFactoryLight.end(), profile.begin() + base + 1);
        if (size != kMouseRecordSize) {
            continue;
        }
        profile[base + kMouseActiveStageOffset] = kFactoryActiveDpiStage;
        // Each stage takes 9 bytes: a 1, a 0, the DPI written twice as little-endian 16-bit
        // values, then red, green and blue. A factory DPI above the model's highest is clamped, so
        // a 26000 stage on a 16000 model is stored as 16000.
        for (size_t s = 0; s < kFactoryDpiStages.size(); ++s) {
            const SFactoryDpiStage& stage = kFactoryDpiStages[s];
            const uint16_t dpi = std::min(stage.dpi, model.highestDpi);
            const size_t at = base + kMouseStagesOffset + 9 * s;
            profile[at] = 1;
            profile[at + 1] = 0;
            PutLe16(profile, at + 2, dpi);
            PutLe16(profile, at + 4, dpi);
            profile[at + 6] = stage.red;
            profile[at + 7] = stage.green;
            profile[at + 8] = stage.blue;
        }
        PutLe16(profile, base + kMouseScreenOffset, kFactoryScreenWidth);
        PutLe16(profile, base + kMouseScreenOffset + 2, kFactoryScreenHeight);
    }
}

// Writes two lowercase hex digits per byte, high nibble first. {0x0a, 0xff} gives "0aff", and an
// empty span gives "".
std::string Hex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

// Sleeps until `deadline` or a stop request: most of the way on the condition variable, the
// last stretch by yielding, so that the modelled wire time is kept to a few microseconds.
void WaitUntil(std::condition_variable_any& changed, std::mutex& lock, const std::stop_token& stop,
               std::chrono::steady_clock::time_point deadline) {
    // If the deadline minus 200 µs has already passed, the condition-variable wait returns at once
    // and only the yield loop runs. The always-false predicate means a notification on `changed`
    // doesn't end the wait early; only the deadline or a stop does.
    constexpr auto kSpin = std::chrono::microseconds(200);
    {
        std::unique_lock guard(lock);
        changed.wait_until(guard, stop, deadline - kSpin, [] { return false; });
    }
    while (!stop.stop_requested() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
}

// Written as two comparisons so that offset + length can't overflow. Size 10, offset 8, length 3
// fails because 3 > 10 - 8, while offset 10, length 0 passes.
bool InRange(size_t size, size_t offset, size_t length) {
    return offset <= size && length <= size - offset;
}

// Stores the checksum in bytes 1 and 2, low byte first. FrameChecksum leaves both bytes out of its
// own sum.
void SetChecksum(Frame& frame) {
    const uint16_t sum = FrameChecksum(frame);
    frame[1] = static_cast<uint8_t>(sum & 0xFF);
    frame[2] = static_cast<uint8_t>(sum >> 8);
}

// The reply repeats the command, chunk length and offset, whatever arrived of them.
void EchoHeader(std::span<const uint8_t> request, std::span<uint8_t> reply) {
    reply[0] = kCommandReportId;
    // Copies from index 3 up to, but not including, index kPayloadOffset - 1. It stops early on a
    // short request, so the rest of the reply stays zero; the caller sets the status byte.
    for (size_t i = 3; i < kPayloadOffset - 1 && i < request.size(); ++i) {
        reply[i] = request[i];
    }
}

}  // namespace

// Adds the bytes from index 3 to the end of the frame, capped at the command report length, and
// keeps the low 16 bits. Bytes 0 to 2, the report id and the checksum itself, are left out. Bytes
// 0x10 and 0x20 after them, with all else zero, give 0x0030.
uint16_t FrameChecksum(std::span<const uint8_t> frame) {
    uint32_t sum = 0;
    for (size_t i = 3; i < frame.size() && i < kCommandReportLength; ++i) {
        sum += frame[i];
    }
    return static_cast<uint16_t>(sum & 0xFFFF);
}

// The memories start in their factory state and the light frame size at the model's value. A
// number of 0 lets the first Plug choose one.
CSimDevice::CSimDevice(const SModelInfo& model, unsigned number)
    : m_model(model),
      m_memories(InitialMemories(model)),
      m_lightFrameSize(model.lightFrameBytes),
      m_number(number) {}

// Returns null for a model name that FindModel doesn't know.
std::unique_ptr<CSimDevice> CSimDevice::Create(std::string_view modelName, unsigned number) {
    const SModelInfo* model = FindModel(modelName);
    if (model == nullptr) {
        return nullptr;
    }
    return std::make_unique<CSimDevice>(*model, number);
}

// Removes both bus interfaces and the light file while the members they rely on still exist.
CSimDevice::~CSimDevice() {
    Unplug();
}

// Device info keeps the key positions at byte 5, the macro units at 6, and the highest and lowest
// DPI little-endian at 12 and 14; MemoryJson reads them back from the same places. The key table
// holds three bytes per position, and positions beyond the model's defaults stay zero.
CSimDevice::SMemories CSimDevice::InitialMemories(const SModelInfo& model) {
    SMemories m;
    m.deviceInfo.assign(kDeviceInfoSize, 0);
    m.deviceInfo[5] = model.keyPositions;
    m.deviceInfo[6] = model.macroUnits;
    PutLe16(m.deviceInfo, 12, model.highestDpi);
    PutLe16(m.deviceInfo, 14, model.lowestDpi);

    m.keyTable.assign(kKeyTableSize, 0);
    for (size_t p = 0; p < model.defaults.size(); ++p) {
        m.keyTable[p * 3] = model.defaults[p].type;
        m.keyTable[p * 3 + 1] = model.defaults[p].first;
        m.keyTable[p * 3 + 2] = model.defaults[p].second;
    }

    // Holds one record per profile. Byte 0 of the whole block is the active profile, which
    // ActiveProfile reads.
    m.profile.assign(static_cast<size_t>(model.profileRecordSize) * kProfileCount, 0);
    FillFactoryRecords(model, m.profile);
    // Battery, charge state (0 on battery), -, connection, game-mode switch position.
    m.power = {model.batteryPercent, 0, 0, model.connection, 1, 0};
    // Some models also carry the leading power bytes inside the profile memory. WriteLocked keeps
    // that copy in step after every power write.
    if (model.mirrorsPowerInProfile) {
        std::copy_n(m.power.begin(), kMousePowerMirrorLength,
                    m.profile.begin() + kMousePowerMirrorOffset);
    }
    // The macro memory's size is units times kMacroUnit, the same product MemoryJson reports as
    // macroBytes.
    m.macro.assign(static_cast<size_t>(model.macroUnits) * kMacroUnit, 0);
    m.light.assign(kLightMemorySize, 0);
    return m;
}

// Plug calls this only while m_command is null, and Unplug keeps the endpoints, so a device keeps
// the names chosen here across re-plugs. The command endpoint's handler runs OnCommand on that
// endpoint's thread.
void CSimDevice::SetNames(unsigned number) {
    m_command = std::make_unique<CBusEndpoint>(
        InterfaceName(m_model, number, kCommandCollection), Describe(m_model, number, true),
        [this](ConnectionId connection, std::span<const uint8_t> request, std::stop_token stop) {
            OnCommand(connection, request, stop);
        });
    // The event interface has no output report: whatever a host writes there is ignored.
    m_event = std::make_unique<CBusEndpoint>(InterfaceName(m_model, number, kEventCollection),
                                             Describe(m_model, number, false));
    // Number and MemoryJson read m_number under m_lock, so it is set under the same lock.
    const std::lock_guard lock(m_lock);
    m_number = number;
}

// Returns false when the device is already plugged. Both interfaces end up plugged or neither:
// when the event interface fails, the command interface is unplugged again.
bool CSimDevice::Plug(const std::filesystem::path& busDirectory) {
    const std::lock_guard plug(m_plugLock);
    if (m_command && m_command->IsPlugged()) {
        return false;
    }
    if (!m_command) {
        unsigned number = Number();
        // With no number chosen, the loop takes the first number from 1 whose command and event
        // sockets both have no live device behind them. Two simulated devices of one model
        // therefore get different names.
        if (number == 0) {
            for (number = 1; number < kMaxNumber; ++number) {
                const auto socket = [&](unsigned collection) {
                    return busDirectory / (InterfaceName(m_model, number, collection) + ".sock");
                };
                if (!IsSocketLive(socket(kCommandCollection)) &&
                    !IsSocketLive(socket(kEventCollection))) {
                    break;
                }
            }
        }
        SetNames(number);
    }
    if (!m_command->Plug(busDirectory)) {
        return false;
    }
    if (!m_event->Plug(busDirectory)) {
        m_command->Unplug();
        return false;
    }
    {
        // The light file sits next to the command interface's JSON, so "03-mx-01-col02.json" gives
        // "03-mx-01-col02.light". Marking the file stale while the light file is on makes the
        // UpdateLightFile call below write it at once.
        const std::lock_guard lock(m_lock);
        m_lightFilePath = m_command->JsonPath();
        m_lightFilePath.replace_extension(".light");
        m_lightFileStale = m_lightFile;
    }
    UpdateLightFile();
    return true;
}

// m_lightFilePath is cleared before the file is removed, so a later UpdateLightFile finds no
// target and writes nothing until the next Plug. Errors from remove are ignored.
void CSimDevice::Unplug() {
    const std::lock_guard plug(m_plugLock);
    if (m_command) {
        m_command->Unplug();
    }
    if (m_event) {
        m_event->Unplug();
    }
    std::filesystem::path lightFile;
    {
        const std::lock_guard lock(m_lock);
        lightFile = std::exchange(m_lightFilePath, {});
    }
    if (!lightFile.empty()) {
        std::error_code ec;
        std::filesystem::remove(lightFile, ec);
    }
}

bool CSimDevice::IsPlugged() const {
    const std::lock_guard plug(m_plugLock);
    return m_command && m_command->IsPlugged();
}

unsigned CSimDevice::Number() const {
    const std::lock_guard lock(m_lock);
    return m_number;
}

std::string CSimDevice::CommandName() const {
    const std::lock_guard plug(m_plugLock);
    return m_command ? m_command->Name() : std::string();
}

std::string CSimDevice::EventName() const {
    const std::lock_guard plug(m_plugLock);
    return m_event ? m_event->Name() : std::string();
}

std::string CSimDevice::CommandPath() const {
    const std::lock_guard plug(m_plugLock);
    return m_command ? m_command->Description().path : std::string();
}

std::string CSimDevice::EventPath() const {
    const std::lock_guard plug(m_plugLock);
    return m_event ? m_event->Description().path : std::string();
}

std::filesystem::path CSimDevice::CommandSocket() const {
    const std::lock_guard plug(m_plugLock);
    return m_command ? m_command->SocketPath() : std::filesystem::path();
}

std::filesystem::path CSimDevice::EventSocket() const {
    const std::lock_guard plug(m_plugLock);
    return m_event ? m_event->SocketPath() : std::filesystem::path();
}

// One body serves both the const and the non-const MemoryLocked. Memory::Light, and any value
// outside the listed cases, select the light memory.
template <typename Memories>
auto& CSimDevice::Select(Memories& memories, Memory memory) {
    switch (memory) {
        case Memory::DeviceInfo:
            return memories.deviceInfo;
        case Memory::KeyTable:
            return memories.keyTable;
        case Memory::Profile:
            return memories.profile;
        case Memory::Power:
            return memories.power;
        case Memory::Macro:
            return memories.macro;
        case Memory::Light:
            break;
    }
    return memories.light;
}

std::vector<uint8_t>& CSimDevice::MemoryLocked(Memory memory) {
    return Select(m_memories, memory);
}

const std::vector<uint8_t>& CSimDevice::MemoryLocked(Memory memory) const {
    return Select(m_memories, memory);
}

// Returns a copy, which the caller can keep after the lock is released.
std::vector<uint8_t> CSimDevice::Read(Memory memory) const {
    const std::lock_guard lock(m_lock);
    return MemoryLocked(memory);
}

// An out-of-range request returns an empty vector, which a caller can't tell apart from a read of
// length 0.
std::vector<uint8_t> CSimDevice::Read(Memory memory, size_t offset, size_t length) const {
    const std::lock_guard lock(m_lock);
    const std::vector<uint8_t>& bytes = MemoryLocked(memory);
    if (!InRange(bytes.size(), offset, length)) {
        return {};
    }
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

bool CSimDevice::Write(Memory memory, size_t offset, std::span<const uint8_t> bytes) {
    const std::lock_guard lock(m_lock);
    return WriteLocked(memory, offset, bytes);
}

// The whole write is rejected, leaving the memory unchanged, when any byte would fall outside it.
// The caller must hold m_lock.
bool CSimDevice::WriteLocked(Memory memory, size_t offset, std::span<const uint8_t> bytes) {
    std::vector<uint8_t>& target = MemoryLocked(memory);
    if (!InRange(target.size(), offset, bytes.size())) {
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), target.begin() + static_cast<std::ptrdiff_t>(offset));
    // The mirrored power bytes are copied into the profile again after every power write, whatever
    // range the write touched.
    if (memory == Memory::Power && m_model.mirrorsPowerInProfile) {
        std::copy_n(m_memories.power.begin(), kMousePowerMirrorLength,
                    m_memories.profile.begin() + kMousePowerMirrorOffset);
    }
    return true;
}

size_t CSimDevice::MemorySize(Memory memory) const {
    const std::lock_guard lock(m_lock);
    return MemoryLocked(memory).size();
}

// Returns byte 0 of the profile memory, or 0 when that memory is empty.
uint8_t CSimDevice::ActiveProfile() const {
    const std::lock_guard lock(m_lock);
    return m_memories.profile.empty() ? 0 : m_memories.profile[0];
}

// Restores the factory memories, the link state, the counters, the light assembly and the frame
// log. The fault rule, latency, report time, light frame size, frame log limit, light file setting
// and before-command action are kept.
void CSimDevice::ResetMemory() {
    const std::lock_guard lock(m_lock);
    m_memories = InitialMemories(m_model);
    m_linked = true;
    m_beginConfigs = 0;
    m_endConfigs = 0;
    m_lightFrames = 0;
    m_lightAssembly = {};
    m_completeLightFrames = 0;
    m_partialLightFrames = 0;
    m_lastLightFrame.clear();
    m_frames.clear();
    m_frameCount = 0;
}

// Returns false and changes nothing for models without a link.
bool CSimDevice::SetLinked(bool linked) {
    if (!m_model.hasLink) {
        return false;
    }
    const std::lock_guard lock(m_lock);
    m_linked = linked;
    return true;
}

bool CSimDevice::IsLinked() const {
    const std::lock_guard lock(m_lock);
    return m_linked;
}

unsigned CSimDevice::BeginConfigCount() const {
    const std::lock_guard lock(m_lock);
    return m_beginConfigs;
}

unsigned CSimDevice::EndConfigCount() const {
    const std::lock_guard lock(m_lock);
    return m_endConfigs;
}

unsigned CSimDevice::LightFrameCount() const {
    const std::lock_guard lock(m_lock);
    return m_lightFrames;
}

// The size is capped at the light memory size. Any half-assembled frame is dropped so that it
// isn't judged against the new size. A size of 0 makes a chunk shorter than maxChunk end a frame
// instead.
void CSimDevice::SetLightFrameSize(size_t bytes) {
    const std::lock_guard lock(m_lock);
    m_lightFrameSize = std::min(bytes, kLightMemorySize);
    m_lightAssembly = {};
}

size_t CSimDevice::LightFrameSize() const {
    const std::lock_guard lock(m_lock);
    return m_lightFrameSize;
}

unsigned CSimDevice::CompleteLightFrames() const {
    const std::lock_guard lock(m_lock);
    return m_completeLightFrames;
}

unsigned CSimDevice::PartialLightFrames() const {
    const std::lock_guard lock(m_lock);
    return m_partialLightFrames;
}

std::vector<uint8_t> CSimDevice::LastLightFrame() const {
    const std::lock_guard lock(m_lock);
    return m_lastLightFrame;
}

// m_changed is notified after each command request, so the count is rechecked then. Returns false
// on timeout.
bool CSimDevice::WaitForLightFrames(unsigned count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, timeout, [&] { return m_completeLightFrames >= count; });
}

// Disabling also clears the stale flag, so the writer thread goes back to waiting. The thread is
// started on the first enable and then kept running.
void CSimDevice::SetLightFile(bool enabled) {
    {
        const std::lock_guard lock(m_lock);
        m_lightFile = enabled;
        m_lightFileStale = enabled;
    }
    UpdateLightFile();
    const std::lock_guard plug(m_plugLock);
    if (enabled && !m_lightFileWriter.joinable()) {
        m_lightFileWriter = std::jthread([this](const std::stop_token& stop) {
            SetThreadName("sim-light-file");
            LightFileLoop(stop);
        });
    }
}

// Writes when the stale flag is set, but no sooner than 100 ms after the last write. With the last
// write at t and a change at t + 20 ms, the file is rewritten at t + 100 ms. A stop request ends
// either wait.
void CSimDevice::LightFileLoop(const std::stop_token& stop) {
    // A frame every 5 ms would cost a rename each: the file follows at most every 100 ms.
    constexpr auto kLightFilePeriod = std::chrono::milliseconds(100);
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(m_lock);
            if (!m_lightFileWake.wait(lock, stop, [&] { return m_lightFileStale; })) {
                break;
            }
            const auto due = m_lightFileWrittenAt + kLightFilePeriod;
            // The always-false predicate makes this a plain sleep until `due` or a stop, which a
            // notification doesn't cut short. If `due` has already passed, it returns at once.
            if (m_lightFileWake.wait_until(lock, stop, due, [] { return false; });
                stop.stop_requested()) {
                break;
            }
        }
        UpdateLightFile();
    }
}

// A frame counts as complete only when it began at offset 0 and each chunk followed on from the
// one before. The caller holds m_lock.
void CSimDevice::TakeLightChunkLocked(size_t offset, std::span<const uint8_t> chunk) {
    SLightAssembly& a = m_lightAssembly;
    if (offset == 0) {
        if (a.open) {
            // The previous frame never reached its end.
            ++m_partialLightFrames;
        }
        a = {};
        a.open = true;
    } else if (!a.open) {
        // The frame's first chunk never came.
        a = {};
        a.open = true;
        a.gap = true;
    }
    // A 60-byte chunk at offset 0 sets next to 60. A following chunk at 120 then marks a gap, and
    // the frame is counted as partial when its last chunk arrives.
    if (offset != a.next) {
        a.gap = true;
    }
    const size_t end = offset + chunk.size();
    if (end > kLightMemorySize) {
        a.gap = true;
        return;
    }
    if (a.bytes.size() < end) {
        a.bytes.resize(end, 0);
    }
    std::copy(chunk.begin(), chunk.end(), a.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    a.next = end;
    // With a frame size of 300, a 60-byte chunk at offset 240 ends the frame. With a frame size of
    // 0 and a maxChunk of 60, chunks of 60, 60 and 20 bytes make one frame that ends with the 20.
    const bool last =
        m_lightFrameSize > 0 ? end >= m_lightFrameSize : chunk.size() < m_model.maxChunk;
    if (!last) {
        return;
    }
    if (a.gap) {
        ++m_partialLightFrames;
    } else {
        ++m_completeLightFrames;
        // Only a change of content marks the file stale, so resending the same frame costs no
        // rewrite.
        if (m_lastLightFrame != a.bytes) {
            m_lastLightFrame = a.bytes;
            MarkLightFileStaleLocked();
        }
    }
    // Counters alone are brought up to date now and then, not two hundred times a second.
    constexpr auto kCounterRefresh = std::chrono::milliseconds(500);
    // Otherwise the counters alone refresh the file once 500 ms have passed since its last write.
    if (m_lightFile && !m_lightFileStale &&
        std::chrono::steady_clock::now() - m_lightFileWrittenAt >= kCounterRefresh) {
        MarkLightFileStaleLocked();
    }
    // The reset lets the next chunk at offset 0 start a fresh frame without counting this one
    // again as partial.
    a = {};
}

// Does nothing while the light file is off or already stale, so each batch of changes wakes the
// writer once.
void CSimDevice::MarkLightFileStaleLocked() {
    if (m_lightFile && !m_lightFileStale) {
        m_lightFileStale = true;
        m_lightFileWake.notify_all();
    }
}

// The JSON is built under m_lock and written outside it, so command handling isn't held up by the
// disk. The stale flag is cleared before writing, so a failed write is not retried until something
// marks the file stale again. The content looks like {"complete":3,"partial":1,"frame":"0aff"}.
void CSimDevice::UpdateLightFile() {
    std::string text;
    std::filesystem::path target;
    {
        const std::lock_guard lock(m_lock);
        if (!m_lightFile || !m_lightFileStale) {
            return;
        }
        m_lightFileStale = false;
        m_lightFileWrittenAt = std::chrono::steady_clock::now();
        Json::Value root(Json::objectValue);
        root["complete"] = m_completeLightFrames;
        root["partial"] = m_partialLightFrames;
        root["frame"] = Hex(m_lastLightFrame);
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        text = Json::writeString(writer, root) + "\n";
        target = m_lightFilePath;
    }
    // The target is empty while the device is unplugged.
    if (target.empty()) {
        return;
    }
    // Readers in other processes see the old file or the new one, never half of one.
    std::filesystem::path temporary = target;
    // The temporary file is "<name>.light.tmp" in the same directory, so the rename replaces the
    // target in one step.
    temporary += ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr) {
        return;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    std::error_code ec;
    // On a failed write or close, the temporary file is removed and the old file is left as it
    // was. Errors from rename are ignored.
    if (written && closed) {
        std::filesystem::rename(temporary, target, ec);
    } else {
        std::filesystem::remove(temporary, ec);
    }
}

// Copies the retained log, oldest entry first.
std::vector<SReceivedFrame> CSimDevice::Frames() const {
    const std::lock_guard lock(m_lock);
    return std::vector<SReceivedFrame>(m_frames.begin(), m_frames.end());
}

// Counts every request since the last ClearFrames or ResetMemory, including those the log limit
// has dropped from the log.
size_t CSimDevice::FrameCount() const {
    const std::lock_guard lock(m_lock);
    return m_frameCount;
}

void CSimDevice::ClearFrames() {
    const std::lock_guard lock(m_lock);
    m_frames.clear();
    m_frameCount = 0;
}

// Drops the oldest entries down to the new limit. A limit of 0 keeps no entries while FrameCount
// goes on counting.
void CSimDevice::SetFrameLogLimit(size_t limit) {
    const std::lock_guard lock(m_lock);
    m_frameLogLimit = limit;
    while (m_frames.size() > m_frameLogLimit) {
        m_frames.pop_front();
    }
}

bool CSimDevice::WaitForFrames(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, timeout, [&] { return m_frameCount >= count; });
}

// A count of 0, or Fault::None, clears the rule. A command of -1 matches every request and a
// negative skip is taken as 0. A negative count never runs out, because TakeFaultLocked only
// counts down positive counts.
void CSimDevice::SetFault(Fault kind, int command, int count, int skip) {
    const std::lock_guard lock(m_lock);
    if (kind == Fault::None || count == 0) {
        m_fault = SFaultRule{};
        return;
    }
    m_fault = SFaultRule{kind, command, count, std::max(skip, 0)};
}

void CSimDevice::SetLatency(std::chrono::milliseconds latency) {
    const std::lock_guard lock(m_lock);
    m_latency = std::max(latency, std::chrono::milliseconds(0));
}

// The report is the event report id followed by the code, low byte first, with the remaining bytes
// zero. Returns how many event hosts received it, or 0 before the first Plug.
size_t CSimDevice::SendEvent(uint16_t code) {
    const std::array<uint8_t, kEventReportLength> report = {
        kEventReportId, static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8)};
    const std::lock_guard plug(m_plugLock);
    return m_event ? m_event->Broadcast(report) : 0;
}

size_t CSimDevice::SendEventReport(std::span<const uint8_t> report) {
    const std::lock_guard plug(m_plugLock);
    return m_event ? m_event->Broadcast(report) : 0;
}

// Press codes are 0x500 plus the position and release codes 0x600 plus it. Position 10 pressed
// sends 0x050a, as the bytes 0x0a, 0x05.
size_t CSimDevice::SendKeyEvent(uint8_t position, bool pressed) {
    return SendEvent(static_cast<uint16_t>((pressed ? 0x500 : 0x600) + position));
}

size_t CSimDevice::CommandConnectionCount() const {
    const std::lock_guard plug(m_plugLock);
    return m_command ? m_command->ConnectionCount() : 0;
}

size_t CSimDevice::EventConnectionCount() const {
    const std::lock_guard plug(m_plugLock);
    return m_event ? m_event->ConnectionCount() : 0;
}

size_t CSimDevice::HangUpEvents() {
    const std::lock_guard plug(m_plugLock);
    return m_event ? m_event->HangUp() : 0;
}

// checksumOk is false for any frame that isn't the full report length. With a log limit of 0, only
// the count moves.
void CSimDevice::LogFrameLocked(std::span<const uint8_t> request) {
    SReceivedFrame frame;
    frame.bytes.assign(request.begin(), request.end());
    frame.checksumOk = request.size() == kCommandReportLength &&
                       FrameChecksum(request) == (request[1] | (request[2] << 8));
    if (m_frameLogLimit > 0) {
        if (m_frames.size() >= m_frameLogLimit) {
            m_frames.pop_front();
        }
        m_frames.push_back(std::move(frame));
    }
    ++m_frameCount;
}

// A request for another command neither triggers the fault nor uses up its skip. With
// SetFault(Silent, 5, 2, 1), the first command-5 request goes through, the next two are silenced,
// and the rule is then cleared. A request of 3 bytes or fewer counts as command -1, so it only
// matches a rule set for every command.
Fault CSimDevice::TakeFaultLocked(std::span<const uint8_t> request) {
    if (m_fault.kind == Fault::None) {
        return Fault::None;
    }
    const int command = request.size() > 3 ? request[3] : -1;
    if (m_fault.command != -1 && m_fault.command != command) {
        return Fault::None;
    }
    if (m_fault.skip > 0) {
        --m_fault.skip;
        return Fault::None;
    }
    const Fault kind = m_fault.kind;
    if (m_fault.count > 0 && --m_fault.count == 0) {
        m_fault = SFaultRule{};
    }
    return kind;
}

// The reply starts as the echoed header with status kStatusFF. That status is kept for a wrong
// size or report id, a chunk longer than the model's maxChunk, an out-of-range read or write, or a
// command the switch doesn't handle; success sets kStatusOk.
void CSimDevice::ExecuteLocked(std::span<const uint8_t> request, std::span<uint8_t> reply) {
    EchoHeader(request, reply);
    reply[7] = kStatusFF;
    if (request.size() != kCommandReportLength || request[0] != kCommandReportId) {
        return;
    }
    const auto command = static_cast<Command>(request[3]);
    const size_t length = request[4];
    const size_t offset = request[5] | (static_cast<size_t>(request[6]) << 8);
    if (length > m_model.maxChunk) {
        return;
    }
    // Behind a receiver that lost its mouse only the link question gets an answer of its own.
    if (m_model.hasLink && !m_linked && command != Command::QueryLink) {
        reply[7] = kStatusFE;
        return;
    }
    const std::span<uint8_t> payload = reply.subspan(kPayloadOffset);
    const std::span<const uint8_t> data = request.subspan(kPayloadOffset);

    // Copies `length` bytes from the selected memory at `offset` into the reply payload, or fails
    // without copying when that range doesn't fit.
    const auto readInto = [&](Memory memory) {
        const std::vector<uint8_t>& source = MemoryLocked(memory);
        if (!InRange(source.size(), offset, length)) {
            return false;
        }
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(offset), length, payload.begin());
        return true;
    };
    const auto writeFrom = [&](Memory memory) {
        return WriteLocked(memory, offset, data.first(length));
    };

    bool ok = false;
    switch (command) {
        case Command::BeginConfig:
            ++m_beginConfigs;
            ok = true;
            break;
        case Command::EndConfig:
            ++m_endConfigs;
            ok = true;
            break;
        case Command::ReadDeviceInfo:
            ok = readInto(Memory::DeviceInfo);
            break;
        case Command::ReadMemory:
            ok = readInto(Memory::Profile);
            break;
        case Command::WriteMemory:
            ok = writeFrom(Memory::Profile);
            break;
        case Command::ReadKeyTable:
            ok = readInto(Memory::KeyTable);
            break;
        case Command::WriteKeyTable:
            ok = writeFrom(Memory::KeyTable);
            break;
        // A light chunk is stored in the light memory and then assembled into frames.
        // m_lightFrames counts accepted chunks, not frames.
        case Command::LightFrames:
            ok = writeFrom(Memory::Light);
            if (ok) {
                ++m_lightFrames;
                TakeLightChunkLocked(offset, data.first(length));
            }
            break;
        case Command::WriteMacroData:
            ok = writeFrom(Memory::Macro);
            break;
        case Command::StartCalibration:
            ok = true;
            break;
        case Command::ReadPowerInfo:
            ok = readInto(Memory::Power);
            break;
        case Command::QueryLink:
            // Answers 0xFF when linked, and always for models without a link.
            payload[0] = (!m_model.hasLink || m_linked) ? 0xFF : 0x00;
            ok = true;
            break;
    }
    reply[7] = ok ? kStatusOk : kStatusFF;
}

// Only one action is held, and a new call replaces the last one. The action runs once, on the
// endpoint thread, just before the first request whose command byte matches. It runs outside
// m_lock, so it may call this device's locking methods, which would otherwise deadlock on the
// non-recursive mutex.
void CSimDevice::BeforeCommand(int command, std::function<void()> action) {
    const std::lock_guard lock(m_lock);
    m_beforeCommand = command;
    m_beforeAction = std::move(action);
}

void CSimDevice::OnCommand(ConnectionId connection, std::span<const uint8_t> request,
                           const std::stop_token& stop) {
    // The arrival time is taken before anything else, so the before-action and the latency count
    // towards the modelled wire time rather than adding to it.
    const auto arrival = std::chrono::steady_clock::now();
    std::function<void()> before;
    {
        const std::lock_guard lock(m_lock);
        if (m_beforeAction && request.size() > 3 && request[3] == m_beforeCommand) {
            before = std::exchange(m_beforeAction, nullptr);
        }
    }
    if (before) {
        before();
    }
    Frame reply{};
    Frame stray{};
    bool sendReply = true;
    bool sendStray = false;
    bool unplug = false;
    size_t replyLength = reply.size();
    std::chrono::milliseconds latency{0};
    std::chrono::microseconds reportTime{0};
    {
        const std::lock_guard lock(m_lock);
        LogFrameLocked(request);
        // Silent and Unplug skip execution entirely, and StatusFF and StatusFE refuse without
        // touching the memories. The other faults execute the request and then alter the reply.
        const Fault fault = TakeFaultLocked(request);
        switch (fault) {
            case Fault::Silent:
                sendReply = false;
                break;
            case Fault::LinkDrop:
                // The link is marked lost before executing, so this very request already gets
                // kStatusFE unless it is QueryLink.
                if (m_model.hasLink) {
                    m_linked = false;
                }
                ExecuteLocked(request, reply);
                break;
            case Fault::Unplug:
                sendReply = false;
                unplug = true;
                break;
            case Fault::StatusFF:
            case Fault::StatusFE:
                // Refused: the memories stay as they were.
                EchoHeader(request, reply);
                reply[7] = fault == Fault::StatusFF ? kStatusFF : kStatusFE;
                break;
            case Fault::WrongCommand:
                ExecuteLocked(request, reply);
                // Flips the top bit of the command byte, so 0x05 becomes 0x85. The checksum is
                // computed after the switch, so it still matches.
                reply[3] ^= 0x80;
                break;
            case Fault::StrayReply:
                ExecuteLocked(request, reply);
                // The stray reply is an otherwise empty frame with the same flipped command and
                // its own valid checksum. It is sent before the real reply.
                stray[0] = kCommandReportId;
                stray[3] = static_cast<uint8_t>(reply[3] ^ 0x80);
                SetChecksum(stray);
                sendStray = true;
                break;
            case Fault::ShortReply:
                ExecuteLocked(request, reply);
                // Only the 8 header bytes are sent, checksum included.
                replyLength = kReplyHeaderLength;
                break;
            case Fault::None:
                ExecuteLocked(request, reply);
                break;
        }
        SetChecksum(reply);
        latency = m_latency;
        reportTime = m_reportTime;
        if (TraceEnabled()) {
            TraceF("devsim: %.*s frame of %zu bytes, command %d, fault %d, status 0x%02x",
                   static_cast<int>(m_model.name.size()), m_model.name.data(), request.size(),
                   request.size() > 3 ? request[3] : -1, static_cast<int>(fault), reply[7]);
        }
    }
    // Wakes WaitForFrames and WaitForLightFrames after the lock has been released.
    m_changed.notify_all();

    // Calls the endpoints directly, since CBusEndpoint::Unplug may run from its own handler; the
    // event endpoint goes first.
    if (unplug) {
        // m_command and m_event exist for as long as this thread runs.
        m_event->Unplug();
        m_command->Unplug();
        return;
    }
    if (!sendReply) {
        return;
    }
    // Sleeps for the full latency unless the device unplugs; notifications don't shorten it.
    if (latency.count() > 0) {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, stop, latency, [] { return false; });
        if (stop.stop_requested()) {
            return;
        }
    }
    // The request took one report time on the wire, each reply takes another.
    auto wire = arrival + reportTime;
    // With a report time of 1000 µs, the reply leaves no earlier than 2 ms after arrival. With a
    // stray reply, the stray goes at 2 ms and the reply at 3 ms. A 5 ms latency has already passed
    // those deadlines, so WaitUntil returns at once and the two delays don't add up.
    if (sendStray) {
        if (reportTime.count() > 0) {
            wire += reportTime;
            WaitUntil(m_changed, m_lock, stop, wire);
        }
        m_command->Send(connection, stray);
    }
    if (reportTime.count() > 0) {
        wire += reportTime;
        WaitUntil(m_changed, m_lock, stop, wire);
        if (stop.stop_requested()) {
            return;
        }
    }
    m_command->Send(connection, std::span<const uint8_t>(reply).first(replyLength));
}

void CSimDevice::SetReportTime(std::chrono::microseconds reportTime) {
    const std::lock_guard lock(m_lock);
    m_reportTime = std::max(reportTime, std::chrono::microseconds(0));
}

// Reports the device state both decoded and as raw hex of every memory. "linked" reads true for
// models without a link. Profile records are listed whole, a trailing partial record is left out,
// and a record size of 0 lists none.
std::string CSimDevice::MemoryJson() const {
    Json::Value root(Json::objectValue);
    {
        const std::lock_guard lock(m_lock);
        const SMemories& m = m_memories;
        root["model"] = std::string(m_model.name);
        root["number"] = m_number;
        root["linked"] = !m_model.hasLink || m_linked;
        root["activeProfile"] = m.profile.empty() ? 0 : m.profile[0];
        root["beginConfigs"] = m_beginConfigs;
        root["endConfigs"] = m_endConfigs;
        root["lightFrames"] = m_lightFrames;

        Json::Value& info = root["deviceInfo"];
        info["keyPositions"] = m.deviceInfo[5];
        info["macroBytes"] = m.deviceInfo[6] * static_cast<unsigned>(kMacroUnit);
        info["highestDpi"] = m.deviceInfo[12] | (m.deviceInfo[13] << 8);
        info["lowestDpi"] = m.deviceInfo[14] | (m.deviceInfo[15] << 8);

        Json::Value& keys = root["keyTable"];
        keys = Json::Value(Json::arrayValue);
        // Lists no more positions than the key table holds, whatever device info byte 5 says.
        const size_t positions = std::min<size_t>(m.deviceInfo[5], m.keyTable.size() / 3);
        for (size_t p = 0; p < positions; ++p) {
            Json::Value entry(Json::arrayValue);
            for (size_t i = 0; i < 3; ++i) {
                entry.append(m.keyTable[p * 3 + i]);
            }
            keys.append(entry);
        }

        Json::Value& records = root["profileRecords"];
        records = Json::Value(Json::arrayValue);
        const size_t size = m_model.profileRecordSize;
        for (size_t base = 0; size > 0 && base + size <= m.profile.size(); base += size) {
            records.append(Hex(std::span(m.profile).subspan(base, size)));
        }
        Json::Value& power = root["power"];
        power = Json::Value(Json::arrayValue);
        for (const uint8_t b : m.power) {
            power.append(b);
        }

        Json::Value& hex = root["memories"];
        hex["deviceInfo"] = Hex(m.deviceInfo);
        hex["keyTable"] = Hex(m.keyTable);
        hex["profile"] = Hex(m.profile);
        hex["power"] = Hex(m.power);
        hex["macro"] = Hex(m.macro);
        root["macros"] = MacroMemoryJson(m.macro);
        hex["light"] = Hex(m.light);
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, root);
}

}  // namespace orvex::sim
