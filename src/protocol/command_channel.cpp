/*
 * Drives one HID device's vendor command protocol. Requests are padded into fixed frames, written
 * through CHidDevice, and matched to replies by the command byte at index 3. The command lock and
 * the light lock each serialise one kind of outer operation, while the inner I/O lock keeps one
 * write paired with its reads. Transfer splits a payload into chunks and sends each through
 * CommandFrameExchange, which checks reply length and the status byte at index 7, or through the
 * light path, which drops frames instead of waiting. Atomic open, suspended, busy and slow-mode
 * flags let other threads stop or skip work without locking.
 */
#include "protocol/command_channel.h"

#include <algorithm>
#include <thread>

#include "platform/trace.h"

namespace orvex {
namespace {

constexpr uint8_t kStatusFF = 0xFF;
constexpr uint8_t kStatusFE = 0xFE;

CommandFrame PadRequest(std::span<const uint8_t> request) {
    CommandFrame frame{};
    // A request longer than a frame is cut at kFrameSize; a shorter one is zero-filled to the full
    // frame.
    std::copy_n(request.begin(), std::min(request.size(), kFrameSize), frame.begin());
    return frame;
}

void TraceFrame(const char* title, std::span<const uint8_t> frame) {
    if (!TraceEnabled()) {
        return;
    }
    Trace(title);
    for (const std::string& line : FormatFrameLines(frame)) {
        Trace(line);
    }
}

// Only the status values 0xFF and 0xFE count as errors; any other value, including 0, is success.
int StatusResult(uint8_t status) {
    if (status == kStatusFF) {
        return kResultStatusFF;
    }
    if (status == kStatusFE) {
        return kResultStatusFE;
    }
    return kResultOk;
}

}  // namespace

const char* ResultCodeText(int code) {
    switch (code) {
        case kResultOk:
            return "success";
        case kResultNoReply:
            return "not open, suspended, or no reply in time";
        case kResultWriteFailed:
            return "the request could not be written in time";
        case kResultStatusFF:
            return "the device answered with status 0xFF";
        case kResultStatusFE:
            return "the device answered with status 0xFE";
        case kResultBadTableIndex:
            return "key table index other than 0";
        case kResultOutOfRange:
            return "the device reported a value out of range; nothing was changed";
        default:
            return "unknown result";
    }
}

CCommandChannel::CCommandChannel(std::shared_ptr<hid::IHidBackend> backend)
    : m_transport(std::move(backend)),
      m_sleep([](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }) {}

CCommandChannel::~CCommandChannel() {
    // Clearing the identity also clears the open flag before the transport closes, so an exchange
    // starting meanwhile returns kResultNoReply at once.
    SetIdentity(0, 0, 0, 0);
    CloseTransport();
}

void CCommandChannel::SetIdentity(uint16_t vendorId, uint16_t productId, uint16_t usage,
                                  uint16_t usagePage) {
    m_vendorId = vendorId;
    m_productId = productId;
    m_usage = usage;
    m_usagePage = usagePage;
    // Changing the identity marks the channel closed, so exchanges fail until OpenTransport
    // succeeds again.
    m_open.store(false);
}

void CCommandChannel::SetMode(int mode) {
    // Any mode other than 1 or 2 leaves both the slow flag and the chunk size unchanged.
    if (mode == 1) {
        // A device that moved from a receiver to its cable gets whole chunks again.
        m_slowMode.store(false);
        m_chunkSize.store(static_cast<uint8_t>(kMaxChunk));
    } else if (mode == 2) {
        m_slowMode.store(true);
        m_chunkSize.store(static_cast<uint8_t>(kSlowModeChunk));
    }
}

int CCommandChannel::SetBlockSize(uint16_t size) {
    // Example: 600 is refused with 0 and the old size kept, while 512 is stored and returns 1.
    if (size > kMaxBlockSize) {
        return 0;
    }
    m_blockSize.store(size);
    return 1;
}

bool CCommandChannel::OpenTransport(std::string_view path) {
    std::lock_guard io(m_ioLock);
    const bool ok = m_transport.Open(path, true, true, true, false) != 0;
    m_open.store(ok);
    return ok;
}

void CCommandChannel::CloseTransport() {
    m_open.store(false);
    // Not under the I/O lock: a reader may wait in Read without a time-out, and Close is what
    // ends that wait. The transport itself waits until every running call has left.
    m_transport.Close();
}

int CCommandChannel::WriteFrame(std::span<const uint8_t> frame, int timeoutMs) {
    return m_transport.Write(frame.size(), frame.data(), timeoutMs);
}

int CCommandChannel::ReadFrame(std::span<uint8_t> reply, int timeoutMs, size_t* received) {
    return m_transport.Read(reply.size(), reply.data(), timeoutMs, received);
}

int CCommandChannel::Exchange(std::span<const uint8_t> request, std::span<uint8_t> reply,
                              size_t* bytesReceived) {
    struct BusyScope {
        std::atomic<bool>& flag;
        explicit BusyScope(std::atomic<bool>& f) : flag(f) { flag.store(true); }
        // Setting the flag in a scope object clears it on every return path. While any Exchange
        // runs, even one that fails at once, Transfer drops light frames.
        ~BusyScope() { flag.store(false); }
    } busy(m_busy);

    if (bytesReceived != nullptr) {
        *bytesReceived = 0;
    }
    // Checked before the I/O lock, so a closed or suspended channel never waits behind another
    // thread's exchange.
    if (!IsOpen() || IsSuspended()) {
        return kResultNoReply;
    }
    const CommandFrame frame = PadRequest(request);
    TraceFrame("命令", frame);

    // The I/O lock covers the write and its reads: the device answers in order, so a light
    // frame written in between would make the two readers take each other's replies.
    std::unique_lock io(m_ioLock);
    // The time-out is read once, 5000 ms in slow mode or 1000 ms otherwise, and serves the write
    // and both reads.
    const int timeout = TimeoutMs();
    if (WriteFrame(frame, timeout) <= 0) {
        return kResultWriteFailed;
    }

    // A reply that answers another command (typically a light frame that went out just
    // before) is absorbed by one more read. A second mismatch is no answer to this request.
    int result = kResultNoReply;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::fill(reply.begin(), reply.end(), 0);
        size_t received = 0;
        const int read = ReadFrame(reply, timeout, &received);
        // A read that returns 0 also counts as a mismatch and uses up one of the two attempts.
        // Example: a light reply with a different byte 3 arrives first, and the second read then
        // gets this command's reply.
        const bool matches = read != 0 && reply.size() > 3 && reply[3] == frame[3];
        if (matches) {
            result = kResultOk;
            if (bytesReceived != nullptr) {
                *bytesReceived = received;
            }
            break;
        }
    }
    // Released before the zeroing and tracing below, which touch only the caller's buffer.
    io.unlock();
    if (result != kResultOk) {
        // On failure the caller sees an all-zero reply, never a mismatched one.
        std::fill(reply.begin(), reply.end(), 0);
    }

