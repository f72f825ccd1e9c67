#pragma once
// The server's storage behind one interface: accounts, access tokens and uploaded items.
// Two back ends speak the same SQL through a small connection interface: SQLite (embedded,
// one file beside the uploaded files) and PostgreSQL (several servers sharing one database).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::cloud {

enum class EStoreResult { Ok, Conflict, NotFound, Error };

struct SUser {
    std::int64_t id = 0;
    std::string name;
    std::string email;
    std::string passwordHash;
    int countryId = 1;
    int languageId = 1;
    std::int64_t createdAt = 0;
};

// One uploaded file (a game mode, a macro, a light animation).
struct SItem {
    std::int64_t id = 0;
    std::int64_t userId = 0;
    std::string userName;  // filled by the list queries
    std::string name;
    std::string originalName;
    std::string fileKey;  // the file's name in the file store
    int category = 0;
    bool shared = false;
    int score = 0;
    std::int64_t size = 0;
    std::int64_t updatedAt = 0;
};

class IStore {
  public:
    virtual ~IStore() = default;

    // Creates the tables when missing. False with a message when the store cannot be used.
    virtual bool Open(std::string& error) = 0;
    // Whether several server processes may share this store (then the orphan sweep leaves
    // recent files alone: another process may be between writing a file and recording it).
    virtual bool Shared() const = 0;

    // Accounts. Conflict when the name or the e-mail address is taken.
    virtual EStoreResult CreateUser(SUser& user) = 0;
    virtual std::optional<SUser> UserByName(std::string_view name) = 0;
    virtual std::optional<SUser> UserById(std::int64_t id) = 0;
    virtual std::optional<SUser> UserByEmail(std::string_view email) = 0;
    virtual EStoreResult SetPasswordHash(std::int64_t userId, std::string_view hash) = 0;

    // Access tokens, by the hash of the token (the token itself is never stored).
    virtual EStoreResult AddToken(std::string_view tokenHash, std::int64_t userId,
                                  std::int64_t expiresAt) = 0;
    // The user of a token that has not expired at `now`, in one query.
    virtual std::optional<SUser> UserByToken(std::string_view tokenHash, std::int64_t now) = 0;
    virtual EStoreResult RevokeToken(std::string_view tokenHash) = 0;
    virtual EStoreResult RevokeUserTokens(std::int64_t userId) = 0;
    virtual void PurgeExpiredTokens(std::int64_t now) = 0;

    // Uploaded items. The file is in the file store before its row is added.
    virtual EStoreResult AddItem(SItem& item) = 0;
    // Shared items of any user (userId 0) or all items of one user; newest first.
    virtual std::vector<SItem> Items(int category, std::int64_t userId, std::size_t limit) = 0;
    // Removes the row and gives back its file key; NotFound when it is not the user's.
    virtual EStoreResult DeleteItem(std::int64_t id, std::int64_t userId, std::string& fileKey) = 0;
    virtual bool HasFileKey(std::string_view fileKey) = 0;
    // Records the user's grade (1 to 5) of a shared item and gives the item's new grade, the
    // rounded mean of all its grades; NotFound when no shared item has that id.
    virtual EStoreResult GradeItem(std::int64_t itemId, std::int64_t userId, int score,
                                   int& average) = 0;
};

// `databaseUrl` empty: SQLite in `dataDir`; "postgresql://..." or "postgres://...": PostgreSQL.
std::unique_ptr<IStore> MakeStore(const std::string& dataDir, const std::string& databaseUrl,
                                  std::size_t connections);

}  // namespace orvex::cloud
