#include "VantryRequestHandler.h"

#include <curl/curl.h>

#include <atomic>

#include "NuvLog.h"

size_t VantryRequestHandler::GetBodySize() {
    return m_send ? size_t(m_send->GetSize()) : 0;
}

size_t VantryRequestHandler::OnReceivedData(const void* bytes, size_t count) {
    return m_receive ? m_receive->Write(bytes, count) : 0;
}

size_t VantryRequestHandler::ReadBody(void* buffer, size_t count) {
    return m_send ? m_send->Read(buffer, count) : 0;
}

bool VantryRequestHandler::RewindBody(int64_t offset) {
    return m_send && m_send->Seek(offset, 0);  // from the start
}

namespace {
// Set once the missing network was told; an answer clears it.
std::atomic<bool> g_offlineTold{false};
}  // namespace

bool VantryRequestHandler::IsOfflineCode(int64_t code) {
    return code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY;
}

void VantryRequestHandler::OnAsyncReceivedError(int64_t code, const char* text) {
    m_error = code;
    if (IsOfflineCode(code)) {
        // Being offline is a state, not a fault of this request: said once.
        if (!g_offlineTold.exchange(true))
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "VantryRequestHandler: offline (%s)", text ? text : "");
        return;
    }
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "VantryRequestHandler::OnAsyncReceivedError %ld %s", long(code),
           text ? text : "");
}

void VantryRequestHandler::OnNetworkAnswered() {
    g_offlineTold = false;
}

void VantryRequestHandler::OnAsyncReceivedSuccess() {
    if (m_receive) m_receive->Seek(0, 0);
}
