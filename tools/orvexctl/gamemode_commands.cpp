/*
 * Runs the gamemode, dpi and report-rate commands, with one CGamemodeTool per call. Each command
 * first prepares the data folder (created, seeded, lists loaded) and then works on the
 * CGameModeStore. Commands that touch hardware run one discovery pass, which opens raw command
 * channels into SDevices. Settings changes are loaded into a settings page and saved to the game
 * mode's document. They are written to the device only when its current state could be read, so a
 * device that cannot be read is left as it is. Select and Active first ask the running application
 * when the context has one, and work directly when it does not answer.
 */
#include "gamemode_commands.h"
#include "app_link.h"
#include "cli_support.h"

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string>

#include "devices/catalogue.h"
#include "devices/device_records.h"
#include "devices/discovery.h"
#include "gamemodes/game_mode_store.h"
#include "profiles/seeding.h"
#include "profiles/storage.h"
#include "protocol/command_channel.h"
#include "protocol/result_codes.h"
#include "settings/keyboard_settings.h"
#include "settings/mouse_settings.h"

namespace orvex {
namespace {

using cli::kExitFailed;
using cli::kExitOk;
using cli::kExitUsage;

// The main window's channels of the connected devices.
struct SDevices {
    std::unique_ptr<CCommandChannel> keyboard;
    std::unique_ptr<CCommandChannel> mouse;
    std::unique_ptr<CCommandChannel> receiver;
    std::vector<std::unique_ptr<CCommandChannel>> others;  // mouse pad, headset, hub

    // The mouse, wired or through a receiver that reaches it.
    CCommandChannel* ReachableMouse() const {
        if (mouse) {
            return mouse.get();
        }
        // A receiver stands in only when no wired mouse channel is open and QueryLink reports that
        // it reaches the mouse.
        if (receiver && receiver->QueryLink()) {
            return receiver.get();
        }
        return nullptr;
    }
};

class CGamemodeTool {
  public:
    // The store takes the context's clock when one is given, else this tool's own clock.
    explicit CGamemodeTool(const SGamemodeCommandContext& context)
        : m_context(context),
          m_storage(context.paths),
          m_store(m_storage, context.clock != nullptr ? *context.clock : m_systemClock) {}

    int List();
    int Add(std::string_view name, SPlacement placement);
    int Select(std::string_view name);
    int Active();
    int Dpi(int stage, std::string_view value);
    int ReportRate(int option, bool keyboard);

  private:
    // printf-style, so that the compiler checks every format against its arguments.
    cli::CReporter Report() const { return {m_context.out, m_context.err}; }
    // Ends the command with the store result's text on the error stream and a failed exit code.
    // The std::string copy gives %s a terminated string.
    int Refused(EGameModeResult result) {
        return Report().Fail("%s", std::string(GameModeResultText(result)).c_str());
    }

    // The data folder, seeded when its lists are missing, and the lists read.
    bool Prepare();
    void FindDevices();
    // The game mode the settings commands change: the selected one.
    bool SelectedGameMode(int* index);
    // Mouse page of game mode `index`, with the device's state when `mouse` is given and
    // answers (`deviceRead` tells which).
    bool LoadMousePage(CMouseSettingsPage& page, int index, CCommandChannel* mouse,
                       bool* deviceRead);
    void ReportWrite(const char* device, int result);
    // Writes the keyboard and mouse records of game mode `index` into its slot.
    void WriteSlotRecords(int index);

