#pragma once
// A picture loaded from a web address into an image node (the news page's
// rows). One process-wide cache maps addresses to loaded pictures: a cached
// picture shows at once, otherwise the node stays hidden until the download
// ends. A picture is at most kMaxPictureBytes of PNG data; the cache holds at
// most kMaxCachedPictures (later addresses are not loaded). Destroying the
// view cancels its download.
//
//     UrlPictureView picture(imageNode);
//     picture.LoadImageFromURL(NuvString("https://news.example/a.png"));
//
// Main thread only.

#include <memory>
#include <string>

#include "NuvHttpTransfer.h"
#include "NuvString.h"

class NuvUINode;

class UrlPictureView : public NuvHttpTransferListener {
public:
    static constexpr size_t kMaxPictureBytes = 512 * 1024;
    static constexpr int kMaxCachedPictures = 16;
    static constexpr float kTimeoutSeconds = 60.0f;

    // The image node is borrowed and must outlive the view.
    explicit UrlPictureView(NuvUINode* image);
    ~UrlPictureView() override;
    UrlPictureView(const UrlPictureView&) = delete;
    UrlPictureView& operator=(const UrlPictureView&) = delete;

    void LoadImageFromURL(const NuvString& url);
    bool IsLoading() const { return m_transfer && m_transfer->IsRunning(); }

    // The cached picture's texture resource name for the address, or "".
    static NuvString FindCached(const NuvString& url);
    static int GetCachedCount();
    // Forgets every cached picture (shut-down): the texture resources the
    // entries name go with the global resource set.
    static void ClearCache();

    void OnHttpResponse(long status, int64_t contentLength) override;
    void OnHttpData(const char* bytes, size_t count) override;
    void OnHttpFailed(const NuvString& description, const NuvString& url) override;
    void OnHttpFinished() override;

private:
    void Show(const NuvString& textureName);

    NuvUINode* m_image;
    NuvString m_url;
    std::string m_bytes;
    long m_status = 0;
    bool m_tooLarge = false;
    std::unique_ptr<NuvHttpTransfer> m_transfer;
};
