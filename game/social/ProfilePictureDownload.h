#pragma once
// One friend's picture being fetched: from the texture resource already
// loaded under the cache id, else from the cache file, else downloaded into
// the cache file first. Each profile handle joined to it gets the picture (when
// one was found); QirSocial::Update reports the handles once the download is
// done and then deletes it, with its handles, downloader and open file.
//
// The body is written to "<cache file>.part" and renamed over the cache file
// only when the transfer succeeded; a failed or oversized transfer leaves no
// file. A cache file that does not decode into a picture of at most
// kMaxPictureSide pixels a side is deleted, so the next request downloads it
// again. Main thread.

#include <cstdint>
#include <vector>

#include "NuvString.h"

struct NuvFileHandle;
class QirSocialProfile;
class QirWebDownloader;

class ProfilePictureDownload {
public:
    static constexpr const char* kCacheFolder = "cache:profile_images/";
    static constexpr int kMaxPictureSide = 1024;
    static constexpr int64_t kMaxFileBytes = 4 * 1024 * 1024;

    // Takes the profile handle (deleted with the download).
    ProfilePictureDownload(const NuvString& cacheId, const NuvString& url, int size,
                           QirSocialProfile* profile);
    virtual ~ProfilePictureDownload();
    ProfilePictureDownload(const ProfilePictureDownload&) = delete;
    ProfilePictureDownload& operator=(const ProfilePictureDownload&) = delete;

    void Start();
    // A further request for the same picture shares this download: the
    // handle (owned from now on) gets the same picture. A download that is
    // done already gives the handle its picture at once.
    void Join(QirSocialProfile* profile);
    // Calls OnPictureDownloadDone on every handle, in the order they came.
    void Report();

    bool IsDone() const { return m_done; }
    bool IsDownloading() const { return m_downloader != nullptr && !m_done; }
    const NuvString& GetCacheId() const { return m_cacheId; }
    const NuvString& GetCacheFilePath() const { return m_cacheFile; }

private:
    void StartDownload();
    void OnResponse() {}
    void OnData(const char* bytes, int length);
    void OnFinished(bool success);
    void CloseFile();
    void Finish(class NuvTextureResource* picture);

    bool m_done = false;
    [[maybe_unused]] int m_size;  // the size asked for; pictures come as the server sends them
    NuvString m_cacheId;
    NuvString m_cacheFile;
    NuvString m_partFile;
    NuvString m_url;
    std::vector<QirSocialProfile*> m_profiles;  // owned
    QirWebDownloader* m_downloader = nullptr;   // owned, made by StartDownload
    NuvFileHandle* m_file = nullptr;            // the part file while writing
    int64_t m_written = 0;
    bool m_tooLarge = false;
    bool m_downloaded = false;
};
