#pragma once
// Shares a picture of the main menu: a script asks for it, the next frame
// draws the menu window "ScreenshotWindow" and reads it back, the previous
// window returns with its white "flash", and when the flash ends the share
// sheet offers the picture with a share text and the game's short link. The
// chosen channel is reported to analytics ("Viral").
//
//     screenshot.RequestScreenshot(button);          // GATakeSocialScreenshot
//     // the application's render phase, while a capture is requested:
//     screenshot.PrepareCapture(); ...draw...; screenshot.OnFrameRendered(true, 0);
//     screenshot.ShareScreenshot();                  // GAFlashAnimFinished
//
// While a capture is requested a touch's last event is held back from its
// node. One per process, made by the application; main thread only.

#include <functional>
#include <memory>

#include "NuvString.h"
#include "QirActivitySheet.h"

class GryBufferCaptureOGLES;
class NuvUINode;
class QirWindow;
class QirWindowSystem;

class SocialScreenshot {
public:
    static constexpr const char* kScreenshotWindow = "RootMenuWindow/ScreenshotWindow";
    // Reads the frame buffer back (RGBA, rows bottom first).
    using Capturer = std::function<std::shared_ptr<GryBufferCaptureOGLES>()>;

    // sheet borrowed; windows null: the application's; capture null: the
    // renderer's frame buffer.
    explicit SocialScreenshot(QirActivitySheet* sheet, QirWindowSystem* windows = nullptr,
                              Capturer capture = nullptr);
    virtual ~SocialScreenshot();
    SocialScreenshot(const SocialScreenshot&) = delete;
    SocialScreenshot& operator=(const SocialScreenshot&) = delete;
    static SocialScreenshot* GetInstance();

    void RequestScreenshot(NuvUINode* node);
    bool IsCaptureRequested() const { return m_requested; }
    void ClearRequest() { m_requested = false; }
    void PrepareCapture();
    void OnFrameRendered(bool capture, int variant);
    void ShareScreenshot();
    void PresentShareSheet(int variant, std::shared_ptr<const QirActivitySheet::Image> image);

    // The captured picture until the sheet takes it.
    const std::shared_ptr<const QirActivitySheet::Image>& GetImage() const { return m_image; }
    // The analytics channel of an activity type ("Unknown" for others).
    static const char* ChannelName(const NuvString& activity);
    // Whether the touch adapter holds a touch's last event back now.
    static bool IsCapturing();

private:
    QirWindowSystem* Windows() const;
    void OnSheetDone(const NuvString& activity, bool completed, int variant);

    bool m_requested = false;
    std::shared_ptr<const QirActivitySheet::Image> m_image;
    QirWindow* m_previousWindow = nullptr;
    NuvUINode* m_requestingNode = nullptr;
    QirActivitySheet* m_sheet;
    QirWindowSystem* m_windows;
    Capturer m_capture;
};
