/*
 * Keeps a key-value map in memory and backs it with a file of encrypted pages. Set and Remove
 * change m_index and append a record to the page being filled, m_page, which is encrypted and
 * written when it is full or flushed. Open replays the file into the map, replaces it with a
 * compacted copy and then appends to that. m_writeLock orders the changes and the file work;
 * m_indexLock guards the map and is taken second where both are needed, so Get does not wait for
 * disk writes.
 */
#include "VantryJournal.h"

#include <openssl/rand.h>

#include <cstring>

#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "VantryClock.h"

namespace {

// A page starts with these four bytes and the little-endian length of the encrypted body that
// follows.
const uint8_t kPageMagic[4] = {'P', 'A', 'G', 'E'};

uint32_t ReadLE32(const uint8_t* p) {
    // Built byte by byte, so the result depends neither on the machine's byte order nor on
    // alignment. The casts keep the shift by 24 out of signed arithmetic.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void PutLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

NuvString WithExtension(const NuvString& path, const char* extension) {
    NuvFilePath file(path);
    file.SetExtension(extension);
    return file.GetFullPath();
}

// The whole file, or false when it cannot be opened. Reads no more than the
// file holds.
bool LoadFile(const NuvString& path, std::vector<uint8_t>& out) {
    out.clear();
    NuvStreamFile file(NuvFilePath(path), "rb");
    if (!file.IsValid()) return false;
    const int64_t size = file.GetSize();
    if (size < 0) return false;  // a folder or a device where the file should be
    if (size == 0) return true;
    out.resize(size_t(size));
    // A short read trims the buffer to the bytes that really arrived.
    out.resize(file.Read(out.data(), out.size()));
    return true;
}

}  // namespace

// Walks the records of a decrypted page, applying each to the index, or just checking them when
// index is null. A record holds four ignored bytes, the operation, key length, value length and
// key offset, then the key and the value. Records ahead of a damaged one stay applied, which gives
// PAGE_CUT; damage in the first record gives PAGE_GARBAGE.
VantryJournal::PageCheck VantryJournal::ApplyPage(const Bytes& plain, Index* index) {
    const size_t n = plain.size();
    size_t offset = 0;
    int applied = 0;
    while (n - offset >= kRecordHeader) {
        const uint8_t* record = plain.data() + offset;
        const uint32_t operation = ReadLE32(record + 4);
        // The lengths are widened to 64 bits so that the sum for next cannot wrap around and slip
        // past the check against n. A 3-byte key with a 5-byte value moves offset on by
        // kRecordHeader + 8.
        const uint64_t keyLength = ReadLE32(record + 8);
        const uint64_t valueLength = ReadLE32(record + 12);
        const uint64_t keyOffset = ReadLE32(record + 16);
        const uint64_t next = uint64_t(offset) + kRecordHeader + keyLength + valueLength;
        // Writers put the key right behind the header; anything else, or lengths
        // that leave the page, means the rest of the page cannot be trusted.
        if (keyOffset != offset + kRecordHeader || next > n) {
            return applied ? PAGE_CUT : PAGE_GARBAGE;
        }
        if (index) {
            const char* key = reinterpret_cast<const char*>(plain.data() + keyOffset);
            const uint8_t* value = plain.data() + keyOffset + keyLength;
            // An operation that is neither put nor delete changes nothing, yet still counts as a
            // well-formed record.
            if (operation == kPut) {
                (*index)[NuvString(key, size_t(keyLength))].assign(value, value + valueLength);
            } else if (operation == kDelete) {
                index->erase(NuvString(key, size_t(keyLength)));
            }
        }
        ++applied;
        offset = size_t(next);
    }
    // Bytes left over that are too few for a record header mean damage. An empty page has none and
    // counts as whole.
    if (offset != n) return applied ? PAGE_CUT : PAGE_GARBAGE;
    return PAGE_WHOLE;
}

VantryJournal::VantryJournal() : m_page(kPageCapacity, -1) {}

VantryJournal::~VantryJournal() {
    NuvMutexLock guard(m_writeLock);
    // Must come before the file and the cipher are deleted, because writing the last page uses
    // both.
    FlushLocked();
    if (m_file) {
        m_file->Close();
        delete m_file;
        m_file = nullptr;
    }
    delete m_cipher;
}

// Replays pages in file order, so a later record for a key replaces an earlier one. Damage is
// counted and stepped over instead of ending the read.
VantryJournal::ReadReport VantryJournal::Read(const uint8_t* data, size_t size, VantryCipher& cipher,
                                              Index& index) {
    ReadReport report;
    report.fileBytes = size;
    Bytes plain;
    size_t position = 0;
    while (size - position >= kPageHeader) {
        const uint8_t* header = data + position;
        if (std::memcmp(header, kPageMagic, 4) != 0) {
            position += kPageHeader;  // resynchronise in 8-byte steps
            continue;
        }
        const size_t length = ReadLE32(header + 4);
        // The loop condition ensures at least a header is left, so the subtraction cannot go below
        // zero, and no sum is formed that a damaged length could overflow.
        if (length > size - position - kPageHeader) {
            // Cut short or a damaged length: look for the next page behind the header.
            ++report.pagesFailed;
            position += kPageHeader;
            continue;
        }
        const uint8_t* body = header + kPageHeader;
        // Moves past the body before it is decrypted, so a page that fails is skipped as a whole.
        position += kPageHeader + length;
        if (!cipher.Decrypt(body, length, plain)) {
            ++report.pagesFailed;
            continue;
        }
        const PageCheck check = ApplyPage(plain, &index);
        if (check == PAGE_GARBAGE) {
            ++report.pagesFailed;  // decrypted by chance under a wrong key, or damaged
        } else {
            ++report.pagesRead;
            // A cut page counts as read and adds one bad record, however many records followed the
            // damage.
            report.recordsBad += check == PAGE_CUT ? 1 : 0;
        }
    }
    return report;
}

// Returns false only when the first page found is complete and does not decrypt to well-formed
// records. With no file, no page or a truncated page there is nothing to disprove the password,
// and the result is true.
bool VantryJournal::TestPassword(const NuvString& path, const uint8_t password[16], bool encrypt) {
    NuvStreamFile file(NuvFilePath(path), "rb");
    if (!file.IsValid()) return true;
    const int64_t size = file.GetSize();
    int64_t position = 0;
    uint8_t header[kPageHeader];
    for (;; position += kPageHeader) {
        // Each pass reads one header, so position stays at the start of the header just read when
        // the loop ends. A negative size also returns here.
        if (size - position < int64_t(kPageHeader) || file.Read(header, kPageHeader) != kPageHeader)
            return true;
        if (std::memcmp(header, kPageMagic, 4) == 0) break;
    }
    const uint32_t length = ReadLE32(header + 4);
    if (int64_t(length) > size - position - int64_t(kPageHeader)) return true;
    Bytes sealed(length);
    if (file.Read(sealed.data(), length) != length) return true;
    VantryCipher cipher(password, 16, encrypt);
    Bytes plain;
    // A wrong key passes the padding check about once in 256 tries: the page
    // must also hold well-formed records.
    return cipher.Decrypt(sealed.data(), sealed.size(), plain) && ApplyPage(plain, nullptr) == PAGE_WHOLE;
}

void VantryJournal::Open(const NuvString& path, const uint8_t readPassword[16],
                         const uint8_t writePassword[16], bool encrypt) {
    NuvMutexLock guard(m_writeLock);
    delete m_cipher;
    // New pages are sealed with the write password while the old file is read with the read
    // password, so opening also re-encrypts the content when the two differ.
    m_cipher = new VantryCipher(writePassword, 16, encrypt);

    const NuvString oldPath = WithExtension(path, "old");
    NuvString source;
    if (NuvFileSystem::FindFile(path.c_str())) {
        source = path;
    } else if (NuvFileSystem::FindFile(oldPath.c_str())) {
        // An open of an earlier build was interrupted after moving the file aside.
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "VantryJournal::Open() recovering %s", oldPath.c_str());
        source = oldPath;
    }

