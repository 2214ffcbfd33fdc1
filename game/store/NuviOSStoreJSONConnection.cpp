/*
 * Passes JSON requests to a platform object it owns, which reports results through the delegate
 * held by the base class.
 */
#include "NuviOSStoreJSONConnection.h"

#include "NuviOSStoreJSONConnectionImpl.h"

NuviOSStoreJSONConnection::NuviOSStoreJSONConnection(NuvStoreConnectionDelegate* delegate)
    : NuvStoreJSONConnection(delegate), m_impl(new NuviOSStoreJSONConnectionImpl(this)) {}

NuviOSStoreJSONConnection::~NuviOSStoreJSONConnection() {
    m_impl->Stop();
    delete m_impl;
}

NuviOSStoreJSONConnection* NuviOSStoreJSONConnection::Create(NuvStoreConnectionDelegate* delegate,
                                                             const NuvString& url,
                                                             const NuvVector<NuvString>* trustedHosts) {
    // The connection is returned even when the transfer could not start, since SendRequest gives
    // no result.
    auto* connection = new NuviOSStoreJSONConnection(delegate);
    connection->SendRequestWithTrustedHosts(url, trustedHosts);
    return connection;
}

void NuviOSStoreJSONConnection::SendRequest(const NuvString& url) {
    m_impl->SendRequest(url);
}

void NuviOSStoreJSONConnection::SendRequestWithTrustedHosts(const NuvString& url,
                                                            const NuvVector<NuvString>* trustedHosts) {
    // A null list leaves the hosts of an earlier call in force, while an empty list replaces them.
    if (trustedHosts) m_impl->SetTrustedHosts(*trustedHosts);
    SendRequest(url);
}
