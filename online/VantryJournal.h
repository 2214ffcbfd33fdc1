// The map behind the client's key-value storage: every key and value held in
// memory, every change appended to a file as a record, records batched into
// encrypted pages.
//
//     VantryJournal journal;
//     journal.Open("storage:vantry_storage_zov2.db", readPassword, writePassword, true);
//     journal.Set("user_id", bytes, 8);
//     journal.Flush();
//
// File: a sequence of pages, always appended:
//   "PAGE", LE32 length L, L bytes of records encrypted with VantryCipher.
// Record inside a page's plain data (no gaps or alignment):
//   4 random bytes, LE32 operation (0 put, 1 delete), LE32 key length K,
//   LE32 value length V, LE32 key offset (from the start of the page's plain
//   data, = the record's own offset + 20), K key bytes, V value bytes.
// Opening replays the file and writes it again compactly (one put per live key,
// in key order) under the write password, through a temporary file and a
// rename, so a crash at any moment leaves either the old or the new file.
//
// The pages carry no MAC and share one initialisation vector: the format keeps
// the content from casual reading, it does not detect changes. Damaged input is
// skipped, never trusted: every record is checked against its page.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "NuvMutex.h"
#include "NuvStreamFile.h"
#include "NuvStreamMemory.h"
#include "NuvString.h"
#include "VantryCipher.h"

class VantryJournal {
public:
    static constexpr size_t kPageCapacity = 4096;
    static constexpr size_t kRecordHeader = 20;
    static constexpr size_t kPageHeader = 8;
    static constexpr int64_t kTimedWriteSeconds = 20;
    static constexpr uint32_t kPut = 0;
    static constexpr uint32_t kDelete = 1;

    typedef std::vector<uint8_t> Bytes;
    struct KeyLess {
        bool operator()(const NuvString& a, const NuvString& b) const { return a.view() < b.view(); }
    };
    typedef std::map<NuvString, Bytes, KeyLess> Index;
    typedef std::function<void(const NuvString& key, const Bytes& value)> Visitor;

    // What a read of a file found.
    struct ReadReport {
        size_t fileBytes = 0;
        int pagesRead = 0;    // pages that decrypted
        int pagesFailed = 0;  // pages that did not decrypt, or whose length ran past the file
        int recordsBad = 0;   // records cut off by checking them against their page
    };

    VantryJournal();
    ~VantryJournal();  // Flush, then close the file
    VantryJournal(const VantryJournal&) = delete;
    VantryJournal& operator=(const VantryJournal&) = delete;

    // Passwords are the 16 cipher password bytes. Reads path (or, when it is
    // missing, a "path.old" left by an interrupted older open), then writes the
    // compacted file under the write password. A file that held bytes but no
    // readable page is copied to the extension "unreadable" first (one copy is
    // kept). Opening a journal twice is not supported.
    void Open(const NuvString& path, const uint8_t readPassword[16], const uint8_t writePassword[16],
              bool encrypt);

    // False, and nothing written, when the key already holds exactly these
    // non-empty bytes. An empty value is always written.
    bool Set(const NuvString& key, const void* bytes, size_t length);
    bool Get(const NuvString& key, Bytes& out);
    // False, and nothing written, when the key is missing.
    bool Remove(const NuvString& key);
    // Every key beginning with prefix (case-sensitive), in key order, with a
    // copy of its value. The index stays locked during the walk: the visitor
    // must not call into this journal from another thread.
    void Enumerate(const NuvString& prefix, const Visitor& visitor);

    // Writes the page buffer as a page (when not empty) and flushes the file.
    void Flush();
    // Flush when kTimedWriteSeconds have passed since the last timed write.
    void FlushIfDue();

    size_t GetCount();
    bool IsFileOpen() const { return m_file != nullptr; }

    // Whether the first page of the file decrypts with the password into
    // well-formed records (true when the file is missing, holds no page, or its
    // first page is cut short).
    static bool TestPassword(const NuvString& path, const uint8_t password[16], bool encrypt);
    // Replays a file image into index; used by Open and by tests.
    static ReadReport Read(const uint8_t* data, size_t size, VantryCipher& cipher, Index& index);

private:
    enum PageCheck { PAGE_WHOLE, PAGE_CUT, PAGE_GARBAGE };
    // Applies the records of a page's plain data to index (when given) up to
    // the first malformed one.
    static PageCheck ApplyPage(const Bytes& plain, Index* index);

    // Both need m_writeLock held.
    void AppendRecord(uint32_t operation, const NuvString& key, const void* value, size_t length,
                      NuvStream* pageTarget);
    bool WritePage(NuvStream* target);
    void FlushLocked();

    NuvStreamFile* m_file = nullptr;
    NuvStreamMemory m_page;
    VantryCipher* m_cipher = nullptr;
    NuvMutex m_writeLock;  // page buffer and file; taken before m_indexLock
    NuvMutex m_indexLock;  // index
    std::atomic<int64_t> m_lastTimedWrite{0};
    Index m_index;
};
