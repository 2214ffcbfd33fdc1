/*
 * Takes a store payload from its address to installed files, driven first by transfer callbacks
 * and then by the main loop. DownloadPayload must come first, because the callbacks and the
 * extraction use the store, product and payload it sets. OnHttpResponse opens the file and the
 * digest, OnHttpData feeds both, and OnHttpFinished checks the result and registers ExtractStep as
 * a main-loop source. m_cancelled and m_ended are shared by these stages: once either is set, the
 * next extraction step cleans up without a report.
 */
#include "NuvDigest.h"
#include "NuviOSStorePayloadDownloaderImpl.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvMainRunLoop.h"
#include "NuvMem.h"
#include "NuvStore.h"
#include "NuvStoreProduct.h"
#include "NuvStreamingPackFileDriver.h"

namespace {
// Reported for a failed digest check and for an archive that cannot be read; failures to create or
// write a file report a text with the path instead.
const char* const kInstallFailed = "[ID_DOWNLOAD_INSTALL_FAILED]";

// The folder part of a path ("fs:/a/b/c.txt" -> "fs:/a/b"), empty when none.
NuvString FolderOf(const NuvString& path) {
    const size_t slash = path.rfind('/');
    return slash == NuvString::npos ? NuvString() : path.substr(0, slash);
}
}  // namespace

NuviOSStorePayloadDownloaderImpl::NuviOSStorePayloadDownloaderImpl()
    : m_downloadConnection(this), m_bundleConnection(this) {}

NuviOSStorePayloadDownloaderImpl::~NuviOSStorePayloadDownloaderImpl() {
    // The transfers stop first, since their callbacks write to the file and digest released below.
    // CloseExtraction then removes the main-loop source, whose lambda holds this object's address.
    Cancel();
    CloseExtraction();
    CloseDownloadFile();
    // EVP_MD_CTX_free accepts null, which m_md5Sum still is when no download file was ever opened.
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_md5Sum));
}

// Needs m_store, so DownloadPayload sets that before building a path. With the documents path
// "/docs", "partial_downloads/p1" becomes "fs:/docs/partial_downloads/p1".
NuvString NuviOSStorePayloadDownloaderImpl::DocumentsFile(const NuvString& relative) const {
    return NuvString(512, "fs:%s/%s", m_store->GetDocumentsPath().c_str(), relative.c_str());
}

bool NuviOSStorePayloadDownloaderImpl::DownloadPayload(NuvStoreProductPayload* payload,
                                                       NuvStoreProduct* product, NuvStore* store) {
    m_store = store;
    m_product = product;
    m_payload = payload;
    // The product id becomes a file name and the destination a path under the documents folder, so
    // both are checked before a transfer starts. A refusal shows only in the false result and the
    // log; the store gets no failure call.
    if (!NuvStore::IsPlainFileName(product->m_productId) ||
        !NuvStore::IsSafeRelativePath(payload->m_destinationPath)) {
        NuvLogPrintf(
            "NuviOSStorePayloadDownloaderImpl refusing %s: its download or destination would leave the "
            "documents folder",
            product->m_productId.c_str());
        return false;
    }
    m_payloadDownloadPath =
        DocumentsFile(NuvString(512, "partial_downloads/%s", product->m_productId.c_str()));
    // A payload may be large: it may take long, but not stall for 10 seconds.
    m_downloadConnection.SetTimeLimit(kDownloadTimeLimitSeconds);
    // Either transfer reports to the same callbacks, so everything after this point is the same
    // for bundle and HTTP addresses. That is also why the places that stop a transfer cancel both.
    const bool started = NuvBundleFileTransfer::IsBundleAddress(payload->m_serverPath)
                             ? m_bundleConnection.Start(payload->m_serverPath)
                             : m_downloadConnection.Start(payload->m_serverPath, 10.0f, false);
    if (started) {
        NuvLogPrintf("NuviOSStorePayloadDownloaderImpl connection to %s created",
                     payload->m_serverPath.c_str());
        return true;
    }
    NuvLogPrintf("NuviOSStorePayloadDownloaderImpl connection failed");
    return false;
}

