/*
 * Downloads a PNG into memory, writes it to a cache file, registers that as a global texture and
 * shows it by name in the image node. The transfer's callbacks gather status and bytes in the
 * members, and OnHttpFinished decides whether they make a usable picture. All views share the
 * address cache and its limit.
 */
#include "UrlPictureView.h"

#include <cstdio>
#include <map>

#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvResourceSet.h"
#include "NuvTextureResource.h"
#include "NuvUIImage.h"
#include "QirWebView.h"

namespace {

// Address -> texture resource name of the loaded picture.
std::map<std::string, NuvString>& Cache() {
    static std::map<std::string, NuvString> cache;
    return cache;
}

bool IsPng(const std::string& bytes) {
    // Compares the eight-byte PNG signature and asks for at least one byte after it; the rest is
    // not checked.
    return bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0;
}

}  // namespace

UrlPictureView::UrlPictureView(NuvUINode* image) : m_image(image) {}

UrlPictureView::~UrlPictureView() = default;

NuvString UrlPictureView::FindCached(const NuvString& url) {
    const auto found = Cache().find(url.c_str());
    return found == Cache().end() ? NuvString() : found->second;
}

int UrlPictureView::GetCachedCount() {
    return int(Cache().size());
}

void UrlPictureView::ClearCache() {
    Cache().clear();
}

void UrlPictureView::LoadImageFromURL(const NuvString& url) {
    // The old transfer goes first, so it cannot deliver into the state set up for the new address.
    m_transfer.reset();
    m_url = url;
    const NuvString cached = FindCached(url);
    if (!cached.empty()) return Show(cached);
    if (m_image) m_image->SetVisible(false);
    if (url.empty() || GetCachedCount() >= kMaxCachedPictures) return;
    m_bytes.clear();
    m_status = 0;
    m_tooLarge = false;
    m_transfer = std::make_unique<NuvHttpTransfer>(this);
    if (!QirWebView::StartTransfer(*m_transfer, url, kTimeoutSeconds, false)) m_transfer.reset();
}

void UrlPictureView::OnHttpResponse(long status, int64_t) {
    m_status = status;
    // Bytes gathered before this response are not part of its body.
    m_bytes.clear();
}

void UrlPictureView::OnHttpData(const char* bytes, size_t count) {
    // Tested before appending, so m_bytes stays within the limit: 524,000 held plus 1,000 new
    // exceeds 524,288, and the block is dropped.
    if (m_bytes.size() + count > kMaxPictureBytes) {
        m_tooLarge = true;
        return;
    }
    m_bytes.append(bytes, count);
}

void UrlPictureView::OnHttpFailed(const NuvString&, const NuvString&) {
    // An empty buffer fails the PNG test, should OnHttpFinished follow.
    m_bytes.clear();
}

void UrlPictureView::OnHttpFinished() {
    std::string bytes = std::move(m_bytes);
    m_bytes.clear();
    // The cache limit is tested again because other views may have filled it during the download.
    if (m_status >= 400 || m_tooLarge || !IsPng(bytes) || GetCachedCount() >= kMaxCachedPictures) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "UrlPictureView: no picture from %s", m_url.c_str());
        return;
    }
    char name[48];
    // Numbered by the count before insertion: with 3 pictures cached this is "news_picture_3".
    std::snprintf(name, sizeof name, "news_picture_%d", GetCachedCount());
    const std::string path = std::string("cache:") + name + ".png";
    NuvFileHandle* file = NuvFileSystem::Open(path.c_str(), "wb");
    if (!file) return;
    const bool written = NuvFileSystem::Write(bytes.data(), 1, bytes.size(), file) == bytes.size();
    NuvFileSystem::Close(file);
    if (!written) return;
    // Registered before Show, which finds the texture by this name.
    NuvResourceSet::AddToGlobal(new NuvTextureResourceFile(-1, name, path.c_str(), false, false, false, 0));
    Cache()[m_url.c_str()] = NuvString(name);
    Show(NuvString(name));
}

void UrlPictureView::Show(const NuvString& textureName) {
    NuvUIImage* image = NuvCast<NuvUIImage>(m_image);
    if (!image) return;
    image->SetTextureResourceByName(textureName);
    image->SetVisible(true);
}
