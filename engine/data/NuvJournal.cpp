#include "NuvJournal.h"

#include <cstdio>
#include <cstring>

#include "NuvFileSystem.h"

const char* const NuvJournal::kCommandNames[16] = {
    "DEL",  "BHS",  "BLS",  "BSS",   "SET",   "HSET",  "HDEL", "LSET",
    "LREM", "LPOP", "RPOP", "LPUSH", "RPUSH", "LTRIM", "SADD", "SREM",
};

NuvJournalArg::NuvJournalArg(const char* text) : data(text), size(text ? (uint32_t)std::strlen(text) : 0) {}

NuvJournalArg::NuvJournalArg(const NuvString& text) : data(text.data()), size((uint32_t)text.size()) {}

// ---------------------------------------------------------------------------
// Buffered reader

NuvFileBufferedReader::NuvFileBufferedReader(const NuvString& path, const char* mode)
    : m_open(false), m_fileSize(0), m_filePos(0), m_consumed(0), m_bufferPos(0), m_bufferLen(0) {
    m_open = m_file.Open(NuvFilePath(path), mode);
    if (m_open) {
        int64_t size = m_file.GetSize();
        m_fileSize = size > 0 ? (uint64_t)size : 0;
    }
}

NuvFileBufferedReader::~NuvFileBufferedReader() {
    m_file.Close();
}

bool NuvFileBufferedReader::Refill() {
    m_bufferPos = 0;
    m_bufferLen = 0;
    if (!m_open || m_filePos >= m_fileSize) return false;
    uint64_t left = m_fileSize - m_filePos;
    size_t want = left < sizeof(m_buffer) ? (size_t)left : sizeof(m_buffer);
    size_t got = m_file.Read(m_buffer, want);
    m_filePos += got;
    m_bufferLen = (uint32_t)got;
    if (got == 0) m_filePos = m_fileSize;  // the file shrank or failed: stop here
    return got > 0;
}

uint32_t NuvFileBufferedReader::ReadLine(char* buffer, uint32_t n) {
    if (n == 0) return 0;
    uint32_t count = 0;
    while (count + 1 < n) {
        if (m_bufferPos >= m_bufferLen && !Refill()) break;
        char c = (char)m_buffer[m_bufferPos++];
        ++m_consumed;
        buffer[count++] = c;
        if (c == '\n') break;
    }
    buffer[count] = '\0';
    return count;
}

uint32_t NuvFileBufferedReader::Read(void* buffer, uint32_t n) {
    uint8_t* out = (uint8_t*)buffer;
    uint32_t count = 0;
    while (count < n) {
        if (m_bufferPos >= m_bufferLen && !Refill()) break;
        uint32_t take = m_bufferLen - m_bufferPos;
        if (take > n - count) take = n - count;
        std::memcpy(out + count, m_buffer + m_bufferPos, take);
        m_bufferPos += take;
        count += take;
    }
    m_consumed += count;
    return count;
}

// ---------------------------------------------------------------------------
// Journal

NuvJournal::NuvJournal(const NuvString& path)
    : m_replaying(true), m_writesOk(true), m_path(path), m_stream(nullptr) {}

NuvJournal::~NuvJournal() {
    Close();
}

void NuvJournal::RegisterCommand(const NuvString& name, const NuvJournalHandler& handler) {
    m_commands[name] = std::make_shared<NuvJournalHandler>(handler);
}