void NuviOSStorePayloadDownloaderImpl::Cancel() {
    m_downloadConnection.Cancel();
    m_bundleConnection.Cancel();
    // An extraction under way is not closed here: the next ExtractStep sees the flag and lets its
    // resources go. OnHttpFinished tests the flag too, so a download that has just ended is not
    // installed.
    m_cancelled = true;
}

void NuviOSStorePayloadDownloaderImpl::CloseDownloadFile() {
    if (m_downloadFile) NuvFileSystem::Close(m_downloadFile);
    // Null means that no download is being written: OnHttpData then ignores its bytes, and a
    // repeated close does nothing.
    m_downloadFile = nullptr;
}

void NuviOSStorePayloadDownloaderImpl::OnHttpResponse(long status, int64_t contentLength) {
    if (status >= 400) {
        // The transfers are cancelled directly rather than through Cancel(), because m_cancelled
        // marks a stop without a report, and this failure is reported.
        m_downloadConnection.Cancel();
        m_bundleConnection.Cancel();
        m_ended = true;
        m_store->HandleDownloadFailed(m_product, m_payload, NuvString(NuvHttpTransfer::StatusText(status)));
        return;
    }
    NuvLogPrintf("NuviOSStorePayloadDownloaderImpl didReceiveResponse %s", m_payloadDownloadPath.c_str());
    const NuvString downloads = FolderOf(m_payloadDownloadPath);
    // A folder that cannot be made is only logged here; the open below decides whether the
    // download fails.
    if (!NuvFileSystem::DirectoryExists(downloads.c_str()) &&
        !NuvFileSystem::MakeDirectory(downloads.c_str(), true))
        NuvLogPrintf("NuviOSStorePayloadDownloaderImpl File creation failed! Error - %s %s",
                     "could not create", FolderOf(m_payloadDownloadPath).c_str());
    // Another response starts the file over: the old handle is closed and "wb" truncates what was
    // written.
    CloseDownloadFile();
    m_downloadFile = NuvFileSystem::Open(m_payloadDownloadPath.c_str(), "wb");
    if (!m_downloadFile) {
        m_downloadConnection.Cancel();
        m_bundleConnection.Cancel();
        m_ended = true;
        m_store->HandleDownloadFailed(
            m_product, m_payload,
            NuvString(512, "The file %s could not be written.", m_payloadDownloadPath.c_str()));
        return;
    }
    EVP_MD_CTX* digest = static_cast<EVP_MD_CTX*>(m_md5Sum);
    // The context is allocated once and initialised again for each response, so the digest covers
    // the same bytes as the truncated file.
    if (!digest) m_md5Sum = digest = EVP_MD_CTX_new();
    EVP_DigestInit_ex(digest, EVP_md5(), nullptr);
    m_expectedSize = contentLength;
}

// Writes and digests one block, then reports its share of the whole as an increment, not a running
// total: 1000 bytes of an announced 4000 give 0.25, whatever came before.
void NuviOSStorePayloadDownloaderImpl::OnHttpData(const char* bytes, size_t count) {
    if (!m_downloadFile) return;
    if (NuvFileSystem::Write(bytes, 1, count, m_downloadFile) != count) {
        m_downloadConnection.Cancel();
        m_bundleConnection.Cancel();
        CloseDownloadFile();
        m_ended = true;
        m_store->HandleDownloadFailed(
            m_product, m_payload,
            NuvString(512, "The file %s could not be written.", m_payloadDownloadPath.c_str()));
        return;
    }
    // Reached only when the whole block was written, which keeps the digest in step with the file.
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_md5Sum), bytes, count);
    // Without an announced length there is no fraction to report.
    if (m_expectedSize > 0)
        m_store->HandleDownloadProgress(m_product, m_payload, float(count) / float(m_expectedSize));
}

void NuviOSStorePayloadDownloaderImpl::OnHttpFailed(const NuvString& description, const NuvString&) {
    // The partial file is closed but stays on disk; a later download of the same product opens the
    // same path with "wb" and begins again.
    CloseDownloadFile();
    m_ended = true;
    m_store->HandleDownloadFailed(m_product, m_payload, description);
}

