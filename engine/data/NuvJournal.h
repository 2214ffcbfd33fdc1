#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "NuvKeyValueBuffer.h"
#include "NuvMutex.h"
#include "NuvStreamFile.h"
#include "NuvString.h"

// Arguments of one journal record; argument 0 is the command name.
typedef std::vector<NuvKeyValueBuffer> NuvKeyValueArgs;
// Replay handler of one command.
typedef std::function<void(const NuvKeyValueArgs&)> NuvJournalHandler;

// A borrowed byte range written as one record argument.
struct NuvJournalArg {
    const void* data;
    uint32_t size;

    NuvJournalArg(const void* d, uint32_t s) : data(d), size(s) {}
    NuvJournalArg(const char* text);
    NuvJournalArg(const NuvString& text);
    NuvJournalArg(const NuvKeyValueBuffer& buffer) : data(buffer.GetData()), size(buffer.GetSize()) {}
};

// Reads a file through a 256-byte buffer: header lines line by line, argument
// data in exact-length reads. A read larger than the buffer goes to the file
// directly, so whole-file reads cost one call.
class NuvFileBufferedReader {
public:
    NuvFileBufferedReader(const NuvString& path, const char* mode);
    virtual ~NuvFileBufferedReader();

    bool IsOpen() const { return m_open; }
    // Size of the file when it was opened.
    uint64_t GetFileSize() const { return m_fileSize; }
    // Bytes consumed so far.
    uint64_t GetPosition() const { return m_consumed; }

    // Bytes up to and including '\n' (at most n - 1), NUL-terminated in buffer.
    // At the end of the file answers what was read; 0 when nothing is left.
    uint32_t ReadLine(char* buffer, uint32_t n);
    // Exactly n bytes, fewer only at the end of the file.
    uint64_t Read(void* buffer, uint64_t n);

private:
    bool Refill();

    NuvStreamFile m_file;
    bool m_open;
    uint64_t m_fileSize;
    uint64_t m_filePos;
    uint64_t m_consumed;
    uint8_t m_buffer[256];
    uint32_t m_bufferPos;
    uint32_t m_bufferLen;
};

// The append-only command journal of one key-value database.
// Records: "&n\n", then per argument "%len\n", the bytes and '\n'.
//
// Durability: records reach the C library's buffer when written, the
// operating system on Flush, and the storage device on Sync. A file that
// replaced the journal (FinishRewrite) is synced before it takes the journal's
// name; the folder entry of that rename is synced with the next Sync.
class NuvJournal {
public:
    explicit NuvJournal(const NuvString& path);
    virtual ~NuvJournal();

    void RegisterCommand(const NuvString& name, const NuvJournalHandler& handler);

    // Replays the file into the registered handlers, cuts off a damaged tail
    // (bytes after the last whole record), then opens the file for appending.
    // False when it cannot be opened for appending (the journal then stays in
    // replay mode and writes nothing).
    bool Open();

    void Write2(const char* command, const NuvJournalArg& a);
    void Write3(const char* command, const NuvJournalArg& a, const NuvJournalArg& b);
    void Write4(const char* command, const NuvJournalArg& a, const NuvJournalArg& b, const NuvJournalArg& c);
    void WriteBulk(const char* command, const NuvJournalArg& key,
                   const std::vector<NuvJournalArg>& arguments);

    // Appends one record, framed as the writers frame it, to out.
    static void FormatRecord(NuvString& out, const NuvJournalArg* args, size_t count);

    // Replacing the whole file (compaction): BeginRewrite opens the path
    // followed by ".compact" empty, WriteRewrite appends complete records to
    // it, and FinishRewrite syncs it, renames it over the journal and reopens
    // the journal for appending. When any step failed (or ok is false)
    // FinishRewrite deletes the ".compact" file, the journal keeps its file,
    // and the answer is false. Hold the journal's lock throughout.
    bool BeginRewrite();
    bool WriteRewrite(const void* records, size_t size);
    bool FinishRewrite(bool ok);

    // Hands written records to the operating system.
    bool Flush();
    // Flushes and pushes written records (and a pending rename) to the
    // storage device.
    bool Sync();
    void Close();

    // Holds back every writer of this journal (recursive).
    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }

    bool IsReplaying() const { return m_replaying; }
    bool IsOpen() const { return m_stream != nullptr; }
    const NuvString& GetPath() const { return m_path; }
    // False once any write of this journal failed.
    bool WritesSucceeded() const { return m_writesOk; }

    // The sixteen command names, in table order.
    static const char* const kCommandNames[16];

private:
    // Replays the records of a file image; answers the end of the last whole
    // record.
    size_t Replay(const uint8_t* data, size_t size);
    void Dispatch(const NuvKeyValueArgs& args);
    void WriteRecord(const NuvJournalArg* args, size_t count);
    bool OpenForAppending();

    bool m_replaying;
    bool m_writesOk;
    bool m_folderSyncPending;  // the last rename over the journal is not yet synced
    NuvString m_path;
    NuvStreamFile* m_stream;   // open for appending once the replay is done
    NuvStreamFile* m_rewrite;  // the ".compact" file while a rewrite runs
    NuvString m_record;        // formatting buffer of the writers (under m_lock)
    NuvMutex m_lock;
    std::map<NuvString, std::shared_ptr<NuvJournalHandler>, NuvKeyValueStringLess> m_commands;
};
