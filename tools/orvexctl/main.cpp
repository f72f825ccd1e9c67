// orvexctl: the command-line front end of ORVEX, for scripting and diagnostics.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_link.h"
#include "apply_commands.h"
#include "cli_support.h"
#include "devices/catalogue.h"
#include "devices/device_factory.h"
#include "devices/discovery.h"
#include "devices/key_names.h"
#include "devices/keyboard_device.h"
#include "devices/mouse_device.h"
#include "devices/mousepad_device.h"
#include "gamemode_commands.h"
#include "hid/hid_backend.h"
#include "light_commands.h"
#include "macro_commands.h"
#include "profiles/storage.h"
#include "protocol/command_channel.h"

namespace {

using namespace orvex;

// Exit codes of the commands handled here: 0 success, 1 device or application failure, 2
// command-line error.
constexpr int kExitOk = 0;
constexpr int kExitDevice = 1;
constexpr int kExitUsage = 2;

// Prints the commands handled in this file, then each delegated group's usage in turn. It goes to
// stdout for --help and to stderr after a command-line error.
void PrintUsage(FILE* out) {
    std::fputs(
        "usage: orvexctl [--hid-bus DIR] [--direct] COMMAND [ARGS]\n"
        "\n"
        "commands:\n"
        "  devices [--json]                  discover devices and list the bound slots\n"
        "  light-control [on|off]            whether the running application drives the\n"
        "                                    lights; off asks it to leave them to another\n"
        "                                    program, on gives them back\n"
        "  info SLOT                         read the device information of a slot\n"
        "  raw read-memory SLOT OFFSET LENGTH\n"
        "                                    read profile memory (numbers: decimal or 0x..)\n"
        "  raw write-memory SLOT OFFSET HEX  write bytes (hex digits) into profile memory\n"
        "  profile SLOT [N]                  show or set the active profile number\n"
        "  keys SLOT                         read the key table: each key position with its\n"
        "                                    assignment and the logical keys mapped to it\n"
        "  record SLOT PROFILE               read and decode the record of profile 0-9\n"
        "\n"
        "ORVEX_HID_BUS=DIR (or --hid-bus DIR) selects a virtual HID bus instead of hidraw.\n"
        "While the application runs on the same devices, \"devices\", \"gamemode select\",\n"
        "\"gamemode active\" and \"light-control\" ask it over the session bus, so that its\n"
        "window follows;\n"
        "--direct (or ORVEX_DIRECT=1) reaches the devices themselves instead.\n",
        out);
    std::fputs("\n", out);
    PrintGamemodeUsage(out);
    PrintLightUsage(out);
    PrintApplyUsage(out);
    PrintMacroUsage(out);
}

// Unknown type codes print as "unknown" in both the table and the JSON listing.
const char* TypeName(int type) {
    switch (type) {
        case kTypeKeyboard:
            return "keyboard";
        case kTypeMouse:
            return "mouse";
        case kTypeMousePad:
            return "mousepad";
        case kTypeHeadset:
            return "headset";
        case kTypeHub:
            return "hub";
        case kTypeReceiver:
            return "receiver";
        default:
            return "unknown";
    }
}

const char* RoleName(int role) {
    switch (role) {
        case kRoleCommand:
            return "command";
        case kRoleMousePadObject:
            return "mousepad-object";
        case kRoleObjectCommand:
            return "object-command";
        case kRoleEvent:
            return "event";
        default:
            return "unknown";
    }
}

// Base 0 lets numbers be given in decimal or as 0x-prefixed hex, as the usage text says for raw
// offsets and lengths.
bool ParseNumber(std::string_view text, long min, long max, long* value) {
    return cli::ParseInteger(text, min, max, value, 0);
}

// Spaces, colons and dashes between digits are ignored, so "de:ad be-ef" and "deadbeef" give the
// same four bytes. Any other non-hex character, or an empty or odd digit count, rejects the whole
// text. Bytes are appended to *bytes.
bool ParseHexBytes(std::string_view text, std::vector<uint8_t>* bytes) {
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == ':' || c == '-') {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        digits += c;
    }
    if (digits.empty() || digits.size() % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i < digits.size(); i += 2) {
        bytes->push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return true;
}

std::string JsonEscape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// kResultOutOfRange gets its own wording; every other code uses ResultCodeText.
const char* DeviceResultText(int code) {
    return code == kResultOutOfRange ? "the device reported a value out of range"
                                     : ResultCodeText(code);
}

// Names the failed step and the device's result code on stderr and returns exit code 1, so callers
// can return its result directly.
int DeviceError(const char* what, int code) {
    std::fprintf(stderr, "orvexctl: %s failed: result %d (%s)\n", what, code,
                 DeviceResultText(code));
    return kExitDevice;
}

// Two lowercase digits per byte, sixteen bytes per line; continuation lines are indented 18 spaces
// to line up under the value column of the "bytes:" line. For example, 20 bytes give a line of 16
// and a line of 4.
std::string HexBytes(std::span<const uint8_t> bytes) {
    std::string text;
    char buffer[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", bytes[i]);
        text += (i == 0 ? "" : (i % 16 == 0 ? "\n                  " : " "));
        text += buffer;
    }
    return text;
}

// Prints light bytes 0, 1, 2 and 4 to 7; byte 3 is not printed.
void PrintLight(const SLightState& light) {
    std::printf(
        "light:            effect %u, brightness %u, speed %u, multi-colour %u, "
        "colour %u %u %u\n",
        light[0], light[1], light[2], light[4], light[5], light[6], light[7]);
}

void PrintKeyboardRecord(std::span<const uint8_t, kKeyboardRecordSize> bytes) {
    const SKeyboardRecordView r = DecodeKeyboardRecord(bytes);
    std::printf("active profile:   %u\n", r.profileNumber);
    PrintLight(r.light);
    std::printf("key lock:         %u\n", r.keyLock);
    std::printf("6-key rollover:   %u\n", r.sixKeyRollover);
    std::printf("Windows key lock: %u\n", r.windowsKeyLock);
    std::printf("report rate:      %u\n", r.reportRate);
    std::printf("repeat rate:      %u\n", r.repeatRate);
    std::printf("repeat delay:     %u\n", r.repeatDelay);
}

// Each DPI stage is printed with its enable flag, X and Y values, X/Y mode and colour, followed by
// the record's remaining fields.
void PrintMouseRecord(std::span<const uint8_t, kMouseRecordReadSize> bytes) {
    const SMouseRecordView r = DecodeMouseRecord(bytes);
    std::printf("active profile:   %u\n", r.profileNumber);
    PrintLight(r.light);
    std::printf("report rate:      %u\n", r.reportRate);
    std::printf("active DPI stage: %u\n", r.activeDpiStage);
    for (size_t s = 0; s < r.stages.size(); ++s) {
        const SDpiStage& stage = r.stages[s];
        std::printf("DPI stage %zu:      %s, X %u, Y %u, %s, colour %u %u %u\n", s,
                    stage.enabled != 0 ? "on" : "off", stage.dpiX, stage.dpiY,
                    stage.xy != 0 ? "separate X/Y" : "same X/Y", stage.red, stage.green,
                    stage.blue);
    }
    std::printf("game modes:       %u\n", r.gameModeCount);
    std::printf("screen:           %u x %u\n", r.screenWidth, r.screenHeight);
    std::printf("calibration:      min sq %u, pixel threshold %u, adjustment %u %u\n",
                r.calibrationMinSq, r.calibrationPixThresh, r.calibrationAdjust[0],
                r.calibrationAdjust[1]);
    std::printf("bytes 68-70:      %u %u %u\n", r.tail[0], r.tail[1], r.tail[2]);
}

// One bound interface as "devices" lists it, found here or by the running application.
struct SListedDevice {
    size_t slot = 0;
    int type = 0;
    int role = 0;
    std::string path;
};

// The JSON form is an array with one object per line, and a comma is written before each object
// after the first. An empty list prints "[]", because `first` is still true at the closing
// bracket. The table form prints "no device connected" when empty. Both forms return success.
int PrintDevices(const std::vector<SListedDevice>& devices, bool json) {
    if (json) {
        std::printf("[");
        bool first = true;
        for (const SListedDevice& d : devices) {
            std::printf(
                "%s\n  {\"slot\": %zu, \"type\": %d, \"type_name\": \"%s\", "
                "\"role\": %d, \"role_name\": \"%s\", \"path\": \"%s\"}",
                first ? "" : ",", d.slot, d.type, TypeName(d.type), d.role, RoleName(d.role),
                JsonEscape(d.path).c_str());
            first = false;
        }
        std::printf("%s]\n", first ? "" : "\n");
        return kExitOk;
    }
    for (const SListedDevice& d : devices) {
        std::printf("%2zu  %-8s  %-15s  %s\n", d.slot, TypeName(d.type), RoleName(d.role),
                    d.path.c_str());
    }
    if (devices.empty()) {
        std::printf("no device connected\n");
    }
    return kExitOk;
}

// Empty when ORVEX_HID_BUS is unset; Run sets that variable for --hid-bus before any command runs.
std::string HidBusFolder() {
    const char* bus = std::getenv("ORVEX_HID_BUS");
    return bus != nullptr ? bus : "";
}

// The running application's list; none when it does not run or does not answer.
std::optional<std::vector<SListedDevice>> DevicesOfApplication() {
    const std::unique_ptr<CAppLink> application = CAppLink::Find(HidBusFolder());
    std::vector<SAppDevice> listed;
    if (!application || application->Devices(&listed).outcome != CAppLink::EOutcome::Answered) {
        return std::nullopt;
    }
    std::vector<SListedDevice> devices;
    for (const SAppDevice& d : listed) {
        // Entries the application reports with a negative slot are left out of the listing.
        if (d.slot >= 0) {
            devices.push_back({static_cast<size_t>(d.slot), d.type, d.role, d.path});
        }
    }
    return devices;
}

// With no argument it asks the application for the current state. With "on" or "off" it sets that
// state and, once the application answers, prints the requested state. Run passes only those two
// words. Without a running application, or without an answer, it fails with exit code 1.
int LightControl(std::string_view change) {
    const std::unique_ptr<CAppLink> application = CAppLink::Find(HidBusFolder());
    if (!application) {
        std::fprintf(stderr,
                     "orvexctl: the application is not running on these devices; without it "
                     "nothing drives the lights from this computer\n");
        return kExitDevice;
    }
    CAppLink::SCall call;
    bool controlling = false;
    if (change.empty()) {
        call = application->LightControl(&controlling);
    } else {
        controlling = change == "on";
        call = application->SetLightControl(controlling);
    }
    if (call.outcome != CAppLink::EOutcome::Answered) {
        std::fprintf(stderr, "orvexctl: the application did not answer: %s\n",
                     call.error.empty() ? "no reply" : call.error.c_str());
        return kExitDevice;
    }
    std::printf("%s\n", controlling ? "on" : "off");
    return kExitOk;
}

// Each command method runs its own discovery pass and opens its own command channel or device
// object; Run builds a new tool for each command.
class CTool {
  public:
    CTool() : m_backend(hid::MakeDefaultBackend()), m_discovery(m_backend) {}