    Index index;
    if (!source.empty()) {
        std::vector<uint8_t> data;
        const bool loaded = LoadFile(source, data);
        VantryCipher readCipher(readPassword, 16, encrypt);
        ReadReport report = Read(data.data(), data.size(), readCipher, index);
        if (report.pagesFailed || report.recordsBad) {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
                   "VantryJournal::Open() %s: %d pages read, %d pages and %d records skipped", source.c_str(),
                   report.pagesRead, report.pagesFailed, report.recordsBad);
        }
        // An existing file of zero bytes is not treated as unreadable, since it has no content to
        // keep.
        if (!loaded || (!data.empty() && report.pagesRead == 0)) {
            // Nothing could be read: keep the bytes before the file is rewritten empty.
            const NuvString keep = WithExtension(path, "unreadable");
            // Clears an earlier kept copy out of the way, so the latest unreadable file is the one
            // that remains.
            NuvFileSystem::Delete(keep.c_str());
            bool kept = NuvFileSystem::Copy(keep.c_str(), source.c_str());
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "VantryJournal::Open() %s is unreadable%s%s",
                   source.c_str(), kept ? ", kept as " : ", no copy kept", kept ? keep.c_str() : "");
        }
    }

    {
        // The map was filled without this lock, so readers on other threads wait only for the
        // swap.
        NuvMutexLock indexGuard(m_indexLock);
        m_index.swap(index);
    }

    // The compacted file is built in memory and replaces the old one in one rename.
    NuvStreamMemory image(kPageCapacity, -1);
    size_t estimate = 0;
    // m_indexLock is not needed to read the map here, because every change to it also requires
    // m_writeLock, which is held.
    for (const auto& [key, value] : m_index) estimate += kRecordHeader + key.length() + value.size();
    image.Reserve(estimate + estimate / kPageCapacity * 64 + kPageCapacity);  // grows by little otherwise
    for (const auto& [key, value] : m_index) {
        // Holds one put per live key: overwritten values and deleted keys drop out of the file
        // here.
        AppendRecord(kPut, key, value.data(), value.size(), &image);
    }
    // Writes the last, partly filled page and leaves m_page empty for the records appended later.
    WritePage(&image);
    if (!NuvFileSystem::WriteFileAtomic(path.c_str(), image.GetBuffer(), image.GetLength())) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR,
               "VantryJournal::Open() cannot write %s; changes stay in memory only", path.c_str());
        m_lastTimedWrite = VantryClock::Now();
        // Leaves before the old file is deleted and before a file is opened for appending, so
        // whatever could be read is still on disk.
        return;
    }
    // Deleted only now that its content is in the new file.
    if (source == oldPath) NuvFileSystem::Delete(oldPath.c_str());

    // Append mode puts later pages behind the compacted ones, so on the next read they take effect
    // last.
    NuvStreamFile* file = new NuvStreamFile(NuvFilePath(path), "ab");
    if (!file->IsValid()) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "VantryJournal::Open() cannot append to %s", path.c_str());
        delete file;
        file = nullptr;
    }
    m_file = file;
    m_lastTimedWrite = VantryClock::Now();
}

