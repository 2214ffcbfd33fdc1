// One call to the backend: a path, an optional user, flags, a JSON body and,
// once answered, a response tree and an error code. Held by shared pointer;
// the completion runs on the main thread after every attempt.
//
//     auto request = std::make_shared<VantryRequest>("/user/login");
//     request->GetBody().GetOrAddChild("email_auth").GetOrAddChild("email").SetValue(email);
//     request->SetCompletion([](VantryRequest& r) { if (r.GetError() == 0) ... });
//     server->Send(request);
#pragma once

#include <functional>
#include <memory>

#include "NuvClosure.h"
#include "NuvDataTree.h"
#include "NuvString.h"

class VantryUser;

class VantryRequest : public std::enable_shared_from_this<VantryRequest> {
public:
    enum Flags {
        SIGNED = 1,       // nonce added and the body wrapped in the signed envelope
        SESSION_SET = 2,  // "session_id" is already decided
        RETRYABLE = 4,    // failures 7, 502, 503 (and lost connections) are sent again
        // Refused for a session the server forgot or ended (1100, 1101): sent
        // again, once, when the sign-in that the refusal starts has landed
        // (for the commands that a sign-in does not repeat by itself).
        AFTER_SIGN_IN = 8,
    };

    // Signed, session set, no user.
    explicit VantryRequest(const NuvString& path);
    // Signed, made on behalf of the user: a user sets "session_id" to its
    // session now; without one the session is added when the request is sent.
    VantryRequest(const NuvString& path, const std::shared_ptr<VantryUser>& user);
    ~VantryRequest();
    VantryRequest(const VantryRequest&) = delete;
    VantryRequest& operator=(const VantryRequest&) = delete;

    // Takes the closure (runs once per attempt).
    void SetCallback(NuvClosureBase* closure);
    // A completion that receives the request; it does not keep the request alive.
    void SetCompletion(std::function<void(VantryRequest&)> completion);
    void InvokeCallback();
    // Retry time = now + seconds.
    void SetRetryTime(int64_t seconds);

    int GetFlags() const { return m_flags; }
    void SetFlags(int flags) { m_flags = flags; }
    const NuvString& GetPath() const { return m_path; }
    NuvDataTree& GetBody() { return m_body; }
    int GetError() const { return m_error; }
    void SetError(int error) { m_error = error; }
    uint64_t GetRequestId() const { return m_requestId; }
    void SetRequestId(uint64_t id) { m_requestId = id; }
    int64_t GetRetryTime() const { return m_retryTime; }
    NuvDataTreeListener& GetResponse() { return m_response; }
    const std::shared_ptr<VantryUser>& GetUser() const { return m_user; }

private:
    int m_flags;
    NuvString m_path;
    NuvDataTree m_body;
    int m_error = 0;
    uint64_t m_requestId = 0;
    int64_t m_retryTime = 0;
    std::shared_ptr<VantryUser> m_user;
    NuvDataTreeListener m_response;
    NuvClosureBase* m_completion = nullptr;
};
