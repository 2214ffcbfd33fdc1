// Small helpers shared by the tests.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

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

// Build locations (tests/support/TestPaths.cpp).
const char* SourceDir();
const char* BundleDir();
const char* ToolsDir();
const char* GameExe();

inline std::string SourcePath(const std::string& rel) {
    return std::string(SourceDir()) + "/" + rel;
}

}  // namespace zovtest

namespace zovtest {
// Path of a project tool built beside the tests (tools/<name>.cpp).
inline std::string ToolPath(const std::string& name) {
    return std::string(ToolsDir()) + "/" + name;
}
}  // namespace zovtest
