#include "VantryRequestManager.h"

VantryRequestManager::VantryRequestManager() {
    NuvSemaphore::Create(m_pendingSignal, 0);
}

VantryRequestManager::~VantryRequestManager() {
    NuvSemaphore::Destroy(m_pendingSignal);
}

void VantryRequestManager::Add(const VantryHandlerPtr& handler) {
    if (!handler) return;
    ++m_outstanding;
    Enqueue(handler);
}

void VantryRequestManager::Enqueue(const VantryHandlerPtr& handler) {
    if (handler->GetError() != 0) {
        NuvMutexLock guard(m_completedLock);
        m_completed.push_back(handler);
        return;
    }
    {
        NuvMutexLock guard(m_pendingLock);
        m_pending.push_back(handler);
    }
    NuvSemaphore::Signal(m_pendingSignal);
}

void VantryRequestManager::Tick() {
    for (auto it = m_finishing.begin(); it != m_finishing.end();) {
        if ((*it)->ContinueAsync()) {
            Finish(*it);
            it = m_finishing.erase(it);
        } else {
            ++it;
        }
    }
    if (!NuvSemaphore::TryWait(m_pendingSignal)) return;
    VantryHandlerPtr handler;
    {
        NuvMutexLock guard(m_pendingLock);
        if (m_pending.empty()) return;
        handler = m_pending.front();
        m_pending.pop_front();
    }
    if (!handler->IsReady()) {
        Enqueue(handler);  // to the back: the handlers behind it get their turn
        return;
    }
    {
        NuvMutexLock guard(m_inFlightLock);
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
