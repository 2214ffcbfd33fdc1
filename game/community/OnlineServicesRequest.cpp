/*
 * Starts a service's GET: Send notes the address and start time, drops any earlier connection and
 * creates the new one.
 */
#include "OnlineServicesRequest.h"

#include "NuviOSStoreJSONConnection.h"

OnlineServicesRequestBase::~OnlineServicesRequestBase() {
    delete m_connection;
}

void OnlineServicesRequestBase::Send(const NuvString& url, const NuvVector<NuvString>* trustedHosts) {
    m_url = url;
    NuvTimeNow(m_startTime);
    delete m_connection;
    m_connection = NuviOSStoreJSONConnection::Create(this, url, trustedHosts);
}
