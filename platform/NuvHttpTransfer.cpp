/*
 * Runs HTTP GETs without blocking, sharing one libcurl multi handle among the transfers. Start
 * configures an easy handle and queues it, first creating the multi handle and registering PumpAll
 * with the main run loop if needed. PumpAll lets libcurl work, during which WriteCallback only
 * buffers bytes, then notes finished transfers and calls Dispatch, which hands the results to the
 * listener. Cancel frees a transfer's handle and, when no transfer is running any more, the multi
 * handle and the run loop source. The shared state has no locks, so use it from one thread.
 */
#include "NuvHttpTransfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "NuvLog.h"
#include "NuvMainRunLoop.h"
#include "NuvOwnConnections.h"
#include "QirCurlGlobal.h"
#include "QirLinuxReachability.h"
#include "QirServiceEndpoints.h"

namespace {

CURLM* s_multi = nullptr;
float s_timeLimitCap = 0.0f;

// Holds each existing transfer, running or not, from constructor to destructor. IsLive compares
// addresses without dereferencing them, so it can be asked about a transfer that a callback may
// have deleted.
std::vector<NuvHttpTransfer*>& Live() {
    static std::vector<NuvHttpTransfer*> live;
    return live;
}

bool IsLive(const NuvHttpTransfer* transfer) {
    const auto& live = Live();
    return std::find(live.begin(), live.end(), transfer) != live.end();
}

// The host of url, or empty when url does not parse.
NuvString HostOf(const NuvString& url) {
    NuvString host;
    CURLU* parsed = curl_url();
    if (!parsed) return host;
    char* text = nullptr;
    // Without a scheme the parse fails, so "example.com/a" gives an empty host and Start refuses
    // it.
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &text, 0) == CURLUE_OK && text) {
        host = text;
        curl_free(text);
    }
    curl_url_cleanup(parsed);
    return host;
}

}  // namespace

NuvHttpTransfer::NuvHttpTransfer(NuvHttpTransferListener* listener) : m_listener(listener) {
    Live().push_back(this);
}

NuvHttpTransfer::~NuvHttpTransfer() {
    Cancel();
    auto& live = Live();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

bool NuvHttpTransfer::Start(const NuvString& url, float timeoutSeconds, bool noCache,
                            const NuvVector<NuvString>* trustedHosts) {
    Cancel();
    if (!QirCurlGlobal::Ensure()) return false;
    const NuvString host = HostOf(url);
    const bool web = NuvString::StartsWith(url, "http://", 0) || NuvString::StartsWith(url, "https://", 0);
    if (host.empty() || !web) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "NuvHttpTransfer: no HTTP address in \"%s\"", url.c_str());
        return false;
    }
    CURL* easy = curl_easy_init();
    if (!easy) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "NuvHttpTransfer: no transfer handle for %s", url.c_str());
        return false;
    }
    if (!s_multi) {
        s_multi = curl_multi_init();
        if (!s_multi) {
            curl_easy_cleanup(easy);
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "NuvHttpTransfer: no multi handle");
            return false;
        }
        NuvMainRunLoop::AddSource(&s_multi, [] { PumpAll(); });
    }
    m_url = url;
    m_pending.clear();
    m_responded = false;
    m_done = false;
    m_redirect.clear();
    m_result = CURLE_OK;
    m_error[0] = '\0';

    bool trusted = false;
    if (trustedHosts) {
        for (const NuvString& name : *trustedHosts) trusted = trusted || name == host;
    }
    // With timeoutSeconds 0.5 and no other limit, this gives 500 ms to connect, a 1 s stall and
    // 500 ms in total; with timeoutSeconds 10, SetTimeLimit 60 and a cap of 2, the total is 2000
    // ms. The lower bounds of 1 matter because libcurl reads 0 as no limit.
    float limitSeconds = m_timeLimit > 0.0f ? m_timeLimit : timeoutSeconds;
    if (s_timeLimitCap > 0.0f) limitSeconds = std::min(limitSeconds, s_timeLimitCap);
    const long timeoutMs = long(timeoutSeconds * 1000.0f);
    const long stallSeconds = std::max(1L, long(timeoutSeconds));
    const long limitMs = std::max(1L, long(limitSeconds * 1000.0f));
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // The handle keeps pointers to this object and to m_error, so both must stay at their address
    // until Cancel cleans the handle up.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &NuvHttpTransfer::WriteCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    NuvOwnConnections::Track(easy);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // A stall without data for the timeout ends the transfer.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    // A reply trickling a byte a second passes the stall check for ever; the
    // total limit ends it.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, limitMs);
    // A trusted host's certificate is taken as it is; its redirects are not
    // followed, so the relaxed check never reaches another host.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, trusted || !m_followRedirects ? 0L : 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    // The game's server is checked against its own authority (the one its
    // embedded copy made, or the one configured for it).
    const NuvString trustFile =
        m_trustFile.empty() ? QirServiceEndpoints::TrustFileFor(url.c_str()) : m_trustFile;
    if (!trustFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, trustFile.c_str());
    if (trusted) {
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    curl_slist* headers = nullptr;
    if (noCache) {
        headers = curl_slist_append(headers, "Cache-Control: no-cache");
        headers = curl_slist_append(headers, "Pragma: no-cache");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    }
    // The handle and header list are not members yet, so Cancel would miss them and a failure has
    // to free both here.
    if (curl_multi_add_handle(s_multi, easy) != CURLM_OK) {
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "NuvHttpTransfer: could not queue %s", url.c_str());
        return false;
    }
    m_handle = easy;
    m_headers = headers;
    return true;
}

