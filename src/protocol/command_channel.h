#pragma once
// CCommandChannel: one device's vendor-defined command interface. Its commands are the only
// way settings reach a device and state comes back from it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

#include "hid/hid_device.h"
#include "protocol/command_frame.h"
#include "protocol/result_codes.h"

namespace orvex {

inline constexpr int kDeviceInfoSize = 34;
inline constexpr uint16_t kMaxBlockSize = 512;
inline constexpr int kTimeoutMs = 1000;
inline constexpr int kSlowModeTimeoutMs = 5000;

class CCommandChannel {
  public:
    using SleepFunction = std::function<void(std::chrono::milliseconds)>;

    explicit CCommandChannel(std::shared_ptr<hid::IHidBackend> backend = hid::MakeDefaultBackend());
    ~CCommandChannel();
    CCommandChannel(const CCommandChannel&) = delete;
    CCommandChannel& operator=(const CCommandChannel&) = delete;

    // --- identity, modes and state ---
    void SetIdentity(uint16_t vendorId, uint16_t productId, uint16_t usage, uint16_t usagePage);
    uint16_t VendorId() const { return m_vendorId; }
    uint16_t ProductId() const { return m_productId; }
    uint16_t Usage() const { return m_usage; }
    uint16_t UsagePage() const { return m_usagePage; }

    // 1 normal: 56-byte chunks, 1 s time-outs; 2 slow (a device behind a wireless receiver):
    // 24-byte chunks, 5 s time-outs.
    void SetMode(int mode);
    bool IsSlowMode() const { return m_slowMode.load(); }
    uint8_t ChunkSize() const { return m_chunkSize.load(); }

    // Refuses (0) a size above 512 and keeps the previous one; else 1.
    int SetBlockSize(uint16_t size);
    uint16_t BlockSize() const { return m_blockSize.load(); }

    bool IsOpen() const { return m_open.load(); }
    void SetSuspended(bool suspended) { m_suspended.store(suspended); }
    bool IsSuspended() const { return m_suspended.load(); }
    bool IsBusy() const { return m_busy.load(); }

    // The owner's open and close of the transport (read, write, overlapped, shared). Open
    // holds the I/O lock and sets the open flag on success; Close clears the flag first so
    // that other threads stop at once, then closes (which aborts a waiting read).
    bool OpenTransport(std::string_view path);
    void CloseTransport();
    CHidDevice& Transport() { return m_transport; }

    // --- exchanges ---
    // The traced request/reply exchange of every command but 18 and 25.
    int Exchange(std::span<const uint8_t> request, std::span<uint8_t> reply,
                 size_t* bytesReceived = nullptr);
    // The light-frame exchange: no trace, no busy flag, no second read.
    int ExchangeLight(std::span<const uint8_t> request, std::span<uint8_t> reply);
    // The calibration exchange: ignores the suspended flag; the reply is read into a frame of
    // its own.
    int ExchangeUnchecked(std::span<const uint8_t> request);

    // --- commands; results are the codes of result_codes.h ---
    int BeginConfig();
    int EndConfig();
    // Fills the 34-byte device information record (a shorter destination takes what fits).
    int ReadDeviceInfo(std::span<uint8_t> destination);
    // Reads destination.size() bytes of profile memory starting at baseOffset.
    int ReadMemory(std::span<uint8_t> destination, uint16_t baseOffset);
    int WriteMemory(std::span<const uint8_t> source, uint16_t baseOffset);
    // Block-size transfers of the key table; only table index 0 reaches the device.
    int ReadKeyTable(std::span<uint8_t> destination);
    int WriteKeyTable(std::span<const uint8_t> source, int tableIndex);
    // Software lighting: frames are dropped while a command runs and not sent in slow mode;
    // either way the transfer counts as a success.
    int SendLightFrames(std::span<const uint8_t> source);
    int WriteMacroData(std::span<const uint8_t> source);
    int StartCalibration();
    // One frame of at most one chunk from the power record at `offset`.
    int ReadPowerInfo(std::span<uint8_t> destination, uint16_t offset);
    // Whether the mouse behind a wireless receiver is linked.
    bool QueryLink();

    // Tests replace the 10 ms pause before EndConfig.
    void SetSleepFunction(SleepFunction sleep) { m_sleep = std::move(sleep); }

  private:
    enum class Direction { Read, Write };

    int TimeoutMs() const { return IsSlowMode() ? kSlowModeTimeoutMs : kTimeoutMs; }
    // One ordinary command frame under the command lock with the status check; on success the
    // reply is left in `reply`. A reply without its status byte and `payloadBytes` bytes of
    // payload is no reply (0).
    int CommandFrameExchange(const CommandFrame& request, CommandFrame& reply,
                             size_t payloadBytes = 0);
    // A chunked transfer of `length` bytes; `offsetBase` is added to each chunk's offset.
    int Transfer(Command command, Direction direction, size_t length, uint16_t offsetBase,
                 std::span<const uint8_t> source, std::span<uint8_t> destination);
    // One transport write or read; the caller holds the I/O lock.
    int WriteFrame(std::span<const uint8_t> frame, int timeoutMs);
    int ReadFrame(std::span<uint8_t> reply, int timeoutMs, size_t* received);
    int LightRoundTripLocked(std::span<const uint8_t> request, std::span<uint8_t> reply);

    CHidDevice m_transport;
    std::atomic<uint16_t> m_blockSize{kMaxBlockSize};
    std::atomic<bool> m_busy{false};
    uint16_t m_vendorId = 0;
    uint16_t m_productId = 0;
    uint16_t m_usage = 0;
    uint16_t m_usagePage = 0;
    std::atomic<bool> m_suspended{false};
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_slowMode{false};
    std::atomic<uint8_t> m_chunkSize{static_cast<uint8_t>(kMaxChunk)};

    std::mutex m_ioLock;       // inner: one request and its reply
    std::mutex m_commandLock;  // outer: one ordinary command frame
    std::mutex m_lightLock;    // outer: one light frame
    SleepFunction m_sleep;
};

}  // namespace orvex
