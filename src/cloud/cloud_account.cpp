/*
 * Carries out the account operations against the server's REST API and turns each answer into an
 * SCloudOutcome. Operations check their input locally first; most then return NoServer without
 * sending anything when no base URL is set. Each request runs through a copy of the client with
 * its own answer cap, and transport errors, HTTP status and the JSON answer are mapped to a
 * result. A token accepted by Login or RestoreLogin is held in memory under the mutex and can also
 * go to the secret store, while the login name goes to LoginCloud.ini through CLoginIni, which
 * rewrites the whole file on each Set. Forget clears both copies of the token; ChangePassword and
 * Logout both end in it.
 */
#include "cloud/cloud_account.h"

#include <json/json.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "cloud/private_file.h"

namespace orvex {

namespace {

// Answer caps set as maxResponseBytes for each request: registration, login and the password mail
// allow 102,400 bytes, and the other requests allow 26,000.
constexpr std::size_t kLoginAnswerBytes = 102'400;
constexpr std::size_t kOtherAnswerBytes = 26'000;
// Login and RestoreLogin both reject a token longer than this as BadAnswer before it is kept.
constexpr std::size_t kMaxTokenLength = 2'600;
constexpr std::string_view kTokenKey = "access_token";

// Plain request bodies end with the text's terminating zero byte.
std::string ZeroTerminated(std::string text) {
    // Pushing '\0' makes the zero part of the std::string, so the sent body counts it: "a=b"
    // becomes four bytes.
    text.push_back('\0');
    return text;
}

// Parses the whole text with comments ignored; a parse failure and a thrown exception both give
// false.
bool ParseJson(const std::string& text, Json::Value& out) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
    } catch (const std::exception&) {
        return false;
    }
}

// Gives the member only when `object` is an object holding a string under `name`. A missing
// member, a number or a non-object gives "", and callers read that as absent: Login treats an
// empty token as a refusal.
std::string MemberText(const Json::Value& object, const char* name) {
    if (!object.isObject() || !object.isMember(name) || !object[name].isString()) {
        return {};
    }
    return object[name].asString();
}

// Ok() covers only the finished transfer, so the status must also be in 200..299: 204 passes,
// while 302 and 401 do not.
bool Success(const SHttpResponse& response) {
    return response.Ok() && response.status >= 200 && response.status < 300;
}

// Only transport errors reach this mapping. Cancelled stays Cancelled, TooLarge becomes BadAnswer,
// and every other error reads as Unreachable.
ECloudResult TransportResult(EHttpError error) {
    switch (error) {
        case EHttpError::Cancelled:
            return ECloudResult::Cancelled;
        case EHttpError::TooLarge:
            return ECloudResult::BadAnswer;
        default:
            return ECloudResult::Unreachable;
    }
}

// Lengths must match before any byte is compared, so "abc" equals "ABC" but not "abcd". Each byte
// is cast to unsigned char before std::tolower, which keeps high UTF-8 bytes out of the negative
// range the function does not accept.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// Ok maps to empty text; the final return is reached only for a value outside the listed
// enumerators.
std::string_view CloudResultText(ECloudResult result) {
    switch (result) {
        case ECloudResult::Ok:
            return "";
        case ECloudResult::NoServer:
            return "No cloud server is set.";
        case ECloudResult::InvalidName:
            return "用户名不合法";
        case ECloudResult::InvalidEmail:
            return "邮箱错误";
        case ECloudResult::InvalidPassword:
            return "密码不合法";
        case ECloudResult::PasswordsDiffer:
            return "两次输入的内容不相同";
        case ECloudResult::TermsNotAccepted:
            return "请同意条约";
        case ECloudResult::Unreachable:
            return "网络连接可能存在问题，无法连接到服务器";
        case ECloudResult::WrongCredentials:
            return "用户名或者密码错误！";
        case ECloudResult::NotLoggedIn:
            return "Not logged in.";
        case ECloudResult::Refused:
            return "The server refused the request.";
        case ECloudResult::BadAnswer:
            return "解析失败";
        case ECloudResult::Cancelled:
            return "Cancelled.";
        case ECloudResult::StorageFailed:
            return "The login cannot be remembered.";
    }
    return "";
}

CCloudAccount::CCloudAccount(CHttpClient client, std::string baseUrl, std::filesystem::path dataDir,
                             std::unique_ptr<ISecretStore> secrets)
    : m_client(std::move(client)),
      m_baseUrl(std::move(baseUrl)),
      m_dataDir(std::move(dataDir)),
      m_secrets(std::move(secrets)) {
    while (!m_baseUrl.empty() && m_baseUrl.back() == '/') {
        m_baseUrl.pop_back();
    }
}

