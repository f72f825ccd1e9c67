/*
 * Implements the store on SQL through a pool of connections, with SQLite or PostgreSQL behind one
 * small Exec interface that binds every parameter as text and reports rows, a conflict or an
 * error. MakeStore picks the back end from the database URL and hands CSqlStore a connection
 * factory. Open fills the pool and creates the tables. Each store method leases an idle connection
 * for its statements, waiting when all are busy, and the lease returns it and wakes one waiter
 * when it goes out of scope. Rows come back as strings that ToInt and the row readers turn into
 * users and items.
 */
#include "store.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace orvex::cloud {

namespace {

// Outcome of one statement: Conflict is a constraint violation (on PostgreSQL only a unique
// violation), which callers turn into EStoreResult::Conflict; Error is any other failure.
enum class ESql { Ok, Conflict, Error };

// Result of one Exec: the status plus every returned row, each cell in text form whatever its
// column type, so numbers are read back through ToInt and booleans by their literal.
struct SRows {
    ESql status = ESql::Ok;
    std::vector<std::vector<std::string>> rows;  // NULL reads as ""
};

// One database connection. Statements use $1, $2, ... for their parameters, always bound
// as text: no outside value is ever spliced into SQL.
class ISqlConnection {
  public:
    virtual ~ISqlConnection() = default;
    // Runs one statement with params bound in order to $1, $2, ...; the pool gives a connection to
    // one caller at a time, so implementations keep per-connection caches without locking.
    virtual SRows Exec(std::string_view sql, const std::vector<std::string>& params) = 0;
};

// SQLite connection on one database file, caching one compiled statement per distinct SQL text.
class CSqliteConnection final : public ISqlConnection {
  public:
    explicit CSqliteConnection(const std::string& path) {
        // READWRITE|CREATE makes the file on first start; NOMUTEX drops SQLite's own
        // per-connection locking, as the pool already hands each connection to one caller at a
        // time.
        if (sqlite3_open_v2(path.c_str(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed here;
            // m_db stays null and Valid reports false.
            sqlite3_close(m_db);
            m_db = nullptr;
            return;
        }
        // When another connection is writing the same file, SQLite waits up to 10 seconds for it
        // instead of failing at once.
        sqlite3_busy_timeout(m_db, 10'000);
        // WAL lets readers run beside a writer across the pooled connections; foreign_keys must be
        // switched on per connection or the schema's ON DELETE CASCADE clauses do nothing.
        sqlite3_exec(m_db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;",
                     nullptr, nullptr, nullptr);
    }
    ~CSqliteConnection() override {
        // Cached statements are finalized before the database is closed.
        for (const auto& [sql, statement] : m_statements) {
            sqlite3_finalize(statement);
        }
        sqlite3_close(m_db);
    }
    CSqliteConnection(const CSqliteConnection&) = delete;
    CSqliteConnection& operator=(const CSqliteConnection&) = delete;

    bool Valid() const { return m_db != nullptr; }

    // Steps the cached statement to the end, copying each row; on a failed step the rows read so
    // far stay in the result beside the status.
    SRows Exec(std::string_view sql, const std::vector<std::string>& params) override {
        SRows result;
        sqlite3_stmt* statement = Prepared(sql);
        if (statement == nullptr) {
            result.status = ESql::Error;
            return result;
        }
        for (size_t i = 0; i < params.size(); ++i) {
            // SQLITE_TRANSIENT makes SQLite copy the text, as params may go away after the call.
            // Numbers arrive as text too; the INTEGER columns' affinity stores and compares them
            // as integers.
            sqlite3_bind_text(statement, static_cast<int>(i + 1), params[i].data(),
                              static_cast<int>(params[i].size()), SQLITE_TRANSIENT);
        }
        int step = 0;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            std::vector<std::string> row;
            const int columns = sqlite3_column_count(statement);
            for (int column = 0; column < columns; ++column) {
                const auto* value =
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                // sqlite3_column_text gives null for a SQL NULL; it becomes the empty string,
                // which ToInt reads as 0.
                row.emplace_back(value != nullptr ? value : "");
            }
            result.rows.push_back(std::move(row));
        }
        if (step != SQLITE_DONE) {
            // The low byte of the extended code is the primary code, so every kind of constraint
            // failure (unique, not null, foreign key) maps to Conflict.
            result.status = (sqlite3_extended_errcode(m_db) & 0xFF) == SQLITE_CONSTRAINT
                                ? ESql::Conflict
                                : ESql::Error;
        }
        // Resetting and clearing the bindings leave the cached statement ready for the next Exec
        // with the same SQL; without the reset the next call would find the statement already run
        // to its end.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return result;
    }

  private:
    // Statements are compiled once per connection and kept.
    sqlite3_stmt* Prepared(std::string_view sql) {
        // Keyed by the SQL as the caller wrote it, with $ placeholders, so the same call site
        // always finds the same entry.
        const auto found = m_statements.find(std::string(sql));
        if (found != m_statements.end()) {
            return found->second;
        }
        std::string text(sql);
        // Example: "WHERE id = $1" compiles as "WHERE id = ?1", keeping the number so one
        // parameter can appear twice, as GradeItem does with $1.
        for (char& c : text) {
            if (c == '$') {
                c = '?';  // "?N" is SQLite's numbered parameter
            }
        }
        sqlite3_stmt* statement = nullptr;
        // A failed compile is not cached, so the next Exec tries again; only the first statement
        // of the text is compiled, which is why each schema entry holds just one.
        if (sqlite3_prepare_v3(m_db, text.c_str(), static_cast<int>(text.size()),
                               SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            return nullptr;
        }
        m_statements.emplace(std::string(sql), statement);
        return statement;
    }

    sqlite3* m_db = nullptr;
    // Owns every cached statement; each is finalized in the destructor.
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;
};

// PostgreSQL connection through libpq; statements run with PQexecParams, parameters in text
// format.
class CPostgresConnection final : public ISqlConnection {
  public:
    // PQconnectdb returns null only when memory runs out, so m_conn may be null; Valid and Error
    // account for that.
    explicit CPostgresConnection(const std::string& url) : m_conn(PQconnectdb(url.c_str())) {
        // Notices ("relation already exists") are no news to the server's operator.
        PQsetNoticeProcessor(
            m_conn, [](void*, const char*) {}, nullptr);
    }
    ~CPostgresConnection() override { PQfinish(m_conn); }
    CPostgresConnection(const CPostgresConnection&) = delete;
    CPostgresConnection& operator=(const CPostgresConnection&) = delete;

    bool Valid() const { return m_conn != nullptr && PQstatus(m_conn) == CONNECTION_OK; }
    std::string Error() const { return m_conn != nullptr ? PQerrorMessage(m_conn) : "no memory"; }

    SRows Exec(std::string_view sql, const std::vector<std::string>& params) override {
        SRows result;
        if (PQstatus(m_conn) != CONNECTION_OK) {
            PQreset(m_conn);  // a restarted database: try once to come back
            // Server-side prepared statements belong to the lost session, so their names no longer
            // exist after the reset.
            m_statements.clear();
        }
        // values points into params, which outlive the call; null lengths and formats arrays mean
        // every value is a NUL-terminated text string.
        std::vector<const char*> values;
        values.reserve(params.size());
        for (const auto& param : params) {
            values.push_back(param.c_str());
        }
        // Null parameter types let the server infer each type from its use, so the text "true"
        // becomes a boolean and "42" a bigint; result format 0 asks for text.
        PGresult* answer =
            PQexecParams(m_conn, std::string(sql).c_str(), static_cast<int>(params.size()), nullptr,
                         values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(answer);
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            for (int row = 0; row < PQntuples(answer); ++row) {
                std::vector<std::string> cells;
                for (int column = 0; column < PQnfields(answer); ++column) {
                    // PQgetvalue gives an empty string for NULL, matching the SQLite path.
                    cells.emplace_back(PQgetvalue(answer, row, column));
                }
                result.rows.push_back(std::move(cells));
            }
        } else {
            // SQLSTATE 23505 is unique_violation; every other failure, including one with no
            // SQLSTATE, is an Error.
            const char* state = PQresultErrorField(answer, PG_DIAG_SQLSTATE);
            result.status = state != nullptr && std::string_view(state) == "23505" ? ESql::Conflict
                                                                                   : ESql::Error;
        }
        // Every PGresult is freed, error or not.
        PQclear(answer);
        return result;
    }

  private:
    // The server-side statement for `sql`, prepared once per connection; "" when it cannot
    // be prepared (the statement then runs unprepared).
    std::string Prepared(std::string_view sql, int parameters) {
        const auto found = m_statements.find(std::string(sql));
        if (found != m_statements.end()) {
            return found->second;
        }
        // Names run s0, s1, ... by the map's size; entries are only added, so a name is never
        // reused within one session.
        const std::string name = "s" + std::to_string(m_statements.size());
        PGresult* prepared =
            PQprepare(m_conn, name.c_str(), std::string(sql).c_str(), parameters, nullptr);
        const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
        PQclear(prepared);
        if (!ok) {
            return {};
        }
        m_statements.emplace(std::string(sql), name);
        return name;
    }

    PGconn* m_conn;
    std::unordered_map<std::string, std::string> m_statements;
};

// Tables in the order they reference each other: users first, then tokens and items that point to
// users, then grades that point to both. Deleting a user cascades to their tokens, items and
// grades.
constexpr const char* kSqliteSchema[] = {
    "CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL "
    "UNIQUE, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL, country_id INTEGER NOT "
    "NULL, language_id INTEGER NOT NULL, created_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS tokens (token_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL "
    "REFERENCES users(id) ON DELETE CASCADE, expires_at INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS tokens_user ON tokens(user_id)",
    "CREATE TABLE IF NOT EXISTS items (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT "
    "NULL REFERENCES users(id) ON DELETE CASCADE, name TEXT NOT NULL, original_name TEXT NOT "
    "NULL, file_key TEXT NOT NULL UNIQUE, category INTEGER NOT NULL, shared INTEGER NOT NULL, "
    "score INTEGER NOT NULL DEFAULT 0, size INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS items_list ON items(category, shared, id)",
    "CREATE INDEX IF NOT EXISTS items_user ON items(user_id, category, id)",
    "CREATE TABLE IF NOT EXISTS grades (item_id INTEGER NOT NULL REFERENCES items(id) ON DELETE "
    "CASCADE, user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE, score INTEGER NOT "
    "NULL, PRIMARY KEY (item_id, user_id))",
};

// Same tables for PostgreSQL: BIGSERIAL ids, BIGINT times and sizes and a real BOOLEAN for shared,
// which is why queries use true/false there and 1/0 for SQLite.
constexpr const char* kPostgresSchema[] = {
    "CREATE TABLE IF NOT EXISTS users (id BIGSERIAL PRIMARY KEY, name TEXT NOT NULL UNIQUE, "
    "email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL, country_id INTEGER NOT NULL, "
    "language_id INTEGER NOT NULL, created_at BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS tokens (token_hash TEXT PRIMARY KEY, user_id BIGINT NOT NULL "
    "REFERENCES users(id) ON DELETE CASCADE, expires_at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS tokens_user ON tokens(user_id)",
    "CREATE TABLE IF NOT EXISTS items (id BIGSERIAL PRIMARY KEY, user_id BIGINT NOT NULL "
    "REFERENCES users(id) ON DELETE CASCADE, name TEXT NOT NULL, original_name TEXT NOT NULL, "
    "file_key TEXT NOT NULL UNIQUE, category INTEGER NOT NULL, shared BOOLEAN NOT NULL, score "
    "INTEGER NOT NULL DEFAULT 0, size BIGINT NOT NULL, updated_at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS items_list ON items(category, shared, id)",
    "CREATE INDEX IF NOT EXISTS items_user ON items(user_id, category, id)",
    "CREATE TABLE IF NOT EXISTS grades (item_id BIGINT NOT NULL REFERENCES items(id) ON DELETE "
    "CASCADE, user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE, score INTEGER NOT "
    "NULL, PRIMARY KEY (item_id, user_id))",
};

// NULL cells arrive as "", read here as 0; any other non-numeric text makes std::stoll throw.
std::int64_t ToInt(const std::string& text) {
    return text.empty() ? 0 : std::stoll(text);
}

// Column order is that of kUserColumns and of the user columns selected in UserByToken.
SUser ReadUser(const std::vector<std::string>& row) {
    SUser user;
    user.id = ToInt(row[0]);
    user.name = row[1];
    user.email = row[2];
    user.passwordHash = row[3];
    user.countryId = static_cast<int>(ToInt(row[4]));
    user.languageId = static_cast<int>(ToInt(row[5]));
    user.createdAt = ToInt(row[6]);
    return user;
}

// Ends in a space so a WHERE clause can be appended directly.
constexpr std::string_view kUserColumns =
    "SELECT id, name, email, password_hash, country_id, language_id, created_at FROM users ";

// Both back ends share this implementation; m_postgres only picks the schema, the boolean literals
// and the advisory lock.
class CSqlStore final : public IStore {
  public:
    using Factory = std::function<std::unique_ptr<ISqlConnection>(std::string& error)>;

    // connections is the pool size; MakeStore passes at least 1, which Lease needs to ever return.
    CSqlStore(bool postgres, Factory factory, std::size_t connections)
        : m_postgres(postgres), m_factory(std::move(factory)), m_size(connections) {}

    // Opens all pooled connections first; a factory failure leaves its message in error and
    // returns false.
    bool Open(std::string& error) override {
        for (std::size_t i = 0; i < m_size; ++i) {
            auto connection = m_factory(error);
            if (!connection) {
                return false;
            }
            m_idle.push_back(std::move(connection));
        }
        // The lease is held until Open returns, so the lock, the schema and the unlock all run on
        // one connection; an advisory lock belongs to the session that took it.
        auto lease = Lease();
        if (m_postgres) {
            // Several servers may start at once: one creates the tables, the others wait.
            lease->Exec("SELECT pg_advisory_lock(727172)", {});
        }
        bool created = true;
        if (m_postgres) {
            for (const char* statement : kPostgresSchema) {
                // && stops at the first failing statement, so the later tables, which may
                // reference it, are not tried.
                created = created && lease->Exec(statement, {}).status == ESql::Ok;
            }
            lease->Exec("SELECT pg_advisory_unlock(727172)", {});
        } else {
            for (const char* statement : kSqliteSchema) {
                created = created && lease->Exec(statement, {}).status == ESql::Ok;
            }
        }
        if (!created) {
            error = "the tables cannot be created";
        }
        return created;
    }

    bool Shared() const override { return m_postgres; }

    EStoreResult CreateUser(SUser& user) override {
        const SRows rows = Lease()->Exec(
            "INSERT INTO users (name, email, password_hash, country_id, language_id, created_at) "
            "VALUES ($1, $2, $3, $4, $5, $6) RETURNING id",
            {user.name, user.email, user.passwordHash, std::to_string(user.countryId),
             std::to_string(user.languageId), std::to_string(user.createdAt)});
        // A taken name or e-mail gives Conflict; on SQLite any constraint failure does.
        if (rows.status != ESql::Ok || rows.rows.empty()) {
            return rows.status == ESql::Conflict ? EStoreResult::Conflict : EStoreResult::Error;
        }
        // RETURNING hands back the generated id in the same statement; it is written into the
        // caller's user.
        user.id = ToInt(rows.rows[0][0]);
        return EStoreResult::Ok;
    }

    std::optional<SUser> UserByName(std::string_view name) override {
        return OneUser(std::string(kUserColumns) + "WHERE name = $1", {std::string(name)});
    }
    std::optional<SUser> UserById(std::int64_t id) override {
        return OneUser(std::string(kUserColumns) + "WHERE id = $1", {std::to_string(id)});
    }
    std::optional<SUser> UserByEmail(std::string_view email) override {
        return OneUser(std::string(kUserColumns) + "WHERE email = $1", {std::string(email)});
    }

    EStoreResult SetPasswordHash(std::int64_t userId, std::string_view hash) override {
        return Status(Lease()->Exec("UPDATE users SET password_hash = $1 WHERE id = $2",
                                    {std::string(hash), std::to_string(userId)}));
    }

    EStoreResult AddToken(std::string_view tokenHash, std::int64_t userId,
                          std::int64_t expiresAt) override {
        return Status(Lease()->Exec(
            "INSERT INTO tokens (token_hash, user_id, expires_at) VALUES ($1, $2, $3)",
            {std::string(tokenHash), std::to_string(userId), std::to_string(expiresAt)}));
    }

    // expires_at > now: a token is dead at its expiry instant, matching PurgeExpiredTokens, which
    // deletes expires_at <= now.
    std::optional<SUser> UserByToken(std::string_view tokenHash, std::int64_t now) override {
        return OneUser(
            "SELECT u.id, u.name, u.email, u.password_hash, u.country_id, u.language_id, "
            "u.created_at FROM tokens t JOIN users u ON u.id = t.user_id WHERE t.token_hash = $1 "
            "AND t.expires_at > $2",
            {std::string(tokenHash), std::to_string(now)});
    }

    EStoreResult RevokeToken(std::string_view tokenHash) override {
        return Status(
            Lease()->Exec("DELETE FROM tokens WHERE token_hash = $1", {std::string(tokenHash)}));
    }
    EStoreResult RevokeUserTokens(std::int64_t userId) override {
        return Status(
            Lease()->Exec("DELETE FROM tokens WHERE user_id = $1", {std::to_string(userId)}));
    }
    void PurgeExpiredTokens(std::int64_t now) override {
        Lease()->Exec("DELETE FROM tokens WHERE expires_at <= $1", {std::to_string(now)});
    }

    EStoreResult AddItem(SItem& item) override {
        // SQLite stores shared as an integer and PostgreSQL as a boolean, so the bound text
        // differs.
        const std::string shared =
            m_postgres ? (item.shared ? "true" : "false") : (item.shared ? "1" : "0");
        const SRows rows = Lease()->Exec(
            "INSERT INTO items (user_id, name, original_name, file_key, category, shared, score, "
            "size, updated_at) VALUES ($1, $2, $3, $4, $5, $6, 0, $7, $8) RETURNING id",
            {std::to_string(item.userId), item.name, item.originalName, item.fileKey,
             std::to_string(item.category), shared, std::to_string(item.size),
             std::to_string(item.updatedAt)});
        // Conflict here is a constraint failure, for example a file key already in use (file_key
        // is UNIQUE).
        if (rows.status != ESql::Ok || rows.rows.empty()) {
            return rows.status == ESql::Conflict ? EStoreResult::Conflict : EStoreResult::Error;
        }
        item.id = ToInt(rows.rows[0][0]);
        return EStoreResult::Ok;
    }

    // The query is chosen by userId; sharedTrue is a constant literal rather than an outside
    // value, so splicing it keeps input out of the SQL.
    std::vector<SItem> Items(int category, std::int64_t userId, std::size_t limit) override {
        const std::string columns =
            "SELECT i.id, i.user_id, u.name, i.name, i.original_name, i.file_key, i.category, "
            "i.shared, i.score, i.size, i.updated_at FROM items i JOIN users u ON u.id = "
            "i.user_id ";
        const std::string sharedTrue = m_postgres ? "true" : "1";
        // Each branch leases a connection only for its Exec; on an error rows is empty, and so is
        // the returned list.
        const SRows rows =
            userId == 0
                ? Lease()->Exec(columns + "WHERE i.category = $1 AND i.shared = " + sharedTrue +
                                    " ORDER BY i.id DESC LIMIT $2",
                                {std::to_string(category), std::to_string(limit)})
                : Lease()->Exec(
                      columns +
                          "WHERE i.user_id = $1 AND i.category = $2 ORDER BY i.id "
                          "DESC LIMIT $3",
                      {std::to_string(userId), std::to_string(category), std::to_string(limit)});
        std::vector<SItem> items;
        for (const auto& row : rows.rows) {
            SItem item;
            item.id = ToInt(row[0]);
            item.userId = ToInt(row[1]);
            item.userName = row[2];
            item.name = row[3];
            item.originalName = row[4];
            item.fileKey = row[5];
            item.category = static_cast<int>(ToInt(row[6]));
            // SQLite gives "1" and PostgreSQL "t" for a true value.
            item.shared = row[7] == "1" || row[7] == "t";
            item.score = static_cast<int>(ToInt(row[8]));
            item.size = ToInt(row[9]);
            item.updatedAt = ToInt(row[10]);
            items.push_back(std::move(item));
        }
        return items;
    }

    EStoreResult DeleteItem(std::int64_t id, std::int64_t userId, std::string& fileKey) override {
        const SRows rows =
            Lease()->Exec("DELETE FROM items WHERE id = $1 AND user_id = $2 RETURNING file_key",
                          {std::to_string(id), std::to_string(userId)});
        if (rows.status != ESql::Ok) {
            return EStoreResult::Error;
        }
        if (rows.rows.empty()) {
            return EStoreResult::NotFound;
        }
        fileKey = rows.rows[0][0];
        return EStoreResult::Ok;
    }

    EStoreResult GradeItem(std::int64_t itemId, std::int64_t userId, int score,
                           int& average) override {
        const std::string sharedTrue = m_postgres ? "true" : "1";
        const std::string id = std::to_string(itemId);
        // Only shared items can be graded; a private or missing item gives NotFound before any
        // grade is written.
        const SRows found =
            Lease()->Exec("SELECT 1 FROM items WHERE id = $1 AND shared = " + sharedTrue, {id});
        if (found.status != ESql::Ok) {
            return EStoreResult::Error;
        }
        if (found.rows.empty()) {
            return EStoreResult::NotFound;
        }
        // One grade per user and item; the item shows their rounded mean.
        const SRows graded = Lease()->Exec(
            "INSERT INTO grades (item_id, user_id, score) VALUES ($1, $2, $3) ON CONFLICT "
            "(item_id, user_id) DO UPDATE SET score = excluded.score",
            {id, std::to_string(userId), std::to_string(score)});
        // Recomputes the mean from all grades of the item, with $1 used twice; for grades 3 and 4,
        // AVG is 3.5 and ROUND stores 4.
        const SRows mean = Lease()->Exec(
            "UPDATE items SET score = (SELECT CAST(ROUND(AVG(score)) AS INTEGER) FROM grades "
            "WHERE item_id = $1) WHERE id = $1 RETURNING score",
            {id});
        // A failed upsert is reported only here, after the mean was recomputed from the grades as
        // they stand.
        if (graded.status != ESql::Ok || mean.status != ESql::Ok || mean.rows.empty()) {
            return EStoreResult::Error;
        }
        average = static_cast<int>(ToInt(mean.rows[0][0]));
        return EStoreResult::Ok;
    }

    bool HasFileKey(std::string_view fileKey) override {
        const SRows rows =
            Lease()->Exec("SELECT 1 FROM items WHERE file_key = $1", {std::string(fileKey)});
        // On a database error the file counts as recorded: never delete what may be in use.
        return rows.status != ESql::Ok || !rows.rows.empty();
    }

  private:
    // A connection taken from the pool for the length of one call.
    class CLease {
      public:
        CLease(CSqlStore& store, std::unique_ptr<ISqlConnection> connection)
            : m_store(store), m_connection(std::move(connection)) {}
        // Returns the connection under the pool lock and wakes one caller waiting in Lease.
        ~CLease() {
            std::lock_guard lock(m_store.m_lock);
            m_store.m_idle.push_back(std::move(m_connection));
            m_store.m_returned.notify_one();
        }
        CLease(const CLease&) = delete;
        CLease& operator=(const CLease&) = delete;
        ISqlConnection* operator->() const { return m_connection.get(); }

      private:
        CSqlStore& m_store;
        std::unique_ptr<ISqlConnection> m_connection;
    };

    // Blocks until a connection is idle; the pool is a stack, so the most recently returned
    // connection goes out first.
    CLease Lease() {
        std::unique_lock lock(m_lock);
        m_returned.wait(lock, [this] { return !m_idle.empty(); });
        auto connection = std::move(m_idle.back());
        m_idle.pop_back();
        return CLease(*this, std::move(connection));
    }

    // Any error and no match alike give nullopt; any further matching rows are ignored.
    std::optional<SUser> OneUser(const std::string& sql, const std::vector<std::string>& params) {
        const SRows rows = Lease()->Exec(sql, params);
        if (rows.status != ESql::Ok || rows.rows.empty()) {
            return std::nullopt;
        }
        return ReadUser(rows.rows[0]);
    }

    // NotFound never comes from here: a statement that changes no row still reports Ok.
    static EStoreResult Status(const SRows& rows) {
        switch (rows.status) {
            case ESql::Ok:
                return EStoreResult::Ok;
            case ESql::Conflict:
                return EStoreResult::Conflict;
            case ESql::Error:
                break;
        }
        return EStoreResult::Error;
    }

    bool m_postgres;
    Factory m_factory;
    std::size_t m_size;
    std::mutex m_lock;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<ISqlConnection>> m_idle;
};

}  // namespace

std::unique_ptr<IStore> MakeStore(const std::string& dataDir, const std::string& databaseUrl,
                                  std::size_t connections) {
    // Zero would leave the pool empty and every Lease waiting forever.
    connections = std::max<std::size_t>(1, connections);
    if (databaseUrl.empty()) {
        // The SQLite file lives in dataDir as orvex-cloud.sqlite3.
        const std::string path = (std::filesystem::path(dataDir) / "orvex-cloud.sqlite3").string();
        return std::make_unique<CSqlStore>(
            false,
            [path](std::string& error) -> std::unique_ptr<ISqlConnection> {
                auto connection = std::make_unique<CSqliteConnection>(path);
                if (!connection->Valid()) {
                    error = "the database " + path + " cannot be opened";
                    return nullptr;
                }
                return connection;
            },
            connections);
    }
    // rfind at position 0 is a prefix test; any other non-empty URL gives no store.
    if (databaseUrl.rfind("postgresql://", 0) != 0 && databaseUrl.rfind("postgres://", 0) != 0) {
        return nullptr;
    }
    return std::make_unique<CSqlStore>(
        true,
        [databaseUrl](std::string& error) -> std::unique_ptr<ISqlConnection> {
            auto connection = std::make_unique<CPostgresConnection>(databaseUrl);
            if (!connection->Valid()) {
                // libpq's message names the host, never the password.
                error = "PostgreSQL: " + connection->Error();
                return nullptr;
            }
            return connection;
        },
        connections);
}

}  // namespace orvex::cloud
