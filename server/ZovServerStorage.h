// The server's state: one SQLite database file, one schema brought up to date
// by numbered migrations at open. Every query goes through a prepared
// statement with bound parameters; text is never pasted into SQL.
//
//     ZovServerStorage storage;
//     if (!storage.Open("/var/lib/zovrun2/server.sqlite")) ...
//     ZovStatement insert = storage.Prepare("INSERT INTO users(name) VALUES(?)");
//     insert.Bind(1, "Ada");
//     if (!insert.Run()) ...
//     ZovStatement find = storage.Prepare("SELECT id, name FROM users WHERE name = ?");
//     find.Bind(1, "Ada");
//     while (find.Step()) int64_t id = find.ColumnInt64(0);
//
// One connection serves every request thread. A statement holds the storage
// lock from Prepare until it is destroyed, so that no thread's statement runs
// inside another thread's transaction; Lock() keeps a sequence of statements
// together (a transaction holds the lock for its whole life).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement, holding the storage lock while it lives; moves
// (within its thread), does not copy. A statement that failed to prepare is
// invalid: its binds do nothing and Step and Run answer false.
class ZovStatement {
public:
    ZovStatement() = default;
    ZovStatement(sqlite3* db, sqlite3_stmt* statement, std::unique_lock<std::recursive_mutex> hold)
        : m_hold(std::move(hold)), m_db(db), m_statement(statement) {}
    ~ZovStatement();
    ZovStatement(ZovStatement&& other) noexcept;
    ZovStatement& operator=(ZovStatement&& other) noexcept;
    ZovStatement(const ZovStatement&) = delete;
    ZovStatement& operator=(const ZovStatement&) = delete;

    bool IsValid() const { return m_statement != nullptr; }

    // Parameters are numbered from 1.
    ZovStatement& Bind(int index, int64_t value);
    ZovStatement& Bind(int index, int value) { return Bind(index, int64_t(value)); }
    ZovStatement& Bind(int index, double value);
    ZovStatement& Bind(int index, std::string_view text);
    ZovStatement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
    ZovStatement& Bind(int index, const std::string& text) { return Bind(index, std::string_view(text)); }
    ZovStatement& BindNull(int index);

    // The next row; false at the end or on an error (IsError tells which).
    bool Step();
    // Runs a statement that returns no rows to its end; false on an error
    // (a unique key that refused the row included: IsConstraint tells).
    bool Run();
    bool IsError() const { return m_error; }
    bool IsConstraint() const { return m_constraint; }
    // Rows changed by the last Run.
    int Changes() const;

    int64_t ColumnInt64(int column) const;
    double ColumnDouble(int column) const;
    std::string ColumnText(int column) const;
    bool ColumnIsNull(int column) const;

    // Clears the bindings and rewinds, so the statement can run again.
    void Reset();

private:
    // Released after the statement is finalized.
    std::unique_lock<std::recursive_mutex> m_hold;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    bool m_error = false;
    bool m_constraint = false;
};

class ZovServerStorage {
public:
    // One migration: its number (1, 2, ...) and the SQL that brings the
    // schema from the number before it to this one.
    struct Migration {
        int version;
        const char* sql;
    };

    ZovServerStorage();
    ~ZovServerStorage();
    ZovServerStorage(const ZovServerStorage&) = delete;
    ZovServerStorage& operator=(const ZovServerStorage&) = delete;

    // Opens (or creates) the database file and runs the migrations it has
    // not had yet, each in its own transaction. ":memory:" keeps everything in
    // memory. False, with the reason logged, when the file cannot be opened or
    // a migration fails (the database then stays at the last good version).
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    // True after an Open that failed because the file is not a database or
    // its pages do not hold together (not for a file it could not reach).
    bool WasDamaged() const { return m_damaged; }
    // The schema version the file is at.
    int GetVersion();

    // Takes the storage lock for the statement's life (a thread that holds
    // it already, in a transaction, goes on at once).
    ZovStatement Prepare(std::string_view sql);
    // Runs SQL without parameters (schema, pragmas), under the storage lock;
    // false on an error.
    bool Execute(const char* sql);
    int64_t LastInsertId() const;

    // Runs work inside BEGIN IMMEDIATE ... COMMIT under the storage lock;
    // work returns false (or the commit fails) to roll everything back.
    // Inside a transaction already (the server's pipeline opens one per
    // request), the work is a savepoint of it instead, committed with it.
    bool Transaction(const std::function<bool()>& work);
    std::recursive_mutex& Lock() { return m_lock; }

    // Every migration, in order; the list is the schema's history.
    static const std::vector<Migration>& Migrations();

private:
    bool Migrate();

    sqlite3* m_db = nullptr;
    bool m_damaged = false;
    std::recursive_mutex m_lock;
};
