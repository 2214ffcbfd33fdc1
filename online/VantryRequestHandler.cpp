#include "VantryRequestHandler.h"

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

void VantryRequestHandler::OnAsyncReceivedError(int64_t code, const char* text) {
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "VantryRequestHandler::OnAsyncReceivedError %ld %s", long(code),
           text ? text : "");
    m_error = code;
}

void VantryRequestHandler::OnAsyncReceivedSuccess() {
    if (m_receive) m_receive->Seek(0, 0);
}
