#pragma once
// orvex-cloud: the REST server of the cloud account and of profile sharing. The routes are
// grouped by resource (accounts, shared items); each group registers itself on the HTTP
// server, so that the update API joins as one more group.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>

#include "store.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace orvex::cloud {

struct SServerConfig {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::filesystem::path dataDir;
    std::string databaseUrl;  // empty: SQLite in dataDir
    std::string publicUrl;    // base of download paths; empty: the address listened on
    std::size_t maxBodyBytes = 1u << 20;
    std::size_t threads = 64;
    std::size_t connections = 8;
    std::int64_t tokenLifetimeSeconds = 30LL * 24 * 3600;
    int loginsPerMinute = 30;         // per client address
    int registrationsPerMinute = 10;  // per client address
    // Files without a row older than this are removed at start; -1: 0 with SQLite, 600 s
    // with a shared database (another server may be between writing and recording a file).
    int orphanGraceSeconds = -1;
    std::string tlsCertificate;  // both set: HTTPS
    std::string tlsKey;
    // Argon2id cost. The defaults are libsodium's "interactive" limits.
    unsigned long long hashOps = 2;
    std::size_t hashMemory = 64u << 20;
};

// Reads "key = value" lines ('#' starts a comment) into `config`. False with a message on an
// unknown key or a bad value.
bool ReadConfigFile(const std::filesystem::path& path, SServerConfig& config, std::string& error);
// Applies one setting by its config-file key.
bool ApplySetting(std::string_view key, std::string_view value, SServerConfig& config,
                  std::string& error);

// A token bucket per client address.
class CRateLimiter {
  public:
    explicit CRateLimiter(int perMinute) : m_perMinute(perMinute) {}
    bool Allow(const std::string& client);

  private:
    struct SBucket {
        double tokens = 0;
        std::chrono::steady_clock::time_point last;
    };
    int m_perMinute;
    std::mutex m_lock;
    std::map<std::string, SBucket> m_buckets;
};

// Uploaded files: DIR/files/<key>, written to a temporary name, synced, then renamed.
class CFileStore {
  public:
    explicit CFileStore(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    bool Prepare(std::string& error) const;
    // Stores the bytes under a new random key; empty on failure.
    std::string Put(std::string_view content) const;
    std::filesystem::path PathOf(std::string_view key) const;
    void Remove(std::string_view key) const;
    // Deletes temporaries and files that no row records, older than `grace`.
    std::size_t Sweep(IStore& store, std::chrono::seconds grace) const;
    static bool IsKey(std::string_view key);

  private:
    std::filesystem::path m_folder;
};

class CCloudServer {
  public:
    CCloudServer(SServerConfig config, IStore& store);
    ~CCloudServer();
    CCloudServer(const CCloudServer&) = delete;
    CCloudServer& operator=(const CCloudServer&) = delete;

    // Prepares the file store, binds the address; the port bound (0 picks one), -1 on failure.
    int Bind(std::string& error);
    std::string BaseUrl() const;
    // Serves until Stop().
    bool Run();
    void Stop();

  private:
    using Request = httplib::Request;
    using Response = httplib::Response;
    using FormMap = std::map<std::string, std::string>;

    // What a route's handler gets: the request, the answer to fill, the authorised user (for
    // routes that need one) and the decoded form fields of the body (for form routes).
    struct SCall {
        const Request& request;
        Response& response;
        std::optional<SUser> user;
        FormMap form;
        std::string Field(const std::string& key) const;
    };
    using Handler = std::function<void(SCall&)>;
    struct SRoute {
        bool authorised = false;
        bool form = false;
        CRateLimiter* limit = nullptr;  // refused with 429 past it
        const char* limitMessage = "too many requests; try again later";
    };
    // The steps every route shares, in this order: the rate limit, the bearer token, the
    // form body; the handler runs only when they passed (each answers the failure itself).
    std::function<void(const Request&, Response&)> Route(SRoute route, Handler handler);

    void RegisterAccountRoutes();
    void RegisterItemRoutes();

    // The user of the request's bearer token; answers 401 itself when there is none.
    std::optional<SUser> Authorise(const Request& request, Response& response);
    std::string IssueToken(std::int64_t userId);
    // Writes the file, then records the item; answers the failure itself.
    bool StoreItem(SItem& item, std::string_view content, Response& response);
    std::string HashPassword(std::string_view password);
    bool VerifyPassword(std::string_view hash, std::string_view password);

    SServerConfig m_config;
    IStore& m_store;
    CFileStore m_files;
    std::unique_ptr<httplib::Server> m_http;
    int m_port = -1;
    int m_listenFd = -1;
    CRateLimiter m_logins;
    CRateLimiter m_registrations;
    // Each Argon2id hash takes hashMemory bytes: at most this many run at once.
    std::counting_semaphore<64> m_hashSlots;
    std::string m_dummyHash;  // verified against for unknown names, so timing tells nothing

    // The public lists are the same for everyone: each is rendered once and kept until this
    // server changes an item, and for at most a second (other servers on a shared database
    // change items too).
    struct SListCache {
        std::string body;
        std::chrono::steady_clock::time_point rendered;
        std::uint64_t generation = 0;
    };
    std::mutex m_listLock;
    std::map<int, SListCache> m_publicLists;
    std::atomic<std::uint64_t> m_itemGeneration{1};
};

}  // namespace orvex::cloud