namespace {

// Parses "<mark><digits>\n" at the start of line; false when the line is not
// framed that way. Values too large for 32 bits are refused.
bool ParseFramedNumber(const char* line, uint32_t length, char mark, uint64_t& value) {
    if (length < 3 || line[0] != mark || line[length - 1] != '\n') return false;
    value = 0;
    for (uint32_t i = 1; i + 1 < length; ++i) {
        char c = line[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (uint64_t)(c - '0');
        if (value > 0xFFFFFFFFull) return false;
    }
    return true;
}

}  // namespace

void NuvJournal::Replay(NuvFileBufferedReader& reader) {
    char line[256];
    bool atLineStart = true;  // the next read starts a new line
    bool pending = false;     // line already holds a header to examine
    uint32_t length = 0;
    NuvKeyValueArgs args;

    for (;;) {
        if (!pending) {
            bool lineStart = atLineStart;
            length = reader.ReadLine(line, sizeof(line));
            if (length == 0) break;
            atLineStart = line[length - 1] == '\n';
            // Only a whole line that begins with '&' can be a record header;
            // pieces of an overlong line are skipped.
            if (!lineStart || line[0] != '&') continue;
        }
        pending = false;

        uint64_t count = 0;
        if (!ParseFramedNumber(line, length, '&', count)) continue;
        // Every argument needs at least "%0\n\n": a count the rest of the file
        // cannot hold is damage, not a record.
        uint64_t remaining = reader.GetFileSize() - reader.GetPosition();
        if (count == 0 || count > remaining / 4) continue;

        args.clear();
        args.resize((size_t)count);
        bool complete = true;
        bool stop = false;
        for (uint64_t i = 0; i < count; ++i) {
            length = reader.ReadLine(line, sizeof(line));
            if (length == 0) {
                complete = false;
                stop = true;
                break;
            }
            atLineStart = line[length - 1] == '\n';
            uint64_t size = 0;
            if (!ParseFramedNumber(line, length, '%', size)) {
                complete = false;
                // A damaged record must not swallow the header of the next one.
                if (atLineStart && line[0] == '&') pending = true;
                break;
            }
            remaining = reader.GetFileSize() - reader.GetPosition();
            if (size + 1 > remaining) {
                // Torn tail: the file ends inside this record.
                complete = false;
                stop = true;
                break;
            }
            NuvKeyValueBuffer& arg = args[(size_t)i];
            if (!arg.Reserve((uint32_t)size) || reader.Read(arg.GetData(), (uint32_t)size) != size) {
                complete = false;
                stop = true;
                break;
            }
            char end = 0;
            if (reader.Read(&end, 1) != 1) {
                complete = false;
                stop = true;
                break;
            }
            atLineStart = true;
            if (end != '\n') {
                complete = false;
                atLineStart = false;
                break;
            }
        }
        if (stop) break;
        if (!complete) continue;

        auto found = m_commands.find(args[0].ToString());
        if (found != m_commands.end() && found->second && *found->second) (*found->second)(args);
    }
}

bool NuvJournal::Open() {
    {
        NuvFileBufferedReader reader(m_path, "rb");
        if (reader.IsOpen()) Replay(reader);
    }
    NuvMutexLock guard(m_lock);
    delete m_stream;
    m_stream = new NuvStreamFile();
    if (!m_stream->Open(NuvFilePath(m_path), "ab")) {
        delete m_stream;
        m_stream = nullptr;
        return false;
    }
    m_replaying = false;
    return true;
}

bool NuvJournal::Create() {
    NuvMutexLock guard(m_lock);
    delete m_stream;
    m_stream = new NuvStreamFile();
    if (!m_stream->Open(NuvFilePath(m_path), "wb")) {
        delete m_stream;
        m_stream = nullptr;
        m_replaying = true;
        return false;
    }
    m_replaying = false;
    m_writesOk = true;
    return true;
}

namespace {

void AppendNumberLine(NuvString& out, char mark, unsigned long value) {
    char text[32];
    int n = std::snprintf(text, sizeof(text), "%c%lu\n", mark, value);
    out.append(text, (size_t)n);
}

}  // namespace

void NuvJournal::WriteRecord(const NuvJournalArg* args, size_t count) {
    if (m_replaying) return;
    NuvString record;
    size_t total = 16;
    for (size_t i = 0; i < count; ++i) total += args[i].size + 16;
    record.reserve(total);
    AppendNumberLine(record, '&', (unsigned long)count);
    for (size_t i = 0; i < count; ++i) {
        AppendNumberLine(record, '%', (unsigned long)args[i].size);
        if (args[i].size > 0) record.append((const char*)args[i].data, args[i].size);
        record.append("\n", 1);
    }
    NuvMutexLock guard(m_lock);
    if (m_stream == nullptr || m_replaying) return;
    if (m_stream->Write(record.data(), record.size()) != record.size()) m_writesOk = false;
}

void NuvJournal::Write2(const char* command, const NuvJournalArg& a) {
    const NuvJournalArg args[2] = {NuvJournalArg(command), a};
    WriteRecord(args, 2);
}

void NuvJournal::Write3(const char* command, const NuvJournalArg& a, const NuvJournalArg& b) {
    const NuvJournalArg args[3] = {NuvJournalArg(command), a, b};
    WriteRecord(args, 3);
}

void NuvJournal::Write4(const char* command, const NuvJournalArg& a, const NuvJournalArg& b,
                        const NuvJournalArg& c) {
    const NuvJournalArg args[4] = {NuvJournalArg(command), a, b, c};
    WriteRecord(args, 4);
}

void NuvJournal::WriteBulk(const char* command, const NuvJournalArg& key,
                           const std::vector<NuvJournalArg>& arguments) {
    if (m_replaying) return;
    std::vector<NuvJournalArg> all;
    all.reserve(arguments.size() + 2);
    all.push_back(NuvJournalArg(command));
    all.push_back(key);
    all.insert(all.end(), arguments.begin(), arguments.end());
    WriteRecord(all.data(), all.size());
}

bool NuvJournal::Flush() {
    NuvMutexLock guard(m_lock);
    if (m_stream == nullptr) return false;
    m_stream->Flush();
    return true;
}

bool NuvJournal::Sync() {
    NuvMutexLock guard(m_lock);
    if (m_stream == nullptr) return false;
    return m_stream->Sync();
}

void NuvJournal::Close() {
    NuvMutexLock guard(m_lock);
    if (m_stream != nullptr) {
        m_stream->Close();
        delete m_stream;
        m_stream = nullptr;
    }
}

bool NuvJournal::ReplaceFileWith(NuvJournal& replacement) {
    NuvMutexLock guard(m_lock);
    bool written = replacement.IsOpen() && replacement.WritesSucceeded() && replacement.Sync();
    replacement.Close();
    if (!written || !NuvFileSystem::Rename(m_path.c_str(), replacement.GetPath().c_str())) {
        NuvFileSystem::Delete(replacement.GetPath().c_str());
        return false;
    }
    if (m_stream != nullptr) {
        // The old handle still points at the replaced file: switch to the new one.
        m_stream->Close();
        if (!m_stream->Open(NuvFilePath(m_path), "ab")) {
            delete m_stream;
            m_stream = nullptr;
            m_replaying = true;
        }
    }
    return true;
}
