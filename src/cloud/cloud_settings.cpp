/*
 * Checks, loads and saves the cloud settings kept as JSON in the data folder: the server URL, a CA
 * file path and an update key. CheckServerUrl trims the text, lets libcurl's URL parser split it,
 * and accepts only http or https with a host and no query, fragment or user part.
 * LoadCloudSettings runs each field through its check and keeps the default for any that fails,
 * while SaveCloudSettings writes only when every field passes.
 */
#include "cloud/cloud_settings.h"

#include <curl/curl.h>
#include <json/json.h>

#include <memory>

#include "cloud/private_file.h"
#include "profiles/json_file.h"

namespace orvex {

namespace {

struct SCurlUrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Gives "" when the part is absent or cannot be read; curl_free accepts null, so it runs on every
// path.
std::string Part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    std::string out;
    if (curl_url_get(url, part, &text, 0) == CURLUE_OK && text != nullptr) {
        out = text;
    }
    curl_free(text);
    return out;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '/')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

CHttpClient SCloudSettings::Client() const {
    SHttpOptions options;
    options.caFile = caFile;
    return CHttpClient(options);
}

EServerUrlCheck CheckServerUrl(std::string_view text, std::string& normal) {
    normal.clear();
    const std::string_view trimmed = Trimmed(text);
    if (trimmed.empty()) {
        return EServerUrlCheck::Empty;
    }
    if (!IsSafeHeaderValue(trimmed) || trimmed.find(' ') != std::string_view::npos) {
        return EServerUrlCheck::Malformed;
    }
    const std::unique_ptr<CURLU, SCurlUrlFree> url(curl_url());
    if (!url ||
        curl_url_set(url.get(), CURLUPART_URL, std::string(trimmed).c_str(), 0) != CURLUE_OK) {
        return EServerUrlCheck::Malformed;
    }
    const std::string scheme = Part(url.get(), CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https") {
        return EServerUrlCheck::OtherScheme;
    }
    // A URL with a query, fragment or user part, or with no host, is Malformed.
    if (!Part(url.get(), CURLUPART_QUERY).empty() || !Part(url.get(), CURLUPART_FRAGMENT).empty() ||
        !Part(url.get(), CURLUPART_USER).empty() || Part(url.get(), CURLUPART_HOST).empty()) {
        return EServerUrlCheck::Malformed;
    }
    // A URL that IsAllowedUrl rejects is reported as PlainHttp; `normal` is set only on Ok and
    // stays empty otherwise.
    if (!IsAllowedUrl(trimmed)) {
        return EServerUrlCheck::PlainHttp;
    }
    normal = std::string(trimmed);
    return EServerUrlCheck::Ok;
}

// An empty key counts as valid; any other key must be exactly 64 hex digits, in either case.
bool IsValidUpdateKey(std::string_view key) {
    return key.empty() || (key.size() == 64 && key.find_first_not_of("0123456789abcdefABCDEF") ==
                                                   std::string_view::npos);
}

// A missing or non-object file gives the defaults, and a field that fails its check keeps its
// default without failing the load.
SCloudSettings LoadCloudSettings(const std::filesystem::path& dataDir) {
    const Json::Value root = readjsonFile(dataDir / kCloudSettingsFile);
    SCloudSettings settings;
    if (!root.isObject()) {
        return settings;
    }
    const auto text = [&root](const char* key) {
        return root[key].isString() ? root[key].asString() : std::string();
    };
    std::string normal;
    if (CheckServerUrl(text("server"), normal) == EServerUrlCheck::Ok) {
        settings.serverUrl = normal;
    }
    if (IsSafeHeaderValue(text("ca_file"))) {
        settings.caFile = text("ca_file");
    }
    if (IsValidUpdateKey(text("update_key"))) {
        settings.updateKey = text("update_key");
    }
    return settings;
}

bool SaveCloudSettings(const std::filesystem::path& dataDir, const SCloudSettings& settings) {
    std::string normal;
    const EServerUrlCheck check = CheckServerUrl(settings.serverUrl, normal);
    // An empty server passes and is written as ""; a malformed one, another scheme or a rejected
    // http URL stops the save.
    if ((check != EServerUrlCheck::Ok && check != EServerUrlCheck::Empty) ||
        !IsSafeHeaderValue(settings.caFile) || !IsValidUpdateKey(settings.updateKey)) {
        return false;
    }
    Json::Value root(Json::objectValue);
    root["server"] = normal;
    root["ca_file"] = settings.caFile;
    root["update_key"] = settings.updateKey;
    return ReplacePrivateFile(dataDir / kCloudSettingsFile, FormatJsonText(root));
}

}  // namespace orvex