    if (TraceEnabled()) {
        CommandFrame shown{};
        std::copy_n(reply.begin(), std::min(reply.size(), kFrameSize), shown.begin());
        TraceFrame("返回", shown);
    }
    return result;
}

int CCommandChannel::ExchangeLight(std::span<const uint8_t> request, std::span<uint8_t> reply) {
    std::unique_lock io(m_ioLock);
    return LightRoundTripLocked(request, reply);
}

int CCommandChannel::LightRoundTripLocked(std::span<const uint8_t> request,
                                          std::span<uint8_t> reply) {
    if (!IsOpen() || IsSuspended()) {
        return kResultNoReply;
    }
    const CommandFrame frame = PadRequest(request);
    if (WriteFrame(frame, kTimeoutMs) <= 0) {
        return kResultWriteFailed;
    }
    // Any non-zero read counts as success; this path does not compare the reply's command byte
    // with the request.
    return ReadFrame(reply, kTimeoutMs, nullptr) != 0 ? kResultOk : kResultNoReply;
}

int CCommandChannel::ExchangeUnchecked(std::span<const uint8_t> request) {
    if (!IsOpen()) {
        return kResultNoReply;
    }
    const CommandFrame frame = PadRequest(request);
    std::unique_lock io(m_ioLock);
    if (WriteFrame(frame, kTimeoutMs) <= 0) {
        return kResultWriteFailed;
    }
    CommandFrame reply{};
    // The reply goes to a local frame and is discarded; only whether a read returned something
    // decides the result.
    return ReadFrame(reply, kTimeoutMs, nullptr) != 0 ? kResultOk : kResultNoReply;
}

