// Opens a 300-entry pack and reads every entry, through the streaming pack
// driver and through libzip; prints the time ratio.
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

#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvStreamingPackFileDriver.h"
#include "ZovTestSupport.h"

namespace {

struct PackFixture {
    zovtest::TempDir dir{"packbench"};
    std::string pack;
    std::vector<std::string> names;

    PackFixture() {
        std::string src = dir.path() + "/src";
        std::mt19937 rng(11);
        for (int i = 0; i < 300; ++i) {
            std::string name = "dir" + std::to_string(i % 10) + "/entry" + std::to_string(i) + ".xml";
            std::system(("mkdir -p " + src + "/dir" + std::to_string(i % 10)).c_str());
            std::ofstream out(src + "/" + name, std::ios::binary);
            size_t size = 2000 + rng() % 60000;
            std::string text;
            while (text.size() < size)
                text += "<node id=\"" + std::to_string(rng() % 1000) + "\" kind=\"platform\"/>\n";
            out << text;
            names.push_back(name);
        }
        pack = dir.path() + "/bench.pak";
        std::string cmd = zovtest::ToolPath("zovpack") + " " + src + " " + pack + " >/dev/null";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "zovpack failed\n");

        NuvFilePath::InitialisePool(256, 0);
        NuvFileSystem::StartAsyncRead();
        NuvFileSystem::Mount("fs", new NuvLinuxFileSystemDriver((dir.path() + "/").c_str()));
    }
    ~PackFixture() { NuvFileSystem::Shutdown(); }
};

PackFixture& Fixture() {
    static PackFixture fixture;
    return fixture;
}

void BM_StreamingPackDriver(benchmark::State& state) {
    PackFixture& f = Fixture();
    std::vector<char> buf(65536);
    for (auto _ : state) {
        NuvStreamingPackFileDriver driver("fs:bench.pak", 2, true);
        size_t total = 0;
        for (const std::string& name : f.names) {
            void* h = driver.Open(name.c_str(), "rb");
            size_t n;
            while ((n = driver.Read(buf.data(), 1, buf.size(), h)) > 0) total += n;
            driver.Close(h);
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_StreamingPackDriver)->Unit(benchmark::kMillisecond);

#ifdef ZOV_BENCH_REFS
void BM_Libzip(benchmark::State& state) {
    PackFixture& f = Fixture();
    std::vector<char> buf(65536);
    for (auto _ : state) {
        int err = 0;
        zip_t* z = zip_open(f.pack.c_str(), ZIP_RDONLY, &err);
        size_t total = 0;
        for (const std::string& name : f.names) {
            zip_file_t* file = zip_fopen(z, name.c_str(), ZIP_FL_NOCASE);
            zip_int64_t n;
            while ((n = zip_fread(file, buf.data(), buf.size())) > 0) total += size_t(n);
            zip_fclose(file);
        }
        zip_close(z);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_Libzip)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    struct Collect : benchmark::ConsoleReporter {
        double ours = 0, ref = 0;
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const Run& r : runs) {
                if (r.benchmark_name().find("StreamingPack") != std::string::npos)
                    ours = r.GetAdjustedRealTime();
                if (r.benchmark_name().find("Libzip") != std::string::npos) ref = r.GetAdjustedRealTime();
            }
            ConsoleReporter::ReportRuns(runs);
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.ours > 0 && reporter.ref > 0)
        std::printf("streaming pack driver / libzip time ratio: %.2f\n", reporter.ours / reporter.ref);
    benchmark::Shutdown();
    return 0;
}
