// The running game, headless: the frame the shell presents while the boot
// loading node shows its splash window is read back and checked.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "GryBufferCaptureOGLES.h"
#include "GryContext.h"
#include "GryGLView.h"
#include "GryRenderInterfaceOGLES2.h"
#include "HeadlessRenderer.h"
#include "NuvPlatformFolders.h"
#include "NuvPlatformMain.h"
#include "QirApplication.h"
#include "QirCommandLine.h"
#include "RendererFiles.h"
#include "ZovTestSupport.h"

namespace {

constexpr int kCaptureFrame = 20;
int g_presents = 0;
std::shared_ptr<GryBufferCaptureOGLES> g_capture;

void BeforePresent(uint32_t, bool&) {
    if (++g_presents != kCaptureFrame) return;
    if (GryContext* root = GryContext::GetInstance())
        g_capture = root->GetRenderInterface()->CaptureFrameBuffer();
}

// The game run in this process with the given bundle for a few frames.
int RunGame(const std::string& bundle, const std::string& home) {
    std::string homeArg = "--home=" + home;
    std::string bundleArg = "--bundle=" + bundle;
    std::string framesArg = "--frames=" + std::to_string(kCaptureFrame + 5);
    char program[] = "zovrun2";
    char* argv[] = {program, homeArg.data(), bundleArg.data(), framesArg.data(), nullptr};
    const int argc = 4;
    NuvPlatformFolders::Configure(argc, argv);
    GetFrameBufferEvents().beforePresent.AddFunction(&BeforePresent);
    int status = -1;
    {
        QirApplication game;
        QirCommandLine::Create(0, 32);
        QirCommandLine::Get()->Parse(nullptr, argc, argv);
        status = NuvApplicationMain(argc, argv);
        QirCommandLine::Destroy();
    }
    GetFrameBufferEvents().beforePresent.RemoveFunction(&BeforePresent);
    NuvPlatformFolders::Reset();
    return status;
}

// Checks the splash window in a frame of the running game: the sky at the
// top, the title's "2" and the caption panel, placed by the root menu window's
// scale (screen height / 768) about the screen's centre.
void ExpectSplash(const GryBufferCaptureOGLES& frame) {
    const int w = frame.GetWidth(), h = frame.GetHeight();
    const float scale = float(h) / 768.0f;
    auto expect = [&](int x, int y, int r, int g, int b) {
        zovtest::ExpectPixelNear(frame, x, h - 1 - y, r, g, b);
    };
    expect(2, 2, 15, 10, 51);                                                // the sky's top
    expect(w / 2, int(0.4f * float(h) + 115.0f * scale), 251, 146, 79);      // the title's "2"
    expect(w / 2 - int(148.0f * scale), int(0.82f * float(h)), 71, 37, 70);  // the caption panel
    if (const char* dump = std::getenv("ZOV_UI_CAPTURE")) {
        zovtest::RendererFiles files;
        std::vector<std::vector<uint8_t>> rows;
        for (int y = h - 1; y >= 0; --y)
            rows.emplace_back(zovtest::PixelAt(frame, 0, y), zovtest::PixelAt(frame, 0, y) + w * 4);
        files.WritePNG("capture.png", w, h, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows);
        std::filesystem::copy_file(files.Full("capture.png"), dump,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

}  // namespace

TEST(NuvUIBootCapture, SplashWindowShowsWhileTheGameBoots) {
    zovtest::TempDir home("bootcapture");
    g_presents = 0;
    g_capture.reset();
    ASSERT_EQ(RunGame(zovtest::BundleDir(), home.path()), 0);
    ASSERT_TRUE(g_capture && g_capture->GetData()) << "no frame presented at " << kCaptureFrame;
    ExpectSplash(*g_capture);
    g_capture.reset();
}

// A bundle of only what the splash needs: its resource sets, the common pack
// (the shaders), the interface pictures and window trees, and the splash
// strings.
TEST(NuvUIBootCapture, SmallBundleShowsTheSplash) {
    namespace fs = std::filesystem;
    zovtest::TempDir home("smallbundle_home");
    zovtest::TempDir bundle("smallbundle");
    const fs::path from = zovtest::BundleDir();
    for (const char* part : {"resourcesets/qirsplash.xml", "resourcesets/qirglobal.xml", "qlcmn.pak",
                             "textures/ui", "ui", "strings/splash_en.strtab"}) {
        fs::create_directories((fs::path(bundle.path()) / part).parent_path());
        fs::copy(from / part, fs::path(bundle.path()) / part, fs::copy_options::recursive);
    }
    g_presents = 0;
    g_capture.reset();
    ASSERT_EQ(RunGame(bundle.path(), home.path()), 0);
    ASSERT_TRUE(g_capture && g_capture->GetData()) << "no frame presented at " << kCaptureFrame;
    ExpectSplash(*g_capture);
    g_capture.reset();
}