    // A failed pass is reported but is not fatal; callers go on with the slot list as it stands.
    void Discover() {
        if (!m_discovery.Pass(nullptr, nullptr)) {
            std::fprintf(stderr, "orvexctl: the HID interfaces could not be enumerated\n");
        }
    }

    // Lists only slots whose connected flag is set, each under its index in the slot list.
    int Devices(bool json) {
        Discover();
        const auto& slots = m_discovery.Slots();
        std::vector<SListedDevice> devices;
        for (size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].connected != 0) {
                devices.push_back({i, slots[i].type, slots[i].role, slots[i].path});
            }
        }
        return PrintDevices(devices, json);
    }

    // Opens the command channel of a bound command slot; prints the reason when it cannot.
    bool OpenSlot(long slot, CCommandChannel& channel) {
        Discover();
        const auto& slots = m_discovery.Slots();
        if (slot < 0 || static_cast<size_t>(slot) >= slots.size()) {
            std::fprintf(stderr, "orvexctl: slot %ld does not exist (0 to %zu)\n", slot,
                         slots.size() - 1);
            return false;
        }
        const DeviceInterfaceRow& row = slots[static_cast<size_t>(slot)];
        if (row.connected == 0) {
            std::fprintf(stderr, "orvexctl: no device is bound to slot %ld\n", slot);
            return false;
        }
        // Event interfaces are refused; any other bound role is opened as a command interface.
        if (row.role == kRoleEvent) {
            std::fprintf(stderr,
                         "orvexctl: slot %ld is an event interface, not a command "
                         "interface\n",
                         slot);
            return false;
        }
        // The channel gets the device's vendor and product ids with the command usage before the
        // path is opened.
        channel.SetIdentity(row.vendorId, row.productId, kCommandUsage, kCommandUsagePage);
        if (row.type == kTypeReceiver) {
            channel.SetMode(2);
        }
        if (!channel.OpenTransport(row.path)) {
            std::fprintf(stderr, "orvexctl: cannot open %s\n", row.path.c_str());
            return false;
        }
        // Receivers must also report a linked mouse; other types are done once the transport
        // opens.
        return row.type != kTypeReceiver || CheckLinked(slot, channel);
    }

    // A receiver passes commands to its mouse only while the mouse is linked; without the
    // link they come back with status 0xFF.
    static bool CheckLinked(long slot, CCommandChannel& channel) {
        if (channel.QueryLink()) {
            return true;
        }
        std::fprintf(stderr, "orvexctl: the mouse of the receiver in slot %ld is not linked\n",
                     slot);
        return false;
    }

    // Reads the device information inside a BeginConfig/EndConfig pair. EndConfig is sent even
    // when the read fails, and a read error is reported ahead of an EndConfig error.
    int Info(long slot) {
        CCommandChannel channel(m_backend);
        if (!OpenSlot(slot, channel)) {
            return kExitDevice;
        }
        std::array<uint8_t, kDeviceInfoSize> info{};
        int result = channel.BeginConfig();
        if (result != kResultOk) {
            return DeviceError("BeginConfig", result);
        }
        result = channel.ReadDeviceInfo(info);
        const int end = channel.EndConfig();
        if (result != kResultOk) {
            return DeviceError("ReadDeviceInfo", result);
        }
        if (end != kResultOk) {
            return DeviceError("EndConfig", end);
        }
        // The DPI limits are little-endian 16-bit fields, so bytes 0x20 0x03 give 800.
        const unsigned maxDpi = info[12] | (info[13] << 8);
        const unsigned minDpi = info[14] | (info[15] << 8);
        std::printf("key positions:  %u\n", info[5]);
        // Capacity is stored in units of 128 bytes, so 4 means 512.
        std::printf("macro capacity: %u bytes\n", info[6] * 128u);
        std::printf("DPI range:      %u to %u\n", minDpi, maxDpi);
        return kExitOk;
    }

    // Run has already kept offset below 0x10000 and offset + length within 0x10000, so the
    // uint16_t cast keeps the offset. Output is sixteen hex bytes per line, and a short last line
    // is still ended.
    int ReadMemory(long slot, long offset, long length) {
        CCommandChannel channel(m_backend);
        if (!OpenSlot(slot, channel)) {
            return kExitDevice;
        }
        std::vector<uint8_t> data(static_cast<size_t>(length));
        const int result = channel.ReadMemory(data, static_cast<uint16_t>(offset));
        if (result != kResultOk) {
            return DeviceError("ReadMemory", result);
        }
        for (size_t i = 0; i < data.size(); ++i) {
            std::printf("%02x%s", data[i], (i % 16 == 15 || i + 1 == data.size()) ? "\n" : " ");
        }
        return kExitOk;
    }

    // Run has already checked that the bytes fit below 0x10000 from the offset.
    int WriteMemory(long slot, long offset, const std::vector<uint8_t>& bytes) {
        CCommandChannel channel(m_backend);
        if (!OpenSlot(slot, channel)) {
            return kExitDevice;
        }
        const int result = channel.WriteMemory(bytes, static_cast<uint16_t>(offset));
        if (result != kResultOk) {
            return DeviceError("WriteMemory", result);
        }
        std::printf("wrote %zu bytes at offset %ld\n", bytes.size(), offset);
        return kExitOk;
    }

    // number -1 means read: the byte at offset 0 is read and printed. A number from 0 to 9 is
    // written to offset 0 as the active profile.
    int Profile(long slot, long number) {
        CCommandChannel channel(m_backend);
        if (!OpenSlot(slot, channel)) {
            return kExitDevice;
        }
        std::array<uint8_t, 1> byte{static_cast<uint8_t>(number)};
        if (number >= 0) {
            const int result = channel.WriteMemory(byte, 0);
            if (result != kResultOk) {
                return DeviceError("WriteMemory", result);
            }
            std::printf("active profile set to %ld\n", number);
            return kExitOk;
        }
        const int result = channel.ReadMemory(byte, 0);
        if (result != kResultOk) {
            return DeviceError("ReadMemory", result);
        }
        std::printf("%u\n", byte[0]);
        return kExitOk;
    }

    // A device object with no default assignments is neither keyboard nor mouse, and that is a
    // usage error. The name table is chosen by size: exactly kKeyboardKeyCount defaults means
    // keyboard names, anything else mouse button names. Each key position is listed with every
    // logical key mapped to it, and then the keys mapped to kNoKeyPosition are listed.
    int Keys(long slot) {
        auto device = OpenDeviceObject(slot);
        if (!device) {
            return kExitDevice;
        }
        const std::span<const SAssignment> defaults = device->DefaultAssignments();
        if (defaults.empty()) {
            std::fprintf(stderr, "orvexctl: slot %ld is not a keyboard or a mouse\n", slot);
            return kExitUsage;
        }
        const int result = device->ReadDevice();
        if (result != kResultOk) {
            return DeviceError("reading the key table", result);
        }
        const std::span<const std::string_view> names =
            defaults.size() == kKeyboardKeyCount
                ? std::span<const std::string_view>(kKeyboardKeyNames)
                : std::span<const std::string_view>(kMouseButtonNames);
        const SKeyTable table = device->KeyTable();
        const std::vector<uint8_t> map = device->KeyPositionMap();
        const size_t positions = device->KeyPositions();
        std::printf("key positions: %zu\n", positions);
        std::printf("pos  assignment  logical keys\n");
        for (size_t p = 0; p < positions; ++p) {
            std::string keys;
            for (size_t key = 0; key < map.size(); ++key) {
                // map[key] is the position of logical key `key`, and several keys may share one
                // position.
                if (map[key] != p) {
                    continue;
                }
                keys += keys.empty() ? "" : ", ";
                keys += std::to_string(key);
                if (key < names.size() && !names[key].empty()) {
                    keys += " " + std::string(names[key]);
                }
            }
            // The key table holds three assignment bytes per position.
            std::printf("%3zu  %02x %02x %02x    %s\n", p, table[p * 3], table[p * 3 + 1],
                        table[p * 3 + 2], keys.empty() ? "-" : keys.c_str());
        }
        std::string unmapped;
        for (size_t key = 0; key < map.size(); ++key) {
            if (map[key] == kNoKeyPosition) {
                unmapped += (unmapped.empty() ? "" : ", ") + std::to_string(key);
            }
        }
        if (!unmapped.empty()) {
            std::printf("without a position: %s\n", unmapped.c_str());
        }
        return kExitOk;
    }

    // The printout is chosen by the number of bytes read. The keyboard and mouse record sizes get
    // full decodes. Any other length of at least kPadLightRecordSize is shown as a profile number
    // followed by light bytes. The raw bytes are always printed afterwards.
    int Record(long slot, long profile) {
        auto device = OpenDeviceObject(slot);
        if (!device) {
            return kExitDevice;
        }
        std::vector<uint8_t> bytes;
        const int result = device->ReadProfileRecord(static_cast<int>(profile), &bytes);
        if (result != kResultOk) {
            return DeviceError("reading the profile record", result);
        }
        std::printf("profile record %ld (%zu bytes read)\n", profile, bytes.size());
        if (bytes.size() == kKeyboardRecordSize) {
            PrintKeyboardRecord(std::span<const uint8_t, kKeyboardRecordSize>(bytes));
        } else if (bytes.size() == kMouseRecordReadSize) {
            PrintMouseRecord(std::span<const uint8_t, kMouseRecordReadSize>(bytes));
        } else if (bytes.size() >= kPadLightRecordSize) {
            std::printf("active profile:   %u\n", bytes[0]);
            SLightState light{};
            // The light bytes start right after the profile number byte.
            std::copy_n(bytes.begin() + 1, light.size(), light.begin());
            PrintLight(light);
        }
        std::printf("bytes:            %s\n", HexBytes(bytes).c_str());
        return kExitOk;
    }

  private:
    // The device object of a bound command slot, with its command channel open.
    std::unique_ptr<CQuorlineUSBDevice> OpenDeviceObject(long slot) {
        Discover();
        const auto& slots = m_discovery.Slots();
        if (slot < 0 || static_cast<size_t>(slot) >= slots.size()) {
            std::fprintf(stderr, "orvexctl: slot %ld does not exist (0 to %zu)\n", slot,
                         slots.size() - 1);
            return nullptr;
        }
        const DeviceInterfaceRow& row = slots[static_cast<size_t>(slot)];
        if (row.connected == 0) {
            std::fprintf(stderr, "orvexctl: no device is bound to slot %ld\n", slot);
            return nullptr;
        }
        // The factory gets the slot's option row, the discovered row, and this tool's storage and
        // backend; a null result means the slot has no device object.
        const int optionRow = OptionRowForSlot(static_cast<int>(slot));
        auto device = CreateDeviceObject(optionRow, row, {m_storage, m_backend, {}});
        if (!device) {
            std::fprintf(stderr,
                         "orvexctl: slot %ld is not the command interface of a keyboard, mouse "
                         "or mouse pad\n",
                         slot);
            return nullptr;
        }
        if (!device->OpenCommandChannel(row)) {
            std::fprintf(stderr, "orvexctl: cannot open %s\n", row.path.c_str());
            return nullptr;
        }
        if (row.type == kTypeReceiver && !CheckLinked(slot, device->CommandChannel())) {
            return nullptr;
        }
        return device;
    }

    std::shared_ptr<hid::IHidBackend> m_backend;
    CDeviceDiscovery m_discovery;
    // Device objects need somewhere to look for documents; these commands open none.
    CStorage m_storage{CStoragePaths::Resolve({}, SStorageEnvironment::FromProcess())};
};

