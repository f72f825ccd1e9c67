// orvex-devsim: puts simulated devices on a virtual HID bus and drives them from stdin.

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/sim_device.h"
#include "sim/unique_fd.h"

namespace {

using orvex::sim::CSimDevice;
using orvex::sim::CUniqueFd;
using orvex::sim::Fault;
using orvex::sim::Memory;

// Exit 2 for a wrong command line, 1 when the bus or a device cannot be set up.
constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

// Comma-separated model names, in kModels order, for the usage text and unknown-model errors.
std::string ModelList() {
    std::string list;
    for (const auto& model : orvex::sim::kModels) {
        if (!list.empty()) {
            list += ", ";
        }
        list += model.name;
    }
    return list;
}

// out is stdout for --help and the help command, stderr after a bad command line.
void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: orvex-devsim --bus DIR [--device MODEL ...]\n"
                 "\n"
                 "Puts simulated devices on the virtual HID bus in DIR (created with mode 0700\n"
                 "when missing) and prints one line per interface: device index, file name and\n"
                 "interface path. Then reads commands from stdin, one per line, until \"quit\",\n"
                 "SIGINT, SIGTERM or SIGHUP; at the end of stdin it keeps running until a signal.\n"
                 "\n"
                 "Models: %s\n"
                 "\n"
                 "Commands (N is a device index; numbers are decimal, or hexadecimal with 0x):\n"
                 "  plug MODEL                       add a device and plug it\n"
                 "  unplug N | replug N              take device N off the bus / put it back\n"
                 "  event N CODE                     send an event report (e.g. event 0 0x401);\n"
                 "                                   CODE may be profile (0x401), prompt (0x404),\n"
                 "                                   calibration (0x408) or calibrated (0x409)\n"
                 "  press N POS | release N POS      key event of key position POS\n"
                 "                                   (0x500 + POS, 0x600 + POS)\n"
                 "  key N POS down|up                the same: press or release POS\n"
                 "  fault N KIND [COMMAND [COUNT [SKIP]]]\n"
                 "                                   KIND: none, silent, ff, fe, wrong, stray,\n"
                 "                                   unplug, linkdrop, short; COMMAND -1: any\n"
                 "                                   command\n"
                 "  latency N MS                     delay every reply of device N\n"
                 "  reporttime N US                  wire time of one report each way\n"
                 "  link N 0|1                       link or unlink the receiver's mouse\n"
                 "  poke N MEMORY OFFSET HEX         write bytes into a memory (MEMORY: info,\n"
                 "                                   keys, profile, power, macro, light)\n"
                 "  dump N                           the device's memories as one line of JSON\n"
                 "  list                             show the devices\n"
                 "  quit                             unplug everything and exit\n",
                 ModelList().c_str());
}

// Parses an optional minus, then decimal or 0x hexadecimal, rejecting trailing text and values
// outside T. Example: "0x1F" gives 31; "-1" as size_t gives nullopt; "0x" alone stays decimal and
// fails on the x.
template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    int base = 10;
    // size > 2 requires at least one digit after the prefix.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // text.empty() catches a bare "-"; end must reach the end, so "12ab" is rejected rather than
    // read as 12.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (negative) {
        value = -value;
    }
    // The range is checked after the sign is applied, so ParseNumber<uint8_t>("0x100") fails while
    // "0xFF" gives 255.
    if (!std::in_range<T>(value)) {
        return std::nullopt;
    }
    return static_cast<T>(value);
}

// Maps a KIND word of the fault command to its Fault value; unknown words give nullopt.
std::optional<Fault> ParseFault(std::string_view text) {
    static constexpr std::pair<std::string_view, Fault> kNames[] = {
        {"none", Fault::None},     {"silent", Fault::Silent},      {"ff", Fault::StatusFF},
        {"fe", Fault::StatusFE},   {"wrong", Fault::WrongCommand}, {"stray", Fault::StrayReply},
        {"unplug", Fault::Unplug}, {"linkdrop", Fault::LinkDrop},  {"short", Fault::ShortReply},
    };
    for (const auto& [name, fault] : kNames) {
        if (name == text) {
            return fault;
        }
    }
    return std::nullopt;
}

// Names are tried before numbers, so "profile" and "0x401" give the same code.
std::optional<uint16_t> ParseEventCode(std::string_view text) {
    static constexpr std::pair<std::string_view, uint16_t> kNames[] = {
        {"profile", 0x401},
        {"prompt", 0x404},
        {"calibration", 0x408},
        {"calibrated", 0x409},
    };
    for (const auto& [name, code] : kNames) {
        if (name == text) {
            return code;
        }
    }
    return ParseNumber<uint16_t>(text);
}

