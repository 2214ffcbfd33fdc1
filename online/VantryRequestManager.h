// Queues transfers, starts them on the worker thread when they are ready (one
// per tick), tracks them in flight and hands finished ones back on the main
// thread in Deliver.
#pragma once

#include <atomic>
#include <deque>
#include <list>
#include <memory>
#include <vector>

#include "NuvMutex.h"
#include "NuvSemaphore.h"
#include "VantryRequestHandler.h"

class VantryOnlineServices;

typedef std::shared_ptr<VantryRequestHandler> VantryHandlerPtr;

class VantryRequestManager {
public:
    VantryRequestManager();
    virtual ~VantryRequestManager();
    VantryRequestManager(const VantryRequestManager&) = delete;
    VantryRequestManager& operator=(const VantryRequestManager&) = delete;

    // Any thread. A handler that already carries an error goes straight to the
    // completed queue.
    void Add(const VantryHandlerPtr& handler);
    // Worker: continues the completion steps of succeeded handlers, then
    // starts at most one pending handler: the first one ready, in the order
    // they were added.
    virtual void Tick();
    // Main thread: progress of the handlers in flight, then OnComplete of every
    // finished one (also of those finished during the loop).
    virtual void Deliver();

    void SetRoot(VantryOnlineServices* root) { m_root = root; }
    std::vector<VantryHandlerPtr> GetInFlight();
    size_t GetInFlightCount();
    size_t GetPendingCount();
    // The client is going away (its worker has stopped): every handler held
    // here is let go in whatever state it is, and with it its request, the
    // request's user and body; nothing is delivered. The count is 0 after.
    virtual void DropAll();
    // Any thread: the handlers added and not yet handed back by Deliver
    // (waiting, in flight, or finished and about to be delivered). A handler
    // added by another's OnComplete is counted before that one leaves, so the
    // count never passes through 0 while a chain of requests goes on.
    size_t GetOutstandingCount() const { return m_outstanding.load(); }

protected:
    // Worker: begins the transfer; the subclass later reports its end.
    virtual void StartTransfer(const VantryHandlerPtr& handler) = 0;
    void OnTransferSucceeded(const VantryHandlerPtr& handler);
    void OnTransferFailed(const VantryHandlerPtr& handler, int64_t code, const char* text);

    VantryOnlineServices* m_root = nullptr;

private:
    void Finish(const VantryHandlerPtr& handler);

    NuvSemaphore m_pendingSignal;
    NuvMutex m_pendingLock;
    std::deque<VantryHandlerPtr> m_pending;
    NuvMutex m_inFlightLock;
    std::list<VantryHandlerPtr> m_inFlight;
    // Succeeded handlers whose completion step goes on (worker only); they
    // stay in flight until it ends.
    std::list<VantryHandlerPtr> m_finishing;
    NuvMutex m_completedLock;
    std::deque<VantryHandlerPtr> m_completed;
    std::atomic<size_t> m_outstanding{0};
};
