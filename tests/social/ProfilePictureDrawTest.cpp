// A friend's picture drawn on screen: decoded from the cache file into a
// texture made from memory, shown by a masked UI image as the leaderboard's
// rows show it, and read back from the frame buffer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "../data/FileSystemFixture.h"
#include "../renderer/UIFrame.h"
#include "../ui/UITestSupport.h"
#include "GryTextureSampler.h"
#include "NuvAny.h"
#include "NuvResourceSet.h"
#include "NuvTextureResource.h"
#include "NuvUIImage.h"
#include "NuvUIRenderData.h"
#include "PngBytes.h"
#include "ProfilePictureDownload.h"
#include "QirSocialProfile.h"

namespace {

constexpr int kWidth = 1136;
constexpr int kHeight = 640;

struct KeptProfile : QirSocialProfile {
    void OnPictureDownloadDone() override {}
};

class ProfilePictureDrawTest : public filetest::MountedTree {
protected:
    void SetUp() override {
        MountedTree::SetUp();
        NuvFileSystem::AddSearchPath("fs:");
        for (const char* shader : {"default_vertex.vert", "default_fragment.frag"}) {
            std::ifstream in(zovtest::SourcePath(std::string("data/shaders/daxonshaders/") + shader));
            mkdir((bundle + "/shaders").c_str(), 0755);
            mkdir((bundle + "/shaders/daxonshaders").c_str(), 0755);
            filetest::WriteText(
                bundle + "/shaders/daxonshaders/" + shader,
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
        ASSERT_EQ(mkdir((caches + "/profile_images").c_str(), 0755), 0);
        NuvResourceSet::CreateGlobal(0, 16);
        zovtest::SetUpUICamera(m_renderer, m_camera, kWidth, kHeight);
    }
    void TearDown() override {
        m_ui.DeleteAllRoots();
        NuvResourceSet::DestroyGlobal();
        MountedTree::TearDown();
    }

    zovtest::HeadlessRenderer m_renderer;
    GryCamera m_camera;
    uitest::UIRegistry m_types;
    NuvUIManager m_ui{0, 8};
};

}  // namespace

TEST_F(ProfilePictureDrawTest, AMaskedImageDrawsTheCachedPictureInItsOwnColours) {
    // Two cached pictures: one for the row, one that the list's mask uses.
    filetest::WriteText(caches + "/profile_images/fb_7", Png(16, 16, {40, 160, 220, 255}));
    filetest::WriteText(caches + "/profile_images/fb_8", Png(4, 4, {255, 255, 255, 255}));
    ProfilePictureDownload row("fb_7", "https://127.0.0.1/7/picture", 50, new KeptProfile());
    ProfilePictureDownload mask("fb_8", "https://127.0.0.1/8/picture", 50, new KeptProfile());
    row.Start();
    mask.Start();
    ASSERT_TRUE(row.IsDone() && mask.IsDone());
    auto* picture = NuvCast<NuvTextureResource>(NuvResourceSet::FindGlobal("fb_7"));
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->GetTexture(), nullptr);

    // The row's image is masked, 52 x 52, and given the picture once it is
    // there; the mask (as the list's) covers it.
    NuvUINode* root = uitest::MakeNode("root", kWidth, kHeight);
    auto add = [&](const char* maskType, float position, float size) {
        auto* image = new NuvUIImage();
        image->SetProperty("mask_type", NuvAny(NuvString(maskType)));
        image->SetPosition({position, position, 0});
        image->SetDimensions({size, size, 0});
        root->AddChild(image);
        return image;
    };
    add("mask", 50, 200)->SetTextureResourceByName("fb_8");
    NuvUIImage* image = add("masked", 100, 52);
    m_ui.AddRoot(root);
    m_ui.SyncUpdate();
    image->SetTextureResource(picture);

    auto frame = zovtest::CaptureUIFrame(m_renderer, m_ui);
    ASSERT_TRUE(frame && frame->GetData());
    for (int x : {101, 126, 150})
        for (int y : {101, 126, 150}) zovtest::ExpectPixelNear(*frame, x, kHeight - 1 - y, 40, 160, 220);
    zovtest::ExpectPixelNear(*frame, 300, kHeight - 1 - 126, 0, 0, 0);
    ASSERT_TRUE(image->GetRenderData()->sampler);
    EXPECT_EQ(image->GetRenderData()->sampler->GetTexture(), picture->GetTexture())
        << "the image samples the very texture the picture holds";
}
