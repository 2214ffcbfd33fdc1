#include "ZovServerStorage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "NuvLog.h"

ZovStatement::~ZovStatement() {
    // Runs before the members are destroyed, so the lock in m_hold is still held while SQLite
    // frees the statement.
    if (m_statement) sqlite3_finalize(m_statement);
}

ZovStatement::ZovStatement(ZovStatement&& other) noexcept
    : m_hold(std::move(other.m_hold)),
      m_db(other.m_db),
      m_statement(other.m_statement),
      m_error(other.m_error),
      m_constraint(other.m_constraint) {
    // Leaves the source invalid, so that only one of the two finalizes the statement.
    other.m_statement = nullptr;
}

ZovStatement& ZovStatement::operator=(ZovStatement&& other) noexcept {
    if (this != &other) {
        // The old statement goes first: assigning m_hold below releases the lock that covered it.
        if (m_statement) sqlite3_finalize(m_statement);
        m_statement = nullptr;
        m_hold = std::move(other.m_hold);
        m_db = other.m_db;
        m_statement = other.m_statement;
        m_error = other.m_error;
        m_constraint = other.m_constraint;
        other.m_statement = nullptr;
    }
    return *this;
}

ZovStatement& ZovStatement::Bind(int index, int64_t value) {
    if (m_statement) sqlite3_bind_int64(m_statement, index, value);
    return *this;
}

ZovStatement& ZovStatement::Bind(int index, double value) {
    if (m_statement) sqlite3_bind_double(m_statement, index, value);
    return *this;
}

ZovStatement& ZovStatement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may die before Step.
    if (m_statement) sqlite3_bind_text(m_statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
}

ZovStatement& ZovStatement::BindNull(int index) {
    if (m_statement) sqlite3_bind_null(m_statement, index);
    return *this;
}

bool ZovStatement::Step() {
    if (!m_statement) {
        m_error = true;
        return false;
    }
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    m_error = true;
    // An extended code keeps its primary code in the low byte: 2067 (a unique key) & 0xff is 19,
    // SQLITE_CONSTRAINT. Such a refusal is left to the caller and not logged.
    m_constraint = (result & 0xff) == SQLITE_CONSTRAINT;
    if (!m_constraint)
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovStatement::Step() %s: %s", sqlite3_sql(m_statement),
               sqlite3_errmsg(m_db));
    return false;
}

bool ZovStatement::Run() {
    while (Step()) {
    }
    return !m_error;
}

int ZovStatement::Changes() const {
    // The count belongs to the connection, not to this statement: read it before the same thread
    // runs another write.
    return m_db ? sqlite3_changes(m_db) : 0;
}

int64_t ZovStatement::ColumnInt64(int column) const {
    return m_statement ? sqlite3_column_int64(m_statement, column) : 0;
}

double ZovStatement::ColumnDouble(int column) const {
    return m_statement ? sqlite3_column_double(m_statement, column) : 0.0;
}

std::string ZovStatement::ColumnText(int column) const {
    if (!m_statement) return std::string();
    // The text is fetched before its size, since the fetch may convert the value and change its
    // length. The size keeps embedded zero bytes; NULL reads as an empty string, which
    // ColumnIsNull tells apart.
    const unsigned char* text = sqlite3_column_text(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text), size_t(size)) : std::string();
}

