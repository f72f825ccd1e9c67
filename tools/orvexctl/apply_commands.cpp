#include "apply_commands.h"

#include "cli_support.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "devices/catalogue.h"
#include "devices/device_records.h"
#include "devices/discovery.h"
#include "profiles/apply/profile_apply.h"
#include "profiles/seeding.h"
#include "profiles/storage.h"
#include "protocol/command_channel.h"

namespace orvex {

namespace {

using cli::kExitFailed;
using cli::kExitOk;
using cli::kExitUsage;

std::unique_ptr<CCommandChannel> OpenRow(const DeviceInterfaceRow& row,
                                         const std::shared_ptr<hid::IHidBackend>& backend) {
    auto channel = std::make_unique<CCommandChannel>(backend);
    channel->SetIdentity(row.vendorId, row.productId, kCommandUsage, kCommandUsagePage);
    if (row.type == kTypeReceiver) {
        channel->SetMode(2);
    }
    if (!channel->OpenTransport(row.path)) {
        return nullptr;
    }
    return channel;
}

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
            return "the device refused the key table's size";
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

int RunApplyCommand(std::vector<std::string_view> args) {
    SApplyCommandContext context;
    context.paths = CStoragePaths::Resolve({}, SStorageEnvironment::FromProcess());
    context.backend = hid::MakeDefaultBackend();
    return RunApplyCommand(std::move(args), context);
}

int RunApplyCommand(std::vector<std::string_view> args, const SApplyCommandContext& context) {
    long slot = 0;
    bool all = true;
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
    SeedDataFolder(storage, nullptr);

    CDeviceDiscovery discovery(context.backend);
    discovery.Pass(nullptr, nullptr);
    std::unique_ptr<CCommandChannel> keyboard;
    std::unique_ptr<CCommandChannel> mouse;
    std::unique_ptr<CCommandChannel> receiver;
    for (const DeviceInterfaceRow& row : discovery.Slots()) {
        if (row.connected == 0 || row.role != kRoleCommand) {
            continue;
        }
        std::unique_ptr<CCommandChannel>* place = row.type == kTypeKeyboard   ? &keyboard
                                                  : row.type == kTypeMouse    ? &mouse
                                                  : row.type == kTypeReceiver ? &receiver
                                                                              : nullptr;
        if (place != nullptr && !*place) {
            *place = OpenRow(row, context.backend);
        }
    }
    // The mouse is written on its cable when it has one, else through a linked receiver.
    CCommandChannel* mouseChannel = mouse.get();
    if (mouseChannel == nullptr && receiver && receiver->QueryLink()) {
        mouseChannel = receiver.get();
    }

    CSystemClock clock;
    CProfileApplier applier(storage, clock);
    int exit = kExitOk;
    bool any = false;
    const auto run = [&](const char* name, CCommandChannel* channel,
                         std::span<const SAssignment> defaults, bool isKeyboard) {
        if (channel == nullptr) {
            return;
        }
        any = true;
        SApplyDevice device;
        SApplyOutcome outcome = ReadKeyLayout(*channel, defaults, device);
        if (outcome.status == EApplyStatus::Applied) {
            outcome = isKeyboard ? applier.ApplyKeyboard(device, static_cast<int>(slot), all)
                                 : applier.ApplyMouse(device, static_cast<int>(slot), all);
        }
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
    run("keyboard", keyboard.get(), kKeyboardDefaultAssignments, true);
    run("mouse", mouseChannel, kMouseDefaultAssignments, false);
    if (!any) {
        std::fputs("orvexctl: no keyboard or mouse found\n", context.err);
        return kExitFailed;
    }
    return exit;
}

}  // namespace orvex