// The size test runs before the regex, so overlong input never reaches regex_match. "abc12" (5
// characters) fails and "abc123" passes.
bool CCloudAccount::IsValidName(std::string_view name) {
    static const std::regex kName("[0-9a-zA-Z]{6,16}");
    return name.size() >= 6 && name.size() <= 16 &&
           std::regex_match(name.begin(), name.end(), kName);
}

bool CCloudAccount::IsValidEmail(std::string_view email) {
    static const std::regex kEmail(R"(\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*)");
    return email.size() <= 254 && std::regex_match(email.begin(), email.end(), kEmail);
}

std::string CCloudAccount::MailDomain(std::string_view email) {
    const auto at = email.rfind('@');
    return at == std::string_view::npos ? std::string() : std::string(email.substr(at + 1));
}

namespace {

// Copies the shared client's options and changes only the answer cap, so m_client keeps its own
// options and each call can set a different cap.
SHttpResponse Run(const CHttpClient& client, const SHttpRequest& request, std::size_t cap,
                  std::stop_token stop) {
    SHttpOptions options = client.Options();
    options.maxResponseBytes = cap;
    return CHttpClient(options).Perform(request, std::move(stop));
}

// Shared by Countries and Languages. `out` is cleared first, so any failure leaves it empty. Each
// object in "data" gives one choice and non-object entries are skipped. A string or integer code
// is kept as text (7 becomes "7"), and any other type gives "". The default outcome returned at
// the end means Ok.
SCloudOutcome FetchChoices(const CHttpClient& client, const std::string& url,
                           const char* nameMember, const char* codeMember,
                           std::vector<SCloudChoice>& out, std::stop_token stop) {
    out.clear();
    const SHttpResponse response = Run(client, CHttpClient::Plain("GET", url, ZeroTerminated(" ")),
                                       kOtherAnswerBytes, std::move(stop));
    if (!response.Ok()) {
        return {TransportResult(response.error), {}};
    }
    Json::Value answer;
    if (!ParseJson(response.body, answer) || !answer.isObject() || !answer["data"].isArray()) {
        return {ECloudResult::BadAnswer, {}};
    }
    for (const auto& entry : answer["data"]) {
        if (!entry.isObject()) {
            continue;
        }
        SCloudChoice choice;
        choice.name = MemberText(entry, nameMember);
        const Json::Value& code = entry[codeMember];
        choice.code = code.isString() ? code.asString() : code.isIntegral() ? code.asString() : "";
        out.push_back(std::move(choice));
    }
    return {};
}

}  // namespace

// The result code is always `whenNoMessage`. The message is the server's string "message" when the
// body parses as JSON, and "" otherwise.
SCloudOutcome CCloudAccount::Refusal(const SHttpResponse& response,
                                     ECloudResult whenNoMessage) const {
    Json::Value answer;
    if (ParseJson(response.body, answer)) {
        const std::string message = MemberText(answer, "message");
        return {whenNoMessage, message};
    }
    return {whenNoMessage, {}};
}

// Countries are read from /api/users as "name"/"code" pairs; Languages below reads
// /api/country_language as "language"/"id" pairs.
SCloudOutcome CCloudAccount::Countries(std::vector<SCloudChoice>& out, std::stop_token stop) {
    if (m_baseUrl.empty()) {
        return {ECloudResult::NoServer, {}};
    }
    return FetchChoices(m_client, m_baseUrl + "/api/users", "name", "code", out, std::move(stop));
}

SCloudOutcome CCloudAccount::Languages(std::vector<SCloudChoice>& out, std::stop_token stop) {
    if (m_baseUrl.empty()) {
        return {ECloudResult::NoServer, {}};
    }
    return FetchChoices(m_client, m_baseUrl + "/api/country_language", "language", "id", out,
                        std::move(stop));
}

