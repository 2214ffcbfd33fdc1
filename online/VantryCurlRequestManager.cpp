/*
 * Drives HTTPS transfers through a single libcurl multi handle, advanced by Tick. StartTransfer
 * sets up an easy handle for a request handler, adds it to the multi handle and records it in
 * m_transfers; the static callbacks then pass body data and progress between libcurl and that
 * handler. Tick performs the transfers, hands finished ones to FinishTransfer and lastly fails
 * those stuck on a silent server. m_lock guards the transfer map, and whoever takes an entry out
 * of it also frees the easy handle and header list.
 */
#include "VantryCurlRequestManager.h"

#include <unistd.h>

#include <string>

#include "NuvLog.h"
#include "NuvOwnConnections.h"
#include "NuvPlatformFolders.h"
#include "QirCurlGlobal.h"
#include "QirLinuxReachability.h"
#include "QirServiceEndpoints.h"

VantryCurlRequestManager::VantryCurlRequestManager(const NuvString& caFile) : m_caFile(caFile) {
    if (m_caFile.empty()) m_caFile = QirServiceEndpoints::GetTrustFile();
    if (m_caFile.empty()) {
        const std::string bundled = NuvPlatformFolders::GetBundleFolder() + "/cert.pem";
        // With an empty bundle folder the path would be "/cert.pem" in the file system's root, so
        // the folder is checked as well as the file.
        if (!NuvPlatformFolders::GetBundleFolder().empty() && access(bundled.c_str(), R_OK) == 0) {
            m_caFile = bundled.c_str();
        }
    }
    // libcurl's global state must exist before a handle is created. After a failure here m_multi
    // stays null: StartTransfer then fails each handler it is given, and Tick does no more than
    // the base class's work.
    if (!QirCurlGlobal::Ensure()) return;
    m_multi = curl_multi_init();
    if (!m_multi) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR,
               "VantryCurlRequestManager() cannot create the multi handle");
        return;
    }
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &TimerCallback);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
}

VantryCurlRequestManager::~VantryCurlRequestManager() {
    // The easy handles must leave the multi handle before it is cleaned up. EndTransfers takes
    // m_lock itself, so it is called before the guard.
    EndTransfers();
    NuvMutexLock guard(m_lock);
    if (m_multi) curl_multi_cleanup(m_multi);
}

void VantryCurlRequestManager::EndTransfers() {
    // Holds the entries until after the inner scope, so the handlers are released once m_lock is
    // free again. None of them is told of a success or a failure.
    std::map<CURL*, Transfer> ended;
    {
        NuvMutexLock guard(m_lock);
        for (auto& [easy, transfer] : m_transfers) {
            // Order matters: an easy handle leaves the multi handle before its cleanup, and the
            // header list outlives the easy handle because libcurl keeps a pointer to it instead
            // of a copy.
            if (m_multi) curl_multi_remove_handle(m_multi, easy);
            curl_easy_cleanup(easy);
            curl_slist_free_all(transfer.headers);
        }
        ended.swap(m_transfers);
    }
}

void VantryCurlRequestManager::DropAll() {
    // Running transfers end first, so libcurl holds no bare handler pointer by the time the base
    // class does its own dropping.
    EndTransfers();
    VantryRequestManager::DropAll();
}

void VantryCurlRequestManager::SetLowSpeedLimit(long bytesPerSecond, long seconds) {
    // StartTransfer reads both values when it sets up a handle, so a running transfer keeps the
    // limits it began with.
    m_lowSpeedBytes = bytesPerSecond;
    m_lowSpeedSeconds = seconds;
}

void VantryCurlRequestManager::SetTimeLimits(long requestSeconds, long downloadSeconds) {
    m_requestTimeLimit = requestSeconds;
    m_downloadTimeLimit = downloadSeconds;
}

int VantryCurlRequestManager::TimerCallback(CURLM*, long timeoutMs, void* manager) {
    static_cast<VantryCurlRequestManager*>(manager)->m_lastTimeout = timeoutMs;
    return 0;
}

size_t VantryCurlRequestManager::WriteCallback(char* data, size_t size, size_t count, void* handler) {
    // libcurl compares the result with the bytes it offered; a smaller count, such as from a full
    // disk, ends the transfer with a write error.
    return static_cast<VantryRequestHandler*>(handler)->OnReceivedData(data, size * count);
}

size_t VantryCurlRequestManager::ReadCallback(char* data, size_t size, size_t count, void* handler) {
    // The result is the number of bytes placed in the buffer, and 0 tells libcurl that the body
    // has ended.
    return static_cast<VantryRequestHandler*>(handler)->ReadBody(data, size * count);
}

