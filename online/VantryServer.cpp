#include "VantryServer.h"

#include "NuvLog.h"
#include "QirServiceEndpoints.h"
#include "VantryClock.h"
#include "VantryServerRequestHandler.h"

VantryServer::VantryServer(std::shared_ptr<VantryRequestManager> manager, const NuvString& baseAddress,
                           const NuvString& gameId)
    : m_baseAddress(baseAddress + "/" + gameId), m_manager(std::move(manager)) {}

VantryServer::~VantryServer() = default;

NuvString VantryServer::GetBaseAddress() {
    NuvMutexLock guard(m_addressLock);
    return m_baseAddress;
}

bool VantryServer::IsRetryableCode(int64_t code) {
    return code == 7 || code == 52 || code == 56 || code == 502 || code == 503;
}

uint64_t VantryServer::Send(const std::shared_ptr<VantryRequest>& request) {
    const int64_t seconds = VantryClock::Now() - kIdEpoch;
    const uint64_t id = (uint64_t(seconds) << 8) | (m_counter % 255);
    ++m_counter;
    auto handler = std::make_shared<VantryServerRequestHandler>(this, request, id);
    if (!m_online) handler->OnAsyncReceivedError(VantryRequestHandler::kErrorOffline, "offline");
    if (m_manager) m_manager->Add(handler);
    return id;
}

void VantryServer::SetOnline(bool online) {
    if (online == m_online) return;
    m_online = online;
    if (!online) return;
    auto handshake = std::make_shared<VantryRequest>("/handshake");
    handshake->SetFlags(VantryRequest::SIGNED | VantryRequest::SESSION_SET | VantryRequest::RETRYABLE);
    handshake->SetCompletion([this](VantryRequest& answered) {
        const NuvDataTree& address = answered.GetResponse().FindChild("address");
        m_addressReceived = address.IsValid() && address.GetKind() == NuvDataTree::KIND_VALUE;
        if (!m_addressReceived) return;
        // An address the transfers would misread (a NUL that would cut it, a
        // query or a fragment in front of every request's path, user
        // information, port 0) is not taken: requests stay on the address they
        // had. The server still answered with one, so its requests run one at
        // a time all the same.
        const std::string text(address.GetValueView());
        std::string base, problem;
        if (!QirServiceEndpoints::ReadRequestBase(text, base, problem)) {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
                   "VantryServer: the handshake's address %s; requests stay on %s", problem.c_str(),
                   GetBaseAddress().c_str());
            return;
        }
        NuvMutexLock guard(m_addressLock);
        m_baseAddress = base.c_str();
    });
    m_handshake = handshake;
    Send(handshake);
}

void VantryServer::Bind(VantryOnlineServices* root) {
    m_root = root;
    for (int64_t code : {7, 52, 56, 502, 503})
        AddErrorHandler(code, ErrorHandler(this, &VantryServer::OnRetryableError));
}

void VantryServer::AddErrorHandler(int64_t code, const ErrorHandler& handler) {
    NuvMutexLock guard(m_handlersLock);
    m_handlers.push_back({code, handler});
}

void VantryServer::RemoveErrorHandler(int64_t code, const ErrorHandler& handler) {
    NuvMutexLock guard(m_handlersLock);
    m_handlers.remove_if(
        [&](const HandlerEntry& entry) { return entry.code == code && entry.handler == handler; });
}

void VantryServer::OnRequestFinished(int64_t error, const std::shared_ptr<VantryRequest>& request) {
    if (error == 0) {
        m_backoff = 0;  // the backend answers again
        return;
    }
    // A copy, so that a handler may remove itself.
    std::list<HandlerEntry> handlers;
    {
        NuvMutexLock guard(m_handlersLock);
        handlers = m_handlers;
    }
    for (const HandlerEntry& entry : handlers) {
        if (entry.code == error) entry.handler.Invoke(error, request);
    }
    // A handshake that got no answer at all (a name that did not resolve, a
    // time-out) is tried again like a retryable request, while the network
    // stays up: without it the player stays signed out for the session.
    const bool noAnswer = error > 0 && error < 100;  // libcurl's codes; HTTP statuses start at 100
    if (noAnswer && !IsRetryableCode(error) && request == m_handshake.lock())
        OnRetryableError(error, request);
}

void VantryServer::OnRetryableError(int64_t, std::shared_ptr<VantryRequest> request) {
    m_backoff = m_backoff == 0 ? 1 : m_backoff * 2;
    if (m_backoff > kMaxBackoff) m_backoff = kMaxBackoff;
    if (!m_online || !(request->GetFlags() & VantryRequest::RETRYABLE)) return;
    request->SetRetryTime(m_backoff);
    Send(request);
}

bool VantryServer::IsBusy() {
    if (!m_addressReceived || !m_manager) return false;
    for (const VantryHandlerPtr& handler : m_manager->GetInFlight()) {
        if (handler->IsA(VantryServerRequestHandler::GetStaticTypeToken())) return true;
    }
    return false;
}
