// orvexctl: the command-line front end of ORVEX, for scripting and diagnostics.

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "devices/catalogue.h"
#include "devices/discovery.h"
#include "hid/hid_backend.h"
#include "protocol/command_channel.h"

namespace {

using namespace orvex;

constexpr int kExitOk = 0;
constexpr int kExitDevice = 1;
constexpr int kExitUsage = 2;

void PrintUsage(FILE* out) {
    std::fputs(
        "usage: orvexctl [--hid-bus DIR] COMMAND [ARGS]\n"
        "\n"
        "commands:\n"
        "  devices [--json]                  discover devices and list the bound slots\n"
        "  info SLOT                         read the device information of a slot\n"
        "  raw read-memory SLOT OFFSET LENGTH\n"
        "                                    read profile memory (numbers: decimal or 0x..)\n"
        "  raw write-memory SLOT OFFSET HEX  write bytes (hex digits) into profile memory\n"
        "  profile SLOT [N]                  show or set the active profile number\n"
        "\n"
        "ORVEX_HID_BUS=DIR (or --hid-bus DIR) selects a virtual HID bus instead of hidraw.\n",
        out);
}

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

bool ParseNumber(std::string_view text, long min, long max, long* value) {
    if (text.empty()) {
        return false;
    }
    std::string s(text);
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 0);
    if (errno != 0 || end == s.c_str() || *end != '\0' || v < min || v > max) {
        return false;
    }
    *value = v;
    return true;
}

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

int DeviceError(const char* what, int code) {
    std::fprintf(stderr, "orvexctl: %s failed: result %d (%s)\n", what, code, ResultCodeText(code));
    return kExitDevice;
}

class CTool {
  public:
    CTool() : m_backend(hid::MakeDefaultBackend()), m_discovery(m_backend) {}

    void Discover() {
        if (!m_discovery.Pass(nullptr, nullptr)) {
            std::fprintf(stderr, "orvexctl: the HID interfaces could not be enumerated\n");
        }
    }

    int Devices(bool json) {
        Discover();
        const auto& slots = m_discovery.Slots();
        if (json) {
            std::printf("[");
            bool first = true;
            for (size_t i = 0; i < slots.size(); ++i) {
                if (slots[i].connected == 0) {
                    continue;
                }
                std::printf(
                    "%s\n  {\"slot\": %zu, \"type\": %d, \"type_name\": \"%s\", "
                    "\"role\": %d, \"role_name\": \"%s\", \"path\": \"%s\"}",
                    first ? "" : ",", i, slots[i].type, TypeName(slots[i].type), slots[i].role,
                    RoleName(slots[i].role), JsonEscape(slots[i].path).c_str());
                first = false;
            }
            std::printf("%s]\n", first ? "" : "\n");
            return kExitOk;
        }
        int count = 0;
        for (size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].connected == 0) {
                continue;
            }
            std::printf("%2zu  %-8s  %-15s  %s\n", i, TypeName(slots[i].type),
                        RoleName(slots[i].role), slots[i].path.c_str());
            ++count;
        }
        if (count == 0) {
            std::printf("no device connected\n");
        }
        return kExitOk;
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
        if (row.role == kRoleEvent) {
            std::fprintf(stderr,
                         "orvexctl: slot %ld is an event interface, not a command "
                         "interface\n",
                         slot);
            return false;
        }
        channel.SetIdentity(row.vendorId, row.productId, kCommandUsage, kCommandUsagePage);
        if (row.type == kTypeReceiver) {
            channel.SetMode(2);
        }
        if (!channel.OpenTransport(row.path)) {
            std::fprintf(stderr, "orvexctl: cannot open %s\n", row.path.c_str());
            return false;
        }
        return true;
    }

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
        const unsigned maxDpi = info[12] | (info[13] << 8);
        const unsigned minDpi = info[14] | (info[15] << 8);
        std::printf("key positions:  %u\n", info[5]);
        std::printf("macro capacity: %u bytes\n", info[6] * 128u);
        std::printf("DPI range:      %u to %u\n", minDpi, maxDpi);
        return kExitOk;
    }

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

  private:
    std::shared_ptr<hid::IHidBackend> m_backend;
    CDeviceDiscovery m_discovery;
};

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
        const bool json = args.size() == 2 && args[1] == "--json";
        if (args.size() == 2 && !json) {
            PrintUsage(stderr);
            return kExitUsage;
        }
        return CTool().Devices(json);
    }
    if (command == "info" && args.size() == 2 && ParseNumber(args[1], 0, 255, &slot)) {
        return CTool().Info(slot);
    }
    if (command == "raw" && args.size() == 5 && args[1] == "read-memory" &&
        ParseNumber(args[2], 0, 255, &slot) && ParseNumber(args[3], 0, 0xFFFF, &offset) &&
        ParseNumber(args[4], 1, 0x10000 - offset, &length)) {
        return CTool().ReadMemory(slot, offset, length);
    }
    std::vector<uint8_t> bytes;
    if (command == "raw" && args.size() == 5 && args[1] == "write-memory" &&
        ParseNumber(args[2], 0, 255, &slot) && ParseNumber(args[3], 0, 0xFFFF, &offset) &&
        ParseHexBytes(args[4], &bytes) && offset + static_cast<long>(bytes.size()) <= 0x10000) {
        return CTool().WriteMemory(slot, offset, bytes);
    }
    long number = -1;
    if (command == "profile" && (args.size() == 2 || args.size() == 3) &&
        ParseNumber(args[1], 0, 255, &slot) &&
        (args.size() == 2 || ParseNumber(args[2], 0, 9, &number))) {
        return CTool().Profile(slot, number);
    }
    std::fprintf(stderr, "orvexctl: invalid command line\n\n");
    PrintUsage(stderr);
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    return Run(std::move(args));
}
