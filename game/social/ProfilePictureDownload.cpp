/*
 * Start tries a loaded resource, then the cache file, and falls back to a download whose callbacks
 * collect the body in a part file. When the transfer succeeds, OnFinished renames that file and
 * calls Start a second time, so fresh and cached pictures pass through the same decoding. Every
 * path that ends the fetch goes through Finish, which hands out the picture, if there is one, and
 * marks the download done. The handles hear of the end only when Report is called.
 */
#include "ProfilePictureDownload.h"

#include <memory>

#include "GryContext.h"
#include "GryResourceManager.h"
#include "GryTextureOGLES2.h"
#include "GryTextureResourceLoader.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvResourceSet.h"
#include "ProfileTextureResource.h"
#include "QirPlatformImage.h"
#include "QirSocialProfile.h"
#include "QirWebDownloader.h"

namespace {

// Decodes the cache file into a texture that the renderer's resource manager
// holds under the cache id (so whatever asks the renderer for the texture by
// the picture's name gets this one, and a lost GL context can upload it again
// from the kept pixels); null when the file is not a picture of an acceptable
// size.
std::shared_ptr<GryTextureOGLES2> DecodeCacheFile(const NuvString& path, const NuvString& cacheId) {
    NuvFileInfo info;
    // The size is checked before anything is decoded. A file of exactly 4194304 bytes still
    // passes, as it does in OnData.
    if (!NuvFileSystem::GetFileInfo(path.c_str(), &info) ||
        int64_t(info.size) > ProfilePictureDownload::kMaxFileBytes)
        return nullptr;
    GryContext* root = GryContext::GetInstance();
    GryResourceManager* manager = root ? root->GetResourceManager() : nullptr;
    if (!manager) return nullptr;
    QirPlatformImage* image = QirPlatformImage::Create(path.c_str());
    std::shared_ptr<GryTextureOGLES2> texture;
    if (image->Load() && image->GetWidth() > 0 && image->GetHeight() > 0 &&
        image->GetWidth() <= ProfilePictureDownload::kMaxPictureSide &&
        image->GetHeight() <= ProfilePictureDownload::kMaxPictureSide) {
        // The loader gives four bytes a pixel.
        GryTextureSourceDesc desc;
        desc.format = GRY_TEXTURE_RGBA8888;
        desc.width = uint32_t(image->GetWidth());
        desc.height = uint32_t(image->GetHeight());
        desc.pixels = image->GetPixels().GetBuffer();
        desc.keep = 1;
        // The descriptor points into the image's own pixel buffer, so the image must not be
        // released before this call.
        texture = manager->Load<GryTextureOGLES2>(GryHashedString(cacheId.c_str(), 1), desc);
    }
    QirPlatformImage::Release(image);
    return texture;
}

}  // namespace

ProfilePictureDownload::ProfilePictureDownload(const NuvString& cacheId, const NuvString& url, int size,
                                               QirSocialProfile* profile)
    : m_size(size), m_cacheId(cacheId), m_url(url) {
    NuvString::Format(m_cacheFile, "%s%s", kCacheFolder, cacheId.c_str());
    NuvString::Format(m_partFile, "%s.part", m_cacheFile.c_str());
    if (profile) m_profiles.push_back(profile);
}

ProfilePictureDownload::~ProfilePictureDownload() {
    // The downloader goes first because its callbacks point at this object and write through
    // m_file.
    delete m_downloader;
    m_downloader = nullptr;
    // The file is still open here only if the transfer never reached OnFinished, so what it holds
    // is incomplete and is removed.
    if (m_file) {
        CloseFile();
        NuvFileSystem::Delete(m_partFile.c_str());
    }
    for (QirSocialProfile* profile : m_profiles) delete profile;
}