// Adds one record to the page being filled; the callers hold m_writeLock. A record that does not
// fit in the remaining space first sends the page to pageTarget, so records do not straddle two
// pages.
void VantryJournal::AppendRecord(uint32_t operation, const NuvString& key, const void* value, size_t length,
                                 NuvStream* pageTarget) {
    const size_t needed = kRecordHeader + key.length() + length;
    if (m_page.GetCapacity() - m_page.GetLength() < needed) {
        if (pageTarget == m_file) {
            // The journal's own file is also flushed after the page; the in-memory image needs
            // just the write.
            FlushLocked();
        } else {
            WritePage(pageTarget);
        }
    }
    uint8_t header[kRecordHeader];
    if (RAND_bytes(header, 4) != 1) std::memset(header, 0, 4);  // ignored when read
    PutLE32(header + 4, operation);
    PutLE32(header + 8, uint32_t(key.length()));
    PutLE32(header + 12, uint32_t(length));
    // Counted from the start of the page and taken before the header is appended, so the first
    // record gets kRecordHeader. ApplyPage rejects any other distance between header and key.
    PutLE32(header + 16, uint32_t(m_page.GetLength() + kRecordHeader));
    m_page.Append(header, sizeof(header));
    m_page.Append(key.data(), key.length());
    if (value && length) m_page.Append(value, length);
}

