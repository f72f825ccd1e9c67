/*
 * Implements the `light` command. RunLightCommand parses the slot and the verb, then calls Show,
 * Set or Play on a CLightTool. Every verb first looks the slot up in the static catalogue
 * (Describe, through SlotLight) to learn which profile-document element holds its light setting
 * and how its frames are laid out. Show and Play also need a device bound to that slot by a live
 * discovery pass (Bound). Set and Play read the light record from the selected game mode's
 * document, found after the data folder is seeded; Set writes it back, and Play feeds it to an
 * engine whose frames a stream sends over the slot's command channel.
 */
#include "light_commands.h"
#include "cli_support.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "devices/catalogue.h"
#include "devices/device_factory.h"
#include "devices/discovery.h"
#include "gamemodes/game_mode_store.h"
#include "lighting/light_engine.h"
#include "lighting/light_output.h"
#include "lighting/light_settings.h"
#include "lighting/light_stream.h"
#include "profiles/json_file.h"
#include "profiles/json_value.h"
#include "profiles/profile_data.h"
#include "profiles/seeding.h"
#include "profiles/storage.h"
#include "protocol/command_channel.h"

namespace orvex {
namespace {

using cli::kExitFailed;
using cli::kExitOk;
using cli::kExitUsage;
// Play length when `play` has no SECONDS argument; an explicit value is accepted only from 1 to
// kMaxPlaySeconds.
constexpr long kDefaultPlaySeconds = 5;
constexpr long kMaxPlaySeconds = 3600;

// Accepts exactly six hex digits in either case, optionally after one '#'. Digits build up four
// bits at a time, and the byte casts below keep the low byte of each shift, so "#1A2B3C" gives
// 0x1A2B3C and red 0x1A, green 0x2B, blue 0x3C. On any other input *colour is left untouched and
// the result is false.
bool ParseColour(std::string_view text, SRgb* colour) {
    if (text.starts_with('#')) {
        text.remove_prefix(1);
    }
    if (text.size() != 6) {
        return false;
    }
    uint32_t value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return false;
        }
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    *colour = {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
               static_cast<uint8_t>(value)};
    return true;
}

// What a command slot of the catalogue lights, and how its frames are laid out.
struct SSlotLight {
    // Keyboard and Mouse map each key or LED through a position table into the frame; Identity
    // reads LED n from the frame's n-th RGB triplet.
    enum class ELayout { Keyboard, Mouse, Identity };
    ELayout layout = ELayout::Identity;
    // The element of the profile document that holds its light setting.
    int documentIndex = 0;
    // The main window's engine kind; none for a device object.
    std::optional<ELightKind> kind;
    // family and ledCount are set only for device-object slots, where Play passes them to
    // CObjectLightEngine; command slots keep these defaults.
    EObjectFamily family = EObjectFamily::Mouse;
    int ledCount = 0;
};

// Command-role rows choose the engine kind by device type, with receivers counted as mice; mouse
// pads and hubs keep the Identity layout, and the document index follows from the kind.
// Object-command and mouse-pad-object rows have no kind. Their option row comes from the slot, or
// is 2 for a mouse-pad object, and that row gives the element and LED count. Any other role, or
// any other command type, lights nothing and yields nullopt.
std::optional<SSlotLight> SlotLight(const DeviceInterfaceRow& row, int slot) {
    SSlotLight light;
    if (row.role == kRoleCommand) {
        switch (row.type) {
            case kTypeKeyboard:
                light.kind = ELightKind::Keyboard;
                light.layout = SSlotLight::ELayout::Keyboard;
                break;
            case kTypeMouse:
            case kTypeReceiver:
                light.kind = ELightKind::Mouse;
                light.layout = SSlotLight::ELayout::Mouse;
                break;
            case kTypeMousePad:
                light.kind = ELightKind::MousePad;
                break;
            case kTypeHub:
                light.kind = ELightKind::Hub;
                break;
            default:
                return std::nullopt;
        }
        light.documentIndex = DocumentIndexOf(*light.kind);
        return light;
    }
    if (row.role != kRoleObjectCommand && row.role != kRoleMousePadObject) {
        return std::nullopt;
    }
    const int option = row.role == kRoleMousePadObject ? 2 : OptionRowForSlot(slot);
    // Rejects option rows that are negative or beyond kDeviceOptions, so the table lookup below
    // stays in range.
    if (option < 0 || static_cast<size_t>(option) >= kDeviceOptions.size()) {
        return std::nullopt;
    }
    light.documentIndex = kDeviceOptions[static_cast<size_t>(option)].documentIndex;
    light.ledCount = kDevicePages[static_cast<size_t>(option)].ledCount;
    // Any type that is neither keyboard nor mouse pad falls into the mouse family.
    light.family = row.type == kTypeKeyboard   ? EObjectFamily::Keyboard
                   : row.type == kTypeMousePad ? EObjectFamily::MousePad
                                               : EObjectFamily::Mouse;
    return light;
}

// Holds the context by reference, so the context must outlive the tool. m_storage is built from
// the context's paths and serves every document lookup.
class CLightTool {
  public:
    explicit CLightTool(const SLightCommandContext& context)
        : m_context(context), m_storage(context.paths) {}

