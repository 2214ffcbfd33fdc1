#include "QirWebDownloader.h"

#include <climits>

#include "NuvHttpTransfer.h"
#include "NuvLog.h"
#include "NuvMainRunLoop.h"

// The platform side: one HTTP transfer over the main run loop, whose
// callbacks become the owner's events.
class QirPlatformWebDownloader : public NuvHttpTransferListener {
public:
    explicit QirPlatformWebDownloader(QirWebDownloader* downloader)
        : m_downloader(downloader), m_transfer(this) {}
    ~QirPlatformWebDownloader() override { Stop(); }

    void Start(const char* url) {
        Stop();
        m_transfer.SetTrustFile(QirWebDownloader::GetTrustFile());
        const NuvString address(url ? url : "");
        if (!address.empty() && m_transfer.Start(address, QirWebDownloader::kTimeoutSeconds, false)) return;
        if (address.empty())
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "QirWebDownloader: no address to download");
        // The failure reaches the owner as a failed connection would: later,
        // from the main loop, never from inside Start.
        NuvMainRunLoop::AddSource(this, [this] {
            NuvMainRunLoop::RemoveSource(this);
            m_downloader->DownloadFinished.Fire(false);
        });
    }

    void Stop() {
        m_transfer.Cancel();
        NuvMainRunLoop::RemoveSource(this);
    }

    void OnHttpResponse(long, int64_t) override { m_downloader->ResponseReceived.Fire(); }
    void OnHttpData(const char* bytes, size_t count) override {
        // Blocks larger than an int are handed on in pieces.
        while (count > 0) {
            const size_t piece = count > size_t(INT_MAX) ? size_t(INT_MAX) : count;
            m_downloader->DataReceived.Fire(bytes, int(piece));
            bytes += piece;
            count -= piece;
        }
    }
    void OnHttpFailed(const NuvString& description, const NuvString& url) override {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "QirWebDownloader: %s failed: %s", url.c_str(),
               description.c_str());
        m_downloader->DownloadFinished.Fire(false);
    }
    void OnHttpFinished() override { m_downloader->DownloadFinished.Fire(true); }

private:
    QirWebDownloader* m_downloader;  // the owner
    NuvHttpTransfer m_transfer;
};

namespace {
NuvString& TrustFile() {
    static NuvString path;
    return path;
}
}  // namespace

QirWebDownloader::QirWebDownloader() : m_platform(new QirPlatformWebDownloader(this)) {}

QirWebDownloader::~QirWebDownloader() {
    delete m_platform;
}

void QirWebDownloader::Start(const char* url) {
    m_platform->Start(url);
}

void QirWebDownloader::SetTrustFile(const NuvString& path) {
    TrustFile() = path;
}

const NuvString& QirWebDownloader::GetTrustFile() {
    return TrustFile();
}
