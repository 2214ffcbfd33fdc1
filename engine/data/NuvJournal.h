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
// data in exact-length reads.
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
    uint32_t Read(void* buffer, uint32_t n);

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
class NuvJournal {
public:
    explicit NuvJournal(const NuvString& path);
    virtual ~NuvJournal();

    void RegisterCommand(const NuvString& name, const NuvJournalHandler& handler);

    // Replays the file into the registered handlers, then opens it for
    // appending. False when it cannot be opened for appending (the journal
    // then stays in replay mode and writes nothing).
    bool Open();
    // Opens the file empty for writing, without replay (used for compaction).
    bool Create();

    void Write2(const char* command, const NuvJournalArg& a);
    void Write3(const char* command, const NuvJournalArg& a, const NuvJournalArg& b);
    void Write4(const char* command, const NuvJournalArg& a, const NuvJournalArg& b, const NuvJournalArg& c);
    void WriteBulk(const char* command, const NuvJournalArg& key,
                   const std::vector<NuvJournalArg>& arguments);

    // Hands written records to the operating system.
    bool Flush();
    // Flushes and pushes written records to the storage device.
    bool Sync();
    void Close();

    // Makes a fully written replacement journal (its records flushed here)
    // take this journal's place: renames its file over this one's path and
    // reopens this journal for appending. On failure the replacement file is
    // deleted and this journal keeps its file. The replacement is closed.
    bool ReplaceFileWith(NuvJournal& replacement);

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
    void Replay(NuvFileBufferedReader& reader);
    void WriteRecord(const NuvJournalArg* args, size_t count);

    bool m_replaying;
    bool m_writesOk;
    NuvString m_path;
    NuvStreamFile* m_stream;  // open for appending once the replay is done
    NuvMutex m_lock;
    std::map<NuvString, std::shared_ptr<NuvJournalHandler>, NuvKeyValueStringLess> m_commands;
};
