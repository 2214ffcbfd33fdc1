#pragma once
// One downloadable payload of a store product: where it comes from, where it
// is installed (relative to the store's documents folder), its expected MD5
// and its version stamps.

#include <cstdint>

#include "NuvString.h"

class NuvStoreProductPayload {
public:
    virtual ~NuvStoreProductPayload() = default;

    NuvString m_serverPath;       // URL the payload is downloaded from
    NuvString m_destinationPath;  // folder (archive) or file, relative to the documents folder
    NuvString m_md5;              // 32 lower-case hex digits; empty: not checked
    int64_t m_serverTimestamp = 0;
    int64_t m_localTimestamp = 0;  // server stamp of the last completed download
    bool m_hasPayload = false;
    bool m_isDownloaded = false;
    // The text id of the last download's failure ("[ID_DOWNLOAD_FAILURE]" or
    // "[ID_DOWNLOAD_INSTALL_FAILED]"); empty once a download starts again or
    // succeeded. Never saved.
    NuvString m_failure;
};
