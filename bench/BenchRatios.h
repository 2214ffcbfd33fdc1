// Collects the time per iteration of each benchmark and prints, at exit, the
// ratio of this system's figures to those of the reference libraries.
#pragma once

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
    void Record(const std::string& name, double nsPerIteration) { m_times[name] = nsPerIteration; }
    // Prints ours / reference when both were measured.
    void Compare(const std::string& ours, const std::string& reference) {
        m_pairs.push_back({ours, reference});
    }

    ~Ratios() {
        for (const auto& pair : m_pairs) {
            auto a = m_times.find(pair.first);
            auto b = m_times.find(pair.second);
            if (a == m_times.end() || b == m_times.end() || b->second <= 0) continue;
            std::printf("ratio %-28s / %-28s = %.2f\n", pair.first.c_str(), pair.second.c_str(),
                        a->second / b->second);
        }
    }

private:
    std::map<std::string, double> m_times;
    std::vector<std::pair<std::string, std::string>> m_pairs;
};

// Times the benchmark loop around it and records the figure under name.
class Timer {
public:
    explicit Timer(const char* name) : m_name(name), m_start(std::chrono::steady_clock::now()) {}
    void Stop(long iterations) {
        double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - m_start).count();
        if (iterations > 0) Ratios::Get().Record(m_name, ns / (double)iterations);
    }

private:
    std::string m_name;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace zovbench
