/*
 * Talks to the cloud server for CCloudSharing. Each public method first returns NoServer when the
 * account has no base URL, then builds a request carrying the account's access token. Run sends it
 * through a client built from the account's options with a per-call cap on the answer size, and
 * Outcome turns the response into an SCloudOutcome. List turns the answer's "data" array into
 * SCloudItem values. Download fetches a document only from under the base URL, checks it carries
 * the array member of its kind, and adds it to the macro store, the game mode store or a new light
 * file, undoing a half-done add when a later step fails.
 */
#include "cloud/cloud_sharing.h"

#include <json/json.h>

#include <fstream>

#include "gamemodes/game_mode_store.h"
#include "macros/macro_store.h"
#include "profiles/identifier.h"
#include "profiles/json_file.h"
#include "profiles/storage.h"

namespace orvex {

namespace {

// Answer cap for list, upload, grade and delete: 1 << 20 = 1,048,576 bytes.
constexpr std::size_t kListAnswerBytes = 1 << 20;
// Cap for a downloaded document: 4 << 20 = 4,194,304 bytes, four times the list cap.
constexpr std::size_t kMaxDocumentBytes = 4 << 20;
// The most names AddUnderFreeName tries before giving up: "name" through "name 50".
constexpr int kMaxNameTries = 50;

// Needs both a completed transfer and a 2xx status. For example, 204 passes, while 301 or 404 fail
// even though the transfer itself worked.
bool Success(const SHttpResponse& response) {
    return response.Ok() && response.status >= 200 && response.status < 300;
}

// The order of checks matters. Cancelled and TooLarge are tested before the general !Ok() test so
// they do not turn into Unreachable, and 401 is tested before the non-2xx case so it becomes
// NotLoggedIn rather than Refused. The empty outcome returned at the end stands for success, which
// callers test with Ok().
SCloudOutcome Outcome(const SHttpResponse& response) {
    if (response.error == EHttpError::Cancelled) {
        return {ECloudResult::Cancelled, {}};
    }
    if (response.error == EHttpError::TooLarge) {
        return {ECloudResult::BadAnswer, {}};
    }
    if (!response.Ok()) {
        return {ECloudResult::Unreachable, {}};
    }
    if (response.status == 401) {
        return {ECloudResult::NotLoggedIn, {}};
    }
    if (!Success(response)) {
        const Json::Value answer = ParseJsonText(response.body);
        std::string message = answer.isObject() && answer["message"].isString()
                                  ? answer["message"].asString()
                                  : std::string();
        // Only the server's "message" string is kept, cut to its first 200 bytes. A missing,
        // non-string or unparsable message gives an empty text.
        return {ECloudResult::Refused, message.substr(0, 200)};
    }
    return {};
}

// The cap applies to this one request only: the options are copied, maxResponseBytes is replaced,
// and a fresh client is built from the copy.
SHttpResponse Run(const CHttpClient& client, const SHttpRequest& request, std::size_t cap,
                  std::stop_token stop, const HttpProgress& progress = {}) {
    SHttpOptions options = client.Options();
    options.maxResponseBytes = cap;
    return CHttpClient(options).Perform(request, std::move(stop), progress);
}

// Empty when the value is not an object or the member is not a string, so a numeric "id" also
// gives an empty text.
std::string MemberText(const Json::Value& object, const char* member) {
    return object.isObject() && object[member].isString() ? object[member].asString()
                                                          : std::string();
}

// Accepts an int or a decimal string. atoi reads only leading digits, so "12ab" gives 12, while
// "abc", null or any other type give 0.
int Number(const Json::Value& object, const char* member) {
    if (!object.isObject()) {
        return 0;
    }
    const Json::Value& value = object[member];
    if (value.isInt()) {
        return value.asInt();
    }
    return value.isString() ? std::atoi(value.asCString()) : 0;
}

// "name", then "name 2", "name 3", ... until the store takes one.
template <class TryName>
bool AddUnderFreeName(const std::string& name, TryName tryName) {
    // The first try is the bare name and later tries get " n" appended, so "Fast", "Fast 2", "Fast
    // 3" and so on; there is never a "Fast 1". The result is false once all 50 names are refused.
    for (int n = 1; n <= kMaxNameTries; ++n) {
        if (tryName(n == 1 ? name : name + " " + std::to_string(n))) {
            return true;
        }
    }
    return false;
}

}  // namespace

// An unknown category gives an empty extension, which makes IsSafeCloudFileName refuse every name
// for it.
std::string_view CloudExtension(int category) {
    switch (category) {
        case kCloudMacro:
            return ".mac";
        case kCloudLight:
            return ".light";
        case kCloudGameMode:
            return ".json";
        default:
            return {};
    }
}

bool IsSafeCloudFileName(std::string_view name, int category) {
    const std::string_view extension = CloudExtension(category);
    // The name must be strictly longer than the extension and end with it. "abc.mac" with category
    // 1 leaves the stem "abc" for the identifier check, while ".mac" alone is refused because its
    // size equals the extension's.
    if (extension.empty() || name.size() <= extension.size() ||
        name.substr(name.size() - extension.size()) != extension) {
        return false;
    }
    return IsValidIdentifier(name.substr(0, name.size() - extension.size()));
}

CCloudSharing::CCloudSharing(const CCloudAccount& account, CStorage& storage)
    : m_account(account), m_storage(storage) {}

SCloudOutcome CCloudSharing::List(int category, bool personal, std::vector<SCloudItem>& out,
                                  std::stop_token stop) const {
    // Cleared first, so every failure below leaves the list empty.
    out.clear();
    if (m_account.BaseUrl().empty()) {
        return {ECloudResult::NoServer, {}};
    }
    // The personal list uses the user's own path; the public one also asks for each owner's
    // country and language.
    const std::string path = personal
                                 ? "/api/user/profiles?category_id=" + std::to_string(category)
                                 : "/api/profiles?include=user.country,user.language&category_id=" +
                                       std::to_string(category);
    const SHttpResponse response =
        Run(m_account.Client(),
            CHttpClient::Send("GET", m_account.BaseUrl() + path, m_account.AccessToken(), ""),
            kListAnswerBytes, std::move(stop));
    if (SCloudOutcome outcome = Outcome(response); !outcome.Ok()) {
        return outcome;
    }
    const Json::Value answer = ParseJsonText(response.body);
    if (!answer.isObject() || !answer["data"].isArray()) {
        return {ECloudResult::BadAnswer, {}};
    }
    for (const Json::Value& element : answer["data"]) {
        SCloudItem item;
        item.id = MemberText(element, "id");
        // An element is skipped, not failed, when its id is empty, has a non-digit or is longer
        // than 18 digits. Grade and Delete paste the id straight into the request path.
        if (item.id.empty() || item.id.find_first_not_of("0123456789") != std::string::npos ||
            item.id.size() > 18) {
            continue;  // an id that cannot go into a request path is no item
        }
        item.name = MemberText(element, "name");
        item.url = MemberText(element, "path");
        item.originalName = MemberText(element, "original_name");
        item.updatedAt = MemberText(element, "updated_at");
        item.category = Number(element, "category_id");
        item.score = Number(element, "score");
        // The owner's name is read from the nested "user" object; without one it stays empty.
        item.userName = element.isObject() ? MemberText(element["user"], "name") : std::string();
        out.push_back(std::move(item));
    }
    return {};
}

SCloudOutcome CCloudSharing::Upload(const std::filesystem::path& file, std::string_view name,
                                    int category, bool share, std::stop_token stop,
                                    const HttpProgress& progress) const {
    if (m_account.BaseUrl().empty()) {
        return {ECloudResult::NoServer, {}};
    }
    const std::string fileName = file.filename().string();
    // The file must have a safe name for the category and its parent must compare equal to the
    // data folder, so a file in a subfolder is refused. The display name must be 1 to 200 bytes.
    if (!IsSafeCloudFileName(fileName, category) ||
        file.parent_path() != m_storage.Paths().DataDir() || name.empty() || name.size() > 200) {
        return {ECloudResult::Refused, "not a document of the data folder"};
    }
    std::ifstream in(file, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reading to the end sets eof, which counts as success. A file that cannot be opened fails
    // without eof and gives StorageFailed.
    if (!in.good() && !in.eof()) {
        return {ECloudResult::StorageFailed, {}};
    }
    // The display name is form-encoded into the query. The share flag is sent as "public" or
    // "private".
    const std::string url = m_account.BaseUrl() + "/api/profiles?name=" + FormEncode(name) +
                            "&category_id=" + std::to_string(category) +
                            "&is_share=" + (share ? "public" : "private");
    const SHttpResponse response =
        Run(m_account.Client(),
            CHttpClient::UploadProfile(url, m_account.AccessToken(), fileName, content),
            kListAnswerBytes, std::move(stop), progress);
    return Outcome(response);
}

SCloudOutcome CCloudSharing::Grade(const SCloudItem& item, int score, std::stop_token stop) const {
    if (m_account.BaseUrl().empty()) {
        return {ECloudResult::NoServer, {}};
    }
    // The score is clamped to 1..5 before sending, so 0 goes out as 1 and 9 as 5.
    score = std::clamp(score, 1, 5);
    const SHttpResponse response =
        Run(m_account.Client(),
            CHttpClient::PostForm(m_account.BaseUrl() + "/api/profiles/" + item.id + "/grade",
                                  m_account.AccessToken(), "score=" + std::to_string(score)),
            kListAnswerBytes, std::move(stop));
    return Outcome(response);
}

SCloudOutcome CCloudSharing::Delete(const SCloudItem& item, std::stop_token stop) const {
    if (m_account.BaseUrl().empty()) {
        return {ECloudResult::NoServer, {}};
    }
    const SHttpResponse response =
        Run(m_account.Client(),
            CHttpClient::Delete(m_account.BaseUrl() + "/api/profiles/" + item.id,
                                m_account.AccessToken(), ""),
            kListAnswerBytes, std::move(stop));
    return Outcome(response);
}

SCloudOutcome CCloudSharing::Download(const SCloudItem& item, CGameModeStore& gameModes,
                                      CMacroStore& macros, std::string& added, std::stop_token stop,
                                      const HttpProgress& progress) const {
    // Cleared first, so `added` is non-empty only after a complete add.
    added.clear();
    if (m_account.BaseUrl().empty()) {
        return {ECloudResult::NoServer, {}};
    }
    // Only from the server itself, and only items that name a document of their kind.
    if (!IsSafeCloudFileName(item.originalName, item.category) ||
        item.url.rfind(m_account.BaseUrl() + "/", 0) != 0) {
        return {ECloudResult::BadAnswer, {}};
    }
    // Plain request: the document is fetched without the access token, under the larger document
    // cap.
    const SHttpResponse response = Run(m_account.Client(), CHttpClient::Plain("GET", item.url, ""),
                                       kMaxDocumentBytes, std::move(stop), progress);
    if (SCloudOutcome outcome = Outcome(response); !outcome.Ok()) {
        return outcome;
    }
    // Only a document of the item's kind is taken.
    Json::Value document = ParseJsonText(response.body);
    // The array member that marks each kind of document. Only macro, game mode and light can reach
    // here, since other categories failed the name check above.
    const char* const kKindMember = item.category == kCloudMacro      ? "Events"
                                    : item.category == kCloudGameMode ? "Device"
                                                                      : "LEDEffectList";
    if (!document.isObject() || !document[kKindMember].isArray()) {
        return {ECloudResult::BadAnswer, {}};
    }
    // Used only by the light case, to make the animation's fresh identifier.
    CSystemClock clock;
    switch (item.category) {
        case kCloudMacro: {
            const SMacroEventsRead events = ParseMacroEvents(document);
            // The document's own macro name is used when its shape passes, else the item's listed
            // name.
            std::string name = MemberText(document, "MacroName");
            if (CheckMacroNameShape(name) != EMacroResult::Ok) {
                name = item.name;
            }
            size_t number = 0;
            // Each accepted candidate also sets `number`, the new macro's index, which SaveEvents
            // then uses.
            const bool named = AddUnderFreeName(name, [&](const std::string& candidate) {
                if (macros.Add(candidate, &number) != EMacroResult::Ok) {
                    return false;
                }
                added = candidate;
                return true;
            });
            // When the events cannot be saved, the macro just added is deleted again, so no empty
            // macro stays behind.
            if (!named || macros.SaveEvents(number, events.events) != EMacroResult::Ok) {
                if (named) {
                    macros.Delete(number);
                }
                added.clear();
                return {ECloudResult::StorageFailed, {}};
            }
            return {};
        }
        case kCloudGameMode: {
            SGameModeRecord record = SGameModeRecord::FromJson(document);
            // Anything else the downloaded record carried is dropped, and no image is kept.
            record.other = Json::Value(Json::objectValue);
            record.imagePath = kNoImagePath;
            const Json::Value& light = document["SynchroLight"]["LightInfo"];
            if (light.isObject()) {
                // Colours are clamped before narrowing: 300 becomes 255, -4 becomes 0, and a
                // non-numeric value becomes 0.
                record.red = static_cast<uint8_t>(std::clamp(Number(light, "Red"), 0, 255));
                record.green = static_cast<uint8_t>(std::clamp(Number(light, "Green"), 0, 255));
                record.blue = static_cast<uint8_t>(std::clamp(Number(light, "Blue"), 0, 255));
            }
            const std::string name = record.name.empty() ? item.name : record.name;
            int index = -1;
            // Each candidate is written into record.name before Add, so the stored record carries
            // the name that was accepted.
            const bool named = AddUnderFreeName(name, [&](const std::string& candidate) {
                record.name = candidate;
                return gameModes.Add(record, SPlacement::Software(), &index) == EGameModeResult::Ok;
            });
            if (!named) {
                return {ECloudResult::StorageFailed, {}};
            }
            // The downloaded settings under the fresh identifier the store gave the game mode.
            const SGameModeRecord& stored = gameModes.Records()[static_cast<size_t>(index)];
            document["game_uuid"] = stored.uuid;
            document["game_mode"] = stored.name;
            // When the settings file cannot be written, the game mode just added is removed again.
            if (!m_storage.Write(gameModes.DocumentPath(index), document)) {
                gameModes.Delete(index);
                return {ECloudResult::StorageFailed, {}};
            }
            added = stored.name;
            return {};
        }
        case kCloudLight: {
            // A new identifier replaces the document's "Guid". An empty path from IdentifierFile
            // counts as a storage failure.
            const std::string identifier = NewIdentifier(clock);
            document["Guid"] = identifier;
            const auto path = m_storage.Paths().IdentifierFile(identifier, ".light");
            if (path.empty() || !m_storage.Write(path, document)) {
                return {ECloudResult::StorageFailed, {}};
            }
            added = path.filename().string();
            return {};
        }
        // Kept for completeness; the name check before the fetch already refuses other categories.
        default:
            return {ECloudResult::BadAnswer, {}};
    }
}

}  // namespace orvex
