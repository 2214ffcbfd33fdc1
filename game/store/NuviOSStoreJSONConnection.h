#pragma once
// The platform's JSON connection over an HTTP transfer.

#include "NuvStoreJSONConnection.h"

class NuviOSStoreJSONConnectionImpl;

class NuviOSStoreJSONConnection : public NuvStoreJSONConnection {
public:
    explicit NuviOSStoreJSONConnection(NuvStoreConnectionDelegate* delegate);
    ~NuviOSStoreJSONConnection() override;

    // Makes a connection and sends the request (with the trusted hosts, when
    // given). The caller owns the connection.
    static NuviOSStoreJSONConnection* Create(NuvStoreConnectionDelegate* delegate, const NuvString& url,
                                             const NuvVector<NuvString>* trustedHosts = nullptr);

    void SendRequest(const NuvString& url) override;
    void SendRequestWithTrustedHosts(const NuvString& url, const NuvVector<NuvString>* trustedHosts) override;

private:
    NuviOSStoreJSONConnectionImpl* m_impl;  // owned
};
