#include "ZovRefusalLog.h"

#include <algorithm>

#include "NuvLog.h"

namespace {

constexpr auto kInterval = std::chrono::seconds(1);

const char* const kWhat[] = {
    "connections in their handshakes or first heads closed for newer ones",
    "connections between requests or not reading their answers closed for whole requests",
    ("connections closed as they came or before they were taken on (the open files the server may hold "
     "were all taken)"),
    "requests answered 503 (the server is busy)",
    "requests answered 408 (too slow)",
    "requests refused as malformed or too large",
    "signed requests answered 429 (their address's budget is spent)",
    "signed requests answered 429 (the day's nonces are all taken)",
};
static_assert(sizeof(kWhat) / sizeof(kWhat[0]) == ZovRefusalLog::kKinds);

}  // namespace

void ZovRefusalLog::Count(Kind kind) {
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_pending[kind];
    if (now - m_written[kind] >= kInterval) Write(kind, now);
}

ZovRefusalLog::Clock::time_point ZovRefusalLog::Flush(Clock::time_point now) {
    std::lock_guard<std::mutex> guard(m_lock);
    Clock::time_point next = Clock::time_point::max();
    for (size_t kind = 0; kind < kKinds; ++kind) {
        if (m_pending[kind] == 0) continue;
        if (now - m_written[kind] >= kInterval)
            Write(Kind(kind), now);
        else
            next = std::min(next, m_written[kind] + kInterval);
    }
    return next;
}

void ZovRefusalLog::Write(Kind kind, Clock::time_point now) {
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "ZovServer: %zu %s", m_pending[kind], kWhat[kind]);
    m_pending[kind] = 0;
    m_written[kind] = now;
}
