// Pairs of benchmarks compared from Google Benchmark's own figures. Each
// benchmark that takes part names its figure with a Timer; Google Benchmark
// reports its final runs (never the probing runs that choose the iteration
// count), and at exit one line per compared pair is printed from the medians
// over the repetitions:
//     <what>: project <wall> (CPU <cpu>), <reference> <wall> (CPU <cpu>), ratio <wall> (CPU <cpu>);
//         fastest CPU <cpu> vs <cpu>, ratio <cpu>; slowest CPU <cpu> vs <cpu>, ratio <cpu> (<n> runs)
// (the spread: the CPU times of each side's fastest and slowest repetitions,
// and how many each side had). A benchmark of one iteration a repetition
// (Iterations(1)) makes every run a sample of its own.
// Wall time counts work done on other threads; CPU time is the benchmark
// thread's own (unless the benchmark measures the process). Stretches between
// Pause and Resume count in neither.
//
//     static void BM_Ours(benchmark::State& state) {
//         zovbench::Timer timer(state, "ours");
//         for (auto _ : state) {
//             timer.Pause(); Prepare(); timer.Resume();
//             Work();
//         }
//     }
//     zovbench::Ratios::Get().Compare("xml parse", "ours", "pugixml");
//
// The header supplies the benchmark program's main(), which installs the
// reporter; a program with a main of its own defines ZOV_BENCH_OWN_MAIN
// before including it, starts with zovbench::Initialize and ends in
// zovbench::RunBenchmarks.
//
// A program that compares work which frees what it allocates declares one
// zovbench::SteadyHeap at namespace scope: see there.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zovbench {

