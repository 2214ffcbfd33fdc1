/*
 * Drives one screenshot share across several calls, which must come in order because each leaves
 * state for the next. The request disables the node and raises a flag; the prepare step remembers
 * the current window before switching away from it. Once the frame is drawn, its pixels are copied
 * into m_image, the old window returns and the flash plays. Presenting the sheet hands the picture
 * over and drops the member's reference, and the sheet's callback enables the node again and logs
 * completed shares.
 */
#include "SocialScreenshot.h"

#include <cstring>

#include "GryBufferCaptureOGLES.h"
#include "GryContext.h"
#include "GryRenderInterfaceOGLES2.h"
#include "NuvAnalytics.h"
#include "NuvNamedValueList.h"
#include "NuvUIAnimationManager.h"
#include "NuvUIManager.h"
#include "NuvUINode.h"
#include "QirSocialShareScore.h"
#include "QirUITouchAdapter.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "ViralityShareLinks.h"

namespace {
SocialScreenshot* s_instance = nullptr;

std::shared_ptr<GryBufferCaptureOGLES> CaptureRendererFrame() {
    GryContext* context = GryContext::GetInstance();
    GryRenderInterfaceOGLES2* device = context ? context->GetRenderInterface() : nullptr;
    // Without a context or render interface the result is null; OnFrameRendered then stores no
    // picture but still restores the window.
    return device ? device->CaptureFrameBuffer() : nullptr;
}
}  // namespace

SocialScreenshot::SocialScreenshot(QirActivitySheet* sheet, QirWindowSystem* windows, Capturer capture)
    : m_sheet(sheet),
      m_windows(windows),
      m_capture(capture ? std::move(capture) : Capturer(&CaptureRendererFrame)) {
    // The newest object takes over the instance pointer and the touch query. An empty capture
    // argument has been replaced by CaptureRendererFrame by now.
    s_instance = this;
    QirUITouchAdapter::SetCaptureQuery(&SocialScreenshot::IsCapturing);
}

SocialScreenshot::~SocialScreenshot() {
    // An object that a newer one has replaced must not clear the newer one's registration.
    if (s_instance != this) return;
    s_instance = nullptr;
    QirUITouchAdapter::SetCaptureQuery(nullptr);
}

SocialScreenshot* SocialScreenshot::GetInstance() {
    return s_instance;
}

bool SocialScreenshot::IsCapturing() {
    return s_instance && s_instance->m_requested;
}

QirWindowSystem* SocialScreenshot::Windows() const {
    return m_windows ? m_windows : QirWindowSystem::Get();
}

void SocialScreenshot::RequestScreenshot(NuvUINode* node) {
    // Kept so that OnSheetDone can enable the same node again; until then it stays disabled. Null
    // is allowed.
    m_requestingNode = node;
    if (node) node->SetEnabled(false);
    m_requested = true;
}

void SocialScreenshot::PrepareCapture() {
    QirWindowSystem* windows = Windows();
    if (!windows) return;
    // Must be read before the switch below, since OnFrameRendered goes back to this window.
    m_previousWindow = windows->GetCurrentWindow();
    windows->SetCurrentWindowByName(kScreenshotWindow, 1);
    windows->LateUpdate();
}

