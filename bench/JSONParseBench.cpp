// JSON parsing into a data tree, beside RapidJSON and nlohmann-json when their
// headers are installed.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchRatios.h"
#include "NuvDataTree.h"
#include "NuvJSONFlexParser.h"
#include "NuvStreamMemory.h"

#if __has_include(<rapidjson/document.h>)
#define ZOV_HAVE_RAPIDJSON 1
#include <rapidjson/document.h>
#endif
#if __has_include(<nlohmann/json.hpp>)
#define ZOV_HAVE_NLOHMANN 1
#include <nlohmann/json.hpp>
#endif

namespace {

// A reply of the size the online protocol sends: a list of records.
const std::string& Document() {
    static std::string s_doc;
    if (s_doc.empty()) {
        s_doc = "{\"status\":\"ok\",\"items\":[";
        for (int i = 0; i < 500; ++i) {
            if (i > 0) s_doc += ",";
            s_doc += "{\"id\":" + std::to_string(i) + ",\"name\":\"player \\u00e9" + std::to_string(i) +
                     "\",\"score\":" + std::to_string(i * 37) +
                     ".5,\"active\":true,\"tags\":[\"a\",\"b\",\"c\"],"
                     "\"stats\":{\"wins\":3,\"losses\":1}}";
        }
        s_doc += "]}";
        zovbench::Ratios::Get().Compare("zov_json_tree", "rapidjson_dom");
        zovbench::Ratios::Get().Compare("zov_json_tree", "nlohmann_json");
        zovbench::Ratios::Get().Compare("zov_json_events", "rapidjson_dom");
    }
    return s_doc;
}

class NullListener : public NuvParseListener {
public:
    void OnStartElement(const NuvString&, const NuvParseAttributeList&) override { ++count; }
    void OnEndElement(const NuvString&) override {}
    void OnText(const NuvString&) override {}
    long count = 0;
};

void BM_ZovJSONEvents(benchmark::State& state) {
    const std::string& doc = Document();
    zovbench::Timer timer("zov_json_events");
    for (auto _ : state) {
        NuvStreamMemory stream((void*)doc.data(), doc.size(), doc.size(), -1);
        NullListener listener;
        NuvJSONFlexParser::Parse(&stream, &listener, 0);
        benchmark::DoNotOptimize(listener.count);
    }
    timer.Stop((long)state.iterations());
    state.SetBytesProcessed(state.iterations() * (int64_t)doc.size());
}
BENCHMARK(BM_ZovJSONEvents);

void BM_ZovJSONTree(benchmark::State& state) {
    const std::string& doc = Document();
    zovbench::Timer timer("zov_json_tree");
    for (auto _ : state) {
        NuvStreamMemory stream((void*)doc.data(), doc.size(), doc.size(), -1);
        NuvDataTreeListener tree;
        tree.Parse(&NuvJSONFlexParser::Parse, &stream);
        benchmark::DoNotOptimize(tree.GetChildCount());
    }
    timer.Stop((long)state.iterations());
    state.SetBytesProcessed(state.iterations() * (int64_t)doc.size());
}
BENCHMARK(BM_ZovJSONTree);

#ifdef ZOV_HAVE_RAPIDJSON
void BM_RapidJSONDom(benchmark::State& state) {
    const std::string& doc = Document();
    zovbench::Timer timer("rapidjson_dom");
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse(doc.c_str(), doc.size());
        benchmark::DoNotOptimize(d.HasParseError());
    }
    timer.Stop((long)state.iterations());
    state.SetBytesProcessed(state.iterations() * (int64_t)doc.size());
}
BENCHMARK(BM_RapidJSONDom);
#endif

#ifdef ZOV_HAVE_NLOHMANN
void BM_NlohmannJSON(benchmark::State& state) {
    const std::string& doc = Document();
    zovbench::Timer timer("nlohmann_json");
    for (auto _ : state) {
        auto j = nlohmann::json::parse(doc);
        benchmark::DoNotOptimize(j.size());
    }
    timer.Stop((long)state.iterations());
    state.SetBytesProcessed(state.iterations() * (int64_t)doc.size());
}
BENCHMARK(BM_NlohmannJSON);
#endif

}  // namespace
