// Parses a large generated level-like XML document into the engine's parse
// tree and, when the reference libraries are installed, into pugixml's and
// tinyxml2's documents, and through expat's event scan; the closing lines give
// the ratios (repeated and interleaved by default: see BenchRatios.h).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#define ZOV_BENCH_OWN_MAIN
#include "BenchRatios.h"
#include "NuvParseTree.h"
#include "NuvStreamMemory.h"
#include "NuvXMLFlexParser.h"

#ifdef ZOV_BENCH_REFS
#include <expat.h>
#include <tinyxml2.h>

#include <pugixml.hpp>
#endif

namespace {

// Freed memory stays in the process, as in a long-running game.
zovbench::SteadyHeap s_steadyHeap;

// A level description: sections of placed objects with transforms,
// properties and a few text blocks, about 8 MB.
const std::string& LevelXml() {
    static const std::string xml = [] {
        std::string s =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Level name=\"generated\" version=\"3\">\n";
        char line[512];
        for (int section = 0; section < 200; ++section) {
            std::snprintf(line, sizeof(line), "  <Section id=\"%d\" length=\"%d.5\" theme=\"theme_%d\">\n",
                          section, section * 40, section % 7);
            s += line;
            for (int i = 0; i < 150; ++i) {
                std::snprintf(line, sizeof(line),
                              "    <Object type=\"Obstacle%d\" x=\"%d.25\" y=\"%d.75\" z=\"0.0\" rot='%d' "
                              "scale=\"1.0\">\n"
                              "      <Property name=\"speed\" value=\"%d\"/>\n"
                              "      <Property name=\"lane\" value=\"%d\"/>\n"
                              "      <Note>object %d of section %d</Note>\n"
                              "    </Object>\n",
                              i % 13, i * 3, section, (i * 37) % 360, i % 9, i % 3, i, section);
                s += line;
            }
            s += "    <!-- end of section -->\n  </Section>\n";
        }
        s += "</Level>\n";
        zovbench::Ratios::Get().Compare("xml parse tree", "zov_parse_tree", "pugixml");
        zovbench::Ratios::Get().Compare("xml parse tree", "zov_parse_tree", "tinyxml2");
        zovbench::Ratios::Get().Compare("xml event scan", "zov_xml_events", "expat");
        return s;
    }();
    return xml;
}

void ParseWithTree(const std::string& xml) {
    NuvStreamMemory stream((void*)xml.data(), xml.size(), xml.size(), 0);
    NuvParseTree tree(0);
    benchmark::DoNotOptimize(tree.ReadDocument(&stream, 0));
}

// Each benchmark parses once untimed first, so that no library pays for the
// process's first touch of its heap pages.
void BM_NuvParseTree(benchmark::State& state) {
    const std::string& xml = LevelXml();
    ParseWithTree(xml);
    zovbench::Timer timer(state, "zov_parse_tree");
    for (auto _ : state) ParseWithTree(xml);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(BM_NuvParseTree)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The scanner alone, to a listener that only counts: beside expat's scan.
class CountingListener : public NuvParseListener {
public:
    void OnStartElement(const NuvString&, const NuvParseAttributeList&) override { ++events; }
    void OnEndElement(const NuvString&) override { ++events; }
    void OnText(const NuvString&) override { ++events; }
    long events = 0;
};

void BM_NuvXMLEvents(benchmark::State& state) {
    const std::string& xml = LevelXml();
    zovbench::Timer timer(state, "zov_xml_events");
    for (auto _ : state) {
        NuvStreamMemory stream((void*)xml.data(), xml.size(), xml.size(), 0);
        CountingListener listener;
        NuvXMLFlexParser::Parse(&stream, &listener, 0);
        benchmark::DoNotOptimize(listener.events);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(BM_NuvXMLEvents)->Unit(benchmark::kMillisecond)->MinTime(1.0);

#ifdef ZOV_BENCH_REFS
void ParseWithPugixml(const std::string& xml) {
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(xml.data(), xml.size());
    benchmark::DoNotOptimize(result);
}

void BM_pugixml(benchmark::State& state) {
    const std::string& xml = LevelXml();
    ParseWithPugixml(xml);
    zovbench::Timer timer(state, "pugixml");
    for (auto _ : state) ParseWithPugixml(xml);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(BM_pugixml)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void ParseWithTinyxml2(const std::string& xml) {
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLError error = doc.Parse(xml.data(), xml.size());
    benchmark::DoNotOptimize(error);
}

void BM_tinyxml2(benchmark::State& state) {
    const std::string& xml = LevelXml();
    ParseWithTinyxml2(xml);
    zovbench::Timer timer(state, "tinyxml2");
    for (auto _ : state) ParseWithTinyxml2(xml);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(BM_tinyxml2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// expat builds nothing; the handlers only count, so it is the lower bound.
void ParseWithExpat(const std::string& xml) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    long events = 0;
    XML_SetUserData(parser, &events);
    XML_SetElementHandler(
        parser, [](void* d, const XML_Char*, const XML_Char**) { ++*static_cast<long*>(d); },
        [](void* d, const XML_Char*) { ++*static_cast<long*>(d); });
    XML_SetCharacterDataHandler(parser, [](void* d, const XML_Char*, int) { ++*static_cast<long*>(d); });
    XML_Parse(parser, xml.data(), int(xml.size()), 1);
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(events);
}

void BM_expat(benchmark::State& state) {
    const std::string& xml = LevelXml();
    ParseWithExpat(xml);
    zovbench::Timer timer(state, "expat");
    for (auto _ : state) ParseWithExpat(xml);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(BM_expat)->Unit(benchmark::kMillisecond)->MinTime(1.0);
#endif

}  // namespace

int main(int argc, char** argv) {
    zovbench::Initialize(&argc, &argv);
    std::printf("document: %.2f MB\n", double(LevelXml().size()) / 1e6);
#ifndef ZOV_BENCH_REFS
    std::printf("(reference libraries not found: no ratios)\n");
#endif
    return zovbench::RunBenchmarks(argc, argv);
}