void NuviOSStorePayloadDownloaderImpl::OnHttpFinished() {
    // Closing flushes the last bytes before the archive reader opens the same path by name.
    CloseDownloadFile();
    m_store->HandleDownloadFinished(m_product, m_payload);
    // Tested after each call into the store, because a Cancel made during that call must keep the
    // installation from starting. The object must also outlive those calls, since its members are
    // read afterwards.
    if (m_cancelled) return;
    if (!CheckPayloadIntegrity()) {
        // The store has already been told that the download finished, so a wrong digest reaches it
        // as a failed installation.
        m_ended = true;
        m_store->HandleInstallFailed(m_product, m_payload, NuvString(kInstallFailed));
        return;
    }
    NuvLogPrintf("NuviOSStorePayloadDownloaderImpl Download Succeeded!");
    m_store->HandleInstallStarted(m_product, m_payload);
    if (m_cancelled) return;
    InstallPayloadWithExtraction();
}

bool NuviOSStorePayloadDownloaderImpl::CheckPayloadIntegrity() {
    if (m_payload->m_md5.empty()) return true;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_MD_CTX* context = static_cast<EVP_MD_CTX*>(m_md5Sum);
    // EVP_DigestFinal_ex ends the digest, so this check can be made once per download;
    // OnHttpResponse has to initialise the context before another. An MD5 digest is 16 bytes,
    // hence 32 hex digits below.
    if (!context || EVP_DigestFinal_ex(context, digest, &length) != 1 || length != 16) return false;
    NuvString hex;
    NuvHexLower(hex, digest, 16);
    // The size test keeps memcmp from reading past a shorter string, so an expected value of 31
    // characters fails. Upper-case digits fail too, as the computed ones are lower case.
    if (m_payload->m_md5.size() >= 32 && std::memcmp(hex.c_str(), m_payload->m_md5.c_str(), 32) == 0)
        return true;
    NuvLogPrintf("NuviOSStorePayloadDownloaderImpl %s has the digest %s, not %s",
                 m_payload->m_serverPath.c_str(), hex.c_str(), m_payload->m_md5.c_str());
    return false;
}

bool NuviOSStorePayloadDownloaderImpl::InstallPayloadWithExtraction() {
    m_buffer = static_cast<uint8_t*>(NuvMemAlloc(kChunkSize, m_store->GetHeap()));
    m_destinationFolder = DocumentsFile(m_payload->m_destinationPath);
    m_archive = new NuvStreamingPackFileDriver(m_payloadDownloadPath.c_str(), m_store->GetHeap(), true);
    if (!m_buffer || !m_archive->IsOpen() || !m_archive->IsIndexed()) {
        NuvLogPrintf("NuviOSStorePayloadDownloaderImpl Installation Error %s is not a readable archive",
                     m_payloadDownloadPath.c_str());
        FailInstall(NuvString(kInstallFailed));
        return false;
    }
    m_entries.clear();
    m_archive->ListAllFiles(m_entries);
    m_entryIndex = 0;
    // Registered last, when the buffer, archive and entry list are ready. The source is keyed by
    // this object, which is how CloseExtraction finds it again.
    NuvMainRunLoop::AddSource(this, [this] { ExtractStep(); });
    return true;
}

// Also runs from inside ExtractStep, so the source may be removed while its own callback is
// executing. The entry is closed through the archive and must therefore go before the archive is
// deleted.
void NuviOSStorePayloadDownloaderImpl::CloseExtraction() {
    NuvMainRunLoop::RemoveSource(this);
    if (m_output) NuvFileSystem::Close(m_output);
    m_output = nullptr;
    if (m_entry && m_archive) m_archive->Close(m_entry);
    m_entry = nullptr;
    delete m_archive;
    m_archive = nullptr;
    NuvMemFree(m_buffer);
    m_buffer = nullptr;
}

void NuviOSStorePayloadDownloaderImpl::FailInstall(const NuvString& message) {
    // Files and archive are released before the store hears of the failure.
    CloseExtraction();
    m_ended = true;
    m_store->HandleInstallFailed(m_product, m_payload, message);
}

