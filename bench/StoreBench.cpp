// The store's catalogue (about 60 products read and written) beside
// nlohmann-json doing the same, and payload extraction on the main loop beside
// libzip extracting the same archive.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "BenchRatios.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvMainRunLoop.h"
#include "NuvRelativeFileSystemDriver.h"
#include "NuvStore.h"
#include "NuvStoreDelegate.h"
#include "NuvStoreProduct.h"
#include "NuviOSStorePayloadDownloaderImpl.h"
#include "QirStoreProduct.h"
#include "ZovTestSupport.h"

#if __has_include(<nlohmann/json.hpp>)
// Set by the header's presence alone, so where nlohmann-json is missing the reference benchmark
// drops out and the store is still timed. The libzip reference depends on ZOV_BENCH_REFS instead,
// which has to be defined for the build.
#define ZOV_HAVE_NLOHMANN 1
#include <nlohmann/json.hpp>
#endif
#ifdef ZOV_BENCH_REFS
#include <zip.h>
#endif

namespace {

constexpr int kProducts = 60;
constexpr int kPayloadEntries = 8;
// 4 MiB an entry, so the 8 entries unpack to 32 MiB.
constexpr size_t kPayloadEntrySize = 4 * 1048576;

// Reads the whole file in binary, byte for byte. A file that can't be opened gives an empty
// string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The data all benchmarks here share: a generated catalogue under docs, a packed archive, and the
// file system mounts the store works through. The constructor does all the disk preparation, so
// none of it falls inside a timed loop.
struct StoreFixture {
    zovtest::TempDir dir{"storebench"};
    std::string docs, archive;
    long payloadBytes = 0;

    StoreFixture() {
        docs = dir.path() + "/docs";
        mkdir(docs.c_str(), 0755);
        std::string json = "{\"products\":[";
        for (int i = 0; i < kProducts; ++i) {
            const std::string id = "product_" + std::to_string(i);
            // The comma goes before each product but the first, which keeps the array valid JSON.
            // Costs rise by 250 a product: product_3 costs 750.
            json +=
                (i ? "," : "") + std::string("{\"product_id\":\"") + id +
                "\",\"is_unlocked\":\"false\",\"currency_value\":\"0.99\",\"type\":\"ConsumablePurchase\","
                "\"category\":\"boosts\",\"category_sort_order\":\"" +
                std::to_string(i) + "\",\"name_string\":\"[ID_" + id + "_NAME]\",\"cost_currency\":\"" +
                std::to_string(250 * i) + "\",\"itunes_product_id\":\"com.zovrun2." + id +
                "\",\"payload_unlock_1\":\"" + id + "\",\"image_resource_name\":\"store_icon_" + id + "\"}";
        }
        std::ofstream(docs + "/product_catalogue.json", std::ios::binary) << json << "]}";

        // Half text, half noise, as music and resource sets are.
        const std::string src = dir.path() + "/payload";
        mkdir(src.c_str(), 0755);
        // A fixed seed gives the same noise, and so the same entries to pack, on each run.
        std::mt19937 rng(5);
        for (int i = 0; i < kPayloadEntries; ++i) {
            std::string data(kPayloadEntrySize, '\0');
            // Odd bytes are noise and even ones a repeating run of letters: j = 0 gives 'a', j = 2
            // 'c', j = 24 'y', and j = 26 'a' again.
            for (size_t j = 0; j < data.size(); ++j) data[j] = j % 2 ? char(rng()) : char('a' + j % 26);
            std::ofstream(src + "/track" + std::to_string(i) + ".bin", std::ios::binary) << data;
            // Counts unpacked bytes, not the archive's size; both extraction benchmarks derive
            // their throughput from it.
            payloadBytes += long(data.size());
        }
        archive = dir.path() + "/payload.zip";
        const std::string cmd = zovtest::ToolPath("zovpack") + " " + src + " " + archive + " >/dev/null";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "zovpack failed\n");

        NuvFilePath::InitialisePool(256, 0);
        NuvFileSystem::StartAsyncRead();
        auto* fs = new NuvLinuxFileSystemDriver((dir.path() + "/").c_str());
        NuvFileSystem::Mount("fs", fs);
        NuvFileSystem::Mount("storage", new NuvRelativeFileSystemDriver(fs, docs.c_str()));
    }
    // The body runs before the members are destroyed, so the file system is shut down before the
    // temporary directory object goes.
    ~StoreFixture() { NuvFileSystem::Shutdown(); }
};

// Built on the first call, by whichever benchmark runs first, and kept until the process exits.
// Filtering benchmarks therefore can't leave one without its files.
StoreFixture& Fixture() {
    static StoreFixture fixture;
    return fixture;
}

