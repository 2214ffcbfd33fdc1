// JSON parsing, like with like: the data tree beside RapidJSON's DOM and
// nlohmann-json, the event scan beside RapidJSON's SAX reader (when their
// headers are installed), a flat array of 1 MB and of 10 MB, whose cost per
// byte must stay the same, and 1 MB of records, in one array and grouped a
// hundred to an inner array ({"items":[[...100 records...],[...]]}), each
// beside RapidJSON's DOM. Repeated and interleaved by default (see BenchRatios.h); the closing
// lines give the ratios from the medians and the spread of the repetitions.
// The grouped records are also parsed one at a time, one parse (and the
// tree's or document's destruction) a repetition, each side's first parse in
// the process among them, so that slow single parses show in the spread
// instead of being averaged over a repetition's many.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "BenchRatios.h"
#include "NuvDataTree.h"
#include "NuvJSONFlexParser.h"
#include "NuvStreamMemory.h"

#if __has_include(<rapidjson/document.h>)
#define ZOV_HAVE_RAPIDJSON 1
#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#endif
#if __has_include(<nlohmann/json.hpp>)
#define ZOV_HAVE_NLOHMANN 1
#include <nlohmann/json.hpp>
#endif

namespace {

// Freed memory stays in the process, as in a long-running game.
zovbench::SteadyHeap s_steadyHeap;

// One player record of a reply.
std::string Record(int i) {
    return "{\"id\":" + std::to_string(i) + ",\"name\":\"player \\u00e9" + std::to_string(i) +
           "\",\"score\":" + std::to_string(i * 37) +
           ".5,\"active\":true,\"tags\":[\"a\",\"b\",\"c\"],"
           "\"stats\":{\"wins\":3,\"losses\":1}}";
}

// A reply of the size the online protocol sends: a list of records.
const std::string& Document() {
    static std::string s_doc;
    if (s_doc.empty()) {
        s_doc = "{\"status\":\"ok\",\"items\":[";
        for (int i = 0; i < 500; ++i) {
            if (i > 0) s_doc += ",";
            s_doc += Record(i);
        }
        s_doc += "]}";
    }
    return s_doc;
}

// The compared pairs, whichever benchmarks the filter leaves (a pair with a
// side that did not run prints nothing).
const bool s_pairs = [] {
    zovbench::Ratios& ratios = zovbench::Ratios::Get();
    ratios.Compare("json tree", "zov_json_tree", "rapidjson_dom");
    ratios.Compare("json tree", "zov_json_tree", "nlohmann_json");
    ratios.Compare("json event scan", "zov_json_events", "rapidjson_sax");
    ratios.Compare("json flat array, time per MB", "zov_flat_10mb", "zov_flat_1mb");
    ratios.Compare("json flat array 1 MB", "zov_flat_1mb", "rapidjson_flat_1mb");
    ratios.Compare("json records 1 MB", "zov_records", "rapidjson_records");
    ratios.Compare("json records 1 MB grouped", "zov_grouped", "rapidjson_grouped");
    ratios.Compare("json records 1 MB grouped, one parse a run", "zov_grouped_once",
                   "rapidjson_grouped_once");
    return true;
}();

class NullListener : public NuvParseListener {
public:
    void OnStartElement(const NuvString&, const NuvParseAttributeList&) override { ++count; }
    void OnEndElement(const NuvString&) override {}
    void OnText(const NuvString&) override {}
    long count = 0;
};

void BM_ZovJSONEvents(benchmark::State& state) {
    const std::string& doc = Document();
    zovbench::Timer timer(state, "zov_json_events");
    for (auto _ : state) {
        NuvStreamMemory stream((void*)doc.data(), doc.size(), doc.size(), -1);
        NullListener listener;
        NuvJSONFlexParser::Parse(&stream, &listener, 0);
        benchmark::DoNotOptimize(listener.count);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)doc.size());
}
BENCHMARK(BM_ZovJSONEvents);

