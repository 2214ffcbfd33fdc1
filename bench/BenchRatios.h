// Collects the time per iteration of each benchmark run (every repetition) and
// prints, at exit, one line per compared pair from the medians:
//     <what>: project <figure>, <reference> <figure>, ratio <r>
// The figures are wall-clock nanoseconds per iteration measured by Timer, so work
// done on other threads counts, and paused stretches (set-up, file removal) do not.
//
//     static void BM_Ours(benchmark::State& state) {
//         zovbench::Timer timer("ours");
//         for (auto _ : state) {
//             timer.Pause(); Prepare(); timer.Resume();
//             Work();
//         }
//         timer.Stop(state.iterations());
//     }
//     zovbench::Ratios::Get().Compare("xml parse", "ours", "pugixml");
#pragma once

#include <algorithm>
#include <chrono>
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
    // Adds one sample (one benchmark run or repetition) under name.
    void Record(const std::string& name, double nsPerIteration) { m_samples[name].push_back(nsPerIteration); }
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
    // Median of the samples recorded under name, or a negative value when none.
    double Median(const std::string& name) const {
        auto it = m_samples.find(name);
        if (it == m_samples.end() || it->second.empty()) return -1;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    ~Ratios() {
        for (const Pair& pair : m_pairs) {
            const double a = Median(pair.ours);
            const double b = Median(pair.reference);
            if (a < 0 || b <= 0) continue;
            std::printf("%s: project %s, %s %s, ratio %.2f\n", pair.what.c_str(), Figure(a).c_str(),
                        pair.reference.c_str(), Figure(b).c_str(), a / b);
        }
        std::fflush(stdout);
    }

private:
    struct Pair {
        std::string what, ours, reference;
    };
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
    std::map<std::string, std::vector<double>> m_samples;
    std::vector<Pair> m_pairs;
};

// Times the benchmark loop around it (wall clock, paused stretches left out) and
// records the figure under name when stopped.
class Timer {
public:
    explicit Timer(const char* name) : m_name(name), m_start(Clock::now()) {}
    void Pause() { m_paused = Clock::now(); }
    void Resume() { m_pausedTotal += Clock::now() - m_paused; }
    void Stop(long iterations) {
        const auto elapsed = Clock::now() - m_start - m_pausedTotal;
        const double ns = std::chrono::duration<double, std::nano>(elapsed).count();
        if (iterations > 0) Ratios::Get().Record(m_name, ns / (double)iterations);
    }

private:
    using Clock = std::chrono::steady_clock;
    std::string m_name;
    Clock::time_point m_start;
    Clock::time_point m_paused{};
    Clock::duration m_pausedTotal{};
};

}  // namespace zovbench