// Can run twice for one download: once for the request and again from OnFinished, when the cache
// file has just been put in place.
void ProfilePictureDownload::Start() {
    if (auto* loaded = NuvCast<ProfileTextureResource>(NuvResourceSet::FindGlobal(m_cacheId.c_str()))) {
        Finish(loaded);
        return;
    }
    NuvFileInfo info;
    if (!NuvFileSystem::GetFileInfo(m_cacheFile.c_str(), &info)) {
        if (m_downloaded) {
            Finish(nullptr);  // renamed away under us: give up rather than loop
            return;
        }
        StartDownload();
        return;
    }
    std::shared_ptr<GryTextureOGLES2> texture = DecodeCacheFile(m_cacheFile, m_cacheId);
    if (!texture) {
        // An error page or a damaged file: gone, so a later request fetches it again.
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "ProfilePictureDownload: %s is no picture, deleted",
               m_cacheFile.c_str());
        NuvFileSystem::Delete(m_cacheFile.c_str());
        Finish(nullptr);
        return;
    }
    Finish(new ProfileTextureResource(m_cacheId.c_str(), texture));
}

void ProfilePictureDownload::Join(QirSocialProfile* profile) {
    if (!profile) return;
    m_profiles.push_back(profile);
    // Finish has already gone over the list, so a late handle copies the picture from the first
    // one. If the fetch failed there is none to copy and the handle stays as it is.
    if (m_done) {
        NuvTextureResource* picture = m_profiles.front()->GetPicture();
        if (picture) profile->SetPicture(picture);
    }
}

void ProfilePictureDownload::Report() {
    for (QirSocialProfile* profile : m_profiles) profile->OnPictureDownloadDone();
}

// Null means that no picture was found; the download still counts as done, so its handles can be
// reported.
void ProfilePictureDownload::Finish(NuvTextureResource* picture) {
    if (picture) {
        for (QirSocialProfile* profile : m_profiles) profile->SetPicture(picture);
    }
    m_done = true;
}

void ProfilePictureDownload::StartDownload() {
    // The downloader is kept until the destructor, even after the transfer, since OnFinished runs
    // from its own event.
    if (m_downloader) return;
    m_downloader = new QirWebDownloader();
    m_downloader->ResponseReceived.AddMethod(this, &ProfilePictureDownload::OnResponse);
    m_downloader->DataReceived.AddMethod(this, &ProfilePictureDownload::OnData);
    m_downloader->DownloadFinished.AddMethod(this, &ProfilePictureDownload::OnFinished);
    m_downloader->Start(m_url.c_str());
}

void ProfilePictureDownload::OnData(const char* bytes, int length) {
    if (m_tooLarge || length <= 0) return;
    // With 4194000 bytes written, a block of 304 reaches the limit exactly and is kept, while a
    // block of 305 sets the flag and is dropped whole.
    if (m_written + length > kMaxFileBytes) {
        m_tooLarge = true;
        return;
    }
    // Opened with the first bytes, so an empty body creates no file and OnFinished treats it as a
    // failure.
    if (!m_file) {
        m_file = NuvFileSystem::Open(m_partFile.c_str(), "wb");
        if (!m_file) {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "ProfilePictureDownload: cannot write %s",
                   m_partFile.c_str());
            // The flag also stands for a failed open or write: it makes later blocks be ignored
            // and keeps OnFinished from using the file.
            m_tooLarge = true;
            return;
        }
    }
    if (NuvFileSystem::Write(bytes, 1, size_t(length), m_file) != size_t(length)) m_tooLarge = true;
    m_written += length;
}

void ProfilePictureDownload::CloseFile() {
    NuvFileSystem::Close(m_file);
    m_file = nullptr;
}

void ProfilePictureDownload::OnFinished(bool success) {
    // Noted first because CloseFile clears m_file.
    const bool wrote = m_file != nullptr;
    if (wrote) CloseFile();
    // Must be set before Start, which reads it to tell a first look at the cache from the one
    // after a transfer.
    m_downloaded = true;
    // The rename takes the destination first and is tried only after the other conditions hold. If
    // it fails, the part file is deleted below like that of any failed transfer.
    if (success && wrote && !m_tooLarge && NuvFileSystem::Rename(m_cacheFile.c_str(), m_partFile.c_str())) {
        Start();
        return;
    }
    if (wrote) NuvFileSystem::Delete(m_partFile.c_str());
    Finish(nullptr);
}
