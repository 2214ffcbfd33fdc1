// The main menu's picture share: the screenshot window drawn for the capture,
// the picture turned upright, the previous window back with its flash, the
// share sheet's channels, texts and saved picture, and the channel reported.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "../framework/PopupTestSupport.h"
#include "GryBufferCaptureOGLES.h"
#include "NuvAnalyticsSink.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvMainRunLoop.h"
#include "NuvMem.h"
#include "NuvUIAnimationManager.h"
#include "NuvUINode.h"
#include "QirActivitySheet.h"
#include "QirPlatformNotice.h"
#include "QirSocialShareScore.h"
#include "QirWindow.h"
#include "SocialScreenshot.h"
#include "ZovTestSupport.h"

namespace {
using namespace wintest;
using popuptest::PopupTest;

// A 2 x 2 frame, rows bottom up: bottom row red, top row blue.
std::shared_ptr<GryBufferCaptureOGLES> TwoRowFrame() {
    const uint8_t bottomUp[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    // The capture outlives this function, so it gets a copy on the heap and not a pointer to the
    // local array.
    auto* pixels = static_cast<uint8_t*>(NuvMemAlloc(sizeof(bottomUp), NuvMemGetCurrentHeap()));
    std::memcpy(pixels, bottomUp, sizeof(bottomUp));
    return std::make_shared<GryBufferCaptureOGLES>(pixels, sizeof(bottomUp), 2, 2, 32);
}

// Builds the three windows the share moves between and replaces the renderer's capture with the
// fixed frame, so the whole path from button to saved file runs without drawing.
class SocialScreenshotTest : public PopupTest {
protected:
    void SetUp() override {
        PopupTest::SetUp();
        // The flash fades alpha from 1 to 0 over 0.4 seconds.
        LoadAnimations(
            "<NuvEVDSContainer><name>flash_anim</name><graphs><NuvEVDSGraph><name>,alpha</name><points>"
            "<entry>0,1,0,-2.5,0</entry><entry>0.4,0,-2.5,0,0</entry></points></NuvEVDSGraph></graphs>"
            "</NuvEVDSContainer>");
        const std::string button = "<NuvUIButton><name>snap</name><touchable>true</touchable></NuvUIButton>";
        // The flash and the channel buttons below are found by tag, so the tags must match what
        // the tests and the sheet look for.
        const std::string flash = Node("flash", {}, "", "<tag>flash</tag>");
        menu = AddMenuWindow("MainMenu", {}, button + flash);
        shotWindow = AddMenuWindow("ScreenshotWindow");
        std::string channels;
        for (const char* tag : {"post_to_twitter", "post_to_facebook", "post_to_weibo", "message", "mail",
                                "save_to_camera_roll"})
            channels += Node(std::string("btn_") + tag, {}, "", std::string("<tag>") + tag + "</tag>");
        sheetWindow = AddWindow("RootForegroundMenuWindow", "ShareSheet", Node("ShareSheet", {}, channels));
        ASSERT_TRUE(menu && shotWindow && sheetWindow);
        // The menu must be current before a request, because the window current then is the one
        // that has to come back after the capture.
        ui->SetCurrentWindow(menu, 0);
        ui->LateUpdate();
        sheet = new QirActivitySheet(ui);
        screenshot = new SocialScreenshot(sheet, ui, [this] {
            // Notes the current window at the moment of capture; once the frame is over the menu
            // is back and nothing else would show which window was drawn.
            capturedIn = ui->GetCurrentWindow();
            return TwoRowFrame();
        });
        NuvAnalyticsSink::SetRecording(true);
    }
    void TearDown() override {
        NuvAnalyticsSink::SetRecording(false);
        // The screenshot object holds a pointer to the sheet, so it is deleted first.
        delete screenshot;
        delete sheet;
        PopupTest::TearDown();
    }
    NuvUINode* Snap() { return menu->GetRootNode()->GetChildByContext(NuvString("snap")); }
    bool ChannelShown(const char* tag) {
        return sheetWindow->GetRootNode()->GetFirstChildWithTag(NuvString(tag))->IsVisible();
    }
    // The application's render phase for one frame.
    void RenderFrame() {
        if (!screenshot->IsCaptureRequested()) return;
        // The order matters: the window is switched before the frame, the picture is taken once it
        // is drawn, and only then is the request cleared, so that the next frame does not capture
        // again.
        screenshot->PrepareCapture();
        screenshot->OnFrameRendered(true, 0);
        screenshot->ClearRequest();
    }
    std::vector<NuvAnalyticsRecord> ViralEvents() {
        std::vector<NuvAnalyticsRecord> out;
        for (const NuvAnalyticsRecord& record : NuvAnalyticsSink::GetRecords())
            if (record.name == "Viral") out.push_back(record);
        return out;
    }

    QirWindow* menu = nullptr;
    QirWindow* shotWindow = nullptr;
    QirWindow* sheetWindow = nullptr;
    QirWindow* capturedIn = nullptr;
    QirActivitySheet* sheet = nullptr;
    SocialScreenshot* screenshot = nullptr;
};

TEST_F(SocialScreenshotTest, TheCaptureDrawsTheScreenshotWindowThenRestoresTheMenuWithItsFlash) {
    screenshot->RequestScreenshot(Snap());
    // The button stays disabled from the request until the sheet closes, so a second tap cannot
    // start another share in between.
    EXPECT_FALSE(Snap()->IsEnabled());
    EXPECT_TRUE(SocialScreenshot::IsCapturing());
    RenderFrame();
    EXPECT_FALSE(SocialScreenshot::IsCapturing());
    EXPECT_EQ(capturedIn, shotWindow);
    EXPECT_EQ(ui->GetCurrentWindow(), menu);
    NuvUINode* flash = menu->GetRootNode()->GetFirstChildWithTag(NuvString("flash"));
    EXPECT_TRUE(ui->GetAnimationManager()->IsAnimationPlaying(flash, "flash_anim"));
    // The picture is upright: the frame's top row (blue) comes first.
    ASSERT_TRUE(screenshot->GetImage());
    const QirActivitySheet::Image& image = *screenshot->GetImage();
    ASSERT_EQ(image.width, 2);
    ASSERT_EQ(image.height, 2);
    // Byte 2 is the blue of the first pixel and byte 0 its red. Byte 8 is the red of the third
    // pixel, the first of the lower row, since a row is 2 pixels of 4 bytes.
    EXPECT_EQ(image.rgba[2], 255);
    EXPECT_EQ(image.rgba[0], 0);
    EXPECT_EQ(image.rgba[8], 255);
}

TEST_F(SocialScreenshotTest, TheSheetOffersThePictureAndReportsTheChannel) {
    zovtest::TempDir caches("screenshot_cache");
    // Must be mounted before sharing, because presenting the sheet saves the picture under this
    // name.
    ASSERT_TRUE(NuvFileSystem::Mount("cache", new NuvLinuxFileSystemDriver(caches.path().c_str())));
    screenshot->RequestScreenshot(Snap());
    RenderFrame();
    screenshot->ShareScreenshot();
    ASSERT_TRUE(sheet->IsPresented());
    EXPECT_EQ(ui->GetForegroundWindow(), sheetWindow);
    // With a picture: no message, but the picture can be saved.
    EXPECT_FALSE(ChannelShown("message"));
    EXPECT_TRUE(ChannelShown("save_to_camera_roll"));
    EXPECT_EQ(sheet->TextFor(QirActivitySheet::kPostToTwitter),
              QirSocialShareScore::GetScreenshotShareText(1));
    EXPECT_EQ(sheet->TextFor(QirActivitySheet::kMail), QirSocialShareScore::GetScreenshotShareText(0));
    EXPECT_FALSE(screenshot->GetImage());  // the sheet took it
    // The picture waits in the caches folder as a 2 x 2 PNG.
    const std::string saved = sheet->GetSavedPath().c_str();
    ASSERT_EQ(saved.rfind("cache:screenshots/", 0), 0u) << saved;
    // Drops the 6 characters of the mount's name to get the path inside the folder.
    std::ifstream file(caches.path() + "/" + saved.substr(6), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // The size fields have their highest byte first, so for a value as small as 2 the last byte of
    // each, 19 and 23, is enough.
    EXPECT_EQ(bytes[19], 2);  // width
    EXPECT_EQ(bytes[23], 2);  // height

    // Saved: the one channel that goes through here, and the notice says where.
    sheet->Choose(NuvString("save_to_camera_roll"));
    // The notice, the closed sheet and the report are read only after a turn of the main loop.
    NuvMainRunLoop::RunOnce();
    const std::string where = QirPlatformNotice::Get().GetShownDetail().c_str();
    EXPECT_EQ(where, caches.path() + "/" + saved.substr(6));
    EXPECT_FALSE(sheet->IsPresented());
    EXPECT_EQ(ui->GetForegroundWindow(), nullptr);
    EXPECT_TRUE(Snap()->IsEnabled());
    const std::vector<NuvAnalyticsRecord> events = ViralEvents();
    ASSERT_EQ(events.size(), 1u);
    bool channel = false, type = false;
    // The texts may sit in any of the parameters, so the finds are gathered over all of them and
    // no order is assumed.
    for (const auto& [key, value] : events[0].parameters) {
        channel |= value.find("\"Channel\":\"Camera Roll\"") != std::string::npos;
        type |= value.find("\"Type\":\"MainMenu Post\"") != std::string::npos;
    }
    EXPECT_TRUE(channel && type);

    // A second share has no picture left: save is out, message is back; a
    // cancel logs nothing and enables the button again.
    screenshot->RequestScreenshot(Snap());
    // No frame is rendered between request and share, and the sheet took the first picture, so
    // there is none to offer.
    screenshot->ShareScreenshot();
    EXPECT_TRUE(ChannelShown("message"));
    EXPECT_FALSE(ChannelShown("save_to_camera_roll"));
    EXPECT_TRUE(sheet->GetSavedPath().empty());
    // An empty choice is the cancel.
    sheet->Choose(NuvString());
    EXPECT_TRUE(Snap()->IsEnabled());
    EXPECT_EQ(ViralEvents().size(), 1u);
}

TEST(SocialScreenshotChannels, ActivityTypesNameTheirChannels) {
    const struct {
        const char* activity;
        const char* channel;
    } cases[] = {{"post_to_twitter", "Twitter"},
                 {"post_to_facebook", "Facebook"},
                 {"post_to_weibo", "Weibo"},
                 {"message", "Message"},
                 {"mail", "Mail"},
                 {"save_to_camera_roll", "Camera Roll"},
                 {"print", "Unknown"}};
    // The last row, a type with no channel of its own, must give a name too and not a null.
    for (const auto& c : cases) EXPECT_STREQ(SocialScreenshot::ChannelName(NuvString(c.activity)), c.channel);
}

TEST(QirActivitySheetPNG, APictureShorterThanItsSizeIsNotWritten) {
    QirActivitySheet::Image image;
    image.width = 3;
    image.height = 2;
    // 3 by 2 pixels of 4 bytes need 24 bytes and only 4 are there; writing anyway would read past
    // the end of the buffer.
    image.rgba.resize(4);
    EXPECT_FALSE(QirActivitySheet::WritePNG(image, "cache:never.png"));
}
}  // namespace
