// The main menu's picture share in the real game: the SNAP button tapped as
// a player would, the flash, the share sheet on top, and the saved picture
// holding the screenshot window's frame (the button the menu shows is not in
// it) at the frame buffer's size, rows upright.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <vector>

#include "WholeAppHarness.h"
#include "GryBufferCaptureOGLES.h"
#include "GryContext.h"
#include "GryRenderInterfaceOGLES2.h"
#include "NuvFileSystem.h"
#include "QirActivitySheet.h"
#include "ZovTestSupport.h"

namespace {
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    int Brightness(int x, int y) const {
        const uint8_t* p = rgb.data() + (size_t(y) * width + x) * 3;
        return p[0] + p[1] + p[2];
    }
};

bool ReadPNG(const std::string& path, Picture& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}
}  // namespace

TEST(ScreenshotShareApp, TheSavedPictureIsTheScreenshotWindowsFrame) {
    using wholeapp::WholeApp;
    WholeApp app;
    float snapX = 0, snapY = 0;
    std::string saved;
    int menuBrightness = -1, frameWidth = 0, frameHeight = 0;
    const std::vector<wholeapp::Step> steps = {
        {"main menu",
         // The menu settled (the boot's interstitial gone, SNAP where it stays).
         [] {
             return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
                    !WholeApp::Notice() && WholeApp::Still("btn_screenshot");
         },
         [&] {
             NuvUINode* snap = WholeApp::FindNode(WholeApp::Current(), "btn_screenshot");
             if (!snap) return;
             const NuvVector3 at = WholeApp::ScreenPoint(snap, 0.12f, 0.5f);
             snapX = at.x;
             snapY = at.y;
             app.Tap(WholeApp::Current(), "btn_screenshot");
         },
         60},
        {"share sheet", [] { return WholeApp::NameOf(WholeApp::Foreground()) == "ShareSheet"; },
         [&] {
             QirActivitySheet* sheet = QirActivitySheet::GetInstance();
             NuvString platform;
             if (sheet) NuvFileSystem::GetPlatformPath(platform, sheet->GetSavedPath().c_str());
             saved = platform.c_str();
             // The menu as drawn now: the SNAP button's panel where it stands.
             auto frame = GryContext::GetInstance()->GetRenderInterface()->CaptureFrameBuffer();
             if (!frame) return;
             frameWidth = frame->GetWidth();
             frameHeight = frame->GetHeight();
             const int x = int(snapX), y = frameHeight - 1 - int(snapY);
             const uint8_t* p = frame->GetData() + (size_t(y) * frameWidth + x) * 4;
             menuBrightness = p[0] + p[1] + p[2];
         },
         2, 300},
    };
    zovtest::TempDir home("screenshot_app");
    app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    ASSERT_FALSE(saved.empty());
    Picture picture;
    ASSERT_TRUE(ReadPNG(saved, picture)) << saved;
    EXPECT_EQ(picture.width, frameWidth);
    EXPECT_EQ(picture.height, frameHeight);
    ASSERT_GE(menuBrightness, 0);
    // The menu's dark button is not in the picture: the sky behind it is.
    EXPECT_GT(picture.Brightness(int(snapX), int(snapY)), menuBrightness + 150);
}
