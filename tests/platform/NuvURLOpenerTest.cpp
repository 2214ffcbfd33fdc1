// The URL opener records every address and starts the desktop opener only
// when the environment asks for it (the game's desktop entry does: see the
// launch tests).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "NuvStringPool.h"
#include "NuvURLOpener.h"

namespace {

// PATH holds only a stand-in "xdg-open" that writes its argument to a file.
class URLOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NuvStringPool::GetGlobal()) NuvStringPool::CreateGlobal(1024, 0);
        char pattern[] = "/tmp/zov_opener_XXXXXX";
        m_dir = mkdtemp(pattern);
        m_output = m_dir + "/opened.txt";
        const std::string script = m_dir + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << m_output << "'\n";
        chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        m_path = path ? path : "";
        setenv("PATH", m_dir.c_str(), 1);
        unsetenv("ZOV_OPEN_URLS");
        ClearOpenedURLs();
    }
    void TearDown() override {
        setenv("PATH", m_path.c_str(), 1);
        unsetenv("ZOV_OPEN_URLS");
        ClearOpenedURLs();
        std::remove(m_output.c_str());
        std::remove((m_dir + "/xdg-open").c_str());
        rmdir(m_dir.c_str());
    }
    // What the stand-in opener wrote, waiting up to two seconds for it.
    std::string Opened() {
        for (int i = 0; i < 200; ++i) {
            std::ifstream in(m_output);
            std::stringstream text;
            text << in.rdbuf();
            if (!text.str().empty()) return text.str();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "";
    }

    std::string m_dir, m_output, m_path;
};

}  // namespace

TEST_F(URLOpenerTest, RecordsEveryAddressAndOpensNothingWithoutTheDesktopEntry) {
    OpenURL("https://example.org/a b");
    OpenEscapedURL("https://example.org/x%20y");
    OpenURL("no scheme");  // refused: not recorded
    ASSERT_EQ(GetOpenedURLs().size(), 2u);
    EXPECT_EQ(GetOpenedURLs()[0], "https://example.org/a%20b");
    EXPECT_EQ(GetOpenedURLs()[1], "https://example.org/x%20y");  // not escaped twice
    EXPECT_TRUE(CanOpenURL("https://example.org"));
    EXPECT_FALSE(CanOpenURL("no scheme"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::ifstream(m_output).good()) << "the desktop opener was started";
}

TEST_F(URLOpenerTest, TheDesktopEntrysValueHandsTheAddressToTheOpener) {
    setenv("ZOV_OPEN_URLS", "1", 1);
    EXPECT_TRUE(CanOpenURL("https://example.org"));
    OpenURL("https://example.org/$(reboot);`x`");
    EXPECT_EQ(Opened(), "https://example.org/$(reboot);%60x%60");
    ASSERT_EQ(GetOpenedURLs().size(), 1u);

    // Without an opener on the PATH nothing can be handed on.
    setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(CanOpenURL("https://example.org"));
}