int VantryCurlRequestManager::SeekCallback(void* handler, curl_off_t offset, int origin) {
    // libcurl seeks when it must send the body again, for example after a redirect. Just positions
    // counted from the start are supported; CANTSEEK lets libcurl look for another way, while FAIL
    // ends the transfer.
    if (origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
    return static_cast<VantryRequestHandler*>(handler)->RewindBody(int64_t(offset)) ? CURL_SEEKFUNC_OK
                                                                                    : CURL_SEEKFUNC_FAIL;
}

size_t VantryCurlRequestManager::HeaderCallback(char*, size_t size, size_t count, void*) {
    // The headers are dropped, but their full size must be reported as consumed or libcurl aborts
    // the transfer.
    return size * count;
}

int VantryCurlRequestManager::ProgressCallback(void* handler, curl_off_t downloadTotal, curl_off_t downloaded,
                                               curl_off_t uploadTotal, curl_off_t uploaded) {
    static_cast<VantryRequestHandler*>(handler)->OnProgress(double(downloadTotal), double(downloaded),
                                                            double(uploadTotal), double(uploaded));
    // A non-zero result would abort the transfer.
    return 0;
}

void VantryCurlRequestManager::StartTransfer(const VantryHandlerPtr& handler) {
    // A missing multi handle takes the same failure path as a failed curl_easy_init, so the
    // handler still gets an answer.
    CURL* easy = m_multi ? curl_easy_init() : nullptr;
    if (!easy) {
        OnTransferFailed(handler, VantryRequestHandler::kErrorCannotStart, "cannot create a transfer");
        return;
    }
    // libcurl's callbacks get this bare pointer; the copy in the map entry holds on to the handler
    // while the transfer runs.
    VantryRequestHandler* raw = handler.get();
    Transfer transfer;
    transfer.handler = handler;
    const NuvString url = handler->GetURL();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    // Keeps libcurl from using signals for its timeouts, which is needed where several threads
    // run.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    NuvOwnConnections::Track(easy);
    NuvString line(256, "Content-Type: %s", handler->GetContentType().c_str());
    transfer.headers = curl_slist_append(nullptr, line.c_str());
    const size_t bodySize = handler->GetBodySize();
    // Without a body the request stays a GET, though it still carries the Content-Type header.
    if (bodySize != 0) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // Null post fields make libcurl fetch the body through ReadCallback.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
        // HTTP/1.0 has no chunked uploads: libcurl must know the size.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(bodySize));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &ReadCallback);
        curl_easy_setopt(easy, CURLOPT_READDATA, raw);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &SeekCallback);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, raw);
        NuvString::Format(line, "Content-Length: %i", int(bodySize));
        curl_slist* grown = curl_slist_append(transfer.headers, line.c_str());
        // A failed append returns null and leaves the old list intact, so the old pointer must be
        // kept for use and for freeing.
        if (grown) transfer.headers = grown;
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, raw);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, raw);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // A status of 400 or above ends the transfer as CURLE_HTTP_RETURNED_ERROR, which
    // FinishTransfer turns into the status itself.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, m_caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, m_lowSpeedBytes);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, m_lowSpeedSeconds);
    // A server that trickles a few bytes a second passes the low-speed check
    // for ever; the total time ends it.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT,
                     raw->IsDownload() ? m_downloadTimeLimit.load() : m_requestTimeLimit.load());
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, raw);
    // Progress is switched off by default, and ProgressCallback would not be called without this.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    // Held over both the add and the emplace, so EndTransfers cannot run between them and miss a
    // handle that the multi handle already has.
    NuvMutexLock guard(m_lock);
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
        curl_easy_cleanup(easy);
        curl_slist_free_all(transfer.headers);
        OnTransferFailed(handler, VantryRequestHandler::kErrorCannotStart, "cannot start the transfer");
        return;
    }
    m_transfers.emplace(easy, std::move(transfer));
}

// Reports one finished transfer to its handler and frees it. The handle stays usable until the end
// because both the reachability note and the status query read from it.
void VantryCurlRequestManager::FinishTransfer(CURL* easy, CURLcode result) {
    // What the server did with it tells the reachability whether it answers.
    QirLinuxReachability::NoteTransfer(easy, result);
    NuvMutexLock guard(m_lock);
    auto found = m_transfers.find(easy);
    if (found != m_transfers.end()) {
        VantryHandlerPtr handler = found->second.handler;
        if (result == CURLE_OK) {
            OnTransferSucceeded(handler);
        } else {
            int64_t code = result;
            // The handler sees the server's status in place of libcurl's code: a 404 arrives as
            // 404, not as 22, while a timeout keeps libcurl's own 28.
            if (result == CURLE_HTTP_RETURNED_ERROR) {
                long status = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                code = status;
            }
            OnTransferFailed(handler, code, curl_easy_strerror(result));
        }
        curl_slist_free_all(found->second.headers);
        m_transfers.erase(found);
    }
    // Runs also when the map has no entry for the handle, so the handle is freed in either case.
    curl_multi_remove_handle(m_multi, easy);
    curl_easy_cleanup(easy);
}

void VantryCurlRequestManager::Tick() {
    VantryRequestManager::Tick();
    // With nothing in flight the poll is skipped, so an idle tick does not wait.
    if (!m_multi || GetInFlightCount() == 0) return;
    curl_multi_perform(m_multi, &m_running);
    // If the first perform finished everything, the results are reported at once instead of after
    // a wait.
    if (m_running > 0) {
        curl_multi_poll(m_multi, nullptr, 0, kPollMilliseconds, nullptr);
        curl_multi_perform(m_multi, &m_running);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        // Removing the handle invalidates the message, so FinishTransfer gets the handle and the
        // result by value and the message is not touched afterwards.
        if (message->msg == CURLMSG_DONE) FinishTransfer(message->easy_handle, message->data.result);
    }
    // Comes after the finished transfers are collected, so one that completed in this tick is not
    // reported as timed out.
    EndTransfersToASilentServer();
}

void VantryCurlRequestManager::EndTransfersToASilentServer() {
    NuvMutexLock guard(m_lock);
    for (auto at = m_transfers.begin(); at != m_transfers.end();) {
        // Copied out because the entry is erased before the handle is removed and cleaned up.
        CURL* easy = at->first;
        if (!QirLinuxReachability::WaitsOnSilentServer(easy)) {
            ++at;
            continue;
        }
        // As if its time had run out.
        OnTransferFailed(at->second.handler, CURLE_OPERATION_TIMEDOUT,
                         QirLinuxReachability::kSilentServerText);
        curl_slist_free_all(at->second.headers);
        at = m_transfers.erase(at);
        curl_multi_remove_handle(m_multi, easy);
        curl_easy_cleanup(easy);
    }
}
