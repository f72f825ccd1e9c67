#pragma once
// Where the cloud lives: the server's base URL (none by default, and then no request is ever
// made), an optional certificate authority for a server with a private certificate, and the
// public key that update packages must be signed with (none: nothing is installed). Kept in
// "cloud.config" in the data folder, readable by its owner only.

#include <filesystem>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace orvex {

inline constexpr char kCloudSettingsFile[] = "cloud.config";

struct SCloudSettings {
    std::string serverUrl;  // "https://cloud.example.org", without a trailing "/"
    std::string caFile;     // empty: the system's certificate authorities
    std::string updateKey;  // Ed25519 public key, 64 hexadecimal digits; empty: no installs

    bool HasServer() const { return !serverUrl.empty(); }
    // The HTTP client for this server (its certificate authority added).
    CHttpClient Client() const;
};

enum class EServerUrlCheck {
    Ok,
    Empty,       // no server: allowed, the cloud is then off
    Malformed,   // not a URL, or one with a query, fragment or user name
    PlainHttp,   // http:// to another computer: HTTPS is needed
    OtherScheme  // neither http nor https
};

// Checks a typed server address and gives its normal form in `normal` (spaces and trailing
// "/" removed).
EServerUrlCheck CheckServerUrl(std::string_view text, std::string& normal);
// Whether `key` is empty or an Ed25519 public key in hexadecimal.
bool IsValidUpdateKey(std::string_view key);

// Missing or unreadable file, or values that fail the checks: those values are left empty.
SCloudSettings LoadCloudSettings(const std::filesystem::path& dataDir);
// False when a value fails its check (nothing is written) or the file cannot be written.
bool SaveCloudSettings(const std::filesystem::path& dataDir, const SCloudSettings& settings);

}  // namespace orvex