// Checks run in a fixed order and the first failure is returned, so a bad name hides a bad email.
// They all run before the server check, so input errors show even when no server is set.
SCloudOutcome CCloudAccount::Register(const SRegistration& registration, std::stop_token stop) {
    if (!IsValidName(registration.name)) {
        return {ECloudResult::InvalidName, {}};
    }
    if (!IsValidEmail(registration.email)) {
        return {ECloudResult::InvalidEmail, {}};
    }
    if (!IsValidPassword(registration.password)) {
        return {ECloudResult::InvalidPassword, {}};
    }
    if (!EqualIgnoringCase(registration.password, registration.passwordAgain)) {
        return {ECloudResult::PasswordsDiffer, {}};
    }
    if (!registration.termsAccepted) {
        return {ECloudResult::TermsNotAccepted, {}};
    }
    if (m_baseUrl.empty()) {
        return {ECloudResult::NoServer, {}};
    }
    // The first password goes into both fields: the entries were found equal above.
    const std::string body = "name=" + FormEncode(registration.name) +
                             "&email=" + FormEncode(registration.email) +
                             "&password=" + FormEncode(registration.password) +
                             "&password_confirmation=" + FormEncode(registration.password) +
                             "&sex=0&country_id=" + std::to_string(registration.countryId) +
                             "&language_id=" + std::to_string(registration.languageId);
    // A transfer error returns at once; a finished request outside 2xx becomes Refused, carrying
    // the server's message.
    const SHttpResponse response =
        Run(m_client, CHttpClient::Plain("POST", m_baseUrl + "/api/users", ZeroTerminated(body)),
            kLoginAnswerBytes, std::move(stop));
    if (!response.Ok()) {
        return {TransportResult(response.error), {}};
    }
    return Success(response) ? SCloudOutcome{} : Refusal(response, ECloudResult::Refused);
}

SCloudOutcome CCloudAccount::Login(std::string_view name, std::string_view password, bool remember,
                                   std::stop_token stop) {
    if (!IsValidName(name)) {
        return {ECloudResult::InvalidName, {}};
    }
    if (!IsValidPassword(password)) {
        return {ECloudResult::InvalidPassword, {}};
    }
    if (m_baseUrl.empty()) {
        return {ECloudResult::NoServer, {}};
    }
    const std::string body = "username=" + FormEncode(name) + "&password=" + FormEncode(password);
    const SHttpResponse response =
        Run(m_client,
            CHttpClient::Plain("POST", m_baseUrl + "/api/authorizations", ZeroTerminated(body)),
            kLoginAnswerBytes, std::move(stop));
    if (!response.Ok()) {
        return {TransportResult(response.error), {}};
    }
    // The body is parsed before the status is looked at, so an answer that is not JSON gives
    // BadAnswer even on an error status.
    Json::Value answer;
    if (!ParseJson(response.body, answer)) {
        return {ECloudResult::BadAnswer, {}};
    }
    const std::string token = MemberText(answer, kTokenKey.data());
    // No token counts as a refusal. A 429 status is reported as Refused and any other status as
    // WrongCredentials, each with the server's message if it gave one.
    if (token.empty()) {
        return Refusal(response, response.status == 429 ? ECloudResult::Refused
                                                        : ECloudResult::WrongCredentials);
    }
    // A token that is too long or fails IsSafeHeaderValue is turned away before SetToken, so the
    // in-memory token only ever holds values that passed both checks.
    if (token.size() > kMaxTokenLength || !IsSafeHeaderValue(token)) {
        return {ECloudResult::BadAnswer, {}};
    }
    // The token and name are set before anything is remembered, so a StorageFailed result still
    // leaves the user logged in for this run.
    SetToken(token);
    {
        std::lock_guard lock(m_lock);
        m_name = std::string(name);
    }
    // The name is written to the ini first, and if that fails the token is not stored at all. If
    // the ini write succeeds but the token store fails, the name stays on disk.
    if (remember) {
        CLoginIni ini(m_dataDir / "LoginCloud.ini");
        if (!ini.Set("ID", "0", name) || !RememberToken(token)) {
            return {ECloudResult::StorageFailed, {}};
        }
    }
    return {};
}

SCloudOutcome CCloudAccount::RestoreLogin(std::stop_token stop) {
    // A stored token that is empty, "0" or header-unsafe counts as none, and nothing is sent.
    const auto stored = m_secrets->Load("token");
    if (!stored || stored->empty() || EqualIgnoringCase(*stored, "0") ||
        !IsSafeHeaderValue(*stored)) {
        return {ECloudResult::NotLoggedIn, {}};
    }
    if (m_baseUrl.empty()) {
        return {ECloudResult::NoServer, {}};
    }
    // The stored token goes out in a PUT to the current authorization; the answer carries the
    // replacement token.
    const SHttpResponse response =
        Run(m_client, CHttpClient::Put(m_baseUrl + "/api/authorizations/current", *stored),
            kOtherAnswerBytes, std::move(stop));
    if (!response.Ok()) {
        return {TransportResult(response.error), {}};  // kept: the server may come back
    }
    // Only a 401 erases the stored token; the other failures below keep it for the next start.
    if (response.status == 401) {
        m_secrets->Erase("token");
        return Refusal(response, ECloudResult::NotLoggedIn);
    }
    Json::Value answer;
    if (!ParseJson(response.body, answer)) {
        return {ECloudResult::BadAnswer, {}};
    }
    const std::string token = MemberText(answer, kTokenKey.data());
    if (token.empty()) {
        return Refusal(response, ECloudResult::Refused);
    }
    if (token.size() > kMaxTokenLength || !IsSafeHeaderValue(token)) {
        return {ECloudResult::BadAnswer, {}};
    }
    SetToken(token);
    {
        std::lock_guard lock(m_lock);
        // The name is read from the ini with "" as fallback, so RememberedName is empty if Login
        // never wrote it.
        m_name = CLoginIni(m_dataDir / "LoginCloud.ini").Get("ID", "0", "");
    }
    // The fresh token replaces the remembered one, so the next start sends this token.
    if (!RememberToken(token)) {
        return {ECloudResult::StorageFailed, {}};
    }
    return {};
}

