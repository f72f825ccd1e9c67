/*
 * Runs the apply command: it accepts an optional slot, makes sure the data folder exists and seeds
 * it, then runs one discovery pass. The first connected command interface of each keyboard, mouse
 * and receiver type is opened as a device object. The keyboard and the mouse (the wired one, or
 * else a receiver that reports a link) are each read for their key positions. Each is then handed
 * with its command channel to one CProfileApplier, which writes every hardware slot or the chosen
 * slot. Each device's status is printed, and any status other than Applied makes the exit code a
 * failure.
 */
#include "apply_commands.h"

#include "cli_support.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "devices/catalogue.h"
#include "devices/device_factory.h"
#include "devices/device_records.h"
#include "devices/discovery.h"
#include "devices/usb_device.h"
#include "profiles/apply/profile_apply.h"
#include "profiles/seeding.h"
#include "profiles/storage.h"
#include "protocol/command_channel.h"
#include "protocol/result_codes.h"

namespace orvex {

namespace {

using cli::kExitFailed;
using cli::kExitOk;
using cli::kExitUsage;

// The device object of a connected command slot, its channel open; null for other slots.
std::unique_ptr<CQuorlineUSBDevice> OpenObject(int slot, const DeviceInterfaceRow& row,
                                               CStorage& storage,
                                               const std::shared_ptr<hid::IHidBackend>& backend) {
    // The slot index picks the option row, and storage and the shared backend go into the object's
    // construction arguments. A failed creation and a channel that does not open both give null,
    // so the caller treats an unreachable interface like an absent one.
    auto device = CreateDeviceObject(OptionRowForSlot(slot), row, {storage, backend, {}});
    if (!device || !device->OpenCommandChannel(row)) {
        return nullptr;
    }
    return device;
}

// Gives the text printed after the device name. The final return covers any value the switch has
// no case for.
const char* StatusText(EApplyStatus status) {
    switch (status) {
        case EApplyStatus::Applied:
            return "written";
        case EApplyStatus::Refused:
            return "slot refused: not a hardware or special slot";
        case EApplyStatus::MissingDocument:
            return "a game mode's document is missing";
        case EApplyStatus::MacrosTooLarge:
            return "the macros do not fit the device's macro memory";
        case EApplyStatus::NoChannel:
            return "the device cannot be reached";
        case EApplyStatus::BlockRefused:
            return "the key table's size is not known; nothing was written";
        case EApplyStatus::SlotUnread:
            return "the device stopped answering; its first record was not written";
    }
    return "failed";
}

}  // namespace

bool IsApplyCommand(std::string_view command) {
    return command == "apply";
}

void PrintApplyUsage(std::FILE* out) {
    std::fputs(
        "  apply [--slot S]                  write the stored game modes into the connected\n"
        "                                    keyboard and mouse: every hardware slot, or slot S\n"
        "                                    (0-4, or 5-9 for the special game mode)\n",
        out);
}

// The data paths come from the process environment and the backend is the default HID backend.
// Output and error keep the context's stdout and stderr defaults.
int RunApplyCommand(std::vector<std::string_view> args) {
    SApplyCommandContext context;
    context.paths = CStoragePaths::Resolve({}, SStorageEnvironment::FromProcess());
    context.backend = hid::MakeDefaultBackend();
    return RunApplyCommand(std::move(args), context);
}

int RunApplyCommand(std::vector<std::string_view> args, const SApplyCommandContext& context) {
    long slot = 0;
    bool all = true;
    // Only two shapes are accepted: the bare command word, meaning all slots, or the word plus
    // --slot and a number from 0 to 9. For example, "apply --slot 7" sets slot to 7 and all to
    // false. "apply --slot 12" fails the range check and, having three arguments, falls to the
    // usage branch.
    if (args.size() == 3 && args[1] == "--slot" && cli::ParseInteger(args[2], 0, 9, &slot)) {
        all = false;
    } else if (args.size() != 1) {
        std::fputs("usage:\n", context.err);
        PrintApplyUsage(context.err);
        return kExitUsage;
    }

    CStorage storage(context.paths);
    if (!storage.Paths().EnsureDataDir()) {
        std::fprintf(context.err, "orvexctl: the data folder %s cannot be created\n",
                     storage.Paths().DataDir().c_str());
        return kExitFailed;
    }
    // Lists are seeded before the applier reads them. The per-list results are ignored here.
    SeedDataFolder(storage, nullptr);

    CDeviceDiscovery discovery(context.backend);
    discovery.Pass(nullptr, nullptr);
    std::unique_ptr<CQuorlineUSBDevice> keyboard;
    std::unique_ptr<CQuorlineUSBDevice> mouse;
    std::unique_ptr<CQuorlineUSBDevice> receiver;
    const std::vector<DeviceInterfaceRow>& slots = discovery.Slots();
    for (size_t i = 0; i < slots.size(); ++i) {
        const DeviceInterfaceRow& row = slots[i];
        if (row.connected == 0 || row.role != kRoleCommand) {
            continue;
        }
        std::unique_ptr<CQuorlineUSBDevice>* place = row.type == kTypeKeyboard   ? &keyboard
                                                     : row.type == kTypeMouse    ? &mouse
                                                     : row.type == kTypeReceiver ? &receiver
                                                                                 : nullptr;
        // Only the first interface of each type that opens is kept, and later ones of that type
        // are skipped. If the first fails to open, the place stays empty and a later interface of
        // the same type gets a try.
        if (place != nullptr && !*place) {
            *place = OpenObject(static_cast<int>(i), row, storage, context.backend);
        }
    }
    // The mouse is written on its cable when it has one, else through a linked receiver.
    CQuorlineUSBDevice* mouseObject = mouse.get();
    // QueryLink is asked only when no wired mouse object exists, so a receiver is never written as
    // the mouse while a cable mouse is present.
    if (mouseObject == nullptr && receiver && receiver->CommandChannel().QueryLink()) {
        mouseObject = receiver.get();
    }

    CSystemClock clock;
    CProfileApplier applier(storage, clock);
    int exit = kExitOk;
    bool any = false;
    // A null object returns before `any` is set, so a missing device is not a failure on its own.
    // Only when both are missing does the command fail.
    const auto run = [&](const char* name, CQuorlineUSBDevice* object, bool isKeyboard) {
        if (object == nullptr) {
            return;
        }
        any = true;
        // The device's key positions first: the key tables are written by position. A failed
        // read leaves them unknown, and the applier then refuses to send anything.
        const int read = object->ReadDevice();
        // The failure is only reported. The applier still runs, and its outcome decides the exit
        // code.
        if (read != kResultOk) {
            std::fprintf(context.err, "orvexctl: %s: reading the device failed: %s\n", name,
                         ResultCodeText(read));
        }
        const SApplyDevice device{&object->CommandChannel(), object->KeyPositionMap()};
        // When all is true, slot is still passed; it keeps its initial 0.
        const SApplyOutcome outcome =
            isKeyboard ? applier.ApplyKeyboard(device, static_cast<int>(slot), all)
                       : applier.ApplyMouse(device, static_cast<int>(slot), all);
        // For this status, messageNumber holds the number of events to remove, and it is printed
        // with the status.
        if (outcome.status == EApplyStatus::MacrosTooLarge) {
            std::fprintf(context.out, "%s: %s (remove %d events)\n", name,
                         StatusText(outcome.status), outcome.messageNumber);
        } else {
            std::fprintf(context.out, "%s: %s\n", name, StatusText(outcome.status));
        }
        if (outcome.status != EApplyStatus::Applied) {
            exit = kExitFailed;
        }
    };
    // The keyboard goes first. A failure there does not stop the mouse.
    run("keyboard", keyboard.get(), true);
    run("mouse", mouseObject, false);
    if (!any) {
        std::fputs("orvexctl: no keyboard or mouse found\n", context.err);
        return kExitFailed;
    }
    return exit;
}

}  // namespace orvex
