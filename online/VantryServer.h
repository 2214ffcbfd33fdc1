// The backend endpoint: numbers and sends requests, follows the network state,
// performs the handshake, dispatches error codes to handlers and sends failed
// retryable requests again after a growing delay.
//
// Thread use: Send, SetOnline, the error handlers and the retry run on the main
// thread; Bind, IsBusy and the handlers' worker operations on the worker.
#pragma once

#include <atomic>
#include <list>
#include <memory>

#include "NuvMutex.h"
#include "NuvString.h"
#include "VantryDelegate.h"
#include "VantryRequest.h"
#include "VantryRequestManager.h"

class VantryOnlineServices;

class VantryServer {
public:
    typedef VantryDelegate<void, int64_t, std::shared_ptr<VantryRequest>> ErrorHandler;
    // The wall-clock origin of request ids.
    static constexpr int64_t kIdEpoch = 1325329200;
    static constexpr int kMaxBackoff = 128;
    // Response bodies larger than this fail the request.
    static constexpr size_t kMaxResponseBytes = 1 << 20;

    VantryServer(std::shared_ptr<VantryRequestManager> manager, const NuvString& baseAddress,
                 const NuvString& gameId);
    ~VantryServer();

    // Main thread. Offline: the request completes in the next pump with 408.
    uint64_t Send(const std::shared_ptr<VantryRequest>& request);
    // Main thread. Going online sends the handshake.
    void SetOnline(bool online);
    // Worker, once: stores the root and installs the retry handler.
    void Bind(VantryOnlineServices* root);

    void AddErrorHandler(int64_t code, const ErrorHandler& handler);
    void RemoveErrorHandler(int64_t code, const ErrorHandler& handler);
    // Main thread, after a request's completion.
    void OnRequestFinished(int64_t error, const std::shared_ptr<VantryRequest>& request);

    // After a handshake that supplied an address, server requests run one at a time.
    bool IsBusy();
    bool IsOnline() const { return m_online; }
    bool HasAddress() const { return m_addressReceived; }
    NuvString GetBaseAddress();
    int GetBackoff() const { return m_backoff; }
    VantryOnlineServices* GetRoot() const { return m_root; }
    const std::shared_ptr<VantryRequestManager>& GetRequestManager() const { return m_manager; }

    // Retried when retryable: could not connect (7), lost connection (52, 56),
    // bad gateway (502), unavailable (503).
    static bool IsRetryableCode(int64_t code);

private:
    void OnRetryableError(int64_t code, std::shared_ptr<VantryRequest> request);

    struct HandlerEntry {
        int64_t code;
        ErrorHandler handler;
    };

    NuvMutex m_addressLock;
    NuvString m_baseAddress;
    uint64_t m_counter = 1;
    std::atomic<bool> m_online{false};
    std::atomic<bool> m_addressReceived{false};
    int m_backoff = 0;
    std::weak_ptr<VantryRequest> m_handshake;  // the latest one (main thread)
    NuvMutex m_handlersLock;  // the worker installs the retry handler while the main thread may add its own
    std::list<HandlerEntry> m_handlers;
    VantryOnlineServices* m_root = nullptr;
    std::shared_ptr<VantryRequestManager> m_manager;
};