bool ZovStatement::ColumnIsNull(int column) const {
    return !m_statement || sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

// Keeps the storage lock; only destroying or replacing the statement lets it go.
void ZovStatement::Reset() {
    if (!m_statement) return;
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    m_error = false;
    m_constraint = false;
}

ZovServerStorage::ZovServerStorage() = default;

ZovServerStorage::~ZovServerStorage() {
    Close();
}

bool ZovServerStorage::Open(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Close();
    m_damaged = false;
    if (path != ":memory:") {
        // The file and its journals are the owner's alone (SQLite gives the
        // journals the database's mode).
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const std::string file = path + suffix;
            // Only the database itself (the empty suffix) is created here; the journals are opened
            // if they exist. This comes before SQLite opens the file, because closing a descriptor
            // drops the process's POSIX locks on that file.
            const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | (*suffix ? 0 : O_CREAT), 0600);
            if (fd >= 0) {
                // The mode given to open counts only for a new file; this tightens one that
                // existed.
                fchmod(fd, 0600);
                ::close(fd);
            }
        }
    }
    if (sqlite3_open_v2(path.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServerStorage::Open() %s: %s", path.c_str(),
               m_db ? sqlite3_errmsg(m_db) : "out of memory");
        // SQLite can return a handle even when opening fails, and it must still be closed.
        Close();
        return false;
    }
    sqlite3_busy_timeout(m_db, 5000);
    // The write-ahead log keeps readers and the writer apart and survives a
    // killed process; foreign keys hold the tables together.
    const bool ready = (path == ":memory:" || Execute("PRAGMA journal_mode=WAL")) &&
                       Execute("PRAGMA foreign_keys=ON") && Execute("PRAGMA synchronous=NORMAL");
    // A file that is no database, or whose pages do not hold together.
    ZovStatement check = ready ? Prepare("PRAGMA quick_check(1)") : ZovStatement();
    const bool sound = check.Step() && check.ColumnText(0) == "ok";
    // Read before another SQLite call replaces the connection's last error.
    const int code = sqlite3_errcode(m_db) & 0xff;
    m_damaged =
        code == SQLITE_CORRUPT || code == SQLITE_NOTADB || (check.IsValid() && !check.IsError() && !sound);
    // Finalized before the migrations and before Close, as an outstanding statement would put off
    // the real closing of the connection.
    check = ZovStatement();
    if (!ready || !sound || !Migrate()) {
        if (m_damaged)
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServerStorage::Open() %s is damaged", path.c_str());
        Close();
        return false;
    }
    return true;
}

void ZovServerStorage::Close() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

int ZovServerStorage::GetVersion() {
    ZovStatement version = Prepare("PRAGMA user_version");
    // A new file reads 0, so every migration applies to it.
    return version.Step() ? int(version.ColumnInt64(0)) : 0;
}

ZovStatement ZovServerStorage::Prepare(std::string_view sql) {
    std::unique_lock<std::recursive_mutex> hold(m_lock);
    sqlite3_stmt* statement = nullptr;
    if (!m_db || sqlite3_prepare_v2(m_db, sql.data(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServerStorage::Prepare() %.*s: %s", int(sql.size()),
               sql.data(), m_db ? sqlite3_errmsg(m_db) : "not open");
        return ZovStatement();
    }
    // The lock moves into the statement; on the failure path above it is released at return.
    return ZovStatement(m_db, statement, std::move(hold));
}

bool ZovServerStorage::Execute(const char* sql) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_db) return false;
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServerStorage::Execute() %s", error ? error : "failed");
        sqlite3_free(error);
        return false;
    }
    return true;
}

int64_t ZovServerStorage::LastInsertId() const {
    // Takes no lock: keep the insert's statement alive, or be in a transaction, so that no other
    // thread's insert comes between.
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

bool ZovServerStorage::Transaction(const std::function<bool()>& work) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_db && !sqlite3_get_autocommit(m_db)) {
        // Inside a transaction already (the request's): a savepoint, kept or
        // undone with the work and committed with the rest.
        if (!Execute("SAVEPOINT work")) return false;
        if (work() && Execute("RELEASE work")) return true;
        // ROLLBACK TO undoes the work but leaves the savepoint open, so the RELEASE after it is
        // needed to remove it. The outer transaction stays open either way.
        Execute("ROLLBACK TO work");
        Execute("RELEASE work");
        return false;
    }
    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
    // not halfway through the work.
    if (!Execute("BEGIN IMMEDIATE")) return false;
    if (work() && Execute("COMMIT")) return true;
    Execute("ROLLBACK");
    return false;
}

bool ZovServerStorage::Migrate() {
    const int current = GetVersion();
    for (const Migration& migration : Migrations()) {
        // A file at version 5 skips 1 to 5 and runs 6, 7 and 8, in list order.
        if (migration.version <= current) continue;
        const std::string version = "PRAGMA user_version=" + std::to_string(migration.version);
        // The number commits together with the schema change, so a failed migration leaves both as
        // they were and is tried again at the next Open.
        const bool done = Transaction([&] { return Execute(migration.sql) && Execute(version.c_str()); });
        if (!done) {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServerStorage: migration %d failed",
                   migration.version);
            return false;
        }
    }
    return true;
}