// The data tree built from doc, timed under name (scale: see zovbench::Timer).
void TreeBench(benchmark::State& state, const std::string& doc, const char* name, double scale = 1.0) {
    zovbench::Timer timer(state, name, scale);
    for (auto _ : state) {
        NuvStreamMemory stream((void*)doc.data(), doc.size(), doc.size(), -1);
        NuvDataTreeListener tree;
        tree.Parse(&NuvJSONFlexParser::Parse, &stream);
        benchmark::DoNotOptimize(tree.GetChildCount());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)doc.size());
}

void BM_ZovJSONTree(benchmark::State& state) {
    TreeBench(state, Document(), "zov_json_tree");
}
BENCHMARK(BM_ZovJSONTree);

// One flat array of numbers, about megabytes long.
std::string FlatArray(int megabytes) {
    std::string doc = "{\"values\":[";
    const size_t size = (size_t)megabytes * 1000 * 1000;
    for (int i = 0; doc.size() < size; ++i) {
        if (i > 0) doc += ",";
        doc += std::to_string(100000 + i % 900000);
    }
    doc += "]}";
    return doc;
}

// Records the time per megabyte, so that the two sizes compare directly.
void FlatArrayBench(benchmark::State& state, int megabytes, const char* name) {
    static std::string s_docs[11];
    std::string& doc = s_docs[megabytes];
    if (doc.empty()) doc = FlatArray(megabytes);
    TreeBench(state, doc, name, (double)doc.size() / 1e6);
}

// About a megabyte of records: {"items":[r,r,...]}, or with group > 0
// {"items":[[r,...],[r,...]]}, group records to an inner array.
const std::string& Records(int group) {
    static std::string s_docs[2];
    std::string& doc = s_docs[group > 0];
    if (!doc.empty()) return doc;
    doc = "{\"items\":[";
    for (int i = 0; doc.size() < 1000 * 1000; ++i) {
        if (group > 0 && i % group == 0)
            doc += i > 0 ? "],[" : "[";
        else if (i > 0)
            doc += ",";
        doc += Record(i);
    }
    doc += group > 0 ? "]]}" : "]}";
    return doc;
}

void BM_ZovJSONRecords(benchmark::State& state) {
    TreeBench(state, Records(0), "zov_records");
}
BENCHMARK(BM_ZovJSONRecords)->Unit(benchmark::kMillisecond);

void BM_ZovJSONGrouped(benchmark::State& state) {
    TreeBench(state, Records(100), "zov_grouped");
}
BENCHMARK(BM_ZovJSONGrouped)->Unit(benchmark::kMillisecond);

// Single parses: enough of them for a median and a worst that mean something.
constexpr int kSingleRuns = 41;

long PageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

double Milliseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One parse a repetition, with the page faults it met as its "faults"
// counter. Every parse is timed, the first a side makes here too, and that
// one starts from a heap whose free pages were handed back to the system
// (malloc_trim), as a game's first reply finds it whatever benchmark ran
// before: it meets fresh pages (the tree of the grouped records takes about
// 8 MB, three times RapidJSON's DOM), and under virtualisation a fault costs
// tens of microseconds. That parse's time and faults are printed on a line
// of their own; the closing line's slowest run is often it.
template <class Parse>
void OnceBench(benchmark::State& state, const char* name, bool& first, Parse parse) {
    zovbench::Timer timer(state, name);
    long faults = 0;
    for (auto _ : state) {
        if (first) {
            timer.Pause();
            malloc_trim(0);
            timer.Resume();
        }
        const long before = PageFaults();
        const double wall = Milliseconds(CLOCK_MONOTONIC), cpu = Milliseconds(CLOCK_THREAD_CPUTIME_ID);
        parse();
        const long met = PageFaults() - before;
        faults += met;
        if (first) {
            const double took = Milliseconds(CLOCK_MONOTONIC) - wall;
            const double tookCpu = Milliseconds(CLOCK_THREAD_CPUTIME_ID) - cpu;
            timer.Pause();
            std::printf(
                "%s: the first parse (timed, one of the runs) took %.3f ms (CPU %.3f ms) and met %ld "
                "page faults\n",
                name, took, tookCpu, met);
            first = false;
            timer.Resume();
        }
    }
    state.counters["faults"] = double(faults);
}

