/*
 * Send creates a handler for each attempt, so a repeated request gets a new one. On the worker,
 * IsReady holds it back until its turn, Prepare fills m_body, and received bytes gather in
 * m_response until OnAsyncReceivedSuccess parses them into the request. The outcome is kept both
 * in m_error, for the server's error handlers, and in the request, for its completion, so the two
 * must be set together.
 */
#include "VantryServerRequestHandler.h"

#include <openssl/rand.h>

#include <cctype>

#include "NuvJSONFlexParser.h"
#include "NuvLog.h"
#include "VantryAppVersion.h"
#include "VantryClock.h"
#include "VantryDebugService.h"
#include "VantryHex.h"
#include "VantryOnlineServices.h"
#include "VantryServer.h"
#include "VantrySignedEnvelope.h"
#include "VantryUser.h"

VantryServerRequestHandler::VantryServerRequestHandler(VantryServer* server,
                                                       std::shared_ptr<VantryRequest> request,
                                                       uint64_t requestId)
    : VantryRequestHandler(nullptr, nullptr),
      m_server(server),
      m_requestId(requestId),
      m_response(256, -1),
      m_body(256, -1),
      m_request(std::move(request)) {
    // The base is built before these members exist, so it is given null pointers first and the
    // real streams here.
    m_receive = &m_response;
    m_send = &m_body;
    m_request->SetRequestId(requestId);
}

NuvString VantryServerRequestHandler::GetURL() {
    const NuvString& path = m_request->GetPath();
    // A path such as "/settings/get" is added to the server's base address, read at this call, so
    // queued requests follow an address the handshake has changed.
    if (NuvString::StartsWith(path, "http", 1)) return path;
    return m_server->GetBaseAddress() + path;
}

bool VantryServerRequestHandler::IsReady() {
    // This handler is still pending when asked, so it does not count itself as the one in flight.
    if (m_server->IsBusy()) return false;
    return m_request->GetRetryTime() == 0 || VantryClock::Now() >= m_request->GetRetryTime();
}

NuvString VantryServerRequestHandler::Quote(const NuvString& text) {
    return VantrySignedEnvelope::Quote(text);
}

bool VantryServerRequestHandler::Prepare(VantryOnlineServices* root) {
    // The fields below go into a copy: the request may be sent again, and each attempt needs its
    // own nonce and the current session.
    NuvDataTree body(m_request->GetBody());
    body.GetOrAddChild("app_version").SetValue(VantryAppVersion::Get());
    if (root) {
        if (std::shared_ptr<VantryDebugService> debug = root->GetService<VantryDebugService>()) {
            if (!debug->GetDeviceId().empty()) body.GetOrAddChild("device_id").SetValue(debug->GetDeviceId());
        }
    }
    // With SESSION_SET the body's session_id is left as the caller made it; a request without a
    // user gets none added.
    if (!(m_request->GetFlags() & VantryRequest::SESSION_SET) && m_request->GetUser())
        body.GetOrAddChild("session_id").SetValue(m_request->GetUser()->m_sessionId);
    const bool isSigned = (m_request->GetFlags() & VantryRequest::SIGNED) != 0;
    if (isSigned) {
        uint8_t nonce[32];
        if (RAND_bytes(nonce, sizeof(nonce)) != 1) {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR,
                   "VantryServerRequestHandler::Prepare() no random nonce");
            // Returning false makes Tick fail the handler with kErrorPrepareFailed, so nothing is
            // sent unsigned.
            return false;
        }
        body.GetOrAddChild("nonce").SetValue(VantryHexLower(nonce, sizeof(nonce)));
    }
    NuvStreamMemory json(1024, -1);
    if (!body.WriteJSON(&json)) return false;
    m_body.Clear();
    if (isSigned) {
        VantrySecureDigest* signer = root ? root->GetSecureDigest().get() : nullptr;
        // The digest covers exactly the JSON bytes appended below; writing the tree again or
        // changing it after this point would break the match.
        if (!signer || !signer->Reset() || !signer->Update(json.GetBuffer(), json.GetLength())) return false;
        const NuvString hash = signer->FinalHex();
        if (hash.empty()) return false;
        m_body.Reserve(json.GetLength() + 128);
        const NuvString head = VantrySignedEnvelope::Head(root->GetConfiguration().applicationKey, hash);
        m_body.Append(head.data(), head.length());
        m_body.Append(json.GetBuffer(), json.GetLength());
        // Closes the envelope object that the head opened, with the signed JSON as its last value.
        m_body.Append("}", 1);
    } else {
        m_body.Append(json.GetBuffer(), json.GetLength());
    }
    m_body.Rewind();
    m_response.Clear();
    return true;
}

NuvString VantryServerRequestHandler::GetBodyText() const {
    return NuvString(reinterpret_cast<const char*>(m_body.GetBuffer()), m_body.GetLength());
}

size_t VantryServerRequestHandler::OnReceivedData(const void* bytes, size_t count) {
    // The limit is 1048576 bytes: with 1048000 held, a chunk of 576 still fits and one of 577 is
    // refused.
    if (m_response.GetLength() + count > VantryServer::kMaxResponseBytes) return 0;  // aborts the transfer
    return VantryRequestHandler::OnReceivedData(bytes, count);
}

void VantryServerRequestHandler::OnAsyncReceivedError(int64_t code, const char* text) {
    VantryRequestHandler::OnAsyncReceivedError(code, text);
    m_request->SetError(int(code));
    m_response.Clear();
}

bool VantryServerRequestHandler::IsCompleteJSONObject(const uint8_t* bytes, size_t count) {
    return VantrySignedEnvelope::IsOneJSONObject(
        std::string_view(reinterpret_cast<const char*>(bytes), count));
}

void VantryServerRequestHandler::OnAsyncReceivedSuccess() {
    m_response.Rewind();
    NuvDataTreeListener& tree = m_request->GetResponse();
    // Assigning through this reference replaces only the tree's data, which may still hold the
    // answer to an earlier attempt.
    NuvDataTree& content = tree;
    content = NuvDataTree();
    tree.Parse(NuvDataTreeListener::ParseFunction(nullptr), &m_response);  // resets the listener's state
    bool parsed = IsCompleteJSONObject(m_response.GetBuffer(), m_response.GetLength()) &&
                  NuvJSONFlexParser::Parse(&m_response, &tree, 0);
    if (!parsed) {
        content = NuvDataTree();  // nothing of a broken answer is kept
        // The transfer itself succeeded, so the handler still finishes through
        // OnTransferSucceeded, but its completion sees this error.
        VantryRequestHandler::OnAsyncReceivedError(kErrorBadResponse, "the response is not a JSON object");
        m_request->SetError(int(kErrorBadResponse));
        return;
    }
    m_request->SetError(0);
    // The backend can report failure inside a well-formed answer: {"error":{"code":503}} turns the
    // request into a failed one with code 503, which the retry handler then treats like an HTTP
    // 503. The parsed tree is kept for the completion to read.
    const NuvDataTree& code = tree.FindChild("error").FindChild("code");
    int64_t value = 0;
    if (code.IsValid() && code.GetInt64(value)) {
        m_error = value;
        m_request->SetError(int(value));
    }
}

void VantryServerRequestHandler::OnComplete() {
    // The completion runs first because OnRequestFinished may send the same request again, which
    // writes a new id into it.
    m_request->InvokeCallback();
    m_server->OnRequestFinished(m_error, m_request);
}
