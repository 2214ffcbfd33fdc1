#include "ZovServerRouter.h"

namespace {

// {"error":{"code":"<code>","message":"<text>"}}
NuvString ErrorJSON(int64_t code, const std::string& message) {
    NuvString text("{\"error\":{\"code\":");
    NuvDataTree::AppendQuoted(text, NuvString(std::to_string(code).c_str()));
    text += ",\"message\":";
    NuvDataTree::AppendQuoted(text, NuvString(message.data(), message.size()));
    text += "}}";
    return text;
}

}  // namespace

void ZovOnlineCall::Fail(int status, int64_t code, const std::string& message) {
    m_status = status;
    m_errorCode = code;
    m_errorMessage = message;
}

void ZovOnlineCall::Error(int64_t code, const std::string& message) {
    m_status = 200;
    m_errorCode = code;
    m_errorMessage = message;
}

void ZovRawReply::Fail(int statusCode, int64_t code, const std::string& message) {
    status = statusCode;
    contentType = "application/json";
    const NuvString text = ErrorJSON(code, message);
    body.assign(text.data(), text.size());
}

std::string ZovErrorBody(int64_t code, const std::string& message) {
    const NuvString text = ErrorJSON(code, message);
    return std::string(text.data(), text.size());
}

void ZovServerRouter::Online(const std::string& command, unsigned flags, OnlineHandler handler) {
    m_online[command] = OnlineRoute{flags, std::move(handler)};
}

void ZovServerRouter::Get(const std::string& path, GetHandler handler) {
    m_get[path] = std::move(handler);
}

const ZovServerRouter::GetHandler* ZovServerRouter::FindGet(const std::string& path) const {
    auto exact = m_get.find(path);
    if (exact != m_get.end()) return &exact->second;
    const GetHandler* best = nullptr;
    size_t bestLength = 0;
    for (const auto& [pattern, handler] : m_get) {
        if (pattern.size() < 2 || pattern.compare(pattern.size() - 2, 2, "/*") != 0) continue;
        const size_t prefix = pattern.size() - 1;  // keeps the slash
        if (path.compare(0, prefix, pattern, 0, prefix) == 0 && prefix > bestLength) {
            best = &handler;
            bestLength = prefix;
        }
    }
    return best;
}
