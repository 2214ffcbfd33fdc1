// Small helpers shared by the tests.
#pragma once
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace zovtest {

// A fresh, empty folder for one test; removed when the object goes away.
class TempDir {
public:
    explicit TempDir(const std::string& tag = "t") {
        const char* base = std::getenv("ZOV_TEST_TMP");
        std::filesystem::path root = base ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(root);
        std::string templ = (root / ("zov-" + tag + "-XXXXXX")).string();
        char* made = mkdtemp(templ.data());
        m_path = made ? made : templ;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // Path with a trailing '/', as the engine's folder roots are written.
    std::string dir() const { return m_path + "/"; }

private:
    std::string m_path;
};

// fork() once the process's other threads are parked (not running), for at
// most two seconds. A thread running at the moment of the fork may hold a lock
// of the allocator (the sanitizer build's among them), which the child then
// waits for forever; the file system's reader thread starts with the fixtures.
inline pid_t ForkWhenOtherThreadsWait() {
    const std::string self = std::to_string(::syscall(SYS_gettid));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        bool running = false;
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
            if (task.path().filename() == self) continue;
            std::ifstream stat(task.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // The state follows the parenthesised name, which may hold spaces.
            const size_t close = line.rfind(')');
            if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'R')
                running = true;
        }
        if (!running || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ::fork();
}

// Build locations (tests/support/TestPaths.cpp).
const char* SourceDir();
const char* BundleDir();
const char* ToolsDir();
const char* GameExe();

inline std::string SourcePath(const std::string& rel) {
    return std::string(SourceDir()) + "/" + rel;
}

// The text of a file of the source tree ("" when it cannot be read).
inline std::string SourceText(const std::string& rel) {
    std::ifstream in(SourcePath(rel));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace zovtest

namespace zovtest {
// Path of a project tool built beside the tests (tools/<name>.cpp).
inline std::string ToolPath(const std::string& name) {
    return std::string(ToolsDir()) + "/" + name;
}
}  // namespace zovtest

namespace zovtest {
// The locale variables unset for a test's life, then put back.
class LocaleVariablesCleared {
public:
    LocaleVariablesCleared() {
        for (int i = 0; i < 4; ++i) {
            const char* v = std::getenv(kNames[i]);
            m_had[i] = v != nullptr;
            m_saved[i] = v ? v : "";
            unsetenv(kNames[i]);
        }
    }
    ~LocaleVariablesCleared() {
        for (int i = 0; i < 4; ++i) {
            if (m_had[i])
                setenv(kNames[i], m_saved[i].c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }
    LocaleVariablesCleared(const LocaleVariablesCleared&) = delete;
    LocaleVariablesCleared& operator=(const LocaleVariablesCleared&) = delete;

private:
    static constexpr const char* kNames[4] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::string m_saved[4];
    bool m_had[4] = {};
};
}  // namespace zovtest