// Leading "--" options are consumed until an argument is not one of them. --help prints usage to
// stdout at once. --hid-bus and --direct are passed on through environment variables, which the
// command groups read. An unknown "--" argument, or --hid-bus with no value, ends option handling
// and is taken as the command, which then fails to match.
int Run(std::vector<std::string_view> args) {
    // Options that apply to every command come first.
    while (!args.empty() && args.front().starts_with("--")) {
        const std::string_view opt = args.front();
        if (opt == "--help") {
            PrintUsage(stdout);
            return kExitOk;
        }
        if (opt == "--hid-bus" && args.size() >= 2) {
            setenv("ORVEX_HID_BUS", std::string(args[1]).c_str(), 1);
            args.erase(args.begin(), args.begin() + 2);
            continue;
        }
        if (opt == "--direct") {
            setenv("ORVEX_DIRECT", "1", 1);
            args.erase(args.begin());
            continue;
        }
        if (opt.starts_with("--hid-bus=")) {
            setenv("ORVEX_HID_BUS", std::string(opt.substr(10)).c_str(), 1);
            args.erase(args.begin());
            continue;
        }
        break;
    }
    if (args.empty()) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const std::string_view command = args[0];
    long slot = 0;
    long offset = 0;
    long length = 0;
    if (command == "devices" && args.size() <= 2) {
        // Any second argument other than --json is a usage error.
        const bool json = args.size() == 2 && args[1] == "--json";
        if (args.size() == 2 && !json) {
            PrintUsage(stderr);
            return kExitUsage;
        }
        // While the application runs, the devices are its: it lists them.
        if (const auto devices = DevicesOfApplication()) {
            return PrintDevices(*devices, json);
        }
        return CTool().Devices(json);
    }
    if (command == "light-control" &&
        (args.size() == 1 || (args.size() == 2 && (args[1] == "on" || args[1] == "off")))) {
        return LightControl(args.size() == 2 ? args[1] : std::string_view());
    }
    if (command == "info" && args.size() == 2 && ParseNumber(args[1], 0, 255, &slot)) {
        return CTool().Info(slot);
    }
    // Length is limited to 1 through 0x10000 - offset, so a read never passes 0xFFFF; offset
    // 0xFFF0 allows at most 16 bytes.
    if (command == "raw" && args.size() == 5 && args[1] == "read-memory" &&
        ParseNumber(args[2], 0, 255, &slot) && ParseNumber(args[3], 0, 0xFFFF, &offset) &&
        ParseNumber(args[4], 1, 0x10000 - offset, &length)) {
        return CTool().ReadMemory(slot, offset, length);
    }
    std::vector<uint8_t> bytes;
    // The size check runs after the hex is parsed, because it needs the byte count.
    if (command == "raw" && args.size() == 5 && args[1] == "write-memory" &&
        ParseNumber(args[2], 0, 255, &slot) && ParseNumber(args[3], 0, 0xFFFF, &offset) &&
        ParseHexBytes(args[4], &bytes) && offset + static_cast<long>(bytes.size()) <= 0x10000) {
        return CTool().WriteMemory(slot, offset, bytes);
    }
    // number stays -1 when no profile is given, and Profile takes that as a read.
    long number = -1;
    if (command == "profile" && (args.size() == 2 || args.size() == 3) &&
        ParseNumber(args[1], 0, 255, &slot) &&
        (args.size() == 2 || ParseNumber(args[2], 0, 9, &number))) {
        return CTool().Profile(slot, number);
    }
    if (command == "keys" && args.size() == 2 && ParseNumber(args[1], 0, 255, &slot)) {
        return CTool().Keys(slot);
    }
    long profile = 0;
    // The profile must lie from 0 to kProfileSlotCount - 1.
    if (command == "record" && args.size() == 3 && ParseNumber(args[1], 0, 255, &slot) &&
        ParseNumber(args[2], 0, kProfileSlotCount - 1, &profile)) {
        return CTool().Record(slot, profile);
    }
    // Commands not handled above are offered to each group in turn, each receiving the full
    // argument list that starts with its command word.
    if (IsApplyCommand(command)) {
        return RunApplyCommand(args);
    }
    if (IsGamemodeCommand(command)) {
        return RunGamemodeCommand(args);
    }
    if (IsLightCommand(command)) {
        return RunLightCommand(args);
    }
    if (IsMacroCommand(command)) {
        return RunMacroCommand(args);
    }
    std::fprintf(stderr, "orvexctl: invalid command line\n\n");
    PrintUsage(stderr);
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // argv[0] is dropped; the views point into argv, which lives for the whole run.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    return Run(std::move(args));
}