SCloudOutcome CCloudAccount::RequestPasswordMail(std::string_view email, std::stop_token stop) {
    if (!IsValidEmail(email)) {
        return {ECloudResult::InvalidEmail, {}};
    }
    if (m_baseUrl.empty()) {
        return {ECloudResult::NoServer, {}};
    }
    const SHttpResponse response =
        Run(m_client,
            CHttpClient::Plain("POST", m_baseUrl + "/api/password/email",
                               ZeroTerminated("email=" + FormEncode(email))),
            kLoginAnswerBytes, std::move(stop));
    if (!response.Ok()) {
        return {TransportResult(response.error), {}};
    }
    return Success(response) ? SCloudOutcome{} : Refusal(response, ECloudResult::Refused);
}

SCloudOutcome CCloudAccount::FetchAccount(SAccountData& out, std::stop_token stop) {
    const std::string token = AccessToken();
    if (token.empty()) {
        return {ECloudResult::NotLoggedIn, {}};
    }
    const SHttpResponse response =
        Run(m_client,
            CHttpClient::Send("GET", m_baseUrl + "/api/user?include=country,language", token, ""),
            kOtherAnswerBytes, std::move(stop));
    if (!response.Ok()) {
        return {TransportResult(response.error), {}};
    }
    // The 401 check comes before parsing, so an expired login reports NotLoggedIn even when the
    // body is not JSON. Any other status outside 2xx needs a JSON object body to reach Refused.
    if (response.status == 401) {
        return Refusal(response, ECloudResult::NotLoggedIn);
    }
    Json::Value answer;
    if (!ParseJson(response.body, answer) || !answer.isObject()) {
        return {ECloudResult::BadAnswer, {}};
    }
    if (!Success(response)) {
        return Refusal(response, ECloudResult::Refused);
    }
    // Missing or non-string fields come back empty; `out` is written only on this path.
    out.email = MemberText(answer, "email");
    out.name = MemberText(answer, "name");
    return {};
}

SCloudOutcome CCloudAccount::ChangePassword(std::string_view password, std::string_view again,
                                            std::stop_token stop) {
    // The password checks run before the token check, so invalid input is reported even when
    // logged out.
    if (!IsValidPassword(password)) {
        return {ECloudResult::InvalidPassword, {}};
    }
    if (!EqualIgnoringCase(password, again)) {
        return {ECloudResult::PasswordsDiffer, {}};
    }
    const std::string token = AccessToken();
    if (token.empty()) {
        return {ECloudResult::NotLoggedIn, {}};
    }
    const std::string body =
        "password=" + FormEncode(password) + "&password_confirmation=" + FormEncode(password);
    const SHttpResponse response =
        Run(m_client, CHttpClient::PostForm(m_baseUrl + "/api/password/reset", token, body),
            kOtherAnswerBytes, std::move(stop));
    if (!response.Ok()) {
        return {TransportResult(response.error), {}};
    }
    // An empty answer is success; anything else changes nothing.
    if (!Success(response) || !response.body.empty()) {
        return Refusal(response,
                       response.status == 401 ? ECloudResult::NotLoggedIn : ECloudResult::Refused);
    }
    // Success forgets the token in memory and in the secret store; RememberedName is left as it
    // was.
    Forget();
    return {};
}

