// Fonts from resource-set entries: the instancer hands them to the loader,
// whose flush scales the loaded ones.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "../ui/TextTestSupport.h"
#include "FrameworkResourceFixture.h"
#include "NuvFontResource.h"
#include "QirFontResourceInstancer.h"
#include "QirResourceSetLoader.h"

namespace {

class FontResourceTest : public fwtest::FrameworkResourceTest {
protected:
    void SetUp() override {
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
    QirResourceSetLoader loader;
    QirFontResourceInstancer instancer{0, &loader};
};

TEST_F(FontResourceTest, InstancerQueuesFontsAndTheFlushScalesLoadedOnes) {
    EXPECT_STREQ(instancer.GetTypeName(), "NuvFontResource");
    EXPECT_EQ(instancer.Instance(0, 0, "path=tmp:regular.fnt|"), nullptr);
    EXPECT_EQ(instancer.Instance(0, 0, "name=f|"), nullptr);
    EXPECT_EQ(loader.GetPendingFontCount(), 0);

    auto* loaded = NuvCast<NuvFontResource>(instancer.Instance(0, 0, "name=regular|path=tmp:regular.fnt|"));
    auto* unloaded = NuvCast<NuvFontResource>(instancer.Instance(0, 0, "name=later|path=tmp:regular.fnt|"));
    auto* gone = instancer.Instance(0, 0, "name=gone|path=tmp:regular.fnt|auto_delete=1|");
    ASSERT_TRUE(loaded && unloaded && gone);
    EXPECT_EQ(loader.GetPendingFontCount(), 3);
    loaded->AddReference();
    ASSERT_NE(loaded->GetFont(), nullptr);
    loaded->GetFont()->SetScale(3.0f, 3.0f, 3.0f);
    gone->AddReference();
    gone->RemoveReference();  // deletes itself while still pending

    loader.FlushPendingFonts();  // without an application: factors of 1
    EXPECT_EQ(loader.GetPendingFontCount(), 0);
    EXPECT_FLOAT_EQ(loaded->GetFont()->GetScale().x, 1.0f);
    EXPECT_FLOAT_EQ(loaded->GetFont()->GetScale().z, 1.0f);
    unloaded->AddReference();  // loaded after the flush: keeps its own scale
    loaded->GetFont()->SetScale(2.0f, 2.0f, 1.0f);
    loader.FlushPendingFonts();
    EXPECT_FLOAT_EQ(loaded->GetFont()->GetScale().x, 2.0f);
    loaded->RemoveReference();
    unloaded->RemoveReference();
}

}  // namespace