class Ratios {
public:
    static Ratios& Get() {
        static Ratios s_ratios;
        return s_ratios;
    }
    // Adds one sample (one final run or repetition) under name, in
    // nanoseconds per iteration (or per unit of the Timer's scale).
    void Record(const std::string& name, double wallNs, double cpuNs) {
        m_samples[name].push_back({wallNs, cpuNs});
    }
    // Prints what: project <median of ours>, <reference> <median>, ratio at exit.
    void Compare(const std::string& what, const std::string& ours, const std::string& reference) {
        for (const Pair& pair : m_pairs)
            if (pair.what == what && pair.ours == ours && pair.reference == reference) return;
        m_pairs.push_back({what, ours, reference});
    }
    // Same, with the pair named after the two figures.
    void Compare(const std::string& ours, const std::string& reference) {
        Compare(ours + " vs " + reference, ours, reference);
    }
    // Median wall (or CPU) time recorded under name, or a negative value when none.
    double Median(const std::string& name, bool cpu = false) const {
        std::vector<double> v = Sorted(name, cpu);
        if (v.empty()) return -1;
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    // The fastest sample's time: on a shared machine other work only ever
    // adds time, so the fastest repetition is the one least disturbed.
    double Fastest(const std::string& name, bool cpu = false) const {
        std::vector<double> v = Sorted(name, cpu);
        return v.empty() ? -1 : v.front();
    }
    // The slowest sample's time: what a run may cost at worst.
    double Slowest(const std::string& name, bool cpu = false) const {
        std::vector<double> v = Sorted(name, cpu);
        return v.empty() ? -1 : v.back();
    }
    size_t Samples(const std::string& name) const {
        auto it = m_samples.find(name);
        return it == m_samples.end() ? 0 : it->second.size();
    }

    // One line per pair from the medians, and the CPU times of the fastest
    // and the slowest repetitions beside them.
    void Print() const {
        for (const Pair& pair : m_pairs) {
            const double a = Median(pair.ours), b = Median(pair.reference);
            const double ac = Median(pair.ours, true), bc = Median(pair.reference, true);
            if (a < 0 || b <= 0) continue;
            const double af = Fastest(pair.ours, true), bf = Fastest(pair.reference, true);
            const double as = Slowest(pair.ours, true), bs = Slowest(pair.reference, true);
            std::printf(
                "%s: project %s (CPU %s), %s %s (CPU %s), ratio %.2f (CPU %.2f); fastest CPU %s vs %s, "
                "ratio %.2f; slowest CPU %s vs %s, ratio %.2f (%zu runs vs %zu)\n",
                pair.what.c_str(), Figure(a).c_str(), Figure(ac).c_str(), pair.reference.c_str(),
                Figure(b).c_str(), Figure(bc).c_str(), a / b, bc > 0 ? ac / bc : 0.0, Figure(af).c_str(),
                Figure(bf).c_str(), bf > 0 ? af / bf : 0.0, Figure(as).c_str(), Figure(bs).c_str(),
                bs > 0 ? as / bs : 0.0, Samples(pair.ours), Samples(pair.reference));
        }
        std::fflush(stdout);
    }

    // The figure the running benchmark reports under, set by its Timer.
    void SetPending(const std::string& name, double scale) {
        m_pendingName = name;
        m_pendingScale = scale > 0 ? scale : 1.0;
    }
    void TakePending(std::string& name, double& scale) {
        name.swap(m_pendingName);
        m_pendingName.clear();
        scale = m_pendingScale;
    }

private:
    struct Pair {
        std::string what, ours, reference;
    };
    struct Sample {
        double wall, cpu;
    };
    std::vector<double> Sorted(const std::string& name, bool cpu) const {
        std::vector<double> v;
        auto it = m_samples.find(name);
        if (it == m_samples.end()) return v;
        for (const Sample& s : it->second) v.push_back(cpu ? s.cpu : s.wall);
        std::sort(v.begin(), v.end());
        return v;
    }
    static std::string Figure(double ns) {
        char text[64];
        if (ns >= 1e6)
            std::snprintf(text, sizeof text, "%.3f ms", ns / 1e6);
        else if (ns >= 1e3)
            std::snprintf(text, sizeof text, "%.3f us", ns / 1e3);
        else
            std::snprintf(text, sizeof text, "%.1f ns", ns);
        return text;
    }
    std::map<std::string, std::vector<Sample>> m_samples;
    std::vector<Pair> m_pairs;
    std::string m_pendingName;
    double m_pendingScale = 1.0;
};

// Keeps the heap as a long-running game has it: freed memory stays in the
// process, so that repeated work reuses warm pages instead of paying page
// faults for fresh ones. Made before main (at namespace scope), it sets
// glibc's malloc options: blocks up to 32 MiB (the largest the mmap threshold
// takes) come from the heap rather than from mappings of their own, and the
// heap's free top is never given back. Without it, a library that frees one
// large block per iteration pays the kernel's page faults on each, and that
// cost hides the difference in the work compared.
struct SteadyHeap {
    static constexpr int kMmapThreshold = 32 << 20;
    static constexpr int kTrimThreshold = 1 << 30;
    static inline bool s_made = false;
    SteadyHeap() {
        s_made = true;
        mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
        mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
        std::printf("heap kept: mallopt M_MMAP_THRESHOLD=%d M_TRIM_THRESHOLD=%d\n", kMmapThreshold,
                    kTrimThreshold);
    }
};

// Names the running benchmark's figure; scale divides it (time per
// megabyte, say). Pause and Resume leave a stretch out of Google Benchmark's
// timing.
class Timer {
public:
    Timer(benchmark::State& state, const std::string& name, double scale = 1.0) : m_state(state) {
        Ratios::Get().SetPending(name, scale);
    }
    void Pause() { m_state.PauseTiming(); }
    void Resume() { m_state.ResumeTiming(); }

private:
    benchmark::State& m_state;
};

// The console report, and each final run recorded under its Timer's name.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        std::string name;
        double scale = 1.0;
        Ratios::Get().TakePending(name, scale);
        // A benchmark that reports its aggregates only gives its median.
        bool repetitions = false;
        for (const Run& run : reports) repetitions |= run.run_type == Run::RT_Iteration;
        if (!name.empty()) {
            for (const Run& run : reports) {
                const bool use =
                    repetitions ? run.run_type == Run::RT_Iteration : run.aggregate_name == "median";
                if (!use || run.error_occurred || run.iterations <= 0) continue;
                const double iterations = double(run.iterations) * scale;
                Ratios::Get().Record(name, run.real_accumulated_time * 1e9 / iterations,
                                     run.cpu_accumulated_time * 1e9 / iterations);
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }
};

// benchmark::Initialize, with the defaults of a program that compares work
// against a reference (one that declares a SteadyHeap): unless the command
// line says otherwise, each benchmark runs kRepetitions times and the
// repetitions of all of them are interleaved in random order, so that both
// sides of a pair meet the machine's load alike. Run under `taskset -c N`
// to keep both on one core.
constexpr int kRepetitions = 15;

inline void Initialize(int* argc, char*** argv) {
    static std::vector<char*> s_args;
    static std::string s_repetitions = "--benchmark_repetitions=" + std::to_string(kRepetitions);
    static std::string s_interleaving = "--benchmark_enable_random_interleaving=true";
    s_args.assign(*argv, *argv + *argc);
    if (SteadyHeap::s_made) {
        bool repetitions = false, interleaving = false;
        for (int i = 1; i < *argc; ++i) {
            const std::string arg = (*argv)[i];
            repetitions |= arg.rfind("--benchmark_repetitions", 0) == 0;
            interleaving |= arg.rfind("--benchmark_enable_random_interleaving", 0) == 0;
        }
        if (!repetitions) s_args.push_back(s_repetitions.data());
        if (!interleaving) s_args.push_back(s_interleaving.data());
    }
    *argc = int(s_args.size());
    s_args.push_back(nullptr);
    *argv = s_args.data();
    benchmark::Initialize(argc, *argv);
}

// Runs the benchmarks the command line selects (after Initialize) and prints
// the ratios.
inline int RunBenchmarks(int argc, char** argv) {
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Ratios::Get().Print();
    return 0;
}

}  // namespace zovbench

#ifndef ZOV_BENCH_OWN_MAIN
int main(int argc, char** argv) {
    zovbench::Initialize(&argc, &argv);
    return zovbench::RunBenchmarks(argc, argv);
}
#endif
