#pragma once
// Where the cloud login's access token is kept between runs: the desktop keyring through
// libsecret when a secret service runs, else a file readable only by its owner in the data
// folder. Passwords are never kept anywhere.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

class ISecretStore {
  public:
    virtual ~ISecretStore() = default;
    virtual std::string_view Name() const = 0;
    virtual bool Store(std::string_view key, std::string_view secret) = 0;
    virtual std::optional<std::string> Load(std::string_view key) = 0;
    virtual bool Erase(std::string_view key) = 0;
};

// The keyring; null when no secret service answers.
std::unique_ptr<ISecretStore> MakeKeyringSecretStore();

// "cloud-secrets" in `folder`, mode 0600, replaced atomically on every change. Values are
// one line each: keys and secrets with a control byte are refused.
class CFileSecretStore final : public ISecretStore {
  public:
    explicit CFileSecretStore(std::filesystem::path folder);
    std::string_view Name() const override { return "file"; }
    bool Store(std::string_view key, std::string_view secret) override;
    std::optional<std::string> Load(std::string_view key) override;
    bool Erase(std::string_view key) override;
    const std::filesystem::path& Path() const { return m_path; }

  private:
    bool Write(const std::string& text);
    std::filesystem::path m_path;
};

struct SSecretStoreChoice {
    std::unique_ptr<ISecretStore> store;
    // The file fallback was chosen and the user has not been told yet (said once: the file
    // "cloud-secrets.notice" in the data folder records that it was said).
    bool tellUser = false;
};

// The keyring when it answers, else the file in `dataDir`.
SSecretStoreChoice ChooseSecretStore(const std::filesystem::path& dataDir, bool tryKeyring = true);

}  // namespace orvex