// m_entry selects the work: when null, the next entry is opened and its first chunk copied in the
// same turn; otherwise the copy continues. An entry of 2.5 MiB takes three turns, of 1048576,
// 1048576 and 524288 bytes.
void NuviOSStorePayloadDownloaderImpl::ExtractStep() {
    if (m_cancelled || m_ended) {
        CloseExtraction();
        return;
    }
    if (!m_entry) {
        // Reached one turn after the last entry was closed, or on the first turn for an archive
        // without entries. The archive is closed before its file is deleted.
        if (m_entryIndex >= m_entries.size()) {
            CloseExtraction();
            NuvFileSystem::Delete(m_payloadDownloadPath.c_str());
            m_ended = true;
            m_store->HandleInstallFinished(m_product, m_payload);
            return;
        }
        const NuvString& name = m_entries[m_entryIndex];
        m_entry = m_archive->Open(name.c_str(), "rb");
        if (!m_entry) {
            NuvLogPrintf("NuviOSStorePayloadDownloaderImpl Installation Error couldn't open payload file %s",
                         name.c_str());
            FailInstall(NuvString(kInstallFailed));
            return;
        }
        const NuvString outputPath(1024, "%s/%s", m_destinationFolder.c_str(), name.c_str());
        // An entry name may hold folders: "a/b.png" needs "a" to be made under the destination
        // before the file can be opened.
        const NuvString folder = FolderOf(outputPath);
        const bool madeFolder = NuvFileSystem::DirectoryExists(folder.c_str()) ||
                                NuvFileSystem::MakeDirectory(folder.c_str(), true);
        m_output = madeFolder ? NuvFileSystem::Open(outputPath.c_str(), "wb") : nullptr;
        if (!m_output) {
            const NuvString error(1024, "The file %s could not be created.", outputPath.c_str());
            NuvLogPrintf("NuviOSStorePayloadDownloaderImpl File creation failed! Error - %s %s",
                         error.c_str(), folder.c_str());
            FailInstall(error);
            return;
        }
        m_entrySize = m_archive->GetSize(m_entry);
        m_entryCopied = 0;
    }
    const NuvString& name = m_entries[m_entryIndex];
    // Zero for an empty entry, which is then created and closed in this same turn without a read
    // or a progress report.
    const size_t want = size_t(std::min<int64_t>(int64_t(kChunkSize), m_entrySize - m_entryCopied));
    if (want > 0) {
        const size_t got = m_archive->Read(m_buffer, 1, want, m_entry);
        if (got < want) {
            NuvLogPrintf("NuviOSStorePayloadDownloaderImpl Installation Error bad file read on %s",
                         name.c_str());
            FailInstall(NuvString(kInstallFailed));
            return;
        }
        if (NuvFileSystem::Write(m_buffer, 1, got, m_output) != got) {
            FailInstall(NuvString(512, "The file %s/%s could not be written.", m_destinationFolder.c_str(),
                                  name.c_str()));
            return;
        }
        m_entryCopied += int64_t(got);
    }
    const bool entryDone = m_entryCopied >= m_entrySize;
    if (entryDone) {
        NuvFileSystem::Close(m_output);
        // Cleared along with m_entry so that CloseExtraction does not close them again, and so
        // that the next turn opens a new entry.
        m_output = nullptr;
        m_archive->Close(m_entry);
        m_entry = nullptr;
        ++m_entryIndex;
    }
    // Entries weigh the same whatever their size: in an archive of four, a 1 MiB chunk of a 2 MiB
    // entry adds 0.5 / 4 = 0.125. The test also avoids dividing by the zero size of an empty
    // entry.
    if (want > 0) {
        const float increment = float(want) / float(m_entrySize) / float(m_entries.size());
        m_store->HandleInstallProgress(m_product, m_payload, increment);
    }
}

bool NuviOSStorePayloadDownloaderImpl::InstallPayloadWithFileSwap() {
    const NuvString target = DocumentsFile(m_payload->m_destinationPath);
    if (!NuvFileSystem::DirectoryExists(FolderOf(target).c_str()) &&
        !NuvFileSystem::MakeDirectory(FolderOf(target).c_str(), true)) {
        const NuvString error(1024, "The folder %s could not be created.", FolderOf(target).c_str());
        NuvLogPrintf("NuviOSStorePayloadDownloaderImpl Installation Error - %s %s", error.c_str(),
                     target.c_str());
        m_ended = true;
        m_store->HandleInstallFailed(m_product, m_payload, error);
        return false;
    }
    NuvFileSystem::Delete(target.c_str());
    return NuvFileSystem::Rename(target.c_str(), m_payloadDownloadPath.c_str());
}
