/*
 * Reads a bundled file in small steps on the main run loop and reports it as if it were an HTTP
 * download. Start checks the address and registers Step as a run loop source; the first Step opens
 * the file and sends the response, and each later one sends a chunk or ends the transfer. Cancel
 * removes the source and closes the file, and serves restart, destruction and normal ending alike.
 */
#include "NuvBundleFileTransfer.h"

#include <cstring>
#include <vector>

#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvMainRunLoop.h"
#include "NuvStore.h"

NuvBundleFileTransfer::NuvBundleFileTransfer(NuvHttpTransferListener* listener) : m_listener(listener) {}

NuvBundleFileTransfer::~NuvBundleFileTransfer() {
    Cancel();
}

bool NuvBundleFileTransfer::IsBundleAddress(const NuvString& url) {
    return std::strncmp(url.c_str(), kScheme, std::strlen(kScheme)) == 0;
}

bool NuvBundleFileTransfer::Start(const NuvString& url) {
    // Comes before the address check, so a refused address also ends the transfer that was
    // running.
    Cancel();
    const NuvString path(url.c_str() + std::strlen(kScheme));
    if (!IsBundleAddress(url) || !NuvStore::IsSafeRelativePath(path)) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "NuvBundleFileTransfer: %s is not a path inside the bundle",
               url.c_str());
        return false;
    }
    m_path = path;
    m_running = true;
    m_responded = false;
    NuvMainRunLoop::AddSource(this, [this] { Step(); });
    return true;
}

void NuvBundleFileTransfer::Cancel() {
    NuvMainRunLoop::RemoveSource(this);
    Close();
    m_running = false;
}

void NuvBundleFileTransfer::Close() {
    if (m_file) NuvFileSystem::Close(m_file);
    m_file = nullptr;
}

// One callback per turn. If reads fill the chunk, a file of 150000 bytes gives the 200 response,
// then 65536, 65536 and 18928 bytes, then a read of 0 that finishes. An empty file goes from the
// response straight to the finish.
void NuvBundleFileTransfer::Step() {
    NuvHttpTransferListener* listener = m_listener;
    if (!m_responded) {
        m_responded = true;
        const char* found = NuvFileSystem::FindFile(m_path.c_str());
        m_file = found ? NuvFileSystem::Open(found, "rb") : nullptr;
        if (!m_file) {
            Cancel();
            listener->OnHttpResponse(404, -1);
            return;
        }
        listener->OnHttpResponse(200, NuvFileSystem::GetSize(m_file));
        return;  // the listener may have cancelled
    }
    std::vector<char> chunk(kChunkSize);
    const size_t got = NuvFileSystem::Read(chunk.data(), 1, chunk.size(), m_file);
    if (got > 0) {
        listener->OnHttpData(chunk.data(), got);
        return;
    }
    // Asked before Cancel closes the handle; a read of 0 bytes alone does not tell the end of the
    // file from an error.
    const bool failed = NuvFileSystem::Error(m_file) != 0;
    const NuvString path = m_path;
    // Cancel precedes the last callback, so a listener that calls Start from it begins a new
    // transfer that is not torn down here.
    Cancel();
    if (failed)
        listener->OnHttpFailed(NuvString("the file could not be read"), NuvString(kScheme) + path);
    else
        listener->OnHttpFinished();
}