    const SGamemodeCommandContext& m_context;
    // Declared before m_store, so it is already constructed when the store binds to it in the
    // initialiser list. Placing it after m_store would bind the store to an unconstructed clock.
    CSystemClock m_systemClock;
    CStorage m_storage;
    CGameModeStore m_store;
    SDevices m_devices;
};

bool CGamemodeTool::Prepare() {
    if (!m_storage.Paths().EnsureDataDir()) {
        Report().Fail("the data folder %s cannot be created", m_storage.Paths().DataDir().c_str());
        return false;
    }
    // A list that fails to seed is only reported, and the command goes on with what the store can
    // load.
    for (const SSeedResult& result : SeedDataFolder(m_storage, nullptr)) {
        if (result.outcome == ESeedOutcome::Failed) {
            std::fprintf(m_context.err, "orvexctl: %.*s could not be seeded from %s\n",
                         static_cast<int>(result.list.size()), result.list.data(),
                         m_storage.Paths().DefaultsDir().c_str());
        }
    }
    // Both the regular and the special lists are loaded, so counts, positions and the selection
    // are known to every command.
    m_store.Load();
    m_store.LoadSpecial();
    return true;
}

void CGamemodeTool::FindDevices() {
    // Without a backend no device is touched, and every SDevices member stays empty.
    if (!m_context.backend) {
        return;
    }
    CDeviceDiscovery discovery(m_context.backend);
    discovery.Pass(nullptr, nullptr);
    for (const DeviceInterfaceRow& row : discovery.Slots()) {
        if (row.connected == 0 || row.role != kRoleCommand) {
            continue;
        }
        std::unique_ptr<CCommandChannel>* place = nullptr;
        switch (row.type) {
            case kTypeKeyboard:
                place = &m_devices.keyboard;
                break;
            case kTypeMouse:
                place = &m_devices.mouse;
                break;
            case kTypeReceiver:
                place = &m_devices.receiver;
                break;
            default:
                // Every other interface gets a fresh empty entry, so each is tried. Entries that
                // fail to open stay null and are erased below.
                place = &m_devices.others.emplace_back();
                break;
        }
        // For keyboard, mouse and receiver, later interfaces are skipped once one has opened. A
        // fresh `others` entry is always empty, so it is never skipped.
        if (*place) {
            continue;
        }
        auto channel = std::make_unique<CCommandChannel>(m_context.backend);
        channel->SetIdentity(row.vendorId, row.productId, kCommandUsage, kCommandUsagePage);
        if (row.type == kTypeReceiver) {
            // Receiver channels are set to mode 2 before opening; other types keep the channel's
            // default mode.
            channel->SetMode(2);
        }
        if (channel->OpenTransport(row.path)) {
            *place = std::move(channel);
        }
    }
    std::erase_if(m_devices.others, [](const auto& channel) { return !channel; });
}

int CGamemodeTool::List() {
    if (!Prepare()) {
        return kExitFailed;
    }
    const auto& records = m_store.Records();
    Report().Out("game modes: %d, %d in hardware slots\n", m_store.Count(),
                 m_store.HardwareCount());
    // One line per game mode: a star on the selected index, then its position, its slot or
    // "software", its name and its identifier.
    for (int i = 0; i < m_store.Count(); ++i) {
        const SGameModeRecord& record = records[static_cast<size_t>(i)];
        const std::optional<int> slot = m_store.DeviceSlot(i);
        const std::string where = slot ? "slot " + std::to_string(*slot) : "software";
        Report().Out("%s %3d  %-8s  %-30s  %s\n", i == m_store.SelectedIndex() ? "*" : " ", i,
                     where.c_str(), record.name.c_str(), record.uuid.c_str());
    }
    const auto& special = m_store.SpecialRecords();
    if (!special.empty()) {
        Report().Out("special game modes:\n");
    }
    for (size_t n = 0; n < special.size(); ++n) {
        const int number = static_cast<int>(n);
        // Special records numbered below kSpecialGameModeCount show their slot from SpecialSlot;
        // any beyond that show "-".
        const std::string where =
            number < kSpecialGameModeCount
                ? "slot " + std::to_string(CGameModeStore::SpecialSlot(number))
                : "-";
        Report().Out("%s %3d  %-8s  %-30s  %s\n",
                     number == m_store.SpecialSelectIndex() ? "*" : " ", number, where.c_str(),
                     special[n].name.c_str(), special[n].uuid.c_str());
    }
    return kExitOk;
}

// A success goes to the output stream, and a failure goes to the error stream with its numeric
// result. Neither changes the exit code: callers still return kExitOk after a failed device write.
void CGamemodeTool::ReportWrite(const char* device, int result) {
    if (result == kResultOk) {
        Report().Out("written to the %s\n", device);
    } else {
        std::fprintf(m_context.err, "orvexctl: writing to the %s failed: result %d (%s)\n", device,
                     result, ResultCodeText(result));
    }
}

bool CGamemodeTool::LoadMousePage(CMouseSettingsPage& page, int index, CCommandChannel* mouse,
                                  bool* deviceRead) {
    const SEditedGameMode edited = EditedGameMode(m_store, index, false);
    *deviceRead = false;
    // The device is read only when a mouse channel is given and the game mode has a device slot. A
    // software game mode loads from its document alone.
    if (mouse != nullptr && edited.deviceSlot) {
        // What the page does not edit stays as the device holds it.
        SDeviceInfo info{};
        SMouseRecordImage image{};
        std::array<uint8_t, 1> active{};
        // Records lie kMouseRecordStride bytes apart, so slot 2 starts at 2 * kMouseRecordStride.
        const int slotOffset = *edited.deviceSlot * static_cast<int>(kMouseRecordStride);
        // All three reads must succeed before any device state is set on the page. A partial read
        // leaves the page without device state and deviceRead false. Byte 0 of profile memory is
        // the active slot, the same byte Select writes.
        if (mouse->ReadDeviceInfo(info) == kResultOk &&
            mouse->ReadMemory(image, static_cast<uint16_t>(slotOffset)) == kResultOk &&
            mouse->ReadMemory(active, 0) == kResultOk) {
            page.SetDpiLimits(ReadLe16(info, kInfoLowestDpi), ReadLe16(info, kInfoHighestDpi));
            page.SetRecordImage(image);
            page.SetActiveProfile(active[0]);
            *deviceRead = true;
        } else {
            std::fprintf(m_context.err,
                         "orvexctl: the mouse does not answer; only the data "
                         "folder is changed\n");
        }
    }
    // The document is loaded whether or not the device answered. Only a failed document load ends
    // the command.
    if (!page.Load(edited)) {
        Report().Fail("the document of \"%s\" cannot be read",
                      m_store.Records()[static_cast<size_t>(index)].name.c_str());
        return false;
    }
    return true;
}

void CGamemodeTool::WriteSlotRecords(int index) {
    const std::optional<int> slot = m_store.DeviceSlot(index);
    // A software game mode has no slot, so nothing is written.
    if (!slot) {
        return;
    }
    if (m_devices.keyboard) {
        CKeyboardSettingsPage keyboard(m_storage, m_devices.keyboard.get());
        std::array<uint8_t, 1> active{};
        // The keyboard record is written only when both the active-slot byte and the document are
        // read. Otherwise the keyboard is skipped without a message.
        if (m_devices.keyboard->ReadMemory(active, 0) == kResultOk &&
            keyboard.Load(EditedGameMode(m_store, index, false))) {
            keyboard.SetActiveProfile(active[0]);
            ReportWrite("keyboard", keyboard.WriteRecord());
        }
    }
    CCommandChannel* mouse = m_devices.ReachableMouse();
    if (mouse != nullptr) {
        CMouseSettingsPage page(m_storage, {mouse, nullptr});
        bool deviceRead = false;
        // A mouse that did not answer is skipped here; LoadMousePage has already printed its
        // warning.
        if (LoadMousePage(page, index, mouse, &deviceRead) && deviceRead) {
            ReportWrite("mouse", page.WriteRecord());
        }
    }
}

int CGamemodeTool::Add(std::string_view name, SPlacement placement) {
    if (!Prepare()) {
        return kExitFailed;
    }
    SGameModeRecord record;
    record.name = std::string(name);
    int index = -1;
    // The store places the name-only record and reports its index. On a refusal, nothing is
    // printed except the store's text.
    const EGameModeResult result = m_store.Add(record, placement, &index);
    if (result != EGameModeResult::Ok) {
        return Refused(result);
    }
    const SGameModeRecord& added = m_store.Records()[static_cast<size_t>(index)];
    const std::optional<int> slot = m_store.DeviceSlot(index);
    const std::string where =
        slot ? "in hardware slot " + std::to_string(*slot) : "as a software game mode";
    Report().Out("added \"%s\" (%s) at position %d, %s\n", added.name.c_str(), added.uuid.c_str(),
                 index, where.c_str());
    // Only a hardware placement reaches the devices: the new slot's records are written into
    // whatever is connected.
    if (slot) {
        FindDevices();
        WriteSlotRecords(index);
    }
    return kExitOk;
}

int CGamemodeTool::Select(std::string_view name) {
    if (CAppLink* application = m_context.application) {
        const CAppLink::SCall call = application->SelectGameMode(std::string(name));
        // A refusal ends the command with the application's error. When the application answered,
        // the active game mode is asked back so that the printed slot is the application's. If
        // that second query fails, the requested name is printed instead. Only a call that did not
        // answer falls through to switching the devices directly.
        if (call.outcome == CAppLink::EOutcome::Refused) {
            return Report().Fail("%s: \"%s\"", call.error.c_str(), std::string(name).c_str());
        }
        SAppGameMode active;
        if (call.outcome == CAppLink::EOutcome::Answered &&
            application->ActiveGameMode(&active).outcome == CAppLink::EOutcome::Answered) {
            Report().Out("selected \"%s\" (slot %d) in the running application\n",
                         active.name.c_str(), active.slot);
            return kExitOk;
        }
        if (call.outcome == CAppLink::EOutcome::Answered) {
            Report().Out("selected \"%s\" in the running application\n", std::string(name).c_str());
            return kExitOk;
        }
        std::fprintf(m_context.err,
                     "orvexctl: the application does not answer; the devices are switched "
                     "directly\n");
    }
    if (!Prepare()) {
        return kExitFailed;
    }
    const int index = m_store.FindByName(name);
    if (index < 0) {
        return Report().Fail("there is no game mode named \"%s\"", std::string(name).c_str());
    }
    // List positions from 5 on would read as special slots: only hardware game modes here.
    if (index >= m_store.HardwareCount()) {
        return Refused(EGameModeResult::NotHardware);
    }
    const EGameModeResult result = m_store.Select(index);
    if (result != EGameModeResult::Ok) {
        return Refused(result);
    }
    Report().Out("selected \"%s\" (slot %d)\n",
                 m_store.Records()[static_cast<size_t>(index)].name.c_str(), index);
    FindDevices();
    // Every device switches to the slot: profile memory byte 0.
    const std::array<uint8_t, 1> slot{static_cast<uint8_t>(index)};
    const auto activate = [&](CCommandChannel* channel, const char* device) {
        if (channel != nullptr) {
            ReportWrite(device, channel->WriteMemory(slot, 0));
        }
    };
    activate(m_devices.keyboard.get(), "keyboard");
    activate(m_devices.mouse.get(), "mouse");
    // The receiver is switched only when it reaches a mouse. Unlike ReachableMouse, a wired mouse
    // does not rule it out, so both may be written.
    if (m_devices.receiver && m_devices.receiver->QueryLink()) {
        activate(m_devices.receiver.get(), "receiver");
    }
    for (const auto& other : m_devices.others) {
        activate(other.get(), "device");
    }
    return kExitOk;
}

int CGamemodeTool::Active() {
    if (CAppLink* application = m_context.application) {
        SAppGameMode active;
        const CAppLink::SCall call = application->ActiveGameMode(&active);
        // An answer is printed as it is, and a refusal ends with the application's error. A call
        // that did not answer falls back to the store.
        if (call.outcome == CAppLink::EOutcome::Answered) {
            Report().Out("slot %d  %s  %s\n", active.slot, active.name.c_str(),
                         active.identifier.c_str());
            return kExitOk;
        }
        if (call.outcome == CAppLink::EOutcome::Refused) {
            return Report().Fail("%s", call.error.c_str());
        }
    }
    if (!Prepare()) {
        return kExitFailed;
    }
    const int selected = m_store.SelectedIndex();
    const SGameModeRecord* record = nullptr;
    // A selection below HardwareCount names a regular game mode. One from kFirstSpecialSlot up
    // names special record selected - kFirstSpecialSlot, so kFirstSpecialSlot + 1 names special
    // record 1. Any other value means no game mode is active.
    if (selected >= 0 && selected < m_store.HardwareCount()) {
        record = &m_store.Records()[static_cast<size_t>(selected)];
    } else if (selected >= kFirstSpecialSlot && static_cast<size_t>(selected - kFirstSpecialSlot) <
                                                    m_store.SpecialRecords().size()) {
        record = &m_store.SpecialRecords()[static_cast<size_t>(selected - kFirstSpecialSlot)];
    }
    if (record == nullptr) {
        return Report().Fail("no game mode is active");
    }
    Report().Out("slot %d  %s  %s\n", selected, record->name.c_str(), record->uuid.c_str());
    return kExitOk;
}

bool CGamemodeTool::SelectedGameMode(int* index) {
    if (m_store.Count() == 0) {
        Report().Fail("there are no game modes");
        return false;
    }
    *index = m_store.SelectedIndex() < m_store.Count() ? m_store.SelectedIndex() : 0;
    return true;
}

int CGamemodeTool::Dpi(int stage, std::string_view value) {
    int index = 0;
    if (!Prepare() || !SelectedGameMode(&index)) {
        return kExitFailed;
    }
    FindDevices();
    CCommandChannel* mouse = m_devices.ReachableMouse();
    // The change is made first and written once at the end, so that its result is seen.
    CMouseSettingsPage page(m_storage, {});
    bool deviceRead = false;
    if (!LoadMousePage(page, index, mouse, &deviceRead)) {
        return kExitFailed;
    }
    int taken = 0;
    // NotANumber and BadStage both end with the usage exit code, and BadStage prints nothing of
    // its own. For Clamped, `taken` holds the value actually kept, and that value is printed.
    switch (page.EnterStageDpi(stage, value, &taken)) {
        case EDpiEntry::NotANumber:
            std::fprintf(m_context.err, "orvexctl: \"%s\" is not a DPI value\n",
                         std::string(value).c_str());
            return kExitUsage;
        case EDpiEntry::BadStage:
            return kExitUsage;
        case EDpiEntry::Clamped:
            Report().Out("held to the allowed range: %d\n", taken);
            break;
        case EDpiEntry::Taken:
            break;
    }
    // The document is saved before any device write, so the data folder changes even when no mouse
    // answered.
    if (page.Save() != EStoreResult::Stored) {
        return Report().Fail("the game mode's document could not be written");
    }
    Report().Out("stage %d of \"%s\": %d DPI\n", stage,
                 m_store.Records()[static_cast<size_t>(index)].name.c_str(), taken);
    // Only a device whose record was read is written, so the fields the page does not edit keep
    // the device's values.
    if (deviceRead) {
        page.SetChannels({mouse, nullptr});
        ReportWrite("mouse", page.WriteRecord());
    }
    return kExitOk;
}

int CGamemodeTool::ReportRate(int option, bool keyboard) {
    int index = 0;
    if (!Prepare() || !SelectedGameMode(&index)) {
        return kExitFailed;
    }
    FindDevices();
    const char* name = m_store.Records()[static_cast<size_t>(index)].name.c_str();
    // The keyboard page is built without a channel. The channel is attached only after the save,
    // and only when a keyboard is connected, the game mode has a slot and the active-slot byte
    // reads.
    if (keyboard) {
        CKeyboardSettingsPage page(m_storage, nullptr);
        if (!page.Load(EditedGameMode(m_store, index, false))) {
            return Report().Fail("the document of \"%s\" cannot be read", name);
        }
        page.SelectReportRate(option);
        if (page.Save() != EStoreResult::Stored) {
            return Report().Fail("the game mode's document could not be written");
        }
        Report().Out("keyboard report-rate option of \"%s\": %d\n", name, option);
        std::array<uint8_t, 1> active{};
        if (m_devices.keyboard && m_store.DeviceSlot(index) &&
            m_devices.keyboard->ReadMemory(active, 0) == kResultOk) {
            page.SetActiveProfile(active[0]);
            page.SetChannel(m_devices.keyboard.get());
            ReportWrite("keyboard", page.WriteRecord());
        }
        return kExitOk;
    }
    // The mouse path follows the same order as Dpi: load, change, save, then write only a mouse
    // that was read.
    CCommandChannel* mouse = m_devices.ReachableMouse();
    CMouseSettingsPage page(m_storage, {});
    bool deviceRead = false;
    if (!LoadMousePage(page, index, mouse, &deviceRead)) {
        return kExitFailed;
    }
    page.SelectReportRate(option);
    if (page.Save() != EStoreResult::Stored) {
        return Report().Fail("the game mode's document could not be written");
    }
    Report().Out("mouse report-rate option of \"%s\": %d\n", name, option);
    if (deviceRead) {
        page.SetChannels({mouse, nullptr});
        ReportWrite("mouse", page.WriteRecord());
    }
    return kExitOk;
}

int Usage(const SGamemodeCommandContext& context) {
    std::fputs("orvexctl: invalid command line\n\n", context.err);
    PrintGamemodeUsage(context.err);
    return kExitUsage;
}

}  // namespace

bool IsGamemodeCommand(std::string_view command) {
    return command == "gamemode" || command == "dpi" || command == "report-rate";
}

void PrintGamemodeUsage(std::FILE* out) {
    std::fputs(
        "  gamemode list                     list the game modes and the special game modes\n"
        "  gamemode add NAME [--hardware SLOT]\n"
        "                                    add a game mode, in the slot of a hardware game\n"
        "                                    mode (which stays as a software game mode)\n"
        "  gamemode select NAME              select a hardware game mode; connected devices\n"
        "                                    switch to its slot (the running application's\n"
        "                                    window shows it)\n"
        "  gamemode active                   the active game mode: slot, name, identifier\n"
        "  dpi STAGE VALUE                   DPI of stage 0-4 of the selected game mode\n"
        "  report-rate N [--keyboard]        report-rate option 0-4 of the selected game mode\n"
        "                                    (the mouse's, or the keyboard's)\n",
        out);
}

int RunGamemodeCommand(std::vector<std::string_view> args) {
    SGamemodeCommandContext context;
    context.paths = CStoragePaths::Resolve({}, SStorageEnvironment::FromProcess());
    context.backend = hid::MakeDefaultBackend();
    const char* bus = std::getenv("ORVEX_HID_BUS");
    // An unset ORVEX_HID_BUS is passed as an empty string. The link object lives only for this
    // call, because the context keeps just a raw pointer to it.
    const std::unique_ptr<CAppLink> application = CAppLink::Find(bus != nullptr ? bus : "");
    context.application = application.get();
    return RunGamemodeCommand(std::move(args), context);
}

// Each command shape is matched on its exact argument count. Anything else, including a number
// outside its range, prints usage and exits 2. For example, "report-rate 3 --keyboard" selects
// option 3 for the keyboard, while "report-rate 3 --mouse" matches nothing.
int RunGamemodeCommand(std::vector<std::string_view> args, const SGamemodeCommandContext& context) {
    if (args.empty()) {
        return Usage(context);
    }
    CGamemodeTool tool(context);
    const std::string_view command = args[0];
    long number = 0;
    if (command == "gamemode" && args.size() == 2 && args[1] == "list") {
        return tool.List();
    }
    if (command == "gamemode" && args.size() == 3 && args[1] == "add") {
        return tool.Add(args[2], SPlacement::Software());
    }
    // The hardware slot must lie between 0 and kMaxHardwareGameModes - 1; a number outside that
    // range gives usage.
    if (command == "gamemode" && args.size() == 5 && args[1] == "add" && args[3] == "--hardware" &&
        cli::ParseInteger(args[4], 0, kMaxHardwareGameModes - 1, &number)) {
        return tool.Add(args[2], SPlacement::Hardware(static_cast<int>(number)));
    }
    if (command == "gamemode" && args.size() == 3 && args[1] == "select") {
        return tool.Select(args[2]);
    }
    if (command == "gamemode" && args.size() == 2 && args[1] == "active") {
        return tool.Active();
    }
    if (command == "dpi" && args.size() == 3 &&
        cli::ParseInteger(args[1], 0, static_cast<long>(kDpiStageCount) - 1, &number)) {
        return tool.Dpi(static_cast<int>(number), args[2]);
    }
    if (command == "report-rate" &&
        (args.size() == 2 || (args.size() == 3 && args[2] == "--keyboard")) &&
        cli::ParseInteger(args[1], 0, kReportRateOptionCount - 1, &number)) {
        return tool.ReportRate(static_cast<int>(number), args.size() == 3);
    }
    return Usage(context);
}

}  // namespace orvex
