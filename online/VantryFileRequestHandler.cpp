/*
 * Streams a download into its target file and feeds the same bytes to an MD5 context. Progress
 * passes between threads through atomics: OnProgress stores the percentage and raises a flag, and
 * ReportProgress clears the flag and runs the closure. The handler owns its closures and deletes
 * them when they are replaced or when it is destroyed.
 */
#include "VantryFileRequestHandler.h"

#include <openssl/evp.h>

#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "VantryHex.h"

VantryFileRequestHandler::VantryFileRequestHandler(const NuvString& address, const NuvString& targetPath)
    : VantryRequestHandler(nullptr, nullptr), m_address(address) {
    m_receive = &m_file;
    m_md5Context = EVP_MD_CTX_new();
    // Without a context the download still runs, but GetMD5 stays empty.
    if (m_md5Context) EVP_DigestInit_ex(m_md5Context, EVP_md5(), nullptr);
    NuvFilePath target(targetPath);
    NuvString folder = target.GetDirectory();
    if (!folder.empty()) NuvFileSystem::MakeDirectory(folder.c_str(), true);
    if (!m_file.Open(target, "wb")) m_error = kErrorCannotOpenTarget;
}

VantryFileRequestHandler::~VantryFileRequestHandler() {
    m_file.Close();
    EVP_MD_CTX_free(m_md5Context);
    delete m_workerCompletion;
    delete m_mainCompletion;
    delete m_progress;
}

void VantryFileRequestHandler::SetWorkerCompletion(NuvClosureBase* closure) {
    delete m_workerCompletion;
    m_workerCompletion = closure;
}

void VantryFileRequestHandler::SetMainCompletion(NuvClosureBase* closure) {
    delete m_mainCompletion;
    m_mainCompletion = closure;
}

void VantryFileRequestHandler::SetProgressClosure(NuvClosureBase* closure) {
    delete m_progress;
    m_progress = closure;
}

size_t VantryFileRequestHandler::OnReceivedData(const void* bytes, size_t count) {
    if (m_md5Context) EVP_DigestUpdate(m_md5Context, bytes, count);
    // The count written goes back to the transfer, so a short write can end it.
    return m_file.Write(bytes, count);
}

void VantryFileRequestHandler::OnProgress(double downloadTotal, double downloaded, double, double) {
    // Nothing is known before the size is.
    if (downloadTotal <= 0) return;
    // For 50 of 200 bytes this is 50 / 2, so 25.
    m_percentage = int(downloaded / (downloadTotal * 0.01));
    int expected = 0;
    // Raises the flag only from 0, so several reports between two pumps lead to one closure call.
    m_progressPending.compare_exchange_strong(expected, 1);
}

void VantryFileRequestHandler::ReportProgress() {
    if (!m_progress) return;
    int expected = 1;
    if (m_progressPending.compare_exchange_strong(expected, 0)) m_progress->Invoke();
}

void VantryFileRequestHandler::OnAsyncReceivedSuccess() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (m_md5Context && EVP_DigestFinal_ex(m_md5Context, digest, &length) == 1) {
        m_md5 += VantryHexLower(digest, length);
    }
    m_file.Seek(0, 0);
    // Closed before the worker closure runs, so that closure finds the complete file on disk.
    m_file.Close();
    if (m_workerCompletion) m_workerCompletion->Invoke();
}

void VantryFileRequestHandler::OnComplete() {
    if (m_mainCompletion) m_mainCompletion->Invoke();
}