void NuvHttpTransfer::Cancel() {
    if (m_handle) {
        // A handle has to leave the multi handle before it is cleaned up, and the header list goes
        // last because libcurl refers to it without copying it.
        curl_multi_remove_handle(s_multi, static_cast<CURL*>(m_handle));
        curl_easy_cleanup(static_cast<CURL*>(m_handle));
        m_handle = nullptr;
    }
    curl_slist_free_all(static_cast<curl_slist*>(m_headers));
    m_headers = nullptr;
    m_pending.clear();
    // This transfer's m_handle is null by now, so only the others count. Dispatch cancels before
    // its last callback, so the multi handle may already be gone when a listener calls Start from
    // there; Start then makes a new one.
    bool anyRunning = false;
    for (NuvHttpTransfer* transfer : Live()) anyRunning = anyRunning || transfer->m_handle;
    if (!anyRunning && s_multi) {
        NuvMainRunLoop::RemoveSource(&s_multi);
        curl_multi_cleanup(s_multi);
        s_multi = nullptr;
    }
}

void NuvHttpTransfer::SetTimeLimitCap(float seconds) {
    s_timeLimitCap = seconds;
}

// Runs inside curl_multi_perform, where a listener could cancel the very handle in use, so the
// bytes are only stored. Returning fewer than were offered would make libcurl abort the transfer.
size_t NuvHttpTransfer::WriteCallback(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<NuvHttpTransfer*>(self);
    transfer->m_pending.append(data, size * count);
    return size * count;
}

void NuvHttpTransfer::PumpAll() {
    if (!s_multi) return;
    int running = 0;
    curl_multi_perform(s_multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(s_multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        NuvHttpTransfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
        // What the server did with it tells the reachability whether it answers.
        QirLinuxReachability::NoteTransfer(message->easy_handle, message->data.result);
        // Only the outcome is noted here; Dispatch delivers it after the queue is drained, so no
        // callback can remove a handle while its message is being read.
        if (transfer && IsLive(transfer)) {
            transfer->m_done = true;
            transfer->m_result = message->data.result;
        }
    }
    // One still waiting for an answer from a local server that answers
    // nothing ends now, not when its time runs out.
    for (NuvHttpTransfer* transfer : Live()) {
        if (transfer->m_handle && !transfer->m_done &&
            QirLinuxReachability::WaitsOnSilentServer(transfer->m_handle)) {
            transfer->m_done = true;
            transfer->m_result = CURLE_OPERATION_TIMEDOUT;
            std::snprintf(transfer->m_error, sizeof(transfer->m_error), "%s",
                          QirLinuxReachability::kSilentServerText);
        }
    }
    // Callbacks may delete or cancel any transfer: walk a copy and re-check.
    const std::vector<NuvHttpTransfer*> turn = Live();
    for (NuvHttpTransfer* transfer : turn) {
        if (IsLive(transfer) && transfer->m_handle) transfer->Dispatch();
    }
}

// Delivers head, data and end in that order, all in one call if a short reply is complete. After
// the head and the data it stops if the listener deleted this transfer or cancelled it. A 404
// still ends in OnHttpFinished, because libcurl reports CURLE_OK for it; OnHttpFailed means the
// transfer itself broke.
void NuvHttpTransfer::Dispatch() {
    CURL* easy = static_cast<CURL*>(m_handle);
    // Body bytes imply that the head has arrived; a finished reply without a body, such as a 204,
    // is caught by the second test. A refused connection satisfies neither, so the listener gets
    // OnHttpFailed without OnHttpResponse.
    const bool gotHead = !m_pending.empty() || (m_done && m_result == CURLE_OK);
    if (!m_responded && gotHead) {
        long status = 0;
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        m_responded = true;
        m_listener->OnHttpResponse(status, int64_t(length));
        if (!IsLive(this) || m_handle != easy) return;
    }
    if (!m_pending.empty()) {
        // The bytes move to a local so that they outlive the transfer if the listener deletes it,
        // and a later pump can't deliver them twice.
        std::string bytes;
        std::swap(bytes, m_pending);
        m_listener->OnHttpData(bytes.data(), bytes.size());
        if (!IsLive(this) || m_handle != easy) return;
    }
    if (!m_done) return;
    // Result, redirect address and error text are taken before Cancel, which frees the handle that
    // owns location. Cancelling ahead of the last callback lets the listener delete the transfer
    // or start it again there.
    const int result = m_result;
    char* location = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        m_redirect = location;
    NuvString description = m_error[0] ? NuvString(m_error) : NuvString(curl_easy_strerror(CURLcode(result)));
    Cancel();
    if (result == CURLE_OK)
        m_listener->OnHttpFinished();
    else
        m_listener->OnHttpFailed(description, m_url);
}

const char* NuvHttpTransfer::StatusText(long status) {
    switch (status) {
        case 400:
            return "bad request";
        case 401:
            return "unauthorized";
        case 402:
            return "payment required";
        case 403:
            return "forbidden";
        case 404:
            return "not found";
        case 405:
            return "method not allowed";
        case 408:
            return "request timed out";
        case 410:
            return "no longer exists";
        case 429:
            return "too many requests";
        case 500:
            return "internal server error";
        case 501:
            return "unimplemented";
        case 502:
            return "bad gateway";
        case 503:
            return "service unavailable";
        case 504:
            return "gateway timed out";
        default:
            break;
    }
    // Codes without their own text take the highest range that fits: 418 gives "client error" and
    // 302 "redirected".
    if (status >= 500) return "server error";
    if (status >= 400) return "client error";
    if (status >= 300) return "redirected";
    if (status >= 200) return "success";
    return "informational";
}