void BM_StoreCatalogue(benchmark::State& state) {
    // Called for its effect only: the catalogue and the mounts must exist before the store reads.
    Fixture();
    NuvStore store(nullptr, 2, "", nullptr, &CreateQirStoreProduct);
    // The last two names must match those given to the timers here and in BM_NlohmannCatalogue.
    zovbench::Ratios::Get().Compare("store catalogue read and write", "zov_store_catalogue", "nlohmann_json");
    zovbench::Timer timer(state, "zov_store_catalogue");
    for (auto _ : state) {
        store.UpdateProductCatalogueFromDisk();
        store.SaveProductCatalogueToDisk();
    }
    state.counters["products"] = store.GetProductCount();
}
BENCHMARK(BM_StoreCatalogue)->Unit(benchmark::kMillisecond);

#ifdef ZOV_HAVE_NLOHMANN
void BM_NlohmannCatalogue(benchmark::State& state) {
    StoreFixture& f = Fixture();
    const std::string path = f.docs + "/product_catalogue.json";
    zovbench::Timer timer(state, "nlohmann_json");
    for (auto _ : state) {
        // The file is read again in each iteration, so the reference pays for disk access as well
        // as parsing.
        nlohmann::json document = nlohmann::json::parse(ReadFile(path));
        const std::string text = document.dump();
        // Written beside the catalogue under another name, so each iteration parses unchanged
        // input. The temporary stream closes at the end of the statement, which puts the flush
        // inside the timing.
        std::ofstream(path + ".ref", std::ios::binary) << text;
    }
}
BENCHMARK(BM_NlohmannCatalogue)->Unit(benchmark::kMillisecond);
#endif

// Ends the wait in BM_PayloadExtraction. Success and failure both set the flag, so the loop there
// stops on either callback.
class InstallDelegate : public NuvStoreDelegate {
public:
    bool done = false;
    void OnPayloadInstalled(NuvStoreProduct*) override { done = true; }
    void OnPayloadInstallFailed(NuvStoreProduct*, const NuvString&) override { done = true; }
};

// Extraction as the game runs it: one chunk per turn of the main loop.
void BM_PayloadExtraction(benchmark::State& state) {
    StoreFixture& f = Fixture();
    // Declared before the store that is given its address, so it is destroyed after it.
    InstallDelegate delegate;
    NuvStore store(nullptr, 2, "", &delegate, nullptr);
    NuvStoreProduct product(&store, "payload");
    product.m_payload.m_destinationPath = "music/payload";
    zovbench::Ratios::Get().Compare("payload extraction", "zov_payload_extraction", "libzip_extraction");
    zovbench::Timer timer(state, "zov_payload_extraction");
    long turns = 0;
    for (auto _ : state) {
        timer.Pause();
        mkdir((f.docs + "/partial_downloads").c_str(), 0755);
        // A fresh copy of the archive is put in place for each install, under the product's own
        // id. The stream is closed by the end of this line, so the file is complete before the
        // install starts.
        std::ofstream(f.docs + "/partial_downloads/payload", std::ios::binary) << ReadFile(f.archive);
        NuviOSStorePayloadDownloaderImpl impl;
        impl.DownloadPayload(&product.m_payload, &product, &store);  // no server: only the paths
        // Still true from the previous iteration; without this the loop below would end before its
        // first turn.
        delegate.done = false;
        timer.Resume();
        // Only starts the work; the turns of the main loop below carry it on until the delegate is
        // called.
        impl.InstallPayloadWithExtraction();
        while (!delegate.done) {
            NuvMainRunLoop::RunOnce();
            ++turns;
        }
    }
    state.SetBytesProcessed(state.iterations() * f.payloadBytes);
    // kAvgIterations divides the sum by the iterations: 90 turns over 3 iterations show as 30.
    state.counters["turns"] = benchmark::Counter(double(turns), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PayloadExtraction)->Unit(benchmark::kMillisecond);

#ifdef ZOV_BENCH_REFS
void BM_LibzipExtraction(benchmark::State& state) {
    StoreFixture& f = Fixture();
    // A 1 MiB buffer, so a 4 MiB entry takes at least four reads.
    std::vector<char> buffer(1048576);
    const std::string out = f.dir.path() + "/libzip_out";
    mkdir(out.c_str(), 0755);
    zovbench::Timer timer(state, "libzip_extraction");
    for (auto _ : state) {
        int err = 0;
        zip_t* z = zip_open(f.archive.c_str(), ZIP_RDONLY, &err);
        for (zip_int64_t i = 0; z && i < zip_get_num_entries(z, 0); ++i) {
            zip_file_t* file = zip_fopen_index(z, zip_uint64_t(i), 0);
            // Named by index rather than by the entry's stored name, so no subdirectories are
            // needed and each iteration overwrites the same files.
            FILE* target = std::fopen((out + "/" + std::to_string(i)).c_str(), "wb");
            zip_int64_t n;
            // zip_fread returns 0 at the end of the entry and a negative value on error; both end
            // the copy.
            while ((n = zip_fread(file, buffer.data(), buffer.size())) > 0)
                std::fwrite(buffer.data(), 1, size_t(n), target);
            std::fclose(target);
            zip_fclose(file);
        }
        if (z) zip_close(z);
    }
    state.SetBytesProcessed(state.iterations() * f.payloadBytes);
}
BENCHMARK(BM_LibzipExtraction)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
