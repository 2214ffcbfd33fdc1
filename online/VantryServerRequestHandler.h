// Carries one attempt of a VantryRequest: builds the (signed) JSON body on the
// worker just before the transfer, parses the answer, and on the main thread
// runs the request's completion and then the server's error handlers.
#pragma once

#include <memory>

#include "NuvStreamMemory.h"
#include "VantryRequest.h"
#include "VantryRequestHandler.h"

class VantryServer;

class VantryServerRequestHandler : public VantryRequestHandler {
    NUV_RUNTIME_TYPE(VantryServerRequestHandler, VantryRequestHandler)
public:
    // Writes the id into the request.
    VantryServerRequestHandler(VantryServer* server, std::shared_ptr<VantryRequest> request,
                               uint64_t requestId);

    NuvString GetURL() override;
    bool IsReady() override;
    bool Prepare(VantryOnlineServices* root) override;
    size_t OnReceivedData(const void* bytes, size_t count) override;
    void OnAsyncReceivedError(int64_t code, const char* text) override;
    void OnAsyncReceivedSuccess() override;
    void OnComplete() override;

    const std::shared_ptr<VantryRequest>& GetRequest() const { return m_request; }
    // The body of the last Prepare.
    NuvString GetBodyText() const;

    // Envelope quoting: "" for empty, unchanged when it starts with '"', '[' or
    // '{', else wrapped in double quotes.
    static NuvString Quote(const NuvString& text);
    // Whether the bytes are one complete JSON object (and nothing but space after it).
    static bool IsCompleteJSONObject(const uint8_t* bytes, size_t count);

private:
    VantryServer* m_server;
    [[maybe_unused]] uint64_t m_requestId;
    NuvStreamMemory m_response;
    NuvStreamMemory m_body;
    std::shared_ptr<VantryRequest> m_request;
};