    int Show(long slot);
    int Set(long slot, const std::vector<std::string_view>& options);
    int Play(long slot, long seconds);

  private:
    cli::CReporter Report() const { return {m_context.out, m_context.err}; }

    // The catalogue row of a command slot and what it lights; false (with the reason) when
    // the slot lights nothing.
    bool Describe(long slot, DeviceInterfaceRow* row, SSlotLight* light);
    // The bound slot's row from a discovery pass.
    bool Bound(long slot, DeviceInterfaceRow* row);
    // The document of the selected game mode, the data folder seeded first.
    bool SelectedDocument(std::filesystem::path* path);

    const SLightCommandContext& m_context;
    CStorage m_storage;
};

// Builds the static catalogue afresh on each call and checks the slot against its size, whatever
// limit the caller already applied. The row written here is the catalogue's; Show and Play then
// let Bound overwrite it with the discovered row.
bool CLightTool::Describe(long slot, DeviceInterfaceRow* row, SSlotLight* light) {
    const std::vector<DeviceInterfaceRow> catalogue = MakeSlotList();
    if (slot < 0 || static_cast<size_t>(slot) >= catalogue.size()) {
        Report().Fail("slot %ld does not exist (0 to %zu)", slot, catalogue.size() - 1);
        return false;
    }
    *row = catalogue[static_cast<size_t>(slot)];
    const std::optional<SSlotLight> found = SlotLight(*row, static_cast<int>(slot));
    if (!found) {
        Report().Fail("slot %ld is not the command interface of a lit device", slot);
        return false;
    }
    *light = *found;
    return true;
}

// Runs one discovery pass with the context's backend and copies the discovered row over *row, so
// the live path and identifiers are used from then on. It indexes the slot list directly; every
// caller runs it only after Describe has accepted the slot.
bool CLightTool::Bound(long slot, DeviceInterfaceRow* row) {
    if (!m_context.backend) {
        Report().Fail("no device access");
        return false;
    }
    CDeviceDiscovery discovery(m_context.backend);
    discovery.Pass(nullptr, nullptr);
    const DeviceInterfaceRow& bound = discovery.Slots()[static_cast<size_t>(slot)];
    if (bound.connected == 0) {
        Report().Fail("no device is bound to slot %ld", slot);
        return false;
    }
    *row = bound;
    return true;
}

// Creates and seeds the data folder before loading the game modes. A selected index at or beyond
// the count falls back to mode 0, so a stored selection of 7 with 3 modes picks mode 0. An empty
// document path counts as failure.
bool CLightTool::SelectedDocument(std::filesystem::path* path) {
    if (!m_storage.Paths().EnsureDataDir()) {
        Report().Fail("the data folder %s cannot be created", m_storage.Paths().DataDir().c_str());
        return false;
    }
    SeedDataFolder(m_storage, nullptr);
    const CSystemClock clock;
    CGameModeStore store(m_storage, clock);
    store.Load();
    if (store.Count() == 0) {
        Report().Fail("there are no game modes");
        return false;
    }
    const int index = store.SelectedIndex() < store.Count() ? store.SelectedIndex() : 0;
    *path = store.DocumentPath(index);
    if (path->empty()) {
        Report().Fail("the selected game mode has no document");
        return false;
    }
    return true;
}

// Needs a catalogue description, a bound device and a virtual bus directory, because the frame is
// read from the simulator's files and not from the device. It finds the bus's .json description
// whose "path" equals the bound row's path and reads the .light file with the same stem. It
// decodes that file's "frame" hex string into bytes, then prints three bytes per key or LED in the
// order the slot's layout gives.
int CLightTool::Show(long slot) {
    DeviceInterfaceRow row;
    SSlotLight light;
    if (!Describe(slot, &row, &light) || !Bound(slot, &row)) {
        return kExitFailed;
    }
    if (m_context.busDirectory.empty()) {
        return Report().Fail("the last frame is known only for devices on a virtual HID bus");
    }
    // The interface description that names this path, and the light file beside it.
    std::filesystem::path lightFile;
    std::error_code ec;
    // The error_code overload keeps a missing or unreadable bus directory from throwing; the loop
    // then finds nothing.
    for (const auto& entry : std::filesystem::directory_iterator(m_context.busDirectory, ec)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        if (ReadString(readjsonFile(entry.path()), "path") == row.path) {
            lightFile = entry.path();
            lightFile.replace_extension(".light");
            break;
        }
    }
    // With no matching description, state stays a null Json::Value and fails the object check
    // below.
    const Json::Value state = lightFile.empty() ? Json::Value() : readjsonFile(lightFile);
    if (!state.isObject()) {
        return Report().Fail("no light frame is recorded for slot %ld", slot);
    }
    const std::string hex = ReadString(state, "frame");
    std::vector<uint8_t> bytes;
    // Two characters make one byte; a trailing odd character is ignored, so "ff00a" gives two
    // bytes.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    }
    Report().Out("slot %ld: %d complete frames, %d partial, last frame %zu bytes\n", slot,
                 ReadInt(state, "complete"), ReadInt(state, "partial"), bytes.size());
    // Prints the RGB triplet at frame position `position` under the key or LED number `index`. A
    // position whose bytes run past the frame prints a dash: position 10 needs bytes 30 to 32, so
    // a 30-byte frame shows "-".
    const auto print = [&](const char* label, size_t index, size_t position) {
        if (3 * position + 2 >= bytes.size()) {
            Report().Out("%s %3zu  -\n", label, index);
            return;
        }
        const uint8_t r = bytes[3 * position];
        const uint8_t g = bytes[3 * position + 1];
        const uint8_t b = bytes[3 * position + 2];
        Report().Out("%s %3zu  pos %3zu  #%02X%02X%02X  (%3u, %3u, %3u)\n", label, index, position,
                     r, g, b, r, g, b);
    };
    switch (light.layout) {
        case SSlotLight::ELayout::Keyboard:
            // Keys are listed in table order, each reading the frame position its table entry
            // names.
            for (size_t key = 0; key < kKeyboardPositionTable.size(); ++key) {
                print("key", key, kKeyboardPositionTable[key]);
            }
            break;
        case SSlotLight::ELayout::Mouse:
            for (size_t entry = 0; entry < kMousePositionTable.size(); ++entry) {
                // Mouse entries equal to kNoPosition have no place in the frame and are reported
                // as not sent.
                if (kMousePositionTable[entry] == kNoPosition) {
                    Report().Out("led %3zu  not sent\n", entry);
                    continue;
                }
                print("led", entry, kMousePositionTable[entry]);
            }
            break;
        case SSlotLight::ELayout::Identity:
            // Identity prints every whole triplet; one or two trailing bytes are left out.
            for (size_t led = 0; led < bytes.size() / 3; ++led) {
                print("led", led, led);
            }
            break;
    }
    return kExitOk;
}

// Needs only the catalogue description, not a bound device, because it edits the selected game
// mode's document. The element at light.documentIndex is read and decoded into a record. Each
// option/value pair then changes the record in turn, so a later pair overrides an earlier one for
// the same field. The record is encoded back, stored, and printed.
int CLightTool::Set(long slot, const std::vector<std::string_view>& options) {
    DeviceInterfaceRow row;
    SSlotLight light;
    if (!Describe(slot, &row, &light)) {
        return kExitFailed;
    }
    std::filesystem::path path;
    if (!SelectedDocument(&path)) {
        return kExitFailed;
    }
    CBasicProfiledata data(m_storage, light.documentIndex);
    Json::Value element = data.Load(path);
    if (!element.isObject()) {
        return Report().Fail("the document %s cannot be read", path.c_str());
    }
    SLightRecord record = LightRecordFromElement(element);
    // RunLightCommand passes only an even, non-zero number of arguments here, so stepping by two
    // always finds each option's value.
    for (size_t i = 0; i + 1 < options.size(); i += 2) {
        const std::string_view option = options[i];
        const std::string_view value = options[i + 1];
        long number = 0;
        SRgb colour;
        // Ranges: effect 0-255, brightness 0-3, speed 0-2, multi and direction 0 or 1. An unknown
        // option or an out-of-range value takes the error branch, and nothing is stored, not even
        // the pairs that parsed before it.
        if (option == "--effect" && cli::ParseInteger(value, 0, 255, &number)) {
            record.effect = static_cast<uint8_t>(number);
        } else if (option == "--brightness" && cli::ParseInteger(value, 0, 3, &number)) {
            record.brightness = static_cast<uint8_t>(number);
        } else if (option == "--speed" && cli::ParseInteger(value, 0, 2, &number)) {
            record.speed = static_cast<uint8_t>(number);
        } else if (option == "--multi" && cli::ParseInteger(value, 0, 1, &number)) {
            record.multiColor = static_cast<uint8_t>(number);
        } else if (option == "--direction" && cli::ParseInteger(value, 0, 1, &number)) {
            record.direction = static_cast<uint8_t>(number);
        } else if ((option == "--colour" || option == "--color") && ParseColour(value, &colour)) {
            record.red = colour.red;
            record.green = colour.green;
            record.blue = colour.blue;
        } else {
            std::fprintf(m_context.err, "orvexctl: invalid option %.*s %.*s\n",
                         static_cast<int>(option.size()), option.data(),
                         static_cast<int>(value.size()), value.data());
            return kExitUsage;
        }
    }
    // The record goes back into the element object that was loaded, and the whole element is then
    // stored to the document path.
    StoreLightRecord(element, record);
    if (data.StoreElement(element, path) != EStoreResult::Stored) {
        return Report().Fail("the document %s could not be written", path.c_str());
    }
    Report().Out(
        "light of slot %ld (element %d): effect %u, brightness %u, speed %u, colour "
        "#%02X%02X%02X, multi-colour %u, direction %u\n",
        slot, light.documentIndex, record.effect, record.brightness, record.speed, record.red,
        record.green, record.blue, record.multiColor, record.direction);
    return kExitOk;
}

// Needs a bound device and the selected game mode's record. A device object (no kind) gets
// CObjectLightEngine sized from its family and LED count; each command kind gets its own engine.
// The slot's command channel is then opened, engine and stream run on a steady clock for
// `seconds`, and the stream is stopped before the engine. The exit code is a failure if any frame
// failed.
int CLightTool::Play(long slot, long seconds) {
    DeviceInterfaceRow row;
    SSlotLight light;
    if (!Describe(slot, &row, &light) || !Bound(slot, &row)) {
        return kExitFailed;
    }
    std::filesystem::path path;
    if (!SelectedDocument(&path)) {
        return kExitFailed;
    }
    CBasicProfiledata data(m_storage, light.documentIndex);
    const SLightRecord record = LightRecordFromElement(data.Load(path));

    // No start delay: the device is there already.
    SLightThreadTiming timing = light.kind ? KindThreadTiming(*light.kind) : ObjectThreadTiming();
    timing.startDelay = std::chrono::milliseconds(0);
    timing.exitTrace = "";
    std::unique_ptr<CLightEngine> engine;
    if (!light.kind) {
        engine = std::make_unique<CObjectLightEngine>(light.family, light.ledCount, timing);
    } else if (*light.kind == ELightKind::Keyboard) {
        engine = std::make_unique<CKeyboardLightEngine>(timing);
    } else if (*light.kind == ELightKind::Mouse) {
        engine = std::make_unique<CMouseLightEngine>(timing);
    } else if (*light.kind == ELightKind::MousePad) {
        engine = std::make_unique<CMousePadLightEngine>(timing);
    } else {
        engine = std::make_unique<CHubLightEngine>(timing);
    }
    CCommandChannel channel(m_context.backend);
    channel.SetIdentity(row.vendorId, row.productId, kCommandUsage, kCommandUsagePage);
    // For a receiver the channel is put in mode 2 before the transport opens, and the user is told
    // that no light frames go out.
    if (row.type == kTypeReceiver) {
        channel.SetMode(2);
        Report().Out("slot %ld is reached through a wireless receiver: no light frames go out\n",
                     slot);
    }
    if (!channel.OpenTransport(row.path)) {
        return Report().Fail("cannot open %s", row.path.c_str());
    }
    // The engine gets its record and connected state and is started before the stream that reads
    // it; at the end it is stopped after that stream.
    engine->SetRecord(record);
    engine->SetConnected(true);
    CChannelLightSink sink(channel);
    CLightStream stream(*engine, sink);
    stream.SetArmed(true);
    CSteadyLightClock clock;
    engine->Start(clock);
    stream.Start(clock);
    Report().Out("playing effect %u of slot %ld for %ld s\n", record.effect, slot, seconds);
    // This stop_source is never requested, so the wait is not cut short by a stop request.
    std::stop_source wait;
    clock.WaitFor(std::chrono::seconds(seconds), wait.get_token());
    stream.Stop();
    engine->Stop();
    Report().Out("%llu frames sent, %llu failed\n",
                 static_cast<unsigned long long>(stream.SentFrames()),
                 static_cast<unsigned long long>(stream.FailedFrames()));
    return stream.FailedFrames() == 0 ? kExitOk : kExitFailed;
}

// Prints only the light usage lines, with no error line, and returns the usage exit code.
int Usage(const SLightCommandContext& context) {
    PrintLightUsage(context.err);
    return kExitUsage;
}

}  // namespace