SCloudOutcome CCloudAccount::Logout(std::stop_token stop) {
    const std::string token = AccessToken();
    // Forgetting happens before the request, so the local log-out holds even when the request
    // fails or is cancelled. With no token or no server, Ok comes back without anything being
    // sent.
    Forget();
    if (token.empty() || m_baseUrl.empty()) {
        return {};
    }
    // The login ends here whatever the server says; telling it is a courtesy.
    const SHttpResponse response =
        Run(m_client, CHttpClient::Delete(m_baseUrl + "/api/authorizations/current", token, ""),
            kOtherAnswerBytes, std::move(stop));
    // Transfer errors are still reported although the login is already gone here; any HTTP status
    // counts as Ok.
    if (!response.Ok()) {
        return {TransportResult(response.error), {}};
    }
    return {};
}

// Logged in means a non-empty in-memory token; the secret store is not consulted.
bool CCloudAccount::LoggedIn() const {
    std::lock_guard lock(m_lock);
    return !m_token.empty();
}

// Returns a copy taken under the lock, so workers can read it while another thread sets or clears
// it.
std::string CCloudAccount::AccessToken() const {
    std::lock_guard lock(m_lock);
    return m_token;
}

std::string CCloudAccount::RememberedName() const {
    std::lock_guard lock(m_lock);
    return m_name;
}

void CCloudAccount::SetToken(std::string token) {
    std::lock_guard lock(m_lock);
    m_token = std::move(token);
}

bool CCloudAccount::RememberToken(const std::string& token) {
    return m_secrets->Store("token", token);
}

// The memory token is cleared under the lock, and the secret store is called only after the lock
// is released.
void CCloudAccount::Forget() {
    {
        std::lock_guard lock(m_lock);
        m_token.clear();
    }
    m_secrets->Erase("token");
}

// --- LoginCloud.ini ---

namespace {

using IniSection = std::pair<std::string, std::vector<std::pair<std::string, std::string>>>;

// Reads the file into sections, keeping their order and any duplicates; a missing file gives no
// sections. A CR before the line end is dropped and a "[name]" line opens a section. A "k=v" line
// splits at the first '=', so "a=b=c" gives key "a" and value "b=c". Lines without '=' and lines
// before any section are dropped.
std::vector<IniSection> ReadIni(const std::filesystem::path& path) {
    std::vector<IniSection> sections;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections.emplace_back(line.substr(1, line.size() - 2),
                                  std::vector<std::pair<std::string, std::string>>{});
        } else if (const auto equals = line.find('=');
                   equals != std::string::npos && !sections.empty()) {
            sections.back().second.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    return sections;
}

// Adds a ban on tabs on top of IsSafeHeaderValue for every section, key and value written.
bool IsIniSafe(std::string_view text) {
    return IsSafeHeaderValue(text) && text.find('\t') == std::string_view::npos;
}

}  // namespace

// Re-reads the file on every call and returns the first matching key among sections of that name,
// in file order. The fallback comes back when the file, section or key is missing.
std::string CLoginIni::Get(std::string_view section, std::string_view key,
                           std::string_view fallback) const {
    for (const auto& [name, entries] : ReadIni(m_path)) {
        if (name == section) {
            for (const auto& [k, v] : entries) {
                if (k == key) {
                    return v;
                }
            }
        }
    }
    return std::string(fallback);
}

// Refuses an empty name, '[' or ']' in the section and '=' in the key, since ReadIni would read
// any of these back differently: the key "a=b" would return as key "a".
bool CLoginIni::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (!IsIniSafe(section) || !IsIniSafe(key) || !IsIniSafe(value) || section.empty() ||
        key.empty() || section.find_first_of("[]") != std::string_view::npos ||
        key.find('=') != std::string_view::npos) {
        return false;
    }
    // The whole file is rewritten. Other sections and keys are kept, but lines ReadIni dropped are
    // lost. An existing key is changed in place, and a new one goes at the end of its section.
    auto sections = ReadIni(m_path);
    auto found = std::find_if(sections.begin(), sections.end(),
                              [&](const IniSection& s) { return s.first == section; });
    if (found == sections.end()) {
        sections.emplace_back(std::string(section),
                              std::vector<std::pair<std::string, std::string>>{});
        found = std::prev(sections.end());
    }
    auto entry = std::find_if(found->second.begin(), found->second.end(),
                              [&](const auto& e) { return e.first == key; });
    if (entry == found->second.end()) {
        found->second.emplace_back(std::string(key), std::string(value));
    } else {
        entry->second = std::string(value);
    }
    std::ostringstream text;
    for (const auto& [name, entries] : sections) {
        text << '[' << name << "]\n";
        for (const auto& [k, v] : entries) {
            text << k << '=' << v << '\n';
        }
    }
    // Every line written ends in "\n", even when the file that was read used CRLF.
    return ReplacePrivateFile(m_path, text.str());
}

}  // namespace orvex
