// The popup definitions compiler: a source compiles to an image the popup
// window accepts with every field in place, the bundle's file holds the
// popups the game launches by name, and a bad source writes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QirUIPopupDefinition.h"
#include "ZovTestSupport.h"

namespace {

// Each test feeds the real command-line tool through files in a temporary directory of its own, so
// it sees what a build would see: an exit status and the bytes written. Compile() leaves those
// bytes in m_image; Aligned() then gives memory in which the records can be read.
class PopupCompilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name into the pattern itself, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/zov_pdef_XXXXXX";
        m_dir = mkdtemp(pattern);
    }
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

    // Exit status of the tool on that source; the image (if any) in m_image.
    int Compile(const std::string& source) {
        const std::string in = m_dir + "/in.pdef.txt", out = m_dir + "/out.pdef";
        // The stream is a temporary that closes at the end of this statement, so the source is
        // fully on disk before the tool starts.
        std::ofstream(in) << source;
        // An image left by an earlier Compile() in the same test would otherwise be read back as
        // the result of a source that wrote nothing.
        std::remove(out.c_str());
        const std::string command =
            "\"" + zovtest::ToolPath("zovpopups") + "\" \"" + in + "\" \"" + out + "\" 2>/dev/null";
        const int status = std::system(command.c_str());
        // A file that was never written reads as an empty string, which is how the refusal test
        // recognises that there is no output.
        m_image = Read(out);
        // std::system returns a wait status, not the exit code. A shell that can't find the tool
        // exits with 127, so expecting exactly 1 tells a refusal from a tool that never ran.
        return WEXITSTATUS(status);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // The image copied to 4-byte aligned memory (records are read in place).
    static std::vector<uint32_t> Aligned(const std::string& image) {
        // The size is rounded up to whole words: 10 bytes take (10 + 3) / 4 = 3 words. Callers
        // still pass the image's own byte size to Check(), so the padding is not counted as data.
        std::vector<uint32_t> words((image.size() + 3) / 4);
        if (!image.empty()) std::memcpy(words.data(), image.data(), image.size());
        return words;
    }

    std::string m_dir, m_image;
};

}  // namespace

TEST_F(PopupCompilerTest, EveryFieldReachesTheImage) {
    // A "set" line belongs to the latest button, or to the popup if no button has come yet:
    // "style" lands on the popup, "onclick" and "sound" on Yes. Both "name = value" and
    // "name=value" are accepted.
    ASSERT_EQ(0, Compile("# two popups\n"
                         "popup first\n"
                         "template tpl\n"
                         "title [ID_T]\n"
                         "main Main text\n"
                         "help Help\n"
                         "priority 7\n"
                         "default_button 1\n"
                         "set style = red\n"
                         "button Yes\n"
                         "set onclick=OnYes\n"
                         "set sound=click\n"
                         "button No\n"
                         "\n"
                         "popup second\n"
                         "template tpl2\n"));
    // The record pointers below lead into this vector, so it has to live as long as they are used.
    const std::vector<uint32_t> aligned = Aligned(m_image);
    const QirUIPopupRecord* first = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(QirUIPopupDefinitionImage::Check(aligned.data(), m_image.size(), &first, &count));
    ASSERT_EQ(count, 2u);
    const QirUIPopupRecord& a = first[0];
    EXPECT_STREQ(a.GetName(), "first");
    EXPECT_STREQ(a.GetTemplate(), "tpl");
    EXPECT_STREQ(a.GetTitle(), "[ID_T]");
    EXPECT_STREQ(a.GetMainText(), "Main text");
    EXPECT_STREQ(a.GetHelpText(), "Help");
    EXPECT_EQ(a.m_priority, 7);
    // The source names the default button before it lists the buttons, so its range can only be
    // judged once the whole popup has been read.
    EXPECT_EQ(a.m_defaultButton, 1);
    ASSERT_EQ(a.m_propertyCount, 1u);
    EXPECT_STREQ(a.GetProperties()[0].m_name, "style");
    EXPECT_STREQ(a.GetProperties()[0].GetValue(), "red");
    ASSERT_EQ(a.m_buttonCount, 2u);
    EXPECT_STREQ(a.GetButtons()[0].GetText(), "Yes");
    EXPECT_STREQ(a.GetButtons()[0].FindProperty("onclick"), "OnYes");
    EXPECT_STREQ(a.GetButtons()[0].FindProperty("sound"), "click");
    EXPECT_EQ(a.GetButtons()[1].m_propertyCount, 0u);
    const QirUIPopupRecord& b = first[1];
    EXPECT_STREQ(b.GetName(), "second");
    // A field left out reads as an empty string, not as null; EXPECT_STREQ would fail on a null
    // here. A missing default button is -1, since 0 is a usable index.
    EXPECT_STREQ(b.GetTitle(), "");
    EXPECT_EQ(b.m_defaultButton, -1);
    EXPECT_EQ(b.m_buttonCount, 0u);
}

TEST_F(PopupCompilerTest, ABadSourceIsRefusedAndWritesNothing) {
    // Most sources add a single fault to the valid pair "popup a", "template t", so a refusal can
    // be put down to that fault. The last name has 64 characters, 65 bytes with its terminator.
    const std::string sources[] = {
        "template tpl\n",                                             // before any popup
        "popup a\n",                                                  // no template
        "popup a\ntemplate t\npopup a\ntemplate t\n",                 // defined twice
        "popup a\ntemplate t\npriority high\n",                       // not a number
        "popup a\ntemplate t\nset novalue\n",                         // no '='
        "popup a\ntemplate t\ncolour red\n",                          // unknown statement
        "popup a\ntemplate t\ndefault_button 0\n",                    // no such button
        "popup a\ntemplate t\nset " + std::string(64, 'n') + "=v\n",  // name too long
    };
    for (const std::string& source : sources) {
        EXPECT_EQ(1, Compile(source)) << source;
        EXPECT_TRUE(m_image.empty()) << source;
    }
}

TEST_F(PopupCompilerTest, TheBundleHoldsThePopupsTheGameLaunches) {
    const std::string image = Read(std::string(zovtest::BundleDir()) + "/ui/popups.pdef");
    const std::vector<uint32_t> aligned = Aligned(image);
    const QirUIPopupRecord* first = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(QirUIPopupDefinitionImage::Check(aligned.data(), image.size(), &first, &count));
    for (const char* name :
         {"popup_store_offline", "popup_generic", "popup_downloading_content", "UpgradeGame"}) {
        bool found = false;
        // A popup with the right name but another template leaves found false, so the check below
        // fails for a wrong template as well as for a missing popup.
        for (uint32_t i = 0; i < count; ++i)
            if (std::string(first[i].GetName()) == name)
                found = std::string(first[i].GetTemplate()) == "popup_template";
        EXPECT_TRUE(found) << name;
    }
}