// Maps a MEMORY word of the poke command to its Memory value; unknown words give nullopt.
std::optional<Memory> ParseMemory(std::string_view text) {
    static constexpr std::pair<std::string_view, Memory> kNames[] = {
        {"info", Memory::DeviceInfo}, {"keys", Memory::KeyTable}, {"profile", Memory::Profile},
        {"power", Memory::Power},     {"macro", Memory::Macro},   {"light", Memory::Light},
    };
    for (const auto& [name, memory] : kNames) {
        if (name == text) {
            return memory;
        }
    }
    return std::nullopt;
}

// Two hex digits per byte, in order: "0aFF" gives {0x0A, 0xFF}. Empty or odd-length text is
// rejected.
std::optional<std::vector<uint8_t>> ParseHex(std::string_view text) {
    if (text.empty() || text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        uint8_t value = 0;
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (error != std::errc() || end != text.data() + i + 2) {
            return std::nullopt;
        }
        bytes.push_back(value);
    }
    return bytes;
}

// Owns the simulated devices; a device's index is its position in m_devices, and entries are never
// removed, so unplugging keeps every index valid.
class CDevsim {
  public:
    explicit CDevsim(std::filesystem::path bus) : m_bus(std::move(bus)) {}

    // Plugs a new device of that model and prints its interfaces; failures go to `errors`.
    bool Add(std::string_view model, std::FILE* errors) {
        // Create gives null for a model name it does not know.
        auto device = CSimDevice::Create(model);
        if (!device) {
            std::fprintf(errors, "error: unknown model \"%.*s\" (known: %s)\n",
                         static_cast<int>(model.size()), model.data(), ModelList().c_str());
            return false;
        }
        // The last light frame, for "orvexctl light SLOT".
        device->SetLightFile(true);
        // A device that fails to plug is dropped before it gets an index.
        if (!device->Plug(m_bus)) {
            std::fprintf(errors, "error: cannot plug %.*s on %s\n", static_cast<int>(model.size()),
                         model.data(), m_bus.c_str());
            return false;
        }
        m_devices.push_back(std::move(device));
        PrintInterfaces(m_devices.size() - 1);
        return true;
    }

