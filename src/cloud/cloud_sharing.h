#pragma once
// Sharing game modes, macros and light animations through the cloud server: the public and
// personal lists, uploads, grades, deletes and downloads into the data folder.
//
// Whatever comes from the server is outside input: a downloaded item becomes a file only
// under a bare safe name inside the data folder, its identifiers are made fresh, and only
// documents that parse are kept. Downloads come only from the configured server.

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "cloud/cloud_account.h"

namespace orvex {

class CStorage;
class CGameModeStore;
class CMacroStore;

enum ECloudCategory { kCloudMacro = 1, kCloudLight = 3, kCloudGameMode = 4 };

// One element of a list answer.
struct SCloudItem {
    std::string id;  // decimal
    std::string name;
    std::string url;
    std::string originalName;
    std::string updatedAt;
    std::string userName;
    int category = 0;
    int score = 0;  // as the server sent it; GradeShown clamps it
    int GradeShown() const { return score < 1 ? 1 : score > 5 ? 5 : score; }
};

// The local file's extension of a category (".mac", ".light", ".json"); empty for others.
std::string_view CloudExtension(int category);
// `[A-Za-z0-9_-]{1,64}` followed by the category's extension.
bool IsSafeCloudFileName(std::string_view name, int category);

class CCloudSharing {
  public:
    // `account` gives the server and the token; the stores receive downloads.
    CCloudSharing(const CCloudAccount& account, CStorage& storage);

    SCloudOutcome List(int category, bool personal, std::vector<SCloudItem>& out,
                       std::stop_token stop = {}) const;
    // Uploads a local document under `name`. Only files inside the data folder are sent.
    SCloudOutcome Upload(const std::filesystem::path& file, std::string_view name, int category,
                         bool share, std::stop_token stop = {},
                         const HttpProgress& progress = {}) const;
    SCloudOutcome Grade(const SCloudItem& item, int score, std::stop_token stop = {}) const;
    SCloudOutcome Delete(const SCloudItem& item, std::stop_token stop = {}) const;

    // Downloads the item and adds it to the local store: a game mode as a new software game
    // mode, a macro as a new macro, a light animation as a file of its own. Every identifier
    // in it is made fresh. `added` names what was added (the game mode's or macro's name,
    // the animation's file).
    SCloudOutcome Download(const SCloudItem& item, CGameModeStore& gameModes, CMacroStore& macros,
                           std::string& added, std::stop_token stop = {},
                           const HttpProgress& progress = {}) const;

  private:
    const CCloudAccount& m_account;
    CStorage& m_storage;
};

}  // namespace orvex
