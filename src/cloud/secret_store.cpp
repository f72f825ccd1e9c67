/*
 * Keeps named secrets either in the desktop keyring through libsecret, looked up by one string
 * attribute "key", or in a key=value file that is read again on every call and rewritten whole
 * through ReplacePrivateFile. ChooseSecretStore tries the keyring first and falls back to the
 * file, noting the fallback once.
 */
#include "cloud/secret_store.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "cloud/private_file.h"
#include "net/http_client.h"

namespace orvex {

namespace {

const SecretSchema* Schema() {
    // Built once on first call. The attribute list ends with a nullptr-named entry, as libsecret
    // requires.
    static const SecretSchema schema = {
        "org.orvex.Cloud",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

class CKeyringSecretStore final : public ISecretStore {
  public:
    std::string_view Name() const override { return "keyring"; }

    bool Store(std::string_view key, std::string_view secret) override {
        GError* error = nullptr;
        // Copied so the C calls get null-terminated strings.
        const std::string k(key);
        const std::string s(secret);
        const gboolean ok =
            secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, "ORVEX cloud login",
                                       s.c_str(), nullptr, &error, "key", k.c_str(), nullptr);
        g_clear_error(&error);
        return ok != FALSE;
    }

    std::optional<std::string> Load(std::string_view key) override {
        GError* error = nullptr;
        const std::string k(key);
        gchar* secret =
            secret_password_lookup_sync(Schema(), nullptr, &error, "key", k.c_str(), nullptr);
        const bool failed = error != nullptr;
        g_clear_error(&error);
        // A reported error and a missing entry both give nullopt.
        if (failed || secret == nullptr) {
            return std::nullopt;
        }
        std::string value(secret);
        secret_password_free(secret);
        return value;
    }

    bool Erase(std::string_view key) override {
        GError* error = nullptr;
        const std::string k(key);
        secret_password_clear_sync(Schema(), nullptr, &error, "key", k.c_str(), nullptr);
        // Success depends only on no error being reported; the clear call's return value is not
        // consulted.
        const bool ok = error == nullptr;
        g_clear_error(&error);
        return ok;
    }
};

// Also refuses tabs, on top of what IsSafeHeaderValue refuses.
bool IsLineSafe(std::string_view text) {
    return IsSafeHeaderValue(text) && text.find('\t') == std::string_view::npos;
}

std::map<std::string, std::string> ReadPairs(const std::filesystem::path& path) {
    std::map<std::string, std::string> pairs;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            // Split at the first '=', so a secret may contain '=' but a key may not. Lines without
            // '=' are skipped, a repeated key keeps its last value, and a missing file gives an
            // empty map.
            pairs[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return pairs;
}

}  // namespace

std::unique_ptr<ISecretStore> MakeKeyringSecretStore() {
    // A lookup that ends without an error proves that a secret service answers.
    GError* error = nullptr;
    // Probes with a fixed key; whether anything was found does not matter.
    gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "key", "probe", nullptr);
    const bool available = error == nullptr;
    g_clear_error(&error);
    secret_password_free(found);
    return available ? std::make_unique<CKeyringSecretStore>() : nullptr;
}

CFileSecretStore::CFileSecretStore(std::filesystem::path folder)
    : m_path(std::move(folder) / "cloud-secrets") {}

bool CFileSecretStore::Write(const std::string& text) {
    return ReplacePrivateFile(m_path, text);
}

bool CFileSecretStore::Store(std::string_view key, std::string_view secret) {
    // An empty key or one with '=' is refused, since ReadPairs could not split it back.
    if (!IsLineSafe(key) || !IsLineSafe(secret) || key.find('=') != std::string_view::npos ||
        key.empty()) {
        return false;
    }
    auto pairs = ReadPairs(m_path);
    pairs[std::string(key)] = std::string(secret);
    std::ostringstream text;
    // The map is sorted, so the file is rewritten in key order.
    for (const auto& [k, v] : pairs) {
        text << k << '=' << v << '\n';
    }
    return Write(text.str());
}

std::optional<std::string> CFileSecretStore::Load(std::string_view key) {
    const auto pairs = ReadPairs(m_path);
    const auto found = pairs.find(std::string(key));
    if (found == pairs.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool CFileSecretStore::Erase(std::string_view key) {
    auto pairs = ReadPairs(m_path);
    if (pairs.erase(std::string(key)) == 0) {
        // A missing key counts as erased and nothing is written.
        return true;
    }
    std::ostringstream text;
    for (const auto& [k, v] : pairs) {
        text << k << '=' << v << '\n';
    }
    return Write(text.str());
}

SSecretStoreChoice ChooseSecretStore(const std::filesystem::path& dataDir, bool tryKeyring) {
    SSecretStoreChoice choice;
    if (tryKeyring) {
        choice.store = MakeKeyringSecretStore();
    }
    if (!choice.store) {
        choice.store = std::make_unique<CFileSecretStore>(dataDir);
        const auto notice = dataDir / "cloud-secrets.notice";
        std::error_code code;
        if (!std::filesystem::exists(notice, code)) {
            // An empty file: its existence is the record, created in one step.
            const int fd = open(notice.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            choice.tellUser = true;
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    return choice;
}

}  // namespace orvex