    // Runs one command line; false when it asks to quit.
    bool Execute(const std::string& line) {
        // Splits on whitespace, so extra spaces between words do not matter.
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;) {
            words.push_back(word);
        }
        if (words.empty()) {
            return true;
        }
        const std::string& verb = words[0];
        if (verb == "quit") {
            return false;
        }
        // list, plug and help need no device; every other verb takes the device index as its
        // second word.
        if (verb == "list" && words.size() == 1) {
            List();
        } else if (verb == "plug" && words.size() == 2) {
            Add(words[1], stdout);
        } else if (verb == "help") {
            PrintUsage(stdout);
        } else if (words.size() < 2) {
            Error("unknown command or missing arguments: " + line);
        } else if (CSimDevice* device = Find(words[1])) {
            DeviceCommand(*device, words);
        }
        // Flushed after each command so a process driving stdin reads the reply before it sends
        // the next line.
        std::fflush(stdout);
        return true;
    }

    void UnplugAll() {
        for (const auto& device : m_devices) {
            device->Unplug();
        }
    }

  private:
    // Replies go to stdout, one line per command, so a driver can pair each reply with its
    // command.
    static void Ok() { std::printf("ok\n"); }
    static void Error(const std::string& message) { std::printf("error: %s\n", message.c_str()); }

    // Accepts a decimal or 0x index; anything that is not an existing index prints an error and
    // gives null.
    CSimDevice* Find(const std::string& text) {
        const auto index = ParseNumber<size_t>(text);
        if (!index || *index >= m_devices.size()) {
            Error("no device " + text);
            return nullptr;
        }
        return m_devices[*index].get();
    }

    void DeviceCommand(CSimDevice& device, const std::vector<std::string>& words) {
        const std::string& verb = words[0];
        if (verb == "unplug" && words.size() == 2) {
            device.Unplug();
            Ok();
        } else if (verb == "replug" && words.size() == 2) {
            device.Plug(m_bus) ? Ok() : Error("cannot plug again");
        } else if (verb == "event" && words.size() == 3) {
            const auto code = ParseEventCode(words[2]);
            if (!code) {
                Error("bad event code " + words[2]);
                return;
            }
            // SendEvent returns how many hosts the event reached, printed after ok.
            std::printf("ok, %zu host(s) reached\n", device.SendEvent(*code));
        } else if (verb == "fault" && words.size() >= 3 && words.size() <= 6) {
            const auto kind = ParseFault(words[2]);
            // Missing optional words become engaged optionals holding their defaults (COMMAND -1
            // for any command, COUNT -1, SKIP 0), so the check below fails only on words that do
            // not parse.
            const auto command = words.size() > 3 ? ParseNumber<int>(words[3]) : -1;
            const auto count = words.size() > 4 ? ParseNumber<int>(words[4]) : -1;
            const auto skip = words.size() > 5 ? ParseNumber<int>(words[5]) : 0;
            if (!kind || !command || !count || !skip) {
                Error("bad fault: fault N KIND [COMMAND [COUNT [SKIP]]]");
                return;
            }
            device.SetFault(*kind, *command, *count, *skip);
            Ok();
        } else if (verb == "latency" && words.size() == 3) {
            const auto ms = ParseNumber<int>(words[2]);
            if (!ms || *ms < 0) {
                Error("bad latency " + words[2]);
                return;
            }
            device.SetLatency(std::chrono::milliseconds(*ms));
            Ok();
        } else if ((verb == "press" || verb == "release") && words.size() == 3) {
            // Positions are parsed as uint8_t, so anything above 255 is a bad position.
            const auto position = ParseNumber<uint8_t>(words[2]);
            if (!position) {
                Error("bad key position " + words[2]);
                return;
            }
            std::printf("ok, %zu host(s) reached\n",
                        device.SendKeyEvent(*position, verb == "press"));
        } else if (verb == "key" && words.size() == 4 && (words[3] == "down" || words[3] == "up")) {
            // Same as press and release, with down or up as the last word choosing the direction.
            const auto position = ParseNumber<uint8_t>(words[2]);
            if (!position) {
                Error("bad key position " + words[2]);
                return;
            }
            std::printf("ok, %zu host(s) reached\n",
                        device.SendKeyEvent(*position, words[3] == "down"));
        } else if (verb == "reporttime" && words.size() == 3) {
            const auto us = ParseNumber<int>(words[2]);
            if (!us || *us < 0) {
                Error("bad report time " + words[2]);
                return;
            }
            device.SetReportTime(std::chrono::microseconds(*us));
            Ok();
        } else if (verb == "poke" && words.size() == 5) {
            const auto memory = ParseMemory(words[2]);
            // The offset is checked against the memory's size by Write, not here.
            const auto offset = ParseNumber<size_t>(words[3]);
            const auto bytes = ParseHex(words[4]);
            if (!memory || !offset || !bytes) {
                Error("bad poke: poke N MEMORY OFFSET HEX");
                return;
            }
            // Write reports false when the bytes would fall outside the chosen memory.
            device.Write(*memory, *offset, *bytes) ? Ok() : Error("outside the memory");
        } else if (verb == "dump" && words.size() == 2) {
            std::printf("%s\n", device.MemoryJson().c_str());
        } else if (verb == "link" && words.size() == 3 && (words[2] == "0" || words[2] == "1")) {
            // Only 0 and 1 are accepted; SetLinked reports false for models without a link.
            device.SetLinked(words[2] == "1") ? Ok() : Error("this model has no link");
        } else {
            Error("unknown command or wrong arguments: " + verb);
        }
    }

    // Two lines per device, command interface then event interface, each as index, file name and
    // path, flushed at once.
    void PrintInterfaces(size_t index) const {
        const CSimDevice& device = *m_devices[index];
        std::printf("%zu %s %s\n", index, device.CommandName().c_str(),
                    device.CommandPath().c_str());
        std::printf("%zu %s %s\n", index, device.EventName().c_str(), device.EventPath().c_str());
        std::fflush(stdout);
    }

    // One line per device: index, model, plugged state and both interface names.
    void List() const {
        for (size_t i = 0; i < m_devices.size(); ++i) {
            const CSimDevice& device = *m_devices[i];
            std::printf("%zu %.*s %s %s %s\n", i, static_cast<int>(device.Model().name.size()),
                        device.Model().name.data(), device.IsPlugged() ? "plugged" : "unplugged",
                        device.CommandName().c_str(), device.EventName().c_str());
        }
    }

    std::filesystem::path m_bus;
    std::vector<std::unique_ptr<CSimDevice>> m_devices;
};