// Seals m_page and writes it behind a page header. The result says whether a page was taken, not
// whether the write succeeded: it is false when the page is empty or there is no target, and the
// page is cleared in every other case.
bool VantryJournal::WritePage(NuvStream* target) {
    if (m_page.GetLength() == 0 || !target) return false;
    Bytes sealed;
    if (!m_cipher || !m_cipher->Encrypt(m_page.GetBuffer(), m_page.GetLength(), sealed)) {
        // Readers skip an empty page; the records of this one are lost.
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "VantryJournal::WritePage() encryption failed");
        sealed.clear();
    }
    uint8_t header[kPageHeader];
    std::memcpy(header, kPageMagic, 4);
    // This is the encrypted size, which readers need to find the next page.
    PutLE32(header + 4, uint32_t(sealed.size()));
    bool ok = target->Write(header, sizeof(header)) == sizeof(header);
    ok = (sealed.empty() || target->Write(sealed.data(), sealed.size()) == sealed.size()) && ok;
    if (!ok) NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "VantryJournal::WritePage() write failed");
    m_page.Clear();
    return true;
}

void VantryJournal::FlushLocked() {
    // Skips the file flush when there was no page to write.
    if (m_file && WritePage(m_file)) m_file->Flush();
}

// Returns false when the key already holds exactly these bytes; nothing is appended then, so
// repeated saves do not grow the file.
bool VantryJournal::Set(const NuvString& key, const void* bytes, size_t length) {
    // One lock over the index change and the append keeps the file in the
    // order the index changed, whichever threads write.
    NuvMutexLock guard(m_writeLock);
    {
        NuvMutexLock indexGuard(m_indexLock);
        const uint8_t* begin = static_cast<const uint8_t*>(bytes);
        auto found = m_index.find(key);
        if (found == m_index.end()) {
            m_index.emplace(key, Bytes(begin, begin + length));
        } else {
            // The length test keeps memcmp away from a null pointer. Storing an empty value over
            // an empty one therefore counts as a change.
            if (length != 0 && found->second.size() == length &&
                std::memcmp(found->second.data(), begin, length) == 0) {
                return false;
            }
            found->second.assign(begin, begin + length);
        }
    }
    // Without an open file the change lives in the map alone, and the result is still true.
    if (m_file) AppendRecord(kPut, key, bytes, length, m_file);
    return true;
}

bool VantryJournal::Get(const NuvString& key, Bytes& out) {
    NuvMutexLock guard(m_indexLock);
    auto found = m_index.find(key);
    if (found == m_index.end()) return false;
    // A copy, so the caller's bytes stay valid when another thread changes the key.
    out = found->second;
    return true;
}

bool VantryJournal::Remove(const NuvString& key) {
    NuvMutexLock guard(m_writeLock);
    {
        NuvMutexLock indexGuard(m_indexLock);
        // A key that is not in the map needs no delete record.
        if (m_index.erase(key) == 0) return false;
    }
    // The delete must be recorded, or the next Open would replay the key's earlier put.
    if (m_file) AppendRecord(kDelete, key, nullptr, 0, m_file);
    return true;
}

void VantryJournal::Enumerate(const NuvString& prefix, const Visitor& visitor) {
    NuvMutexLock guard(m_indexLock);
    // The map is sorted, so keys with the prefix lie side by side and the first mismatch ends the
    // walk: "ab" visits "ab" and "abc" and stops at "b".
    for (auto it = m_index.lower_bound(prefix); it != m_index.end(); ++it) {
        if (it->first.view().substr(0, prefix.length()) != prefix.view()) break;
        Bytes copy = it->second;
        // Runs with m_indexLock held, so other threads' Get, Set and Remove wait until the visitor
        // returns.
        visitor(it->first, copy);
    }
}

void VantryJournal::Flush() {
    NuvMutexLock guard(m_writeLock);
    FlushLocked();
}

void VantryJournal::FlushIfDue() {
    const int64_t now = VantryClock::Now();
    // Checked without a lock, so calling this often costs little while no write is due.
    if (now - m_lastTimedWrite.load() < kTimedWriteSeconds) return;
    Flush();
    // Moves on even if there was nothing to write, so the next check again waits the full
    // interval.
    m_lastTimedWrite = now;
}

size_t VantryJournal::GetCount() {
    NuvMutexLock guard(m_indexLock);
    // Counts live keys, including changes not yet written to the file.
    return m_index.size();
}
