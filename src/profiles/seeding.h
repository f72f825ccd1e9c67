#pragma once
// First-run seeding of the data folder from the defaults folder. Files come in groups, each
// headed by a list file: while a group's list reads as a document, the group is in place;
// otherwise (first run, a damaged list, a run interrupted while seeding) the group is
// copied again. Documents are copied before their list, so a list on disk always means
// that its group is complete.

#include "profiles/storage.h"

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

struct SSeedGroup {
    std::string_view list;
    std::span<const std::string_view> documents;
};

inline constexpr std::array<std::string_view, 4> kSpecialGameModeSeeds = {
    "smart_eyes.json", "special_game_mode1.json", "special_game_mode2.json",
    "special_game_mode3.json"};
inline constexpr std::array<std::string_view, 5> kGameModeSeeds = {
    "Default_Game1.json", "Default_Game2.json", "Default_Game3.json", "Default_Game4.json",
    "Default_Game5.json"};

// The default light animations of "talmo_light.config".
inline constexpr std::array<std::string_view, 6> kLightAnimationSeeds = {
    "2019_01_01_00_00_00_001.light", "2019_01_01_00_00_00_002.light",
    "2019_01_01_00_00_00_011.light", "2019_01_01_00_00_00_021.light",
    "2019_01_01_00_00_00_031.light", "2019_01_01_00_00_00_041.light"};

// In seeding order.
inline constexpr std::array<SSeedGroup, 2> kSeedGroups = {{
    {"talmo_special_gm.config", kSpecialGameModeSeeds},
    {"talmo_gm.config", kGameModeSeeds},
}};

// The animations are no profile documents and the application starts without them, so they
// are seeded on their own, after the groups above.
inline constexpr std::array<SSeedGroup, 1> kAnimationSeedGroups = {{
    {"talmo_light.config", kLightAnimationSeeds},
}};

enum class ESeedOutcome {
    Present,  // the list read as a document; nothing copied
    Seeded,   // the group was copied
    Failed,   // some file could not be copied; the list was not written, the next start retries
};

struct SSeedResult {
    std::string_view list;
    ESeedOutcome outcome = ESeedOutcome::Present;
    std::vector<std::string> failedFiles;
};

// Seeds every group whose list is missing or damaged. A document of such a group that
// already reads as a JSON object is kept (it may hold the user's changes); missing or
// damaged ones are copied from the defaults folder. `progress` is called once for every
// group that needs seeding.
std::vector<SSeedResult> SeedDataFolder(CStorage& storage, const std::function<void()>& progress,
                                        std::span<const SSeedGroup> groups = kSeedGroups);

struct SDataFolderReport {
    bool folderReady = false;
    std::vector<SSeedResult> groups;
    // kAnimationSeedGroups; a failure leaves the animation lists empty and is retried at the
    // next start.
    std::vector<SSeedResult> animations;

    bool Ok() const;
};

// Start-up: creates the data folder, removes the unfinished files of a killed run and seeds.
SDataFolderReport PrepareDataFolder(CStorage& storage, const std::function<void()>& progress);

}  // namespace orvex
