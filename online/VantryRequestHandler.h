// One transfer: names its address, supplies its body, receives the answer
// and learns how the transfer ended. The request manager calls the worker-side
// operations on the client's worker thread and ReportProgress and OnComplete on
// the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "NuvRuntimeType.h"
#include "NuvStream.h"
#include "NuvString.h"

class VantryOnlineServices;

class VantryRequestHandler : public NuvRuntimeType {
    NUV_RUNTIME_TYPE(VantryRequestHandler, NuvRuntimeType)
public:
    // Client-side error codes (the others are libcurl's and HTTP statuses).
    static constexpr int64_t kErrorOffline = 408;
    static constexpr int64_t kErrorCannotOpenTarget = 1001;
    static constexpr int64_t kErrorBadResponse = 1002;
    static constexpr int64_t kErrorPrepareFailed = 1003;
    static constexpr int64_t kErrorCannotStart = 1004;

    // The streams are borrowed; either may be null.
    VantryRequestHandler(NuvStream* receive, NuvStream* send) : m_receive(receive), m_send(send) {}
    ~VantryRequestHandler() override = default;

    // Worker thread.
    virtual size_t GetBodySize();
    virtual NuvString GetURL() = 0;
    virtual bool IsReady() { return true; }
    // A file download: given a longer total time than a server request.
    virtual bool IsDownload() const { return false; }
    // False fails the transfer before it starts (kErrorPrepareFailed).
    virtual bool Prepare(VantryOnlineServices* /*root*/) { return true; }
    // Bytes accepted; fewer than count aborts the transfer.
    virtual size_t OnReceivedData(const void* bytes, size_t count);
    virtual size_t ReadBody(void* buffer, size_t count);
    // Moves the body back to `offset` for a transfer sent again (a connection
    // that closed before the answer); false when the body cannot go back.
    bool RewindBody(int64_t offset);
    // Records the code and logs it; a missing network (no name resolves) is
    // logged once at the info level until a transfer succeeds again.
    virtual void OnAsyncReceivedError(int64_t code, const char* text);
    static bool IsOfflineCode(int64_t code);
    // A transfer was answered: the next missing network is told again.
    static void OnNetworkAnswered();
    virtual void OnAsyncReceivedSuccess();
    // After OnAsyncReceivedSuccess and then once a worker tick: false while
    // the completion step still has work that is spread over time (a paced
    // unpack). The handler is handed back once it returns true; the requests
    // queued behind it run meanwhile.
    virtual bool ContinueAsync() { return true; }
    virtual void OnProgress(double /*downloadTotal*/, double /*downloaded*/, double /*uploadTotal*/,
                            double /*uploaded*/) {}
    // Main thread.
    virtual void ReportProgress() {}
    virtual void OnComplete() {}

    int64_t GetError() const { return m_error; }
    void SetError(int64_t code) { m_error = code; }
    const NuvString& GetContentType() const { return m_contentType; }

protected:
    int64_t m_error = 0;
    NuvString m_contentType = "application/json";
    NuvStream* m_receive;
    NuvStream* m_send;
};