void BM_ZovJSONGroupedOnce(benchmark::State& state) {
    static bool s_first = true;
    const std::string& doc = Records(100);
    OnceBench(state, "zov_grouped_once", s_first, [&] {
        NuvStreamMemory stream((void*)doc.data(), doc.size(), doc.size(), -1);
        NuvDataTreeListener tree;
        tree.Parse(&NuvJSONFlexParser::Parse, &stream);
        benchmark::DoNotOptimize(tree.GetChildCount());
    });
}
BENCHMARK(BM_ZovJSONGroupedOnce)->Iterations(1)->Repetitions(kSingleRuns)->Unit(benchmark::kMillisecond);

void BM_ZovJSONFlat1MB(benchmark::State& state) {
    FlatArrayBench(state, 1, "zov_flat_1mb");
}
BENCHMARK(BM_ZovJSONFlat1MB)->Unit(benchmark::kMillisecond);

void BM_ZovJSONFlat10MB(benchmark::State& state) {
    FlatArrayBench(state, 10, "zov_flat_10mb");
}
BENCHMARK(BM_ZovJSONFlat10MB)->Unit(benchmark::kMillisecond);

#ifdef ZOV_HAVE_RAPIDJSON
// Counts events, as the null listener above does.
struct CountingHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CountingHandler> {
    bool Default() {
        ++count;
        return true;
    }
    bool StartObject() {
        ++count;
        return true;
    }
    bool StartArray() {
        ++count;
        return true;
    }
    long count = 0;
};

void BM_RapidJSONSax(benchmark::State& state) {
    const std::string& doc = Document();
    zovbench::Timer timer(state, "rapidjson_sax");
    for (auto _ : state) {
        rapidjson::Reader reader;
        rapidjson::StringStream in(doc.c_str());
        CountingHandler handler;
        reader.Parse(in, handler);
        benchmark::DoNotOptimize(handler.count);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)doc.size());
}
BENCHMARK(BM_RapidJSONSax);

void DomBench(benchmark::State& state, const std::string& doc, const char* name, double scale = 1.0) {
    zovbench::Timer timer(state, name, scale);
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse(doc.c_str(), doc.size());
        benchmark::DoNotOptimize(d.HasParseError());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)doc.size());
}

void BM_RapidJSONDom(benchmark::State& state) {
    DomBench(state, Document(), "rapidjson_dom");
}
BENCHMARK(BM_RapidJSONDom);

void BM_RapidJSONRecords(benchmark::State& state) {
    DomBench(state, Records(0), "rapidjson_records");
}
BENCHMARK(BM_RapidJSONRecords)->Unit(benchmark::kMillisecond);

void BM_RapidJSONGrouped(benchmark::State& state) {
    DomBench(state, Records(100), "rapidjson_grouped");
}
BENCHMARK(BM_RapidJSONGrouped)->Unit(benchmark::kMillisecond);

void BM_RapidJSONGroupedOnce(benchmark::State& state) {
    static bool s_first = true;
    const std::string& doc = Records(100);
    OnceBench(state, "rapidjson_grouped_once", s_first, [&] {
        rapidjson::Document d;
        d.Parse(doc.c_str(), doc.size());
        benchmark::DoNotOptimize(d.HasParseError());
    });
}
BENCHMARK(BM_RapidJSONGroupedOnce)->Iterations(1)->Repetitions(kSingleRuns)->Unit(benchmark::kMillisecond);

// Per megabyte, as the project's flat array is recorded.
void BM_RapidJSONFlat1MB(benchmark::State& state) {
    static const std::string s_doc = FlatArray(1);
    DomBench(state, s_doc, "rapidjson_flat_1mb", (double)s_doc.size() / 1e6);
}
BENCHMARK(BM_RapidJSONFlat1MB)->Unit(benchmark::kMillisecond);
#endif

#ifdef ZOV_HAVE_NLOHMANN
void BM_NlohmannJSON(benchmark::State& state) {
    const std::string& doc = Document();
    zovbench::Timer timer(state, "nlohmann_json");
    for (auto _ : state) {
        auto j = nlohmann::json::parse(doc);
        benchmark::DoNotOptimize(j.size());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)doc.size());
}
BENCHMARK(BM_NlohmannJSON);
#endif

}  // namespace
