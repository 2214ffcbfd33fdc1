/*
 * Fetches a JSON document over HTTP or from the bundle and turns the transfer's callbacks into
 * reports to the store connection's delegate. SendRequest picks one of two transfers, which share
 * this object as their listener; the body then gathers in m_receivedData until OnHttpFinished
 * parses it. m_errorStatusReceived carries a bad status from the response to the later data and
 * finish callbacks.
 */
#include "NuviOSStoreJSONConnectionImpl.h"

#include "NuvBundleFileTransfer.h"
#include "NuvJSONFlexParser.h"
#include "NuvLog.h"
#include "NuvParseTree.h"
#include "NuvStoreConnectionDelegate.h"
#include "NuvStoreJSONConnection.h"
#include "NuvStreamMemory.h"

NuviOSStoreJSONConnectionImpl::NuviOSStoreJSONConnectionImpl(NuvStoreJSONConnection* connection)
    : m_storeConnection(connection), m_urlConnection(this), m_bundleConnection(this) {}

NuviOSStoreJSONConnectionImpl::~NuviOSStoreJSONConnectionImpl() {
    Stop();
}

void NuviOSStoreJSONConnectionImpl::SetTrustedHosts(const NuvVector<NuvString>& hosts) {
    m_trustedHosts = hosts;
    // An empty list counts as given too: Start then receives a pointer to it rather than null.
    m_hasTrustedHosts = true;
}

void NuviOSStoreJSONConnectionImpl::SendRequest(const NuvString& url) {
    // A flag left over from an earlier 404 would make this request's body be dropped.
    m_errorStatusReceived = false;
    // The sandbox store's list may be a file of the bundle.
    const bool started =
        NuvBundleFileTransfer::IsBundleAddress(url)
            ? m_bundleConnection.Start(url)
            : m_urlConnection.Start(url, 60.0f, true, m_hasTrustedHosts ? &m_trustedHosts : nullptr);
    if (started) {
        m_receivedData.clear();
        NuvLogPrintf("NuviOSStoreJSONConnectionImpl connection created %s", url.c_str());
    } else {
        NuvLogPrintf("NuviOSStoreJSONConnectionImpl connection failed");
    }
}

void NuviOSStoreJSONConnectionImpl::Stop() {
    // Both are cancelled because nothing records which one SendRequest started.
    m_urlConnection.Cancel();
    m_bundleConnection.Cancel();
}

void NuviOSStoreJSONConnectionImpl::OnHttpResponse(long status, int64_t) {
    m_receivedData.clear();
    if (status < 400) return;
    // A 404, for example, is reported at once with a null tree; the flag then makes OnHttpFinished
    // return early, so the finish adds no second report.
    m_errorStatusReceived = true;
    if (m_storeConnection && m_storeConnection->GetDelegate())
        m_storeConnection->GetDelegate()->OnConnectionFinished(
            nullptr, NuvString("Host uncontactable"), NuvString(NuvHttpTransfer::StatusText(status)));
}

void NuviOSStoreJSONConnectionImpl::OnHttpData(const char* bytes, size_t count) {
    if (!m_errorStatusReceived) m_receivedData.append(bytes, count);
}

void NuviOSStoreJSONConnectionImpl::OnHttpFailed(const NuvString& description, const NuvString& url) {
    NuvLogPrintf("NuviOSStoreJSONConnectionImpl Connection failed! Error - %s %s", description.c_str(),
                 url.c_str());
    if (m_storeConnection && m_storeConnection->GetDelegate())
        m_storeConnection->GetDelegate()->OnConnectionFinished(nullptr, description, url);
}

void NuviOSStoreJSONConnectionImpl::OnHttpFinished() {
    if (m_errorStatusReceived) return;
    if (!m_storeConnection || !m_storeConnection->GetDelegate()) return;
    // The tree is a local, so the delegate must take what it needs before OnConnectionFinished
    // returns.
    NuvParseTree tree;
    NuvStreamMemory stream(m_receivedData.data(), m_receivedData.size(), m_receivedData.size(), -1);
    NuvJSONFlexParser::Parse(&stream, &tree, -1);
    m_receivedData.clear();
    m_storeConnection->GetDelegate()->OnConnectionFinished(&tree, NuvString(), NuvString());
}