void SocialScreenshot::OnFrameRendered(bool capture, int variant) {
    // Without a capture the sheet opens at once with no picture, and the windows are left alone.
    if (!capture) {
        PresentShareSheet(variant, nullptr);
        return;
    }
    if (std::shared_ptr<GryBufferCaptureOGLES> frame = m_capture ? m_capture() : nullptr) {
        auto image = std::make_shared<QirActivitySheet::Image>();
        image->width = frame->GetWidth();
        image->height = frame->GetHeight();
        const size_t stride = size_t(image->width) * 4;
        // Guards the copy below against a buffer shorter than its stated size. At 4 bytes a pixel,
        // 1136 x 640 gives a stride of 4544 and needs 2,908,160 bytes. A frame that fails the test
        // leaves m_image as it was.
        if (frame->GetData() && frame->GetDataSize() >= stride * size_t(image->height)) {
            image->rgba.resize(stride * size_t(image->height));
            // The frame buffer's rows run bottom up; the picture's top down.
            for (int y = 0; y < image->height; ++y)
                std::memcpy(image->rgba.data() + stride * size_t(y),
                            frame->GetData() + stride * size_t(image->height - 1 - y), stride);
            m_image = image;
        }
    }
    // Runs whether or not a picture was stored, so a failed read-back does not leave the
    // screenshot window up.
    QirWindowSystem* windows = Windows();
    if (!windows) return;
    windows->SetCurrentWindow(m_previousWindow, 1);
    windows->LateUpdate();
    // Asked for again after the switch, because the flash node belongs to the window that is
    // current now.
    QirWindow* window = windows->GetCurrentWindow();
    NuvUINode* flash = window && window->GetRootNode()
                           ? window->GetRootNode()->GetFirstChildWithTag(NuvString("flash"))
                           : nullptr;
    if (NuvUIAnimationManager* animations = windows->GetAnimationManager(); flash && animations)
        animations->PlayAnimation(flash, "flash_anim", true);
}

void SocialScreenshot::ShareScreenshot() {
    // Variant 0 selects the share texts and the "MainMenu Post" type in analytics.
    PresentShareSheet(0, m_image);
}

void SocialScreenshot::PresentShareSheet(int variant, std::shared_ptr<const QirActivitySheet::Image> image) {
    QirActivitySheet::Items items;
    // Other variants share the link without any text.
    if (variant == 0) {
        items.defaultText = QirSocialShareScore::GetScreenshotShareText(0);
        items.twitterText = QirSocialShareScore::GetScreenshotShareText(1);
    }
    items.image = image;
    items.link = ViralityShareLinks::kShortLink;
    std::vector<NuvString> excluded = {QirActivitySheet::kPrint, QirActivitySheet::kAssignToContact,
                                       QirActivitySheet::kCopyToPasteboard};
    // With a picture the message activity is left out; without one there is nothing to save, so
    // the camera roll is left out instead.
    excluded.push_back(image ? QirActivitySheet::kMessage : QirActivitySheet::kSaveToCameraRoll);
    // The callback captures this, so the object has to outlive the open sheet.
    if (m_sheet)
        m_sheet->Present(items, excluded, [this, variant](const NuvString& activity, bool completed) {
            OnSheetDone(activity, completed, variant);
        });
    // Drops just the member's reference: image was passed by value and items.image holds another.
    // This happens even when there is no sheet.
    m_image.reset();
}

void SocialScreenshot::OnSheetDone(const NuvString& activity, bool completed, int variant) {
    // Comes before the early return so that a cancelled sheet also gives the button back.
    if (m_requestingNode) m_requestingNode->SetEnabled(true);
    if (activity.empty() || !completed) return;
    NuvNamedValueList values(2);
    values.SetValue("Channel", NuvString(ChannelName(activity)));
    values.SetValue("Type", NuvString(variant == 0 ? "MainMenu Post" : ""));
    NuvAnalytics::LogEventByCategory(NuvAnalytics::VIRAL, values, NuvString());
}

// Searches the table in order and returns a string literal, so the caller has nothing to free. An
// unlisted activity is still logged, as "Unknown".
const char* SocialScreenshot::ChannelName(const NuvString& activity) {
    static const struct {
        const char* activity;
        const char* channel;
    } kChannels[] = {{QirActivitySheet::kPostToTwitter, "Twitter"},
                     {QirActivitySheet::kPostToFacebook, "Facebook"},
                     {QirActivitySheet::kPostToWeibo, "Weibo"},
                     {QirActivitySheet::kMessage, "Message"},
                     {QirActivitySheet::kMail, "Mail"},
                     {QirActivitySheet::kSaveToCameraRoll, "Camera Roll"}};
    for (const auto& entry : kChannels)
        if (activity == entry.activity) return entry.channel;
    return "Unknown";
}