// Makes the bus directory (0700) when missing; an existing one must be a usable directory.
bool PrepareBus(const std::filesystem::path& bus) {
    // EEXIST is accepted so an existing bus can be reused; its mode is left as it is.
    if (::mkdir(bus.c_str(), 0700) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "orvex-devsim: cannot create %s: %s\n", bus.c_str(),
                     std::strerror(errno));
        return false;
    }
    struct stat info {};
    // What mkdir found may be a file rather than a directory, so the type is checked.
    if (::stat(bus.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "orvex-devsim: %s is not a directory\n", bus.c_str());
        return false;
    }
    // Write and search permission are both needed to create the devices' entries inside.
    if (::access(bus.c_str(), W_OK | X_OK) != 0) {
        std::fprintf(stderr, "orvex-devsim: %s is not writable\n", bus.c_str());
        return false;
    }
    return true;
}

// Reads stdin commands until quit or a signal; at the end of stdin only a signal ends it.
void CommandLoop(CDevsim& sim, int signalFd) {
    // Once stdin ends, its poll entry gets fd -1, which poll ignores, so only the signal fd can
    // wake the loop.
    bool inputOpen = true;
    std::string pending;
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {inputOpen ? STDIN_FILENO : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // A pending signal ends the loop without being read; main then unplugs everything.
        if (fds[0].revents != 0) {
            return;
        }
        if (fds[1].revents == 0) {
            continue;
        }
        // Reads whatever is there, up to 4096 bytes, which may end mid-line.
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // End of input or a read error: a last line without a newline still runs, then the loop
        // waits only for a signal.
        if (got <= 0) {
            inputOpen = false;
            if (!pending.empty() && !sim.Execute(pending)) {
                return;
            }
            pending.clear();
            continue;
        }
        pending.append(buffer, static_cast<size_t>(got));
        // Runs every complete line and keeps the unterminated rest: after reading "list\nplu",
        // list runs and "plu" waits for more input.
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!sim.Execute(line)) {
                return;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path bus;
    std::vector<std::string> models;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        // --bus and --device take the next argument; given last with no value they fall through to
        // the unexpected-argument error. A later --bus replaces an earlier one.
        if ((arg == "--bus" || arg == "--device") && i + 1 < argc) {
            if (arg == "--bus") {
                bus = argv[++i];
            } else {
                models.emplace_back(argv[++i]);
            }
            continue;
        }
        std::fprintf(stderr, "orvex-devsim: unexpected argument \"%s\"\n", argv[i]);
        PrintUsage(stderr);
        return kExitUsage;
    }
    if (bus.empty()) {
        std::fprintf(stderr, "orvex-devsim: --bus DIR is required\n");
        PrintUsage(stderr);
        return kExitUsage;
    }
    // Models are checked before the bus is made, so a mistyped model leaves nothing created.
    for (const std::string& model : models) {
        if (orvex::sim::FindModel(model) == nullptr) {
            std::fprintf(stderr, "orvex-devsim: unknown model \"%s\" (known: %s)\n", model.c_str(),
                         ModelList().c_str());
            return kExitUsage;
        }
    }
    if (!PrepareBus(bus)) {
        return kExitFailure;
    }

    // Blocked before any device thread starts, so that every thread inherits the mask and the
    // signals arrive only through the signalfd.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) {
        return kExitFailure;
    }
    // SFD_CLOEXEC keeps the signal fd out of any child process.
    const CUniqueFd signalFd(::signalfd(-1, &signals, SFD_CLOEXEC));
    if (!signalFd.Valid()) {
        std::fprintf(stderr, "orvex-devsim: cannot watch signals\n");
        return kExitFailure;
    }

    // A reader of stdout that goes away must not kill the devices mid-transfer.
    ::signal(SIGPIPE, SIG_IGN);

    CDevsim sim(bus);
    // Devices are added in command-line order, getting indexes 0, 1, ...; if one fails, those
    // already plugged are unplugged before exit.
    for (const std::string& model : models) {
        if (!sim.Add(model, stderr)) {
            // Flushes the interface lines already printed for the earlier devices before exiting.
            std::fflush(stdout);
            sim.UnplugAll();
            return kExitFailure;
        }
    }
    CommandLoop(sim, signalFd.Get());
    // Reached after quit, a signal or a poll failure; every device leaves the bus before exit.
    sim.UnplugAll();
    return 0;
}
