#pragma once
// The platform side of a JSON connection: runs the GET (no cached answers,
// 60 seconds), gathers the body and hands the parsed document to the owning
// connection's delegate. A status of 400 or above is reported as "Host
// uncontactable" when the response arrives, and its body is never delivered.

#include "NuvBundleFileTransfer.h"
#include "NuvHttpTransfer.h"
#include "NuvString.h"
#include "NuvVector.h"

class NuvStoreJSONConnection;

class NuviOSStoreJSONConnectionImpl : public NuvHttpTransferListener {
public:
    explicit NuviOSStoreJSONConnectionImpl(NuvStoreJSONConnection* connection);
    ~NuviOSStoreJSONConnectionImpl() override;

    void SendRequest(const NuvString& url);
    void SetTrustedHosts(const NuvVector<NuvString>& hosts);
    // Cancels the running request and forgets it.
    void Stop();

    void OnHttpResponse(long status, int64_t contentLength) override;
    void OnHttpData(const char* bytes, size_t count) override;
    void OnHttpFailed(const NuvString& description, const NuvString& url) override;
    void OnHttpFinished() override;

private:
    NuvString m_receivedData;
    bool m_errorStatusReceived = false;
    bool m_hasTrustedHosts = false;
    NuvVector<NuvString> m_trustedHosts;
    NuvStoreJSONConnection* m_storeConnection;  // the owner, not retained
    NuvHttpTransfer m_urlConnection;
    NuvBundleFileTransfer m_bundleConnection;
};
