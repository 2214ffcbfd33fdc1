#pragma once
// A payload address inside the game's bundle ("bundle:<relative path>", as the
// sandbox store serves its content folder) read with the listener protocol of
// an HTTP transfer: OnHttpResponse once (status 200 and the file's size, or
// 404 when the file is missing), OnHttpData a chunk per turn of the main run
// loop, then OnHttpFinished (or OnHttpFailed when reading fails). Every
// callback comes from the run loop, never from Start.
//
//     NuvBundleFileTransfer transfer(this);
//     if (NuvBundleFileTransfer::IsBundleAddress(url)) transfer.Start(url);
//
// Main thread only.

#include <cstddef>

#include "NuvHttpTransfer.h"
#include "NuvString.h"

struct NuvFileHandle;

class NuvBundleFileTransfer {
public:
    static constexpr const char* kScheme = "bundle:";
    static constexpr size_t kChunkSize = 64 * 1024;

    // The listener is borrowed and must outlive the transfer.
    explicit NuvBundleFileTransfer(NuvHttpTransferListener* listener);
    ~NuvBundleFileTransfer();
    NuvBundleFileTransfer(const NuvBundleFileTransfer&) = delete;
    NuvBundleFileTransfer& operator=(const NuvBundleFileTransfer&) = delete;

    static bool IsBundleAddress(const NuvString& url);
    // False (logged) for an address that is not a plain relative path below
    // the bundle; a missing file is reported as a 404 response instead.
    bool Start(const NuvString& url);
    // Stops the transfer; no callback follows.
    void Cancel();
    bool IsRunning() const { return m_running; }

private:
    void Step();
    void Close();

    NuvHttpTransferListener* m_listener;
    NuvString m_path;
    NuvFileHandle* m_file = nullptr;
    bool m_running = false;
    bool m_responded = false;
};