bool IsLightCommand(std::string_view command) {
    return command == "light";
}

void PrintLightUsage(std::FILE* out) {
    std::fputs(
        "  light SLOT                        the last light frame the device received, per LED\n"
        "                                    (virtual HID bus)\n"
        "  light SLOT set [--effect N] [--brightness 0-3] [--speed 0-2] [--colour RRGGBB]\n"
        "                 [--multi 0|1] [--direction 0|1]\n"
        "                                    light setting of the slot's device in the selected\n"
        "                                    game mode\n"
        "  light SLOT play [SECONDS]         stream that setting to the device (default 5 s)\n",
        out);
}

// Builds the context from the process: storage paths from its environment, the default HID
// backend, and the virtual bus directory from ORVEX_HID_BUS when set (main sets it for --hid-bus).
int RunLightCommand(std::vector<std::string_view> args) {
    SLightCommandContext context;
    context.paths = CStoragePaths::Resolve({}, SStorageEnvironment::FromProcess());
    context.backend = hid::MakeDefaultBackend();
    if (const char* bus = std::getenv("ORVEX_HID_BUS"); bus != nullptr) {
        context.busDirectory = bus;
    }
    return RunLightCommand(std::move(args), context);
}

// args[0] must be "light" and args[1] a slot below kInterfaceRowCount. Two arguments mean Show.
// "set" needs at least one option/value pair and an even count after it. "play" takes no argument,
// or 1 to kMaxPlaySeconds seconds. Anything else prints usage, so "light 3 play 0" fails the range
// check and prints usage.
int RunLightCommand(std::vector<std::string_view> args, const SLightCommandContext& context) {
    long slot = 0;
    if (args.size() < 2 || args[0] != "light" ||
        !cli::ParseInteger(args[1], 0, static_cast<long>(kInterfaceRowCount) - 1, &slot)) {
        return Usage(context);
    }
    CLightTool tool(context);
    if (args.size() == 2) {
        return tool.Show(slot);
    }
    if (args[2] == "set" && args.size() >= 5 && (args.size() - 3) % 2 == 0) {
        return tool.Set(slot, std::vector<std::string_view>(args.begin() + 3, args.end()));
    }
    long seconds = kDefaultPlaySeconds;
    if (args[2] == "play" &&
        (args.size() == 3 ||
         (args.size() == 4 && cli::ParseInteger(args[3], 1, kMaxPlaySeconds, &seconds)))) {
        return tool.Play(slot, seconds);
    }
    return Usage(context);
}

}  // namespace orvex
