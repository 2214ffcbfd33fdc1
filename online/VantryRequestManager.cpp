/*
 * Each handler moves from the pending queue to the in-flight list to the completed queue, and each
 * container has its own lock. Add fills the first, Tick moves one handler on and starts its
 * transfer, and the subclass reports the end through OnTransferSucceeded or OnTransferFailed,
 * which lead to Finish and then Deliver. The semaphore carries a signal for each pending handler,
 * so a Tick with nothing to start returns without touching the queue.
 */
#include "VantryRequestManager.h"

#include <algorithm>

VantryRequestManager::VantryRequestManager() {
    NuvSemaphore::Create(m_pendingSignal, 0);
}

VantryRequestManager::~VantryRequestManager() {
    NuvSemaphore::Destroy(m_pendingSignal);
}

void VantryRequestManager::Add(const VantryHandlerPtr& handler) {
    if (!handler) return;
    // Counted before it is queued: Deliver may otherwise hand it back first and take the unsigned
    // count below 0.
    ++m_outstanding;
    if (handler->GetError() != 0) {
        NuvMutexLock guard(m_completedLock);
        m_completed.push_back(handler);
        return;
    }
    {
        NuvMutexLock guard(m_pendingLock);
        m_pending.push_back(handler);
    }
    // Signalled after the push, so the Tick that takes this signal finds the handler in the queue.
    NuvSemaphore::Signal(m_pendingSignal);
}

void VantryRequestManager::Tick() {
    for (auto it = m_finishing.begin(); it != m_finishing.end();) {
        if ((*it)->ContinueAsync()) {
            // Finish comes before the erase because it receives a reference to the pointer held in
            // this list node.
            Finish(*it);
            it = m_finishing.erase(it);
        } else {
            ++it;
        }
    }
    if (!NuvSemaphore::TryWait(m_pendingSignal)) return;
    // The first ready handler in the order they were added: one waiting out
    // its retry time lets those behind it pass, while handlers held back
    // together (the server busy) still go out in their order.
    std::deque<VantryHandlerPtr> waiting;
    {
        NuvMutexLock guard(m_pendingLock);
        // Works on a copy so that IsReady, which may take other locks, runs without the pending
        // lock and does not hold up Add.
        waiting = m_pending;
    }
    VantryHandlerPtr handler;
    for (const VantryHandlerPtr& candidate : waiting) {
        if (candidate->IsReady()) {
            handler = candidate;
            break;
        }
    }
    if (!handler) {
        // The handler stays queued, so its signal is given back. An empty copy means DropAll left
        // signals behind; those are used up here.
        if (!waiting.empty()) NuvSemaphore::Signal(m_pendingSignal);  // asked again next tick
        return;
    }
    {
        // Only this thread takes handlers out, so the one found is still there.
        NuvMutexLock guard(m_pendingLock);
        m_pending.erase(std::find(m_pending.begin(), m_pending.end(), handler));
    }
    {
        NuvMutexLock guard(m_inFlightLock);
        // Listed before Prepare, so that a failed Prepare goes through Finish like a failed
        // transfer.
        m_inFlight.push_back(handler);
    }
    if (!handler->Prepare(m_root)) {
        OnTransferFailed(handler, VantryRequestHandler::kErrorPrepareFailed,
                         "the request could not be prepared");
        return;
    }
    StartTransfer(handler);
}

void VantryRequestManager::Finish(const VantryHandlerPtr& handler) {
    {
        NuvMutexLock guard(m_inFlightLock);
        m_inFlight.remove(handler);
    }
    NuvMutexLock guard(m_completedLock);
    m_completed.push_back(handler);
}

void VantryRequestManager::OnTransferSucceeded(const VantryHandlerPtr& handler) {
    VantryRequestHandler::OnNetworkAnswered();
    handler->OnAsyncReceivedSuccess();
    // The first completion step is tried at once; Tick repeats it only if it has more to do.
    if (handler->ContinueAsync())
        Finish(handler);
    else
        m_finishing.push_back(handler);
}

void VantryRequestManager::OnTransferFailed(const VantryHandlerPtr& handler, int64_t code, const char* text) {
    handler->OnAsyncReceivedError(code, text);
    Finish(handler);
}

void VantryRequestManager::Deliver() {
    {
        NuvMutexLock guard(m_inFlightLock);
        for (const VantryHandlerPtr& handler : m_inFlight) handler->ReportProgress();
    }
    NuvMutexLock guard(m_completedLock);
    while (!m_completed.empty()) {
        // This copy keeps the handler alive through OnComplete after its queue entry is gone.
        VantryHandlerPtr handler = m_completed.front();
        m_completed.pop_front();
        handler->OnComplete();
        --m_outstanding;
    }
}

void VantryRequestManager::DropAll() {
    std::deque<VantryHandlerPtr> pending, completed;
    std::list<VantryHandlerPtr> inFlight;
    {
        NuvMutexLock guard(m_pendingLock);
        pending.swap(m_pending);
    }
    {
        NuvMutexLock guard(m_inFlightLock);
        inFlight.swap(m_inFlight);
    }
    {
        NuvMutexLock guard(m_completedLock);
        completed.swap(m_completed);
    }
    m_finishing.clear();
    m_outstanding = 0;
    // The handlers go here, outside the locks (a request's last owner may be
    // one of them).
}

std::vector<VantryHandlerPtr> VantryRequestManager::GetInFlight() {
    NuvMutexLock guard(m_inFlightLock);
    return std::vector<VantryHandlerPtr>(m_inFlight.begin(), m_inFlight.end());
}

size_t VantryRequestManager::GetInFlightCount() {
    NuvMutexLock guard(m_inFlightLock);
    return m_inFlight.size();
}

size_t VantryRequestManager::GetPendingCount() {
    NuvMutexLock guard(m_pendingLock);
    return m_pending.size();
}
