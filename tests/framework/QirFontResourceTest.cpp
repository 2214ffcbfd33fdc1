// Fonts from resource-set entries: the instancer hands them to the loader,
// whose flush scales the loaded ones.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "../ui/TextTestSupport.h"
#include "FrameworkResourceFixture.h"
#include "NuvFontResource.h"
#include "QirApplication.h"
#include "QirConsoleSettings.h"
#include "QirFontResourceInstancer.h"
#include "QirResourceSetLoader.h"

namespace {

class FontResourceTest : public fwtest::FrameworkResourceTest {
protected:
    void SetUp() override {
        // Saved before the mount below, because TearDown has to bring the whole process back here;
        // the working directory is shared with whatever test runs next.
        ASSERT_NE(getcwd(m_cwd, sizeof(m_cwd)), nullptr);  // the folder driver moves into its root
        fwtest::FrameworkResourceTest::SetUp();
        ASSERT_TRUE(NuvFileSystem::Mount("tmp", new NuvLinuxFileSystemDriver(dir.path().c_str())));
        const NuvVector<uint8_t> image = NuvFontImage::Write(texttest::TestFontDesc());
        std::ofstream(dir.dir() + "regular.fnt", std::ios::binary)
            .write((const char*)image.data(), (long)image.size());
    }

    void TearDown() override {
        fwtest::FrameworkResourceTest::TearDown();
        ASSERT_EQ(chdir(m_cwd), 0);
    }

    char m_cwd[4096];
    zovtest::TempDir dir{"fonts"};
    // The loader is declared before the instancer, which is built with its address, so the pointer
    // stays valid for the instancer's whole life.
    QirResourceSetLoader loader;
    QirFontResourceInstancer instancer{0, &loader};
};

TEST_F(FontResourceTest, InstancerQueuesFontsAndTheFlushScalesLoadedOnes) {
    EXPECT_STREQ(instancer.GetTypeName(), "NuvFontResource");
    // An entry without a name, or without a path, gives null and must leave nothing in the queue.
    EXPECT_EQ(instancer.Instance(0, 0, "path=tmp:regular.fnt|"), nullptr);
    EXPECT_EQ(instancer.Instance(0, 0, "name=f|"), nullptr);
    EXPECT_EQ(loader.GetPendingFontCount(), 0);

    // Three entries share one font file but meet the flush in different states: already loaded,
    // not yet loaded, and deleted.
    auto* loaded = NuvCast<NuvFontResource>(instancer.Instance(0, 0, "name=regular|path=tmp:regular.fnt|"));
    auto* unloaded = NuvCast<NuvFontResource>(instancer.Instance(0, 0, "name=later|path=tmp:regular.fnt|"));
    auto* gone = instancer.Instance(0, 0, "name=gone|path=tmp:regular.fnt|auto_delete=1|");
    ASSERT_TRUE(loaded && unloaded && gone);
    EXPECT_EQ(loader.GetPendingFontCount(), 3);
    loaded->AddReference();
    ASSERT_NE(loaded->GetFont(), nullptr);
    // A scale of 3 is neither the factor of 1 expected from the flush nor the 2 used later, so the
    // check below can tell that the flush wrote it.
    loaded->GetFont()->SetScale(3.0f, 3.0f, 3.0f);
    gone->AddReference();
    gone->RemoveReference();  // deletes itself while still pending

    loader.FlushPendingFonts();  // without an application: factors of 1
    // The queue empties completely, and the flush has to get past the deleted entry without
    // touching it.
    EXPECT_EQ(loader.GetPendingFontCount(), 0);
    EXPECT_FLOAT_EQ(loaded->GetFont()->GetScale().x, 1.0f);
    EXPECT_FLOAT_EQ(loaded->GetFont()->GetScale().z, 1.0f);
    unloaded->AddReference();  // loaded after the flush: keeps its own scale
    // The first flush emptied the queue, so the second must leave this 2 alone; a font is scaled
    // once per queueing.
    loaded->GetFont()->SetScale(2.0f, 2.0f, 1.0f);
    loader.FlushPendingFonts();
    EXPECT_FLOAT_EQ(loaded->GetFont()->GetScale().x, 2.0f);
    loaded->RemoveReference();
    unloaded->RemoveReference();
}

// Every shipped font is drawn once, for the 768-unit interface: a start on a
// framebuffer taller than 768 pixels (the 2048 x 1536 console resolution) does
// not halve it.
TEST_F(FontResourceTest, ATextIsAsWideInInterfaceUnitsAtEveryFramebufferHeight) {
    std::vector<float> widths;
    // One height lies below 768 and one above: 640 gives a width of 640 * 16 / 9 = 1137 in integer
    // arithmetic, 1280 gives 2275.
    for (int height : {640, 1280}) {
        SCOPED_TRACE(height);
        auto* app = new QirApplication();
        app->m_parameters.m_framebufferWidth = height * 16 / 9;
        app->m_parameters.m_framebufferHeight = height;
        app->m_consoleSettings = new QirConsoleSettings(height, "x86_64");
        app->ComputeScreenMetrics();
        EXPECT_FLOAT_EQ(app->m_parameters.m_referenceFactorX, height > 768 ? 0.5f : 1.0f);
        // The height goes into the name, so both rounds make an entry of their own from the same
        // font file.
        const std::string name = "regular" + std::to_string(height);
        auto* font = NuvCast<NuvFontResource>(
            instancer.Instance(0, 0, ("name=" + name + "|path=tmp:regular.fnt|").c_str()));
        ASSERT_NE(font, nullptr);
        font->AddReference();
        ASSERT_NE(font->GetFont(), nullptr);
        // Unlike in the test above, an application exists during this flush, with its metrics
        // already computed, so its factors are there to be used.
        loader.FlushPendingFonts();
        float width = 0.0f;
        for (char c : std::string("aced")) width += font->GetFont()->GetAdvance(uint32_t(c), 0);
        widths.push_back(width);
        font->RemoveReference();
        delete app->m_consoleSettings;
        // The settings are deleted by hand, and the pointer is cleared so that the application is
        // not destroyed while holding a dangling one.
        app->m_consoleSettings = nullptr;
        delete app;
    }
    ASSERT_EQ(widths.size(), 2u);
    // Two widths of zero would also be equal, so the first is checked to be positive before the
    // comparison.
    EXPECT_GT(widths[0], 0.0f);
    EXPECT_FLOAT_EQ(widths[1], widths[0]);
}

}  // namespace
