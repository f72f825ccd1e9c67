/*
 * Copies groups of default files from the defaults folder into the data folder at start-up.
 * SeedDataFolder skips each group whose list file already reads as a JSON object. Otherwise it
 * places the group's documents with PlaceFile, writes the list only when every document succeeded,
 * and collects the names that failed. PrepareDataFolder first creates the data folder and removes
 * stale temporary files, then seeds the profile groups with the progress callback and the
 * animation group without one.
 */
#include "profiles/seeding.h"

#include "platform/trace.h"
#include "profiles/json_file.h"

#include <algorithm>

namespace orvex {
namespace {

// Copies one file of a group unless a readable document is already there.
bool PlaceFile(CStorage& storage, std::string_view name, bool keepExisting) {
    const CStoragePaths& paths = storage.Paths();
    const std::filesystem::path target = paths.DataFile(name);
    // An empty target path counts as a failure of this file.
    if (target.empty()) {
        return false;
    }
    // Keeping an existing readable document counts as success. The list file is passed
    // keepExisting false, so it is always rewritten.
    if (keepExisting && storage.Read(target).isObject()) {
        return true;
    }
    const Json::Value source = storage.Read(paths.DefaultsFile(name));
    if (!source.isObject()) {
        TraceF("seeding: default %.*s missing or damaged", static_cast<int>(name.size()),
               name.data());
        return false;
    }
    return storage.Write(target, source);
}

}  // namespace

std::vector<SSeedResult> SeedDataFolder(CStorage& storage, const std::function<void()>& progress,
                                        std::span<const SSeedGroup> groups) {
    std::vector<SSeedResult> results;
    results.reserve(groups.size());
    for (const SSeedGroup& group : groups) {
        SSeedResult result;
        result.list = group.list;
        if (storage.Read(storage.Paths().DataFile(group.list)).isObject()) {
            results.push_back(std::move(result));
            continue;
        }
        if (progress) {
            progress();
        }
        for (const std::string_view document : group.documents) {
            // A failure is recorded, but the group's remaining documents are still tried.
            if (!PlaceFile(storage, document, true)) {
                result.failedFiles.emplace_back(document);
            }
        }
        // The list last, and only over a complete group.
        if (result.failedFiles.empty() && !PlaceFile(storage, group.list, false)) {
            result.failedFiles.emplace_back(group.list);
        }
        result.outcome = result.failedFiles.empty() ? ESeedOutcome::Seeded : ESeedOutcome::Failed;
        results.push_back(std::move(result));
    }
    return results;
}

bool SDataFolderReport::Ok() const {
    // Animation results are not consulted, so a failed animation group still leaves Ok true.
    return folderReady && std::none_of(groups.begin(), groups.end(), [](const SSeedResult& r) {
               return r.outcome == ESeedOutcome::Failed;
           });
}

SDataFolderReport PrepareDataFolder(CStorage& storage, const std::function<void()>& progress) {
    SDataFolderReport report;
    report.folderReady = storage.Paths().EnsureDataDir();
    if (!report.folderReady) {
        TraceF("data folder %s cannot be created", storage.Paths().DataDir().c_str());
        return report;
    }
    RemoveStaleTemporaryFiles(storage.Paths().DataDir());
    report.groups = SeedDataFolder(storage, progress);
    report.animations = SeedDataFolder(storage, {}, kAnimationSeedGroups);
    return report;
}

}  // namespace orvex
