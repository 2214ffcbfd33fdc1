// Journal writes and reopening of the key-value database, beside LevelDB and
// SQLite when the reference libraries are available. Pairs compare like
// durability:
//   - buffered writes (records left to the C library, one flush at the end)
//     against one LevelDB WriteBatch written without sync;
//   - synced puts (each put pushed to the storage device) against LevelDB with
//     sync=true and SQLite with synchronous=FULL, one transaction per put;
//   - reopening a database of about 1 MB and 50 MB and reading one key.
// File removal between iterations is left out of every figure.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "BenchRatios.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvKeyValueStorage.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvRelativeFileSystemDriver.h"

#if defined(ZOV_BENCH_REFS) && __has_include(<leveldb/db.h>) && __has_include(<sqlite3.h>)
// Needs the build's ZOV_BENCH_REFS switch as well as both headers. With either library absent, the
// LevelDB and SQLite benchmarks both drop out and just the project's own remain.
#define ZOV_KV_REFS 1
#include <leveldb/db.h>
#include <leveldb/write_batch.h>
#include <sqlite3.h>
#endif

namespace {

// Work per iteration. The item counts below multiply by the same constants, so rates read as keys
// per second and stay comparable if a constant changes.
const int kBufferedKeys = 2000;
const int kSyncedKeys = 100;
const std::string kValue(100, 'v');

// Keys of a database of about megabytes MB of live data: every key written
// once, the first fifth written a second time (dead records for the replay).
int KeysFor(int megabytes) {
    // The 10 approximates the key's length beside the 100-byte value. 1 MB gives 1048576 / 110 =
    // 9532 keys and 50 MB gives 476625. The product is computed in int, so megabytes must stay
    // below 2048.
    return megabytes * 1024 * 1024 / (int)(kValue.size() + 10);
}

// A scratch folder under the system's temporary folder, removed at exit.
struct ScratchFolder {
    ScratchFolder() {
        // mkdtemp overwrites the six X characters in place, so the name has to live in a mutable
        // string and not in a literal.
        std::string templ = (std::filesystem::temp_directory_path() / "zov-kvbench-XXXXXX").string();
        char* made = mkdtemp(templ.data());
        path = made ? made : templ;
    }
    ~ScratchFolder() {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing, which
        // would end the program from inside a destructor.
        std::filesystem::remove_all(path, ec);
    }
    // Ends in a slash, so callers append a bare file name.
    std::string dir() const { return path + "/"; }
    std::string path;
};

// The first call creates the folder, mounts it and registers the compared pairs; later calls just
// return it. The same files then have two names: "storage:w.db" for the project's database, and
// dir() + "w.db" for removal and for the reference libraries. A benchmark must therefore call
// Folder() before it opens anything under "storage:".
ScratchFolder& Folder() {
    static ScratchFolder s_dir;
    static bool s_mounted = false;
    if (!s_mounted) {
        NuvFilePath::InitialisePool(256, 0);
        NuvFileSystem::StartAsyncRead();
        NuvLinuxFileSystemDriver* host = new NuvLinuxFileSystemDriver();
        NuvFileSystem::Mount("host", host);
        NuvFileSystem::Mount("storage", new NuvRelativeFileSystemDriver(host, s_dir.dir().c_str()));
        zovbench::Ratios& ratios = zovbench::Ratios::Get();
        ratios.Compare("buffered writes", "zov_buffered_writes", "leveldb_batch_writes");
        ratios.Compare("synced puts", "zov_synced_puts", "leveldb_sync_puts");
        ratios.Compare("synced puts", "zov_synced_puts", "sqlite_full_puts");
        // These labels must equal what SizeName gives for the Arg values of the reopen benchmarks
        // (1 becomes "1MB"), since a pair is matched to its timers by name. A new size has to be
        // added in both places.
        for (const char* size : {"1MB", "50MB"}) {
            const std::string what = std::string("reopen + one get, ") + size;
            ratios.Compare(what, std::string("zov_reopen_") + size, std::string("leveldb_reopen_") + size);
            ratios.Compare(what, std::string("zov_reopen_") + size, std::string("sqlite_reopen_") + size);
        }
        s_mounted = true;
    }
    return s_dir;
}

std::string Key(int i) {
    return "user." + std::to_string(i);
}

std::string SizeName(int megabytes) {
    return std::to_string(megabytes) + "MB";
}

// Works for a single file and for LevelDB's directory alike. A path that does not exist is no
// error, which is the normal case on a first iteration.
void RemoveAll(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// Removes the files of the previous iteration outside every measured time.
void RemoveUntimed(benchmark::State& state, zovbench::Timer& timer, const std::string& path,
                   std::initializer_list<const char*> suffixes = {""}) {
    (void)state;
    timer.Pause();
    // The default suffix list holds one empty string, so path itself is removed; SQLite passes a
    // longer list for its side files.
    for (const char* suffix : suffixes) RemoveAll(path + suffix);
    timer.Resume();
}

NuvKeyValueBuffer Value() {
    return NuvKeyValueBuffer(kValue.data(), (uint32_t)kValue.size());
}

// The database object lives inside the loop body, so opening and closing it belong to each
// iteration, as they do on the LevelDB side. It is also gone before the next iteration removes its
// file.
void BM_ZovBufferedWrites(benchmark::State& state) {
    std::string file = Folder().dir() + "w.db";
    zovbench::Timer timer(state, "zov_buffered_writes");
    for (auto _ : state) {
        RemoveUntimed(state, timer, file);
        NuvKeyValueStorage db("storage:w.db", 1);
        for (int i = 0; i < kBufferedKeys; ++i) db.Set(Key(i).c_str(), Value());
        db.Flush();
    }
    state.SetItemsProcessed(state.iterations() * kBufferedKeys);
}
BENCHMARK(BM_ZovBufferedWrites)->Unit(benchmark::kMillisecond);

void BM_ZovSyncedPuts(benchmark::State& state) {
    std::string file = Folder().dir() + "s.db";
    zovbench::Timer timer(state, "zov_synced_puts");
    for (auto _ : state) {
        RemoveUntimed(state, timer, file);
        NuvKeyValueStorage db("storage:s.db", 1);
        for (int i = 0; i < kSyncedKeys; ++i) {
            db.Set(Key(i).c_str(), Value());
            // Has to stay inside the loop: after it, 100 puts would share one sync and no longer
            // match LevelDB and SQLite, which sync for each put.
            db.GetJournal()->Sync();
        }
    }
    state.SetItemsProcessed(state.iterations() * kSyncedKeys);
}
BENCHMARK(BM_ZovSyncedPuts)->Unit(benchmark::kMillisecond);

void BM_ZovReopen(benchmark::State& state) {
    const int megabytes = (int)state.range(0);
    const int keys = KeysFor(megabytes);
    const std::string name = "r" + SizeName(megabytes) + ".db";
    // The library may call this function several times while it settles on an iteration count.
    // Starting from no file keeps each call's database the same size.
    RemoveAll(Folder().dir() + name);
    {
        // This scope closes the filled database before the timer exists, so the loop measures
        // opening, one read and closing, without the fill.
        NuvKeyValueStorage db(("storage:" + name).c_str(), 1);
        for (int i = 0; i < keys; ++i) db.Set(Key(i).c_str(), Value());
        for (int i = 0; i < keys / 5; ++i) db.Set(Key(i).c_str(), Value());
    }
    zovbench::Timer timer(state, ("zov_reopen_" + SizeName(megabytes)).c_str());
    for (auto _ : state) {
        NuvKeyValueStorage db(("storage:" + name).c_str(), 1);
        // Key 7 is among the first fifth (7 < 1906 at 1 MB), so it was written twice and the
        // replay meets an older record for it as well.
        auto value = db.GetSingle("user.7");
        if (!value) state.SkipWithError("value missing after reopen");
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ZovReopen)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

#ifdef ZOV_KV_REFS
// The caller owns the result and must delete it. On failure the error is already recorded in state
// and null comes back, so callers just leave.
leveldb::DB* OpenLevelDB(const std::string& path, benchmark::State& state) {
    leveldb::DB* db = nullptr;
    leveldb::Options options;
    options.create_if_missing = true;
    if (!leveldb::DB::Open(options, path, &db).ok()) {
        state.SkipWithError("leveldb open failed");
        return nullptr;
    }
    return db;
}

void BM_LevelDBBatchWrites(benchmark::State& state) {
    std::string path = Folder().dir() + "ldb-w";
    zovbench::Timer timer(state, "leveldb_batch_writes");
    for (auto _ : state) {
        RemoveUntimed(state, timer, path);
        leveldb::DB* db = OpenLevelDB(path, state);
        if (!db) break;
        // The batch gathers the puts in memory and a single Write applies them together; default
        // WriteOptions leave sync off.
        leveldb::WriteBatch batch;
        for (int i = 0; i < kBufferedKeys; ++i) batch.Put(Key(i), kValue);
        db->Write(leveldb::WriteOptions(), &batch);
        // Deleting closes the database and releases its lock; LevelDB refuses a second open while
        // the lock is held.
        delete db;
    }
    state.SetItemsProcessed(state.iterations() * kBufferedKeys);
}
BENCHMARK(BM_LevelDBBatchWrites)->Unit(benchmark::kMillisecond);

void BM_LevelDBSyncPuts(benchmark::State& state) {
    std::string path = Folder().dir() + "ldb-s";
    zovbench::Timer timer(state, "leveldb_sync_puts");
    leveldb::WriteOptions synced;
    synced.sync = true;
    for (auto _ : state) {
        RemoveUntimed(state, timer, path);
        leveldb::DB* db = OpenLevelDB(path, state);
        if (!db) break;
        for (int i = 0; i < kSyncedKeys; ++i) db->Put(synced, Key(i), kValue);
        delete db;
    }
    state.SetItemsProcessed(state.iterations() * kSyncedKeys);
}
BENCHMARK(BM_LevelDBSyncPuts)->Unit(benchmark::kMillisecond);

void BM_LevelDBReopen(benchmark::State& state) {
    const int megabytes = (int)state.range(0);
    const int keys = KeysFor(megabytes);
    std::string path = Folder().dir() + "ldb-r" + SizeName(megabytes);
    RemoveAll(path);
    {
        leveldb::DB* db = OpenLevelDB(path, state);
        if (!db) return;
        // Same keys, order and rewritten fifth as in BM_ZovReopen, so both sides reopen equal
        // data. These puts are unsynced, and the fill is not timed.
        for (int i = 0; i < keys; ++i) db->Put(leveldb::WriteOptions(), Key(i), kValue);
        for (int i = 0; i < keys / 5; ++i) db->Put(leveldb::WriteOptions(), Key(i), kValue);
        delete db;
    }
    zovbench::Timer timer(state, ("leveldb_reopen_" + SizeName(megabytes)).c_str());
    for (auto _ : state) {
        leveldb::DB* db = OpenLevelDB(path, state);
        std::string value;
        if (!db) break;
        if (!db->Get(leveldb::ReadOptions(), "user.7", &value).ok()) state.SkipWithError("value missing");
        benchmark::DoNotOptimize(value);
        delete db;
    }
}
BENCHMARK(BM_LevelDBReopen)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

sqlite3* OpenSQLite(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        // sqlite3_open usually hands back a handle even when it fails, and that handle still has
        // to be closed.
        sqlite3_close(db);
        return nullptr;
    }
    // The synchronous setting belongs to the connection and is not stored in the file, so it is
    // set on each open. IF NOT EXISTS lets the same call serve new and existing databases.
    sqlite3_exec(db,
                 "PRAGMA synchronous=FULL;"
                 "CREATE TABLE IF NOT EXISTS kv (k TEXT PRIMARY KEY, v BLOB);",
                 nullptr, nullptr, nullptr);
    return db;
}

// One statement per key; outside an explicit transaction each one commits
// (and syncs) on its own.
void FillSQLite(sqlite3* db, int keys, bool oneTransaction) {
    if (oneTransaction) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    // Prepared once and reused for all keys. OR REPLACE lets the second fill rewrite existing
    // keys, which would otherwise violate the primary key.
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv (k, v) VALUES (?, ?)", -1, &stmt, nullptr);
    for (int i = 0; i < keys; ++i) {
        std::string key = Key(i);
        // TRANSIENT makes SQLite copy the key, whose string dies at the end of each pass; the
        // value is bound STATIC because kValue outlives the statement.
        sqlite3_bind_text(stmt, 1, key.c_str(), (int)key.size(), SQLITE_TRANSIENT);
        sqlite3_bind_blob(stmt, 2, kValue.data(), (int)kValue.size(), SQLITE_STATIC);
        sqlite3_step(stmt);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    if (oneTransaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// The database file and the side files SQLite may keep next to it. A stale journal left behind
// could be applied to the new database of the same name.
const std::initializer_list<const char*> kSQLiteSuffixes = {"", "-journal", "-wal", "-shm"};

void RemoveSQLite(const std::string& path) {
    for (const char* suffix : kSQLiteSuffixes) RemoveAll(path + suffix);
}

void BM_SQLiteFullPuts(benchmark::State& state) {
    std::string path = Folder().dir() + "s.sqlite";
    zovbench::Timer timer(state, "sqlite_full_puts");
    for (auto _ : state) {
        RemoveUntimed(state, timer, path, kSQLiteSuffixes);
        sqlite3* db = OpenSQLite(path);
        if (!db) {
            state.SkipWithError("sqlite open failed");
            break;
        }
        // Without an explicit transaction this makes 100 commits, the counterpart of one sync per
        // put.
        FillSQLite(db, kSyncedKeys, false);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * kSyncedKeys);
}
BENCHMARK(BM_SQLiteFullPuts)->Unit(benchmark::kMillisecond);

void BM_SQLiteReopen(benchmark::State& state) {
    const int megabytes = (int)state.range(0);
    const int keys = KeysFor(megabytes);
    std::string path = Folder().dir() + "r" + SizeName(megabytes) + ".sqlite";
    RemoveSQLite(path);
    {
        sqlite3* db = OpenSQLite(path);
        if (!db) {
            state.SkipWithError("sqlite open failed");
            return;
        }
        // One transaction for the whole fill; with a commit per row, the 50 MB case would wait for
        // 476625 of them.
        FillSQLite(db, keys, true);
        FillSQLite(db, keys / 5, true);
        sqlite3_close(db);
    }
    zovbench::Timer timer(state, ("sqlite_reopen_" + SizeName(megabytes)).c_str());
    for (auto _ : state) {
        sqlite3* db = OpenSQLite(path);
        sqlite3_stmt* stmt = nullptr;
        // The text primary key has an index, so this looks up one row and does not scan the table.
        sqlite3_prepare_v2(db, "SELECT v FROM kv WHERE k = 'user.7'", -1, &stmt, nullptr);
        if (sqlite3_step(stmt) != SQLITE_ROW) state.SkipWithError("sqlite value missing");
        // Must come before the close, which fails with SQLITE_BUSY while a statement is still
        // open.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
}
BENCHMARK(BM_SQLiteReopen)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