int CCommandChannel::CommandFrameExchange(const CommandFrame& request, CommandFrame& reply,
                                          size_t payloadBytes) {
    int result;
    size_t received = 0;
    {
        // The command lock spans only the exchange, so two ordinary commands never interleave. The
        // length and status checks run after it is released.
        std::lock_guard command(m_commandLock);
        result = Exchange(request, reply, &received);
    }
    if (result != kResultOk) {
        return result;
    }
    // A reply must carry its status and every byte the request asked for: the zeros of a
    // cut-off report would otherwise pass for the device's data.
    if (received < kFramePayloadOffset + payloadBytes) {
        TraceF("reply of %zu bytes to command %d, %zu expected", received, request[3],
               kFramePayloadOffset + payloadBytes);
        std::fill(reply.begin(), reply.end(), 0);
        return kResultNoReply;
    }
    return StatusResult(reply[7]);
}

int CCommandChannel::Transfer(Command command, Direction direction, size_t length,
                              uint16_t offsetBase, std::span<const uint8_t> source,
                              std::span<uint8_t> destination) {
    // The chunk size is read once, so a SetMode during the transfer cannot shift the offsets.
    // Example: a length of 100 with 56-byte chunks gives positions 0 and 56, carrying 56 and 44
    // bytes.
    const size_t chunkSize = ChunkSize();
    for (size_t position = 0; position < length; position += chunkSize) {
        const size_t chunk = std::min(chunkSize, length - position);
        const CommandFrame request =
            MakeChunkFrame(command, length, position, chunkSize, offsetBase,
                           direction == Direction::Write ? source : std::span<const uint8_t>{});

        CommandFrame reply{};
        int result;
        if (command == Command::LightFrames) {
            // A dropped light frame is skipped with continue, so if nothing else fails the
            // transfer still ends with kResultOk.
            if (m_busy.load()) {
                Trace("放弃灯光数据");
                continue;
            }
            if (IsSlowMode()) {
                continue;
            }
            // The light lock serialises concurrent light senders; try_to_lock on the I/O lock then
            // refuses to wait behind a command in progress.
            std::lock_guard light(m_lightLock);
            // The light path never waits behind a command's exchange: it drops its frame.
            std::unique_lock io(m_ioLock, std::try_to_lock);
            if (!io.owns_lock()) {
                Trace("放弃灯光数据");
                continue;
            }
            result = LightRoundTripLocked(request, reply);
            if (result == kResultOk) {
                // The status byte is read only when the round trip succeeded, because on failure
                // the reply may hold nothing from the device.
                result = StatusResult(reply[7]);
            }
        } else {
            result = CommandFrameExchange(request, reply, direction == Direction::Read ? chunk : 0);
        }
        if (result != kResultOk) {
            // The first failing chunk ends the transfer; chunks already written stay on the
            // device.
            return result;
        }
        // Each chunk lands at its running position, and never past the destination.
        if (direction == Direction::Read && position < destination.size()) {
            std::copy_n(reply.begin() + kFramePayloadOffset,
                        std::min(chunk, destination.size() - position),
                        destination.begin() + static_cast<std::ptrdiff_t>(position));
        }
    }
    return kResultOk;
}

