// A friend's picture drawn on screen: decoded from the cache file into a
// texture made from memory, shown by a masked UI image as the leaderboard's
// rows show it, over a background of a known colour, and read back from the
// frame buffer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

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
#include "ZovContentPictures.h"

namespace {

constexpr int kWidth = 1136;
constexpr int kHeight = 640;
// The frame's clear colour: what lies below the pictures.
constexpr int kBackground[3] = {51, 204, 102};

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
        m_renderer.Device().SetClearColour(kBackground[0] / 255.0f, kBackground[1] / 255.0f,
                                           kBackground[2] / 255.0f, 1.0f);
    }
    void TearDown() override {
        m_ui.DeleteAllRoots();
        m_downloads.clear();
        NuvResourceSet::DestroyGlobal();
        MountedTree::TearDown();
    }

    // The picture cached under the id, decoded as its download decodes it
    // (the download stays, as the texture lives while its profile does).
    NuvTextureResource* Cache(const char* id, const std::string& png) {
        filetest::WriteText(caches + "/profile_images/" + id, png);
        m_downloads.push_back(std::make_unique<ProfilePictureDownload>(
            id, NuvString("https://127.0.0.1/") + id + "/picture", 50, new KeptProfile()));
        m_downloads.back()->Start();
        EXPECT_TRUE(m_downloads.back()->IsDone());
        auto* picture = NuvCast<NuvTextureResource>(NuvResourceSet::FindGlobal(id));
        EXPECT_TRUE(picture && picture->GetTexture()) << id;
        return picture;
    }

    // A square image at (position, position) of the given mask type; the
    // mask, as the list's, covers (50, 50) to (250, 250).
    NuvUIImage* Add(const char* maskType, float position, float size) {
        auto* image = new NuvUIImage();
        image->SetProperty("mask_type", NuvAny(NuvString(maskType)));
        image->SetPosition({position, position, 0});
        image->SetDimensions({size, size, 0});
        m_root->AddChild(image);
        return image;
    }

    // The row's picture as the leaderboard shows it: 52 x 52, masked, given
    // its texture once the tree has been laid out.
    NuvUIImage* ShowAsRow(NuvTextureResource* picture) {
        m_root = uitest::MakeNode("root", kWidth, kHeight);
        Add("mask", 50, 200)->SetTextureResource(Cache("fb_8", Png(4, 4, {255, 255, 255, 255})));
        NuvUIImage* image = Add("masked", 100, 52);
        m_ui.AddRoot(m_root);
        m_ui.SyncUpdate();
        image->SetTextureResource(picture);
        return image;
    }

    zovtest::HeadlessRenderer m_renderer;
    GryCamera m_camera;
    uitest::UIRegistry m_types;
    NuvUIManager m_ui{0, 8};
    NuvUINode* m_root = nullptr;
    std::vector<std::unique_ptr<ProfilePictureDownload>> m_downloads;
};

}  // namespace

TEST_F(ProfilePictureDrawTest, AMaskedImageDrawsTheCachedPictureInItsOwnColours) {
    NuvTextureResource* picture = Cache("fb_7", Png(16, 16, {40, 160, 220, 255}));
    ASSERT_TRUE(picture && picture->GetTexture());
    NuvUIImage* image = ShowAsRow(picture);

    auto frame = zovtest::CaptureUIFrame(m_renderer, m_ui);
    ASSERT_TRUE(frame && frame->GetData());
    for (int x : {101, 126, 150})
        for (int y : {101, 126, 150}) zovtest::ExpectPixelNear(*frame, x, kHeight - 1 - y, 40, 160, 220);
    zovtest::ExpectPixelNear(*frame, 300, kHeight - 1 - 126, kBackground[0], kBackground[1], kBackground[2]);
    ASSERT_TRUE(image->GetRenderData()->sampler);
    EXPECT_EQ(image->GetRenderData()->sampler->GetTexture(), picture->GetTexture())
        << "the image samples the very texture the picture holds";
}

// A picture is laid over a cleared black square and has no alpha of its own:
// the clear corners of the server's round picture show black, not what lies
// below the image.
TEST_F(ProfilePictureDrawTest, TheServersRoundPictureShowsItsClearCornersBlack) {
    // The server draws a disc on a clear square; (64, 16) of its 128 pixels
    // lies in the disc, above the initial.
    const std::string png = ZovContentPictures::Profile("100000000000042", "Nimbus Skye");
    const std::array<uint8_t, 4> disc = PngPixel(png, 64, 16);
    ASSERT_EQ(disc[3], 255);
    ASSERT_EQ(PngPixel(png, 2, 2)[3], 0);
    NuvTextureResource* picture = Cache("fb_42", png);
    ASSERT_TRUE(picture && picture->GetTexture());
    ShowAsRow(picture);

    auto frame = zovtest::CaptureUIFrame(m_renderer, m_ui);
    ASSERT_TRUE(frame && frame->GetData());
    for (int x : {101, 150})
        for (int y : {101, 150}) zovtest::ExpectPixelNear(*frame, x, kHeight - 1 - y, 0, 0, 0);
    zovtest::ExpectPixelNear(*frame, 300, kHeight - 1 - 126, kBackground[0], kBackground[1], kBackground[2]);
    // 16 of 128 pixels from the top of the 52 drawn ones.
    zovtest::ExpectPixelNear(*frame, 126, kHeight - 1 - 107, disc[0], disc[1], disc[2]);
}
