#pragma once
// Fetches one address and hands the answer to its owner as events, on the
// main thread: ResponseReceived once the head arrived, DataReceived for each
// block of the body, then DownloadFinished exactly once (true when the body
// was loaded, false when the connection failed). The downloader keeps none of
// the data; the owner collects it in memory or writes it to a file.
//
//     QirWebDownloader* downloader = new QirWebDownloader();  // the owner deletes it
//     downloader->DataReceived.AddMethod(this, &Owner::OnData);
//     downloader->DownloadFinished.AddMethod(this, &Owner::OnFinished);
//     downloader->Start("https://example.org/picture");
//
// HTTP error statuses are not checked: a 404 page arrives as data followed by
// success. An address that cannot be fetched (empty, not http or https)
// finishes with false on the next turn of the main loop. HTTPS answers must
// carry a certificate that verifies; a transfer that connects, stalls or
// lasts in all longer than the time-out fails. A new Start cancels the running transfer;
// deleting the downloader cancels it too, and no event fires afterwards (an
// event handler may delete its downloader).

#include "NuvEvent.h"
#include "NuvString.h"

class QirPlatformWebDownloader;

class QirWebDownloader {
public:
    // Seconds a connection may take to open, a transfer may stall, or a
    // whole download may take.
    static constexpr float kTimeoutSeconds = 60.0f;

    QirWebDownloader();
    virtual ~QirWebDownloader();
    QirWebDownloader(const QirWebDownloader&) = delete;
    QirWebDownloader& operator=(const QirWebDownloader&) = delete;

    void Start(const char* url);

    // The certificate authorities (a PEM file) that every later download's
    // HTTPS answers must chain to; empty (the default) uses the system's.
    static void SetTrustFile(const NuvString& path);
    static const NuvString& GetTrustFile();

    NuvEvent<> ResponseReceived;
    NuvEvent<const char*, int> DataReceived;
    NuvEvent<bool> DownloadFinished;

private:
    QirPlatformWebDownloader* m_platform;  // owned
};
