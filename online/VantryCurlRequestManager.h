// The request manager over libcurl's multi interface. Transfers run on the
// client's worker thread; each Tick starts at most one pending handler and then
// waits up to kPollMilliseconds on the running transfers' sockets.
//
// Only HTTPS is spoken, also across redirects (at most 5); the server's
// certificate and host name are verified against the given trust file, else the
// game server's (QirServiceEndpoints), else the bundle's "cert.pem", else the
// system's trust store.
#pragma once

#include <atomic>
#include <map>

#include <curl/curl.h>

#include "NuvMutex.h"
#include "NuvString.h"
#include "VantryRequestManager.h"

class VantryCurlRequestManager : public VantryRequestManager {
public:
    static constexpr int kPollMilliseconds = 75;
    static constexpr long kConnectTimeoutSeconds = 15;
    static constexpr long kMaxRedirects = 5;
    // Longest a transfer may take from start to end, however steadily data
    // arrives: a server request, and a file download.
    static constexpr long kRequestTimeLimitSeconds = 60;
    static constexpr long kDownloadTimeLimitSeconds = 30 * 60;

    // caFile: the trust file; empty takes the game server's
    // (QirServiceEndpoints), else "cert.pem" in the bundle folder.
    explicit VantryCurlRequestManager(const NuvString& caFile = NuvString());
    ~VantryCurlRequestManager() override;

    void Tick() override;
    // Also ends the transfers still running.
    void DropAll() override;

    // A transfer slower than bytesPerSecond for seconds is aborted (default 1
    // byte a second over 30 seconds).
    void SetLowSpeedLimit(long bytesPerSecond, long seconds);
    // The total time limits of transfers started from now on.
    void SetTimeLimits(long requestSeconds, long downloadSeconds);
    const NuvString& GetTrustFile() const { return m_caFile; }

protected:
    void StartTransfer(const VantryHandlerPtr& handler) override;

private:
    struct Transfer {
        VantryHandlerPtr handler;
        curl_slist* headers = nullptr;
    };

    void FinishTransfer(CURL* easy, CURLcode result);
    // Ends (failed, as timed out) the transfers still waiting for an answer
    // from a local server that answers nothing (QirLinuxReachability).
    void EndTransfersToASilentServer();
    // Removes and frees every running transfer (their handlers let go).
    void EndTransfers();
    static size_t WriteCallback(char* data, size_t size, size_t count, void* handler);
    static size_t ReadCallback(char* data, size_t size, size_t count, void* handler);
    static int SeekCallback(void* handler, curl_off_t offset, int origin);
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* handler);
    static int ProgressCallback(void* handler, curl_off_t downloadTotal, curl_off_t downloaded,
                                curl_off_t uploadTotal, curl_off_t uploaded);
    static int TimerCallback(CURLM* multi, long timeoutMs, void* manager);

    CURLM* m_multi = nullptr;
    long m_lastTimeout = -1;
    int m_running = 0;
    NuvMutex m_lock;
    std::map<CURL*, Transfer> m_transfers;
    NuvString m_caFile;
    long m_lowSpeedBytes = 1;
    long m_lowSpeedSeconds = 30;
    std::atomic<long> m_requestTimeLimit{kRequestTimeLimitSeconds};
    std::atomic<long> m_downloadTimeLimit{kDownloadTimeLimitSeconds};
};
