#pragma once
// The platform side of a payload download.
//
// Download: GET of the payload's server path (10 seconds without progress
// ends it) into "<documents>/partial_downloads/<product_id>", digested with
// MD5 on the way. A status of 400 or above fails the download; progress
// increments are bytes / announced length, and none are reported when the
// length was not announced.
//
// Check: passes when the payload has no MD5, else when the 32 lower-case hex
// digits of the digest equal the first 32 characters of the payload's MD5.
//
// Installation by extraction: every entry of the archive (the engine's pack
// reader; names that would leave the destination are not listed by it) is
// copied to "<documents>/<destination path>/<entry>" in chunks of at most
// 1 MiB, one chunk per turn of the main loop. "cancelled" is tested before
// every entry and every chunk; a cancelled installation stops without a
// report and leaves the files already written. A file that is not an archive
// fails the installation. After the last entry the download is deleted.

#include <cstdint>

#include "NuvBundleFileTransfer.h"
#include "NuvHttpTransfer.h"
#include "NuvString.h"
#include "NuvVector.h"

class NuvStore;
class NuvStoreProduct;
class NuvStoreProductPayload;
class NuvStreamingPackFileDriver;
struct NuvFileHandle;

class NuviOSStorePayloadDownloaderImpl : public NuvHttpTransferListener {
public:
    static constexpr size_t kChunkSize = 1048576;
    // Longest a payload download may take from start to end (seconds).
    static constexpr float kDownloadTimeLimitSeconds = 30.0f * 60.0f;

    NuviOSStorePayloadDownloaderImpl();
    ~NuviOSStorePayloadDownloaderImpl() override;
    NuviOSStorePayloadDownloaderImpl(const NuviOSStorePayloadDownloaderImpl&) = delete;
    NuviOSStorePayloadDownloaderImpl& operator=(const NuviOSStorePayloadDownloaderImpl&) = delete;

    // Whether a connection was made. Refused for a product id that is not a
    // plain file name and for a destination that leaves the documents folder.
    bool DownloadPayload(NuvStoreProductPayload* payload, NuvStoreProduct* product, NuvStore* store);
    void Cancel();
    bool CheckPayloadIntegrity();
    // Starts the extraction; its steps run on the main loop. False (after a
    // report) when the archive cannot be read.
    bool InstallPayloadWithExtraction();
    // Moves the download to the destination path in place of any file there.
    bool InstallPayloadWithFileSwap();

    void OnHttpResponse(long status, int64_t contentLength) override;
    void OnHttpData(const char* bytes, size_t count) override;
    void OnHttpFailed(const NuvString& description, const NuvString& url) override;
    void OnHttpFinished() override;

    const NuvString& GetDownloadPath() const { return m_payloadDownloadPath; }

private:
    // One step of the extraction: open the next entry or copy one chunk.
    void ExtractStep();
    // Ends the extraction: buffer, entry, output and archive are let go.
    void CloseExtraction();
    void FailInstall(const NuvString& message);
    void CloseDownloadFile();
    NuvString DocumentsFile(const NuvString& relative) const;

    NuvStore* m_store = nullptr;
    NuvStoreProduct* m_product = nullptr;
    NuvStoreProductPayload* m_payload = nullptr;
    NuvString m_payloadDownloadPath;
    NuvHttpTransfer m_downloadConnection;
    NuvBundleFileTransfer m_bundleConnection;  // "bundle:" addresses (the sandbox's content)
    bool m_cancelled = false;
    bool m_ended = false;      // a final report was made
    void* m_md5Sum = nullptr;  // EVP_MD_CTX*
    int64_t m_expectedSize = 0;
    NuvFileHandle* m_downloadFile = nullptr;

    // Extraction.
    NuvStreamingPackFileDriver* m_archive = nullptr;
    NuvVector<NuvString> m_entries;
    size_t m_entryIndex = 0;
    void* m_entry = nullptr;
    NuvFileHandle* m_output = nullptr;
    int64_t m_entrySize = 0;
    int64_t m_entryCopied = 0;
    uint8_t* m_buffer = nullptr;
    NuvString m_destinationFolder;
};
