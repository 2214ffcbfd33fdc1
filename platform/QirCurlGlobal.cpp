/*
 * Runs libcurl's global initialisation through std::call_once: threads arriving together wait for
 * the one attempt and then read the same stored result. A failure is stored too and is not
 * retried.
 */
#include "QirCurlGlobal.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

#include "NuvLog.h"

bool QirCurlGlobal::Ensure() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
        ok = code == CURLE_OK;
        if (!ok) {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "libcurl initialisation failed: %s",
                   curl_easy_strerror(code));
            return;
        }
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "libcurl %s initialised (%s)", info ? info->version : "?",
               info && info->ssl_version ? info->ssl_version : "no TLS");
        // Registered only after success, so a failed initialisation gets no cleanup.
        std::atexit([] { curl_global_cleanup(); });
    });
    return ok;
}
