#pragma once
// A GET request whose JSON answer goes, parsed, to a connection delegate.
// Deleting the connection stops its request; nothing is reported afterwards.

#include "NuvString.h"
#include "NuvVector.h"

class NuvStoreConnectionDelegate;

class NuvStoreJSONConnection {
public:
    explicit NuvStoreJSONConnection(NuvStoreConnectionDelegate* delegate) : m_delegate(delegate) {}
    virtual ~NuvStoreJSONConnection() = default;
    NuvStoreJSONConnection(const NuvStoreJSONConnection&) = delete;
    NuvStoreJSONConnection& operator=(const NuvStoreJSONConnection&) = delete;

    virtual void SendRequest(const NuvString& url) = 0;
    // Sends with a list of hosts whose certificates are taken as they are;
    // the base does nothing.
    virtual void SendRequestWithTrustedHosts(const NuvString&, const NuvVector<NuvString>*) {}

    NuvStoreConnectionDelegate* GetDelegate() const { return m_delegate; }

private:
    NuvStoreConnectionDelegate* m_delegate;  // borrowed
};