int CCommandChannel::BeginConfig() {
    CommandFrame reply{};
    return CommandFrameExchange(MakeFrame(Command::BeginConfig, 0, 0), reply);
}

int CCommandChannel::EndConfig() {
    // The pause goes through m_sleep, so tests can replace it without real waiting.
    m_sleep(std::chrono::milliseconds(10));
    CommandFrame reply{};
    return CommandFrameExchange(MakeFrame(Command::EndConfig, 0, 0), reply);
}

int CCommandChannel::ReadDeviceInfo(std::span<uint8_t> destination) {
    // The whole 34-byte record is read into a local array, so a short destination is never
    // overrun, and it is copied out only on success.
    std::array<uint8_t, kDeviceInfoSize> record{};
    const int result =
        Transfer(Command::ReadDeviceInfo, Direction::Read, kDeviceInfoSize, 0, {}, record);
    if (result == kResultOk) {
        std::copy_n(record.begin(), std::min(destination.size(), record.size()),
                    destination.begin());
    }
    return result;
}

int CCommandChannel::ReadMemory(std::span<uint8_t> destination, uint16_t baseOffset) {
    return Transfer(Command::ReadMemory, Direction::Read, destination.size(), baseOffset, {},
                    destination);
}

int CCommandChannel::WriteMemory(std::span<const uint8_t> source, uint16_t baseOffset) {
    return Transfer(Command::WriteMemory, Direction::Write, source.size(), baseOffset, source, {});
}

int CCommandChannel::ReadKeyTable(std::span<uint8_t> destination) {
    // Always reads BlockSize bytes; Transfer's bound discards whatever does not fit in the
    // destination.
    return Transfer(Command::ReadKeyTable, Direction::Read, BlockSize(), 0, {}, destination);
}

int CCommandChannel::WriteKeyTable(std::span<const uint8_t> source, int tableIndex) {
    if (tableIndex != 0) {
        return kResultBadTableIndex;
    }
    // Bytes the caller did not supply go out as zeros.
    return Transfer(Command::WriteKeyTable, Direction::Write, BlockSize(), 0, source, {});
}

int CCommandChannel::SendLightFrames(std::span<const uint8_t> source) {
    return Transfer(Command::LightFrames, Direction::Write, source.size(), 0, source, {});
}

int CCommandChannel::WriteMacroData(std::span<const uint8_t> source) {
    return Transfer(Command::WriteMacroData, Direction::Write, source.size(), 0, source, {});
}

int CCommandChannel::StartCalibration() {
    // Sent without a checksum: bytes 1 and 2 stay 0.
    CommandFrame request{};
    // Only the report id and the command byte are set; every other byte stays zero.
    request[0] = kCommandReportId;
    request[3] = static_cast<uint8_t>(Command::StartCalibration);
    // The command lock keeps calibration from interleaving with ordinary commands.
    // ExchangeUnchecked still takes the I/O lock for its own write and read.
    std::lock_guard command(m_commandLock);
    return ExchangeUnchecked(request);
}

int CCommandChannel::ReadPowerInfo(std::span<uint8_t> destination, uint16_t offset) {
    // The length is capped at one chunk: a 100-byte destination in normal mode reads 56 bytes, or
    // 24 in slow mode.
    const auto length = static_cast<uint8_t>(std::min<size_t>(destination.size(), ChunkSize()));
    CommandFrame reply{};
    const int result =
        CommandFrameExchange(MakeFrame(Command::ReadPowerInfo, length, offset), reply, length);
    if (result == kResultOk) {
        std::copy_n(reply.begin() + kFramePayloadOffset, length, destination.begin());
    }
    return result;
}

bool CCommandChannel::QueryLink() {
    CommandFrame reply{};
    const int result = CommandFrameExchange(MakeFrame(Command::QueryLink, 0, 0), reply, 1);
    // One payload byte is required, and the link counts as up only when that byte is 0xFF; any
    // failed exchange reads as not linked.
    return result == kResultOk && reply[kFramePayloadOffset] == 0xFF;
}

}  // namespace orvex
