/*
 * Sets up a backend request and owns its completion closure: the constructors settle the session
 * flag and body, the setters replace the closure, and InvokeCallback runs it without giving it up,
 * so it can run once per attempt.
 */
#include "VantryRequest.h"

#include "VantryClock.h"
#include "VantryUser.h"

namespace {
// Runs a completion with its request, if the request still exists.
class CompletionClosure : public NuvClosureBase {
public:
    CompletionClosure(std::weak_ptr<VantryRequest> request, std::function<void(VantryRequest&)> completion)
        : m_request(std::move(request)), m_completion(std::move(completion)) {}
    void Invoke() override {
        if (std::shared_ptr<VantryRequest> request = m_request.lock()) m_completion(*request);
    }

private:
    // Weak because the request owns this closure: a shared pointer here would form a cycle, and
    // neither would be freed.
    std::weak_ptr<VantryRequest> m_request;
    std::function<void(VantryRequest&)> m_completion;
};
}  // namespace

VantryRequest::VantryRequest(const NuvString& path) : m_flags(SIGNED | SESSION_SET), m_path(path) {}

VantryRequest::VantryRequest(const NuvString& path, const std::shared_ptr<VantryUser>& user)
    : m_flags(SIGNED), m_path(path), m_user(user) {
    if (m_user) {
        m_body.GetOrAddChild("session_id").SetValue(m_user->m_sessionId);
        m_flags |= SESSION_SET;
    }
}

VantryRequest::~VantryRequest() {
    delete m_completion;
}

void VantryRequest::SetCallback(NuvClosureBase* closure) {
    delete m_completion;
    m_completion = closure;
}

void VantryRequest::SetCompletion(std::function<void(VantryRequest&)> completion) {
    // The request must already be held by a shared pointer: before that, weak_from_this is empty
    // and the completion would never run.
    SetCallback(new CompletionClosure(weak_from_this(), std::move(completion)));
}

void VantryRequest::InvokeCallback() {
    if (m_completion) m_completion->Invoke();
}

void VantryRequest::SetRetryTime(int64_t seconds) {
    m_retryTime = VantryClock::Now() + seconds;
}
