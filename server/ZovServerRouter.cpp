/*
 * Keeps the tables of online commands and GET paths, and shapes the refusals their handlers give.
 * Online wraps each handler so that AcceptsVersion compares the message's version with the minimum
 * first, and records an error on the call instead of running the handler when it is too low. A
 * ZovOnlineCall only stores its refusal, while ZovRawReply::Fail writes the JSON body at once.
 */
#include "ZovServerRouter.h"

#include <algorithm>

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

// With the status at 200, Failed() sees the refusal by its code alone, so the code must not be 0.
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

bool ZovIsVersion(const std::string& text) {
    if (text.empty() || text.size() > 32 || text.front() == '.' || text.back() == '.') return false;
    if (text.find("..") != std::string::npos) return false;
    return text.find_first_not_of("0123456789.") == std::string::npos;
}

int ZovCompareVersions(const std::string& a, const std::string& b) {
    const bool aValid = ZovIsVersion(a), bValid = ZovIsVersion(b);
    // Exactly one valid text gives 1 or -1 in its favour; two invalid ones count as equal.
    if (!aValid || !bValid) return int(aValid) - int(bValid);
    size_t i = 0, j = 0;
    // Runs until both texts are used up; an exhausted one yields an empty number, the same as "0",
    // so "1.2" equals "1.2.0".
    while (i < a.size() || j < b.size()) {
        // Numbers compared as digit strings without their leading zeros: no overflow.
        auto next = [](const std::string& text, size_t& at) {
            const size_t end = std::min(text.find('.', at), text.size());
            std::string number = at < end ? text.substr(at, end - at) : std::string();
            at = end + 1;
            const size_t first = number.find_first_not_of('0');
            return first == std::string::npos ? std::string() : number.substr(first);
        };
        const std::string x = next(a, i), y = next(b, j);
        // Without leading zeros the longer number is the larger: for "1.10" and "1.9", "10" has
        // two digits against one, giving 1. At equal length, text order is number order.
        if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
        if (const int order = x.compare(y)) return order < 0 ? -1 : 1;
    }
    return 0;
}

bool ZovServerRouter::AcceptsVersion(ZovOnlineCall& call) const {
    if (m_minClientVersion.empty()) return true;
    NuvString version;
    call.Message().FindChild("app_version").GetString(version);
    if (ZovCompareVersions(std::string(version.data(), version.size()), m_minClientVersion) >= 0) return true;
    call.Error(kZovUpgradeRequired, "this server serves games from version " + m_minClientVersion);
    return false;
}

void ZovServerRouter::Online(const std::string& command, unsigned flags, OnlineHandler handler) {
    // The minimum is read at each call, so it may be set after registration. The wrapper keeps
    // this pointer, so the router must stay in place while its routes are used.
    m_online[command] = OnlineRoute{flags, [this, handler = std::move(handler)](ZovOnlineCall& call) {
                                        if (AcceptsVersion(call)) handler(call);
                                    }};
}

void ZovServerRouter::Get(const std::string& path, GetHandler handler) {
    m_get[path] = GetRoute{true, std::move(handler)};
}

void ZovServerRouter::Read(const std::string& path, GetHandler handler) {
    // Get and Read share one map, so the later registration of a path replaces the earlier one.
    m_get[path] = GetRoute{false, std::move(handler)};
}

const ZovServerRouter::GetRoute* ZovServerRouter::FindGet(const std::string& path) const {
    auto exact = m_get.find(path);
    if (exact != m_get.end()) return &exact->second;
    const GetRoute* best = nullptr;
    size_t bestLength = 0;
    for (const auto& [pattern, route] : m_get) {
        if (pattern.size() < 2 || pattern.compare(pattern.size() - 2, 2, "/*") != 0) continue;
        const size_t prefix = pattern.size() - 1;  // keeps the slash
        if (path.compare(0, prefix, pattern, 0, prefix) == 0 && prefix > bestLength) {
            best = &route;
            bestLength = prefix;
        }
    }
    return best;
}
