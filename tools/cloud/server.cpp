/*
 * Serves the cloud API over cpp-httplib: accounts and bearer logins, uploaded profile items and
 * their downloads, with JSON from jsoncpp and hashing and randomness from libsodium. ApplySetting
 * and ReadConfigFile fill an SServerConfig; CCloudServer's constructor builds the HTTP server and
 * registers the routes, Bind prepares the file folder, sweeps orphaned files and binds, and Run
 * serves until Stop. Route puts the rate limit, the token check and form parsing in front of each
 * API handler, in that order. Uploads reach disk through CFileStore before their row reaches the
 * IStore, and m_itemGeneration counts item changes so cached public lists can tell they are stale.
 */
#include "server.h"

#include <httplib.h>
#include <json/json.h>
#include <sodium.h>
#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <regex>

#include "net/http_client.h"
#include "profiles/file_writer.h"

namespace orvex::cloud {

namespace {

// Upper bound on the rows one list answer asks the store for.
constexpr int kMaxListLength = 200;

// Wall-clock seconds since the Unix epoch, used for token expiry and for account and item times.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Epoch seconds as UTC text "YYYY-MM-DD HH:MM:SS", e.g. 0 gives "1970-01-01 00:00:00"; 19
// characters and the terminator fit the 32-byte buffer.
std::string TimeText(std::int64_t seconds) {
    const std::time_t time = seconds;
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

std::string Hex(const unsigned char* bytes, std::size_t size) {
    // One extra byte for the terminator sodium_bin2hex writes; pop_back drops it, so 16 bytes give
    // exactly 32 characters.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

std::string TokenHash(std::string_view token) {
    unsigned char hash[crypto_generichash_BYTES];
    // Unkeyed crypto_generichash of the token; AddToken, UserByToken and RevokeToken are only ever
    // given this hash, never the token itself.
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return Hex(hash, sizeof hash);
}

std::string Compact(const Json::Value& value) {
    // Built once on first use; no indentation, and non-ASCII text such as the language names stays
    // UTF-8 instead of escapes.
    static const Json::StreamWriterBuilder kBuilder = [] {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        builder["emitUTF8"] = true;
        return builder;
    }();
    return Json::writeString(kBuilder, value);
}

void Answer(httplib::Response& response, int status, const Json::Value& body) {
    response.status = status;
    response.set_content(Compact(body), "application/json");
}

// Every error answer has one shape, {"code": status, "message": text}, with the HTTP status
// repeated in the body.
void Fail(httplib::Response& response, int status, std::string_view message) {
    Json::Value body;
    body["code"] = status;
    body["message"] = std::string(message);
    Answer(response, status, body);
}

// The fields of a form body. Clients may end the body with a zero byte; it is no part of it.
std::map<std::string, std::string> FormFields(std::string_view body) {
    // Example: "a=1&b&a=2\0" gives {a: "1", b: ""}; the trailing zero is cut, a pair without '='
    // keeps an empty value, and emplace keeps the first of duplicate keys. Pairs whose key or
    // value FormDecode refuses are dropped.
    while (!body.empty() && body.back() == '\0') {
        body.remove_suffix(1);
    }
    std::map<std::string, std::string> fields;
    while (!body.empty()) {
        const auto end = body.find('&');
        const std::string_view pair = body.substr(0, end);
        const auto equals = pair.find('=');
        std::string key;
        std::string value;
        if (FormDecode(pair.substr(0, equals), key) &&
            (equals == std::string_view::npos || FormDecode(pair.substr(equals + 1), value))) {
            fields.emplace(std::move(key), std::move(value));
        }
        // Steps past the '&', or ends the loop after the last pair.
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    }
    return fields;
}

// A missing field reads as empty, which each validator then refuses.
std::string Field(const std::map<std::string, std::string>& fields, const std::string& key) {
    const auto found = fields.find(key);
    return found == fields.end() ? std::string() : found->second;
}

bool IsAccountName(const std::string& name) {
    // Six to sixteen ASCII letters or digits and nothing else; regex_match requires the whole name
    // to match.
    static const std::regex kName("[0-9a-zA-Z]{6,16}");
    return std::regex_match(name, kName);
}

bool IsAcceptablePassword(const std::string& password) {
    // Lengths count bytes, so 128 bytes of UTF-8 may be fewer characters; tabs are refused on top
    // of whatever IsSafeHeaderValue refuses.
    return password.size() >= 6 && password.size() <= 128 && IsSafeHeaderValue(password) &&
           password.find('\t') == std::string::npos;
}

bool IsEmail(const std::string& email) {
    static const std::regex kEmail(R"(\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*)");
    // The length test runs first, so over-long input never reaches the regex.
    return email.size() <= 254 && std::regex_match(email, kEmail);
}

struct SCountry {
    int id;
    const char* name;
    const char* code;
};
// Accounts store only the id; CountryJson and LanguageJson turn it back into an object for
// answers.
constexpr SCountry kCountries[] = {
    {1, "Taiwan", "TW"},  {2, "Hong Kong", "HK"},     {3, "Japan", "JP"},
    {4, "Korea", "KR"},   {5, "United States", "US"}, {6, "United Kingdom", "GB"},
    {7, "Germany", "DE"}, {8, "France", "FR"},        {9, "Other", "ZZ"},
};
struct SLanguage {
    int id;
    const char* name;
};
constexpr SLanguage kLanguages[] = {
    {1, "繁體中文"}, {2, "简体中文"}, {3, "English"},  {4, "日本語"},
    {5, "한국어"},   {6, "Deutsch"},  {7, "Français"},
};

// Returns a null value for an id not in the table, which the registration route tests with isNull.
Json::Value CountryJson(int id) {
    Json::Value value;
    for (const auto& country : kCountries) {
        if (country.id == id) {
            value["id"] = country.id;
            value["name"] = country.name;
            value["code"] = country.code;
        }
    }
    return value;
}

Json::Value LanguageJson(int id) {
    Json::Value value;
    for (const auto& language : kLanguages) {
        if (language.id == id) {
            value["id"] = language.id;
            value["language"] = language.name;
        }
    }
    return value;
}

// Cuts spaces and tabs at the front and spaces, tabs and a carriage return at the end, e.g. "  key
// = v\r" gives "key = v"; blank text gives an empty string.
std::string TrimmedValue(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// --- configuration ---

bool ApplySetting(std::string_view key, std::string_view value, SServerConfig& config,
                  std::string& error) {
    // Each key sets one SServerConfig field; numeric values go through number, and several then
    // add a range test that returns false without writing error.
    std::string text(value);
    // Accepts a whole non-negative decimal only: stoll's used count must cover the text, so "12x"
    // fails, and "-5" fails the sign test. The value is then cast to the field's own type.
    auto number = [&](auto& target) {
        try {
            size_t used = 0;
            const long long parsed = std::stoll(text, &used);
            if (used != text.size() || parsed < 0) {
                throw std::invalid_argument(text);
            }
            target = static_cast<std::remove_reference_t<decltype(target)>>(parsed);
            return true;
        } catch (const std::exception&) {
            error = "not a number for " + std::string(key) + ": " + text;
            return false;
        }
    };
    if (key == "listen") {
        // The last colon splits off the port, so "[::1]:8080" gives host "[::1]" and port "8080",
        // and the brackets are then stripped to "::1".
        const auto colon = text.rfind(':');
        if (colon == std::string::npos) {
            error = "listen needs ADDRESS:PORT";
            return false;
        }
        config.host = text.substr(0, colon);
        if (config.host.size() > 2 && config.host.front() == '[') {
            config.host = config.host.substr(1, config.host.size() - 2);
        }
        // From here on text holds only the port, which number parses.
        text = text.substr(colon + 1);
        return number(config.port) && config.port <= 65535;
    }
    if (key == "data") {
        config.dataDir = text;
        return true;
    }
    if (key == "database") {
        config.databaseUrl = text;
        return true;
    }
    if (key == "public_url") {
        config.publicUrl = text;
        return true;
    }
    if (key == "tls_certificate") {
        config.tlsCertificate = text;
        return true;
    }
    if (key == "tls_key") {
        config.tlsKey = text;
        return true;
    }
    if (key == "max_body_bytes") {
        return number(config.maxBodyBytes);
    }
    if (key == "threads") {
        return number(config.threads) && config.threads > 0;
    }
    if (key == "database_connections") {
        return number(config.connections) && config.connections > 0;
    }
    if (key == "token_lifetime_seconds") {
        return number(config.tokenLifetimeSeconds) && config.tokenLifetimeSeconds > 0;
    }
    if (key == "logins_per_minute") {
        return number(config.loginsPerMinute) && config.loginsPerMinute > 0;
    }
    if (key == "registrations_per_minute") {
        return number(config.registrationsPerMinute) && config.registrationsPerMinute > 0;
    }
    if (key == "orphan_grace_seconds") {
        return number(config.orphanGraceSeconds);
    }
    if (key == "hash_ops") {
        // libsodium's own minimum number of Argon2 passes.
        return number(config.hashOps) && config.hashOps >= crypto_pwhash_OPSLIMIT_MIN;
    }
    if (key == "hash_memory_bytes") {
        return number(config.hashMemory) && config.hashMemory >= 8192;
    }
    // Command-line options reach here too, with main having turned "--tls-key" into "tls_key".
    error = "unknown setting: " + std::string(key);
    return false;
}

// Reads "key = value" lines in order, so a key given twice keeps its last value; everything after
// '#' is a comment and blank lines are skipped. The first bad line stops reading and reports file
// and line.
bool ReadConfigFile(const std::filesystem::path& path, SServerConfig& config, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path.string();
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // E.g. "threads = 8  # cores" becomes "threads = 8".
        const std::string trimmed = TrimmedValue(line.substr(0, line.find('#')));
        if (trimmed.empty()) {
            continue;
        }
        const auto equals = trimmed.find('=');
        if (equals == std::string::npos ||
            !ApplySetting(TrimmedValue(trimmed.substr(0, equals)),
                          TrimmedValue(trimmed.substr(equals + 1)), config, error)) {
            // Gives e.g. "cloud.conf:3: unknown setting: x"; a line without '=', or a refused
            // setting that wrote no message, reports "expected key = value".
            error = path.string() + ":" + std::to_string(number) + ": " +
                    (error.empty() ? "expected key = value" : error);
            return false;
        }
    }
    return true;
}

// --- rate limits ---

bool CRateLimiter::Allow(const std::string& client) {
    // A token bucket per client: a new client starts with m_perMinute tokens, tokens refill at
    // m_perMinute per minute up to that cap, and each allowed call spends one. With 10 per minute,
    // a client who has spent all ten gets the next call six seconds later.
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_lock);
    if (m_buckets.size() > 100'000) {
        m_buckets.clear();  // bounded memory; forgetting buckets only forgives
    }
    auto [bucket, added] = m_buckets.try_emplace(client);
    if (added) {
        bucket->second.tokens = m_perMinute;
    } else {
        const double minutes =
            std::chrono::duration<double>(now - bucket->second.last).count() / 60.0;
        bucket->second.tokens =
            std::min<double>(m_perMinute, bucket->second.tokens + minutes * m_perMinute);
    }
    bucket->second.last = now;
    // Fractions build up between calls; a call goes through only once a whole token is there.
    if (bucket->second.tokens < 1) {
        return false;
    }
    bucket->second.tokens -= 1;
    return true;
}

// --- file store ---

bool CFileStore::Prepare(std::string& error) const {
    std::error_code code;
    // Creation errors are ignored; whether the folder exists afterwards is the only test.
    std::filesystem::create_directories(m_folder, code);
    if (!std::filesystem::is_directory(m_folder)) {
        error = "cannot create " + m_folder.string();
        return false;
    }
    return true;
}

bool CFileStore::IsKey(std::string_view key) {
    // Exactly 32 lowercase hex digits, the form Put gives keys.
    return key.size() == 32 && std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Writes to a ".upload-" temporary in the folder, syncs and closes it, renames it to the random
// 32-digit key and syncs the folder so the rename lasts. On any failure the temporary is removed
// and an empty key returned.
std::string CFileStore::Put(std::string_view content) const {
    unsigned char random[16];
    randombytes_buf(random, sizeof random);
    const std::string key = Hex(random, sizeof random);
    CPosixFileWriter writer;
    std::filesystem::path temporary;
    const int fd = writer.CreateTemporary(m_folder, ".upload-", temporary);
    if (fd < 0) {
        return {};
    }
    bool written = true;
    // Write may take fewer bytes than asked; the loop resumes at done and stops at the first write
    // that returns zero or less.
    for (std::size_t done = 0; written && done < content.size();) {
        const ssize_t count = writer.Write(fd, content.data() + done, content.size() - done);
        written = count > 0;
        done += written ? static_cast<std::size_t>(count) : 0;
    }
    // Sync and Close come first in each expression, so they run even after a failed write and the
    // descriptor is closed either way.
    written = writer.Sync(fd) && written;
    written = writer.Close(fd) && written;
    if (!written || !writer.Rename(temporary, PathOf(key)) || !writer.SyncDirectory(m_folder)) {
        writer.Remove(temporary);
        return {};
    }
    return key;
}

std::filesystem::path CFileStore::PathOf(std::string_view key) const {
    return m_folder / std::string(key);
}

void CFileStore::Remove(std::string_view key) const {
    std::error_code code;
    std::filesystem::remove(PathOf(key), code);
}

// Removes files at least grace old that no item reaches: leftover ".upload-" temporaries and
// key-named files whose key the store does not hold. Entries whose time cannot be read, and other
// names, stay; the count removed is returned.
std::size_t CFileStore::Sweep(IStore& store, std::chrono::seconds grace) const {
    std::size_t removed = 0;
    std::error_code code;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, code)) {
        const std::string name = entry.path().filename().string();
        const auto written = entry.last_write_time(code);
        // Younger files may belong to an upload whose row has not been added yet.
        if (code || now - written < grace) {
            continue;
        }
        const bool orphan =
            name.rfind(".upload-", 0) == 0 || (IsKey(name) && !store.HasFileKey(name));
        if (orphan && std::filesystem::remove(entry.path(), code)) {
            ++removed;
        }
    }
    return removed;
}

// --- the server ---

CCloudServer::CCloudServer(SServerConfig config, IStore& store)
    : m_config(std::move(config)),
      m_store(store),
      m_files(m_config.dataDir / "files"),
      m_logins(m_config.loginsPerMinute),
      m_registrations(m_config.registrationsPerMinute),
      m_hashSlots(static_cast<std::ptrdiff_t>(
          std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 64))) {
    // TLS needs both a certificate and a key; with either missing the server speaks plain HTTP.
    if (!m_config.tlsCertificate.empty() && !m_config.tlsKey.empty()) {
        m_http = std::make_unique<httplib::SSLServer>(m_config.tlsCertificate.c_str(),
                                                      m_config.tlsKey.c_str());
    } else {
        m_http = std::make_unique<httplib::Server>();
    }
    const std::size_t threads = m_config.threads;
    // Requests are handled on a pool of config.threads worker threads.
    m_http->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    m_http->set_payload_max_length(m_config.maxBodyBytes);
    m_http->set_keep_alive_max_count(1000);
    // Headers and body go out in separate writes: without this, Nagle and delayed
    // acknowledgements hold every second answer on a connection for 40 ms.
    m_http->set_tcp_nodelay(true);
    // A read or write stalled for 30 seconds ends the connection.
    m_http->set_read_timeout(30, 0);
    m_http->set_write_timeout(30, 0);
    // An exception from any handler becomes a 500 JSON answer with a fixed message.
    m_http->set_exception_handler([](const Request&, Response& response, std::exception_ptr) {
        Fail(response, 500, "internal error");
    });
    m_http->set_error_handler([](const Request&, Response& response) {
        // Only answers still without a body are filled, so a body a handler wrote with Fail is
        // kept.
        if (response.body.empty()) {
            const char* message = response.status == 413   ? "request too large"
                                  : response.status == 404 ? "no such resource"
                                                           : "bad request";
            Fail(response, response.status, message);
        }
    });
    // The library listens with a backlog of 5, which drops the connections of a burst of
    // clients (each retried a second later); the listening socket is noted to widen it.
    m_http->set_socket_options([this](socket_t fd) {
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Kept for Bind, which widens the backlog once the socket listens.
        m_listenFd = fd;
    });
    // A login with an unknown name is verified against this hash, so it costs one full
    // verification like a login with a real account.
    m_dummyHash = HashPassword("not a password of anyone");
    RegisterAccountRoutes();
    RegisterItemRoutes();
}

CCloudServer::~CCloudServer() = default;

// Must run before Run; returns the port listened on, or -1 with error set.
int CCloudServer::Bind(std::string& error) {
    if (!m_http->is_valid()) {
        error = "the TLS certificate or key cannot be read";
        return -1;
    }
    if (!m_files.Prepare(error)) {
        return -1;
    }
    // A non-negative setting wins; otherwise the grace is 600 s when the store is Shared and 0
    // when it is not.
    const int grace = m_config.orphanGraceSeconds >= 0 ? m_config.orphanGraceSeconds
                      : m_store.Shared()               ? 600
                                                       : 0;
    if (const std::size_t removed = m_files.Sweep(m_store, std::chrono::seconds(grace))) {
        std::cerr << "orvex-cloud: removed " << removed
                  << " file(s) of uploads that had not been recorded\n";
    }
    // Tokens past their expiry are dropped once, at start.
    m_store.PurgeExpiredTokens(Now());
    // Port 0 lets the library choose a free port and returns it; a fixed port gives itself on
    // success and -1 otherwise.
    m_port = m_config.port == 0
                 ? m_http->bind_to_any_port(m_config.host)
                 : (m_http->bind_to_port(m_config.host, m_config.port) ? m_config.port : -1);
    if (m_port < 0) {
        error = "cannot listen on " + m_config.host + ":" + std::to_string(m_config.port);
    } else if (m_listenFd >= 0) {
        listen(m_listenFd, 1024);  // on a listening socket: only the backlog changes
    }
    return m_port;
}

std::string CCloudServer::BaseUrl() const {
    const bool v6 = m_config.host.find(':') != std::string::npos;
    const std::string host = v6 ? "[" + m_config.host + "]" : m_config.host;
    const char* scheme = m_config.tlsCertificate.empty() ? "http" : "https";
    return std::string(scheme) + "://" + host + ":" + std::to_string(m_port);
}

// Blocks serving on the socket Bind opened until Stop is called from another thread or listening
// fails.
bool CCloudServer::Run() {
    return m_http->listen_after_bind();
}

void CCloudServer::Stop() {
    m_http->stop();
}

// Argon2id with the configured passes and memory. m_hashSlots lets at most the clamped core count
// of hashes run at once, which bounds their memory during a burst of logins. An empty result means
// failure, and callers answer 500.
std::string CCloudServer::HashPassword(std::string_view password) {
    char hash[crypto_pwhash_STRBYTES];
    m_hashSlots.acquire();
    const int result =
        crypto_pwhash_str_alg(hash, password.data(), password.size(), m_config.hashOps,
                              m_config.hashMemory, crypto_pwhash_ALG_ARGON2ID13);
    m_hashSlots.release();
    return result == 0 ? std::string(hash) : std::string();
}

bool CCloudServer::VerifyPassword(std::string_view hash, std::string_view password) {
    // Copied so the hash ends in a zero byte, as crypto_pwhash_str_verify expects.
    const std::string stored(hash);
    m_hashSlots.acquire();
    const bool ok = crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
    m_hashSlots.release();
    return ok;
}

std::string CCloudServer::IssueToken(std::int64_t userId) {
    // 32 random bytes give a 64-digit hex token that expires tokenLifetimeSeconds from now; empty
    // is returned when the store refuses it.
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    const std::string token = Hex(random, sizeof random);
    if (m_store.AddToken(TokenHash(token), userId, Now() + m_config.tokenLifetimeSeconds) !=
        EStoreResult::Ok) {
        return {};
    }
    return token;
}

// The file goes first and the row second; a refused row removes the file again, and either failure
// leaves a 500 answer in response.
bool CCloudServer::StoreItem(SItem& item, std::string_view content, Response& response) {
    item.fileKey = m_files.Put(content);
    if (item.fileKey.empty()) {
        Fail(response, 500, "the file cannot be stored");
        return false;
    }
    if (m_store.AddItem(item) != EStoreResult::Ok) {
        m_files.Remove(item.fileKey);
        Fail(response, 500, "the item cannot be stored");
        return false;
    }
    ++m_itemGeneration;  // after the row is in: a list rendered before it is stale
    return true;
}

// The header must begin with "Bearer " exactly; the trimmed rest is hashed and looked up with the
// current time, so expired tokens fail. Failure answers 401 with a WWW-Authenticate challenge and
// returns no user.
std::optional<SUser> CCloudServer::Authorise(const Request& request, Response& response) {
    const std::string header = request.get_header_value("Authorization");
    constexpr std::string_view kBearer = "Bearer ";
    if (header.rfind(kBearer, 0) == 0) {
        const std::string token = TrimmedValue(std::string_view(header).substr(kBearer.size()));
        if (auto user = m_store.UserByToken(TokenHash(token), Now())) {
            return user;
        }
    }
    response.set_header("WWW-Authenticate", "Bearer");
    Fail(response, 401, "not logged in or the login has expired");
    return std::nullopt;
}

std::string CCloudServer::SCall::Field(const std::string& key) const {
    return orvex::cloud::Field(form, key);
}

// Wraps a handler in the route's checks: rate limit by remote address first, so refused callers
// cost no lookup or hashing, then the token, then the form body. A failing check has already
// written the answer, and the handler does not run.
std::function<void(const httplib::Request&, httplib::Response&)> CCloudServer::Route(
    SRoute route, Handler handler) {
    return [this, route, handler = std::move(handler)](const Request& request, Response& response) {
        if (route.limit != nullptr && !route.limit->Allow(request.remote_addr)) {
            response.set_header("Retry-After", "60");
            Fail(response, 429, route.limitMessage);
            return;
        }
        // call.user stays empty on public routes, so only authorised handlers may read it.
        SCall call{request, response, std::nullopt, {}};
        if (route.authorised) {
            call.user = Authorise(request, response);
            if (!call.user) {
                return;
            }
        }
        if (route.form) {
            call.form = FormFields(request.body);
        }
        handler(call);
    };
}

namespace {

// The login answer; expires_in is in seconds.
Json::Value TokenJson(const std::string& token, std::int64_t lifetime) {
    Json::Value body;
    body["access_token"] = token;
    body["token_type"] = "Bearer";
    body["expires_in"] = static_cast<Json::Int64>(lifetime);
    return body;
}

// The bearer token of an authorised request (Authorise has checked its form).
std::string PresentedToken(const httplib::Request& request) {
    const std::string header = request.get_header_value("Authorization");
    // 7 is the length of "Bearer "; min keeps substr in range on a shorter header.
    return TrimmedValue(std::string_view(header).substr(std::min<std::size_t>(7, header.size())));
}

// Why a new password is refused; empty when it is acceptable.
std::string_view PasswordProblem(const std::string& password, const std::string& again) {
    // Returns views of string literals, so the result stays valid after the call.
    if (!IsAcceptablePassword(password)) {
        return "the password must be 6 to 128 characters";
    }
    if (again != password) {
        return "the passwords differ";
    }
    return {};
}

}  // namespace

void CCloudServer::RegisterAccountRoutes() {
    auto& http = *m_http;
    // Default SRoute: no token, no form parsing, no rate limit.
    constexpr SRoute kPublic{};
    constexpr SRoute kAuthorised{.authorised = true};
    constexpr SRoute kAuthorisedForm{.authorised = true, .form = true};

    // The country list of the registration page.
    http.Get("/api/users", Route(kPublic, [](SCall& call) {
                 Json::Value body;
                 body["data"] = Json::arrayValue;
                 for (const auto& country : kCountries) {
                     body["data"].append(CountryJson(country.id));
                 }
                 Answer(call.response, 200, body);
             }));

    http.Get("/api/country_language", Route(kPublic, [](SCall& call) {
                 Json::Value body;
                 body["data"] = Json::arrayValue;
                 for (const auto& language : kLanguages) {
                     body["data"].append(LanguageJson(language.id));
                 }
                 Answer(call.response, 200, body);
             }));

    http.Post("/api/users",
              Route({.form = true,
                     .limit = &m_registrations,
                     .limitMessage = "too many registrations; try again later"},
                    [this](SCall& call) {
                        // Checks run name, e-mail, password and answer 422 with the first problem
                        // found.
                        SUser user;
                        user.name = call.Field("name");
                        user.email = call.Field("email");
                        const std::string password = call.Field("password");
                        if (!IsAccountName(user.name)) {
                            Fail(call.response, 422, "the name must be 6 to 16 letters or digits");
                            return;
                        }
                        if (!IsEmail(user.email)) {
                            Fail(call.response, 422, "the e-mail address is not valid");
                            return;
                        }
                        if (const auto problem =
                                PasswordProblem(password, call.Field("password_confirmation"));
                            !problem.empty()) {
                            Fail(call.response, 422, problem);
                            return;
                        }
                        // atoi gives 0 for missing or non-numeric ids; 0 and any other unknown id
                        // fall back to 1.
                        user.countryId = std::atoi(call.Field("country_id").c_str());
                        user.languageId = std::atoi(call.Field("language_id").c_str());
                        if (CountryJson(user.countryId).isNull()) {
                            user.countryId = 1;
                        }
                        if (LanguageJson(user.languageId).isNull()) {
                            user.languageId = 1;
                        }
                        user.createdAt = Now();
                        user.passwordHash = HashPassword(password);
                        // An empty hash means hashing failed; the store is then not asked and the
                        // answer is 500.
                        const EStoreResult result = user.passwordHash.empty()
                                                        ? EStoreResult::Error
                                                        : m_store.CreateUser(user);
                        if (result == EStoreResult::Conflict) {
                            Fail(call.response, 409, "the name or the e-mail address is taken");
                            return;
                        }
                        if (result != EStoreResult::Ok) {
                            Fail(call.response, 500, "the account cannot be stored");
                            return;
                        }
                        Json::Value body;
                        body["code"] = 0;
                        // user.id as CreateUser left it.
                        body["data"]["id"] = static_cast<Json::Int64>(user.id);
                        body["data"]["name"] = user.name;
                        Answer(call.response, 201, body);
                    }));

    http.Post("/api/authorizations",
              Route({.form = true,
                     .limit = &m_logins,
                     .limitMessage = "too many login attempts; try again later"},
                    [this](SCall& call) {
                        // The hash check runs on every attempt, against m_dummyHash for unknown
                        // names, and both failures share one 401 text, so the answer does not show
                        // whether the name exists.
                        const auto user = m_store.UserByName(call.Field("username"));
                        const bool verified = VerifyPassword(
                            user ? user->passwordHash : m_dummyHash, call.Field("password"));
                        if (!user || !verified) {
                            Fail(call.response, 401, "wrong user name or password");
                            return;
                        }
                        const std::string token = IssueToken(user->id);
                        if (token.empty()) {
                            Fail(call.response, 500, "the login cannot be stored");
                            return;
                        }
                        Answer(call.response, 201, TokenJson(token, m_config.tokenLifetimeSeconds));
                    }));

    // Refresh: the presented token is replaced by a new one. Clients announce a multipart
    // body and send none; taking the body through a reader (and never reading it) keeps the
    // library from refusing the empty multipart body.
    http.Put("/api/authorizations/current",
             [refresh = Route(kAuthorised, [this](SCall& call) {
                  // The new token is stored before the presented one is revoked, so a failed store
                  // leaves the old login working.
                  const std::string token = IssueToken(call.user->id);
                  if (token.empty()) {
                      Fail(call.response, 500, "the login cannot be stored");
                      return;
                  }
                  m_store.RevokeToken(TokenHash(PresentedToken(call.request)));
                  Answer(call.response, 200, TokenJson(token, m_config.tokenLifetimeSeconds));
              })](const Request& request, Response& response, const httplib::ContentReader&) {
                 refresh(request, response);
             });

    // Log out: the presented token stops working.
    http.Delete("/api/authorizations/current", Route(kAuthorised, [this](SCall& call) {
                    // Authorise has already found this token, so the answer is 204 with no body.
                    m_store.RevokeToken(TokenHash(PresentedToken(call.request)));
                    call.response.status = 204;
                }));

    // The reset mail: sending mail is the job of the mail system this server is configured
    // with; the server records the request (never the address) and always answers alike, so
    // that the answer does not tell which addresses have accounts.
    http.Post("/api/password/email",
              Route({.form = true, .limit = &m_registrations}, [this](SCall& call) {
                  // Draws on the registration bucket, so reset requests and registrations from one
                  // address share one limit.
                  if (const auto user = m_store.UserByEmail(call.Field("email"))) {
                      std::cerr << "orvex-cloud: password-reset mail for account " << user->id
                                << " (no mail system configured)\n";
                  }
                  Json::Value body;
                  body["code"] = 0;
                  Answer(call.response, 200, body);
              }));

    http.Get("/api/user", Route(kAuthorised, [](SCall& call) {
                 const SUser& user = *call.user;
                 Json::Value body;
                 body["id"] = static_cast<Json::Int64>(user.id);
                 body["name"] = user.name;
                 body["email"] = user.email;
                 body["created_at"] = TimeText(user.createdAt);
                 // Matched by substring, so "country,language" adds both objects and a missing
                 // parameter adds neither.
                 const std::string include = call.request.get_param_value("include");
                 if (include.find("country") != std::string::npos) {
                     body["country"] = CountryJson(user.countryId);
                 }
                 if (include.find("language") != std::string::npos) {
                     body["language"] = LanguageJson(user.languageId);
                 }
                 Answer(call.response, 200, body);
             }));

    // Password change of the logged-in user. Success is an empty answer; every login of the
    // account ends (the client logs in again with the new password).
    http.Post(
        "/api/password/reset", Route(kAuthorisedForm, [this](SCall& call) {
            const std::string password = call.Field("password");
            if (const auto problem = PasswordProblem(password, call.Field("password_confirmation"));
                !problem.empty()) {
                Fail(call.response, 422, problem);
                return;
            }
            // The old tokens are revoked only after the new hash is stored, so a failed store
            // leaves the password and logins unchanged.
            const std::string hash = HashPassword(password);
            if (hash.empty() || m_store.SetPasswordHash(call.user->id, hash) != EStoreResult::Ok) {
                Fail(call.response, 500, "the password cannot be stored");
                return;
            }
            m_store.RevokeUserTokens(call.user->id);
            call.response.status = 204;
        }));
}

void CCloudServer::RegisterItemRoutes() {
    auto& http = *m_http;

    // Ids go out as strings; the link is publicUrl, or BaseUrl when none is set, plus "/files/"
    // and the file key.
    auto itemJson = [this](const SItem& item) {
        Json::Value value;
        value["id"] = std::to_string(item.id);
        value["name"] = item.name;
        value["path"] = (m_config.publicUrl.empty() ? BaseUrl() : m_config.publicUrl) + "/files/" +
                        item.fileKey;
        value["original_name"] = item.originalName;
        value["updated_at"] = TimeText(item.updatedAt);
        value["category_id"] = item.category;
        value["score"] = item.score;
        value["is_share"] = item.shared;
        value["size"] = static_cast<Json::Int64>(item.size);
        value["user"]["name"] = item.userName;
        return value;
    };
    // Public lists of categories 1 to 4 are cached as rendered bodies for up to one second. The
    // generation is read before the store is queried and saved with the body, so a change landing
    // during rendering makes that copy stale on the next call.
    auto list = [this, itemJson](SCall& call, bool personal) {
        const int category = std::atoi(call.request.get_param_value("category_id").c_str());
        const auto now = std::chrono::steady_clock::now();
        const std::uint64_t generation = m_itemGeneration;
        if (!personal) {
            std::lock_guard lock(m_listLock);
            const auto found = m_publicLists.find(category);
            if (found != m_publicLists.end() && found->second.generation == generation &&
                now - found->second.rendered < std::chrono::seconds(1)) {
                call.response.set_content(found->second.body, "application/json");
                return;
            }
        }
        Json::Value body;
        body["data"] = Json::arrayValue;
        // Personal lists pass the caller's id; public lists pass 0 in its place.
        for (const auto& item :
             m_store.Items(category, personal ? call.user->id : 0, kMaxListLength)) {
            body["data"].append(itemJson(item));
        }
        Answer(call.response, 200, body);
        // Only the categories uploads accept are cached, so arbitrary category_id values cannot
        // grow the map.
        if (!personal && category >= 1 && category <= 4) {
            std::lock_guard lock(m_listLock);
            m_publicLists[category] = {call.response.body, now, generation};
        }
    };
    constexpr SRoute kAuthorised{.authorised = true};
    http.Get("/api/profiles", Route(kAuthorised, [list](SCall& call) { list(call, false); }));
    http.Get("/api/user/profiles", Route(kAuthorised, [list](SCall& call) { list(call, true); }));

    // Upload: the file is written and synced under its final name before its row is added;
    // a crash in between leaves a file without a row, which the next start removes.
    http.Post("/api/profiles", Route(kAuthorised, [this, itemJson](SCall& call) {
                  const Request& request = call.request;
                  if (!request.has_file("profile")) {
                      Fail(call.response, 422, "the multipart part \"profile\" is missing");
                      return;
                  }
                  const auto file = request.get_file_value("profile");
                  SItem item;
                  item.userId = call.user->id;
                  item.userName = call.user->name;
                  item.name = request.get_param_value("name");
                  item.originalName = file.filename;
                  item.category = std::atoi(request.get_param_value("category_id").c_str());
                  // Only the exact value "public" shares an item; any other value or none keeps it
                  // private.
                  item.shared = request.get_param_value("is_share") == "public";
                  item.size = static_cast<std::int64_t>(file.content.size());
                  item.updatedAt = Now();
                  // Name 1 to 200 bytes, category 1 to 4, file name at most 255 bytes; anything
                  // else is 422 before anything is written.
                  if (item.name.empty() || item.name.size() > 200 || item.category < 1 ||
                      item.category > 4 || item.originalName.size() > 255) {
                      Fail(call.response, 422,
                           "name, category_id (1 to 4) or the file name is not valid");
                      return;
                  }
                  if (!StoreItem(item, file.content, call.response)) {
                      return;
                  }
                  Json::Value body;
                  body["data"] = itemJson(item);
                  Answer(call.response, 201, body);
              }));

    http.Delete(R"(/api/profiles/(\d+))", Route(kAuthorised, [this](SCall& call) {
                    std::string fileKey;
                    // The caller's id goes to DeleteItem along with the item id, and NotFound
                    // answers 404.
                    const EStoreResult result = m_store.DeleteItem(
                        std::atoll(call.request.matches[1].str().c_str()), call.user->id, fileKey);
                    if (result == EStoreResult::NotFound) {
                        Fail(call.response, 404, "no such item of this account");
                        return;
                    }
                    if (result != EStoreResult::Ok) {
                        Fail(call.response, 500, "the item cannot be deleted");
                        return;
                    }
                    // The row is gone before the file is removed, and lists rendered earlier
                    // become stale.
                    ++m_itemGeneration;
                    m_files.Remove(fileKey);
                    call.response.status = 204;
                }));

    // Grades of shared items, one per user: the item's grade is their rounded mean.
    http.Post(R"(/api/profiles/(\d+)/grade)",
              Route({.authorised = true, .form = true}, [this](SCall& call) {
                  // atoi makes a missing or non-numeric score 0, which the 1 to 5 test refuses.
                  const int score = std::atoi(call.Field("score").c_str());
                  if (score < 1 || score > 5) {
                      Fail(call.response, 422, "score must be 1 to 5");
                      return;
                  }
                  int average = 0;
                  const EStoreResult result =
                      m_store.GradeItem(std::atoll(call.request.matches[1].str().c_str()),
                                        call.user->id, score, average);
                  if (result == EStoreResult::NotFound) {
                      Fail(call.response, 404, "no such shared item");
                      return;
                  }
                  if (result != EStoreResult::Ok) {
                      Fail(call.response, 500, "the grade cannot be stored");
                      return;
                  }
                  // A grade changes the score lists show, so cached lists are marked stale.
                  ++m_itemGeneration;
                  Json::Value body;
                  body["code"] = 0;
                  body["score"] = average;
                  Answer(call.response, 200, body);
              }));

    // Cover pictures of game modes: kept as items of category 0, which no list shows.
    http.Post(
        "/api/images", Route({.authorised = true}, [this](SCall& call) {
            const Request& request = call.request;
            if (!request.has_file("image")) {
                Fail(call.response, 422, "the multipart part \"image\" is missing");
                return;
            }
            const auto file = request.get_file_value("image");
            constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";
            // The content must begin with the eight bytes of kPng; compare finds a difference for
            // any shorter file, so it is refused too.
            if (file.content.compare(0, kPng.size(), kPng) != 0 || file.filename.size() > 255) {
                Fail(call.response, 422, "the image must be a PNG picture");
                return;
            }
            SItem item;
            item.userId = call.user->id;
            item.userName = call.user->name;
            item.name = "cover";
            item.originalName = file.filename;
            item.category = 0;
            item.size = static_cast<std::int64_t>(file.content.size());
            item.updatedAt = Now();
            if (!StoreItem(item, file.content, call.response)) {
                return;
            }
            Json::Value body;
            body["code"] = 0;
            body["path"] = (m_config.publicUrl.empty() ? BaseUrl() : m_config.publicUrl) +
                           "/files/" + item.fileKey;
            Answer(call.response, 201, body);
        }));

    // Downloads: the key is a 128-bit random name, the link itself is the permission.
    http.Get(R"(/files/([0-9a-f]{32}))", [this](const Request& request, Response& response) {
        // Not wrapped in Route, so no token and no rate limit apply. The pattern admits only 32
        // lowercase hex digits, which keeps the path inside the files folder; the whole file is
        // read into memory before the answer is sent.
        const std::string key = request.matches[1].str();
        std::ifstream in(m_files.PathOf(key), std::ios::binary);
        if (!in) {
            Fail(response, 404, "no such file");
            return;
        }
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        response.set_content(std::move(content), "application/octet-stream");
    });
}

}  // namespace orvex::cloud
