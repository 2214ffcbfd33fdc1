// Opens a pack of 300 deflated entries (about 9.7 MB unpacked) and reads every
// entry whole, through the streaming pack driver and through libzip + zlib.
// Wall-clock figures (the driver may work on other threads); the last line
// gives the ratio of the medians of every repetition.
//
//   bench_PackFileBench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifdef ZOV_BENCH_REFS
#include <zip.h>
#endif

#include "BenchRatios.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvStreamingPackFileDriver.h"
#include "ZovTestSupport.h"

namespace {

// Builds the pack once in a temporary directory, mounts that directory as "fs", and keeps what
// both readers need: the entry names to open and the unpacked byte count that their totals are
// checked against.
struct PackFixture {
    zovtest::TempDir dir{"packbench"};
    std::string pack;
    std::vector<std::string> names;
    size_t totalBytes = 0;

    PackFixture() {
        std::string src = dir.path() + "/src";
        std::mt19937 rng(11);
        for (int i = 0; i < 300; ++i) {
            std::string name = "dir" + std::to_string(i % 10) + "/entry" + std::to_string(i) + ".xml";
            std::system(("mkdir -p " + src + "/dir" + std::to_string(i % 10)).c_str());
            std::ofstream out(src + "/" + name, std::ios::binary);
            // Sizes run from 2,000 to 61,999 bytes, about 32,000 on average. The fixed seed gives
            // the same entries on each run.
            size_t size = 2000 + rng() % 60000;
            std::string text;
            while (text.size() < size)
                text += "<node id=\"" + std::to_string(rng() % 1000) + "\" kind=\"platform\"/>\n";
            out << text;
            names.push_back(name);
            // Text grows by whole lines and can end past size, so the real length is summed here.
            // Check compares against this sum.
            totalBytes += text.size();
        }
        pack = dir.path() + "/bench.pak";
        std::string cmd = zovtest::ToolPath("zovpack") + " " + src + " " + pack + " >/dev/null";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "zovpack failed\n");

        NuvFilePath::InitialisePool(256, 0);
        NuvFileSystem::StartAsyncRead();
        NuvFileSystem::Mount("fs", new NuvLinuxFileSystemDriver((dir.path() + "/").c_str()));
    }
    // The static in Fixture() is destroyed at program exit. This body runs before the members go,
    // so the file system shuts down while dir still exists.
    ~PackFixture() { NuvFileSystem::Shutdown(); }

    // Compares byte counts, not contents. A mismatch is only printed, and the benchmark goes on.
    void Check(const char* who, size_t total) const {
        if (total != totalBytes)
            std::fprintf(stderr, "%s read %zu bytes, expected %zu\n", who, total, totalBytes);
    }
};

PackFixture& Fixture() {
    static PackFixture fixture;
    return fixture;
}

// The driver is built anew on each pass, so opening the pack is part of the figure, as zip_open is
// for libzip. An entry that fails to open is skipped and shows up as a short total in Check.
size_t ReadAllWithDriver(const PackFixture& f, std::vector<char>& buf) {
    NuvStreamingPackFileDriver driver("fs:bench.pak", 2, true);
    size_t total = 0;
    for (const std::string& name : f.names) {
        void* h = driver.Open(name.c_str(), "rb");
        if (!h) continue;
        size_t n;
        while ((n = driver.Read(buf.data(), 1, buf.size(), h)) > 0) total += n;
        driver.Close(h);
    }
    return total;
}

// Reads the whole pack with readAll once untimed (page cache, heap), then
// times the loop under name.
template <typename ReadAll>
void ReadTimed(benchmark::State& state, const char* name, ReadAll readAll) {
    PackFixture& f = Fixture();
    // Larger than the longest entry (61,999 bytes plus at most part of a line), so one full read
    // can take a whole entry. The readers still loop until they get zero.
    std::vector<char> buf(65536);
    f.Check(name, readAll(f, buf));
    zovbench::Timer timer(state, name);
    for (auto _ : state) benchmark::DoNotOptimize(readAll(f, buf));
    // Counts unpacked bytes, so the reported rate is output, not compressed input.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.totalBytes));
}

void BM_StreamingPackDriver(benchmark::State& state) {
    ReadTimed(state, "pack driver", ReadAllWithDriver);
}
BENCHMARK(BM_StreamingPackDriver)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ZOV_BENCH_REFS
size_t ReadAllWithLibzip(const PackFixture& f, std::vector<char>& buf) {
    int err = 0;
    zip_t* z = zip_open(f.pack.c_str(), ZIP_RDONLY, &err);
    if (!z) return 0;
    size_t total = 0;
    for (const std::string& name : f.names) {
        zip_file_t* file = zip_fopen(z, name.c_str(), ZIP_FL_NOCASE);
        if (!file) continue;
        zip_int64_t n;
        while ((n = zip_fread(file, buf.data(), buf.size())) > 0) total += size_t(n);
        zip_fclose(file);
    }
    zip_close(z);
    return total;
}

void BM_Libzip(benchmark::State& state) {
    ReadTimed(state, "libzip", ReadAllWithLibzip);
}
BENCHMARK(BM_Libzip)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs during static initialisation, before the benchmarks. The last two strings must equal the
// names given to ReadTimed, or the pair has nothing to match.
const bool s_compared = [] {
    zovbench::Ratios::Get().Compare("pack file, 300 deflated entries read whole", "pack driver", "libzip");
    return true;
}();
#endif

}  // namespace
