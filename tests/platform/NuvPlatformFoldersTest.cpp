/*
 * Checks which folders the platform layer picks, that it can create them, and what it reports
 * about language and system. The folder settings are static state that outlives a test, so the
 * first test resets them before it starts and again after Configure. Environment variables are
 * swapped through ScopedEnv, which keeps one block's values from leaking into the next.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "NuvDeviceInfo.h"
#include "NuvPlatformFolders.h"
#include "ZovTestSupport.h"

namespace {

// A path that does not exist makes stat fail and counts as no folder; a link to a folder counts as
// one, because stat follows links.
bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sets an environment variable for the scope, restoring the old value.
class ScopedEnv {
public:
    // A null value unsets the variable. The name is kept as a pointer, so it must outlive the
    // object, as a string literal does.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        // Copied because setenv may change the storage getenv points to. m_had tells a variable
        // that was set but empty from one that was not set.
        if (old) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

TEST(PlatformFolders, HomeRootFromOptionOrEnvironment) {
    NuvPlatformFolders::Reset();
    {
        // The trailing slash must not double when the folder name is appended.
        ScopedEnv xdg("XDG_DATA_HOME", "/data/xdg/");
        EXPECT_EQ(NuvPlatformFolders::GetHomeRoot(), "/data/xdg/zovrun2");
    }
    {
        // XDG_DATA_HOME has to be gone for HOME to be used.
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", "/home/player");
        EXPECT_EQ(NuvPlatformFolders::GetHomeRoot(), "/home/player/.local/share/zovrun2");
        EXPECT_EQ(NuvPlatformFolders::GetDocumentsFolder(), "/home/player/.local/share/zovrun2/Documents");
        EXPECT_EQ(NuvPlatformFolders::GetLibraryFolder(), "/home/player/.local/share/zovrun2/Library");
    }
    {
        // With neither variable there is no root, and the result is empty rather than a bare
        // "/Documents".
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(NuvPlatformFolders::GetDocumentsFolder(), "");
    }

    // Writable arrays, since argv holds char* and literals are const. The home value follows an
    // equals sign and loses its trailing slash, while the bundle value is the next argument.
    char a0[] = "zovrun2", a1[] = "--home=/tmp/h/", a2[] = "--bundle", a3[] = "/tmp/b", a4[] = "--frames=3";
    char* argv[] = {a0, a1, a2, a3, a4};
    NuvPlatformFolders::Configure(5, argv);
    EXPECT_EQ(NuvPlatformFolders::GetHomeRoot(), "/tmp/h");
    EXPECT_EQ(NuvPlatformFolders::GetBundleFolder(), "/tmp/b");
    NuvPlatformFolders::Reset();
    EXPECT_NE(NuvPlatformFolders::GetBundleFolder(), "/tmp/b");
}

TEST(PlatformFolders, CreatesFoldersWithParents) {
    zovtest::TempDir tmp("folders");
    const std::string deep = tmp.path() + "/a/Library/Private Documents";
    EXPECT_TRUE(NuvPlatformFolders::CreateFolderPath(deep, 0755));
    EXPECT_TRUE(IsFolder(deep));
    EXPECT_TRUE(NuvPlatformFolders::CreateFolderPath(deep + "/", 0755));  // exists already
    // A file in the way stops the creation.
    FILE* f = std::fopen((tmp.path() + "/file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // A regular file cannot be a parent folder, so nothing can be made below it.
    EXPECT_FALSE(NuvPlatformFolders::CreateFolderPath(tmp.path() + "/file/sub", 0755));
    EXPECT_FALSE(NuvPlatformFolders::CreateFolderPath("", 0755));
}

TEST(DeviceInfo, LanguageFromLocaleTexts) {
    // Locales become the device-language names: bare codes but for Portugal's
    // Portuguese and the two Chinese scripts.
    const char* cases[][2] = {{"en_GB.UTF-8", "en"},
                              {"fr_FR.UTF-8", "fr"},
                              {"pt_PT", "pt-PT"},
                              {"pt_PT.UTF-8", "pt-PT"},
                              {"pt_BR.UTF-8", "pt"},
                              {"pt", "pt"},
                              {"fr", "fr"},
                              {"de_DE@euro", "de"},
                              {"es:en", "es"},
                              {"es_MX:en", "es"},
                              {"zh_CN", "zh-Hans"},
                              {"zh_TW.UTF-8", "zh-Hant"},
                              {"C", ""},
                              {"POSIX", ""},
                              {"C.UTF-8", ""}};
    for (const auto& c : cases) EXPECT_EQ(NuvDeviceInfo::LanguageFromLocale(c[0]), c[1]) << c[0];
    // Unset so that the language of the machine running the test has no say and LC_ALL decides.
    ScopedEnv language("LANGUAGE", nullptr);
    ScopedEnv all("LC_ALL", "it_IT.UTF-8");
    EXPECT_EQ(NuvDeviceInfo::GetPreferredLanguage(), "it");
    EXPECT_EQ(NuvDeviceInfo::GetLocaleCountry(), "IT");
}

// The values differ between machines, so the test asks only that they are not empty.
TEST(DeviceInfo, FiguresFromTheSystem) {
    EXPECT_FALSE(NuvDeviceInfo::GetMachineName().empty());
    EXPECT_FALSE(NuvDeviceInfo::GetSystemName().empty());
    EXPECT_FALSE(NuvDeviceInfo::GetSystemVersion().empty());
}

}  // namespace
