#pragma once
// One HTTP GET over libcurl's multi interface, driven by the main run loop:
// callbacks arrive on the main thread, from NuvMainRunLoop::RunOnce, never
// from inside libcurl, so a listener may cancel or delete its transfer in any
// callback.
//
//     NuvHttpTransfer transfer(this);
//     if (!transfer.Start(url, 10.0f, false)) ...;   // logged already
//     // OnHttpResponse once, OnHttpData any number of times, then exactly
//     // one of OnHttpFinished or OnHttpFailed.

#include <cstddef>
#include <cstdint>
#include <string>

#include "NuvString.h"
#include "NuvVector.h"

class NuvHttpTransferListener {
public:
    virtual ~NuvHttpTransferListener() = default;
    // The response head: HTTP status and the announced body length (-1 when
    // the server gave none).
    virtual void OnHttpResponse(long status, int64_t contentLength) = 0;
    virtual void OnHttpData(const char* bytes, size_t count) = 0;
    // The connection failed: a readable description and the failing URL.
    virtual void OnHttpFailed(const NuvString& description, const NuvString& url) = 0;
    virtual void OnHttpFinished() = 0;
};

class NuvHttpTransfer {
public:
    // The listener is borrowed and must outlive the transfer.
    explicit NuvHttpTransfer(NuvHttpTransferListener* listener);
    // Cancels a running transfer without any callback.
    ~NuvHttpTransfer();
    NuvHttpTransfer(const NuvHttpTransfer&) = delete;
    NuvHttpTransfer& operator=(const NuvHttpTransfer&) = delete;

    // Starts a GET. timeoutSeconds bounds the connection set-up, any stall
    // without data and, unless SetTimeLimit chose otherwise, the whole
    // transfer: a reply that trickles in fails (OnHttpFailed) once the limit
    // passes. noCache asks caches on the way for a fresh answer. A host in
    // trustedHosts is accepted with whatever certificate it presents. False
    // (with an error log) when the request could not be made.
    bool Start(const NuvString& url, float timeoutSeconds, bool noCache,
               const NuvVector<NuvString>* trustedHosts = nullptr);
    // Stops the transfer; no callback follows.
    void Cancel();
    bool IsRunning() const { return m_handle != nullptr; }
    // The certificate authorities (a PEM file) that HTTPS answers of later
    // Starts must chain to; empty (the default) uses the game server's trust
    // file for its addresses (QirServiceEndpoints) and the system's otherwise.
    void SetTrustFile(const NuvString& path) { m_trustFile = path; }
    // Seconds that later Starts may take from start to end, however steadily
    // data arrives (a file download needs longer than its stall time-out);
    // 0 (the default) takes Start's timeoutSeconds.
    void SetTimeLimit(float seconds) { m_timeLimit = seconds; }
    // Whether later Starts follow redirects (the default) or end at the first
    // answer, a redirect too; RedirectLocation then names where it points.
    void SetFollowRedirects(bool follow) { m_followRedirects = follow; }
    // The address the last finished answer redirects to (empty for none).
    const NuvString& RedirectLocation() const { return m_redirect; }
    // Shortens every later transfer's total time to at most seconds (0, the
    // default, leaves them as their owners chose): tests of the owners use
    // it to see a slow reply fail quickly.
    static void SetTimeLimitCap(float seconds);

    // The platform's short text for an HTTP status ("not found" for 404).
    static const char* StatusText(long status);

    // Pumps every running transfer once (the run loop does this; tests that
    // drive transfers by hand may call it).
    static void PumpAll();

private:
    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    void Dispatch();

    NuvHttpTransferListener* m_listener;
    void* m_handle = nullptr;   // CURL*
    void* m_headers = nullptr;  // curl_slist*
    NuvString m_url;
    NuvString m_trustFile;
    NuvString m_redirect;
    float m_timeLimit = 0.0f;
    bool m_followRedirects = true;
    std::string m_pending;  // bytes received since the last dispatch (binary: not a NuvString)
    bool m_responded = false;
    bool m_done = false;
    int m_result = 0;  // CURLcode once done
    char m_error[256] = {};
};
