// Journal writes and reopening of the key-value database, beside LevelDB and
// SQLite in WAL mode when the reference libraries are available.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchRatios.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvKeyValueStorage.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvRelativeFileSystemDriver.h"

#if defined(ZOV_BENCH_REFS) && __has_include(<leveldb/db.h>) && __has_include(<sqlite3.h>)
#define ZOV_KV_REFS 1
#include <leveldb/db.h>
#include <leveldb/write_batch.h>
#include <sqlite3.h>
#endif

namespace {

const int kKeys = 2000;
const std::string kValue(100, 'v');

// A scratch folder under the system's temporary folder, removed at exit.
struct ScratchFolder {
    ScratchFolder() {
        std::string templ = (std::filesystem::temp_directory_path() / "zov-kvbench-XXXXXX").string();
        char* made = mkdtemp(templ.data());
        path = made ? made : templ;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string dir() const { return path + "/"; }
    std::string path;
};

ScratchFolder& Folder() {
    static ScratchFolder s_dir;
    static bool s_mounted = false;
    if (!s_mounted) {
        NuvFilePath::InitialisePool(256, 0);
        NuvFileSystem::StartAsyncRead();
        NuvLinuxFileSystemDriver* host = new NuvLinuxFileSystemDriver();
        NuvFileSystem::Mount("host", host);
        NuvFileSystem::Mount("storage", new NuvRelativeFileSystemDriver(host, s_dir.dir().c_str()));
        zovbench::Ratios::Get().Compare("zov_writes", "leveldb_writes");
        zovbench::Ratios::Get().Compare("zov_writes", "sqlite_wal_writes");
        zovbench::Ratios::Get().Compare("zov_reopen", "leveldb_reopen");
        zovbench::Ratios::Get().Compare("zov_reopen", "sqlite_wal_reopen");
        s_mounted = true;
    }
    return s_dir;
}

std::string Key(int i) {
    return "user." + std::to_string(i);
}

void RemoveAll(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

void BM_ZovWrites(benchmark::State& state) {
    std::string file = Folder().dir() + "w.db";
    zovbench::Timer timer("zov_writes");
    for (auto _ : state) {
        state.PauseTiming();
        RemoveAll(file);
        state.ResumeTiming();
        NuvKeyValueStorage db("storage:w.db", 1);
        for (int i = 0; i < kKeys; ++i)
            db.Set(Key(i).c_str(), NuvKeyValueBuffer(kValue.data(), (uint32_t)kValue.size()));
        db.Flush();
    }
    timer.Stop((long)state.iterations());
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_ZovWrites)->Unit(benchmark::kMillisecond);

void BM_ZovReopen(benchmark::State& state) {
    RemoveAll(Folder().dir() + "r.db");
    {
        NuvKeyValueStorage db("storage:r.db", 1);
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < kKeys; ++i)
                db.Set(Key(i).c_str(), NuvKeyValueBuffer(kValue.data(), (uint32_t)kValue.size()));
    }
    zovbench::Timer timer("zov_reopen");
    for (auto _ : state) {
        NuvKeyValueStorage db("storage:r.db", 1);
        benchmark::DoNotOptimize(db.GetSingle("user.7"));
    }
    timer.Stop((long)state.iterations());
}
BENCHMARK(BM_ZovReopen)->Unit(benchmark::kMillisecond);

#ifdef ZOV_KV_REFS
void BM_LevelDBWrites(benchmark::State& state) {
    std::string path = Folder().dir() + "ldb-w";
    zovbench::Timer timer("leveldb_writes");
    for (auto _ : state) {
        state.PauseTiming();
        RemoveAll(path);
        state.ResumeTiming();
        leveldb::DB* db = nullptr;
        leveldb::Options options;
        options.create_if_missing = true;
        if (!leveldb::DB::Open(options, path, &db).ok()) {
            state.SkipWithError("leveldb open failed");
            break;
        }
        for (int i = 0; i < kKeys; ++i) db->Put(leveldb::WriteOptions(), Key(i), kValue);
        delete db;
    }
    timer.Stop((long)state.iterations());
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_LevelDBWrites)->Unit(benchmark::kMillisecond);

void BM_LevelDBReopen(benchmark::State& state) {
    std::string path = Folder().dir() + "ldb-r";
    RemoveAll(path);
    leveldb::Options options;
    options.create_if_missing = true;
    {
        leveldb::DB* db = nullptr;
        if (!leveldb::DB::Open(options, path, &db).ok()) {
            state.SkipWithError("leveldb open failed");
            return;
        }
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < kKeys; ++i) db->Put(leveldb::WriteOptions(), Key(i), kValue);
        delete db;
    }
    zovbench::Timer timer("leveldb_reopen");
    for (auto _ : state) {
        leveldb::DB* db = nullptr;
        leveldb::DB::Open(options, path, &db);
        std::string value;
        db->Get(leveldb::ReadOptions(), "user.7", &value);
        benchmark::DoNotOptimize(value);
        delete db;
    }
    timer.Stop((long)state.iterations());
}
BENCHMARK(BM_LevelDBReopen)->Unit(benchmark::kMillisecond);

sqlite3* OpenSQLite(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return nullptr;
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE IF NOT EXISTS kv (k TEXT PRIMARY KEY, v BLOB);",
                 nullptr, nullptr, nullptr);
    return db;
}

void FillSQLite(sqlite3* db, int rounds) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv (k, v) VALUES (?, ?)", -1, &stmt, nullptr);
    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < kKeys; ++i) {
            std::string key = Key(i);
            sqlite3_bind_text(stmt, 1, key.c_str(), (int)key.size(), SQLITE_TRANSIENT);
            sqlite3_bind_blob(stmt, 2, kValue.data(), (int)kValue.size(), SQLITE_STATIC);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
    sqlite3_finalize(stmt);
}

void BM_SQLiteWalWrites(benchmark::State& state) {
    std::string path = Folder().dir() + "w.sqlite";
    zovbench::Timer timer("sqlite_wal_writes");
    for (auto _ : state) {
        state.PauseTiming();
        for (const char* suffix : {"", "-wal", "-shm"}) RemoveAll(path + suffix);
        state.ResumeTiming();
        sqlite3* db = OpenSQLite(path);
        FillSQLite(db, 1);
        sqlite3_close(db);
    }
    timer.Stop((long)state.iterations());
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_SQLiteWalWrites)->Unit(benchmark::kMillisecond);

void BM_SQLiteWalReopen(benchmark::State& state) {
    std::string path = Folder().dir() + "r.sqlite";
    for (const char* suffix : {"", "-wal", "-shm"}) RemoveAll(path + suffix);
    {
        sqlite3* db = OpenSQLite(path);
        FillSQLite(db, 2);
        sqlite3_close(db);
    }
    zovbench::Timer timer("sqlite_wal_reopen");
    for (auto _ : state) {
        sqlite3* db = OpenSQLite(path);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT v FROM kv WHERE k = 'user.7'", -1, &stmt, nullptr);
        benchmark::DoNotOptimize(sqlite3_step(stmt));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    timer.Stop((long)state.iterations());
}
BENCHMARK(BM_SQLiteWalReopen)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
