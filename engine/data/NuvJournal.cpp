#include "NuvJournal.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "NuvFileSystem.h"
#include "NuvLog.h"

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
        if (size < 0) {
            // Not a regular file (a folder where the file should be): nothing to read.
            m_file.Close();
            m_open = false;
        }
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

uint64_t NuvFileBufferedReader::Read(void* buffer, uint64_t n) {
    uint8_t* out = (uint8_t*)buffer;
    uint64_t count = 0;
    while (count < n) {
        if (m_bufferPos >= m_bufferLen) {
            // Whatever the buffer cannot hold goes straight from the file.
            uint64_t want = n - count;
            if (want >= sizeof(m_buffer) && m_open && m_filePos < m_fileSize) {
                uint64_t left = m_fileSize - m_filePos;
                size_t got = m_file.Read(out + count, (size_t)(want < left ? want : left));
                m_filePos += got;
                count += got;
                if (got == 0) m_filePos = m_fileSize;
                continue;
            }
            if (!Refill()) break;
        }
        uint32_t take = m_bufferLen - m_bufferPos;
        if (take > n - count) take = (uint32_t)(n - count);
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
    : m_replaying(true),
      m_writesOk(true),
      m_folderSyncPending(false),
      m_path(path),
      m_stream(nullptr),
      m_rewrite(nullptr) {}

NuvJournal::~NuvJournal() {
    Close();
    if (m_rewrite != nullptr) FinishRewrite(false);
}

void NuvJournal::RegisterCommand(const NuvString& name, const NuvJournalHandler& handler) {
    m_commands[name] = std::make_shared<NuvJournalHandler>(handler);
}

namespace {

enum class Frame { Ok, Bad, Short };

// Reads "<mark><digits>\n" at data[pos]: the number and the position after the
// line. Short when the data ends inside a line that could still be one; Bad
// when the line is framed otherwise or its number needs more than 32 bits.
Frame ParseFramedLine(const uint8_t* data, size_t size, size_t pos, char mark, uint64_t& value,
                      size_t& next) {
    if (pos >= size) return Frame::Short;
    if (data[pos] != (uint8_t)mark) return Frame::Bad;
    value = 0;
    size_t i = pos + 1;
    for (; i < size && data[i] >= '0' && data[i] <= '9'; ++i) {
        value = value * 10 + (uint64_t)(data[i] - '0');
        if (value > 0xFFFFFFFFull) return Frame::Bad;
    }
    if (i >= size) return Frame::Short;
    if (i == pos + 1 || data[i] != '\n') return Frame::Bad;
    next = i + 1;
    return Frame::Ok;
}

// Records of up to this many arguments reuse one argument list per count, so
// that the replay of a long journal does not allocate per record.
constexpr size_t kPooledCounts = 16;

}  // namespace

// Parsing rules:
// - between records, a line that does not begin with '&' is skipped;
// - a header line whose count is missing, zero, or more than the rest of the
//   file can hold is skipped like any other line;
// - a record whose argument framing or terminator is damaged is dropped, and
//   the search for the next header starts again one byte after its '&',
//   byte by byte, so a damaged record never swallows the header of the next;
// - a record that runs past the end of the file (a torn write) ends the replay.
size_t NuvJournal::Replay(const uint8_t* data, size_t size) {
    std::vector<NuvKeyValueArgs> pooled(kPooledCounts + 1);
    NuvKeyValueArgs bulk;
    size_t pos = 0;
    size_t wholeEnd = 0;
    bool resync = false;
    while (pos < size) {
        if (data[pos] != '&') {
            const void* found = std::memchr(data + pos, resync ? '&' : '\n', size - pos);
            if (found == nullptr) break;
            pos = (size_t)((const uint8_t*)found - data) + (resync ? 0 : 1);
            continue;
        }
        const size_t header = pos;
        uint64_t count = 0;
        size_t p = 0;
        const Frame frame = ParseFramedLine(data, size, pos, '&', count, p);
        if (frame == Frame::Short) break;
        // Every argument needs at least "%0\n\n".
        if (frame == Frame::Bad || count == 0 || count > (size - p) / 4) {
            pos = header + 1;
            continue;  // skipped as a line, or searched on from the next byte
        }

        NuvKeyValueArgs& args = count <= kPooledCounts ? pooled[(size_t)count] : bulk;
        if (args.size() != count) args.resize((size_t)count);
        bool torn = false;
        bool damaged = false;
        for (size_t i = 0; i < count; ++i) {
            uint64_t length = 0;
            size_t start = 0;
            const Frame argument = ParseFramedLine(data, size, p, '%', length, start);
            if (argument != Frame::Ok) {
                torn = argument == Frame::Short;
                damaged = !torn;
                break;
            }
            if (length >= size - start) {  // the data and its '\n' do not fit
                torn = true;
                break;
            }
            if (data[start + length] != '\n') {
                damaged = true;
                break;
            }
            args[i].Assign(data + start, (uint32_t)length);
            p = start + (size_t)length + 1;
        }
        if (torn) break;
        if (damaged) {
            pos = header + 1;
            resync = true;
            continue;
        }
        Dispatch(args);
        pos = wholeEnd = p;
        resync = false;
    }
    return wholeEnd;
}

void NuvJournal::Dispatch(const NuvKeyValueArgs& args) {
    auto found = m_commands.find(args[0].ToString());
    if (found != m_commands.end() && found->second && *found->second) (*found->second)(args);
}

namespace {

// Cuts the file behind path to keep bytes.
bool CutFile(const NuvString& path, uint64_t keep) {
    NuvString platform;
    NuvFileSystem::GetPlatformPath(platform, path.c_str());
    return !platform.empty() && ::truncate(platform.c_str(), (off_t)keep) == 0;
}

// Pushes the folder entries of the folder holding path to the storage device.
bool SyncFolderOf(const NuvString& path) {
    NuvString platform;
    NuvFileSystem::GetPlatformPath(platform, path.c_str());
    if (platform.empty()) return false;
    const char* slash = std::strrchr(platform.c_str(), '/');
    NuvString folder = slash ? NuvString(platform.c_str(), (size_t)(slash - platform.c_str()) + 1) : ".";
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

bool NuvJournal::Open() {
    {
        NuvMutexLock guard(m_lock);
        Close();
        m_replaying = true;  // the replayed records must not be written again
    }
    uint64_t fileSize = 0;
    uint64_t wholeEnd = 0;
    // A journal that does not exist yet (a first start) is no error.
    if (NuvFileSystem::FindFile(NuvFilePath(m_path))) {
        NuvFileBufferedReader reader(m_path, "rb");
        if (!reader.IsOpen())
            NuvLog(LOGCHANNEL_FILE, LOGTYPE_WARN, "NuvJournal::Open() %s is not a readable file",
                   m_path.c_str());
        if (reader.IsOpen() && reader.GetFileSize() > 0) {
            fileSize = reader.GetFileSize();
            wholeEnd = fileSize;  // nothing is cut from a file that was not read whole
            std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[(size_t)fileSize]);
            if (image == nullptr) {
                NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR,
                       "NuvJournal::Open() no memory to replay %s (%llu bytes)", m_path.c_str(),
                       (unsigned long long)fileSize);
            } else {
                const uint64_t got = reader.Read(image.get(), fileSize);
                const uint64_t end = Replay(image.get(), (size_t)got);
                if (got == fileSize) wholeEnd = end;
            }
        }
    }
    // New records must not land behind a torn record, which would swallow
    // them at the next replay.
    if (wholeEnd < fileSize) {
        if (CutFile(m_path, wholeEnd))
            NuvLog(LOGCHANNEL_FILE, LOGTYPE_WARN,
                   "NuvJournal::Open() cut %llu damaged bytes from the end of %s",
                   (unsigned long long)(fileSize - wholeEnd), m_path.c_str());
        else
            NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "NuvJournal::Open() could not cut the damaged end of %s",
                   m_path.c_str());
    }
    return OpenForAppending();
}

bool NuvJournal::OpenForAppending() {
    NuvMutexLock guard(m_lock);
    delete m_stream;
    m_stream = new NuvStreamFile();
    if (!m_stream->Open(NuvFilePath(m_path), "ab")) {
        delete m_stream;
        m_stream = nullptr;
        m_replaying = true;
        return false;
    }
    m_replaying = false;
    return true;
}

namespace {

void AppendNumberLine(NuvString& out, char mark, uint64_t value) {
    char text[24];
    char* end = text + sizeof(text);
    char* p = end;
    *--p = '\n';
    do {
        *--p = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    *--p = mark;
    out.append(p, (size_t)(end - p));
}

// Writers keep their formatting buffer unless a bulk record made it this large.
constexpr size_t kKeptRecordCapacity = 64 * 1024;

}  // namespace

void NuvJournal::FormatRecord(NuvString& out, const NuvJournalArg* args, size_t count) {
    size_t total = out.size() + 16;
    for (size_t i = 0; i < count; ++i) total += args[i].size + 16;
    if (total > out.capacity()) out.reserve(total);
    AppendNumberLine(out, '&', count);
    for (size_t i = 0; i < count; ++i) {
        AppendNumberLine(out, '%', args[i].size);
        if (args[i].size > 0) out.append((const char*)args[i].data, args[i].size);
        out.push_back('\n');
    }
}

void NuvJournal::WriteRecord(const NuvJournalArg* args, size_t count) {
    if (m_replaying) return;
    NuvMutexLock guard(m_lock);
    if (m_stream == nullptr || m_replaying) return;
    m_record.clear();
    FormatRecord(m_record, args, count);
    if (m_stream->Write(m_record.data(), m_record.size()) != m_record.size()) m_writesOk = false;
    if (m_record.capacity() > kKeptRecordCapacity) m_record = NuvString();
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
    if (m_stream == nullptr || !m_stream->Sync()) return false;
    if (m_folderSyncPending) {
        if (!SyncFolderOf(m_path)) return false;
        m_folderSyncPending = false;
    }
    return true;
}

void NuvJournal::Close() {
    NuvMutexLock guard(m_lock);
    if (m_stream != nullptr) {
        m_stream->Close();
        delete m_stream;
        m_stream = nullptr;
    }
}

namespace {
NuvString CompactPath(const NuvString& path) {
    NuvString compactPath = path;
    compactPath.append(".compact");
    return compactPath;
}
}  // namespace

bool NuvJournal::BeginRewrite() {
    NuvMutexLock guard(m_lock);
    delete m_rewrite;
    m_rewrite = new NuvStreamFile();
    // "wb": whatever an interrupted rewrite left behind is discarded.
    if (!m_rewrite->Open(NuvFilePath(CompactPath(m_path)), "wb")) {
        delete m_rewrite;
        m_rewrite = nullptr;
        return false;
    }
    return true;
}

bool NuvJournal::WriteRewrite(const void* records, size_t size) {
    NuvMutexLock guard(m_lock);
    return m_rewrite != nullptr && (size == 0 || m_rewrite->Write(records, size) == size);
}

bool NuvJournal::FinishRewrite(bool ok) {
    NuvMutexLock guard(m_lock);
    const NuvString compactPath = CompactPath(m_path);
    ok = ok && m_rewrite != nullptr;
    if (m_rewrite != nullptr) {
        // The new content must be on the device before it takes the
        // journal's name, or a power cut could leave neither file whole.
        ok = ok && m_rewrite->Sync();
        m_rewrite->Close();
        delete m_rewrite;
        m_rewrite = nullptr;
    }
    if (ok) {
        // Renamed directly where both names are folder files: the rename is
        // atomic, and its folder entry is synced with the journal's next Sync
        // (nothing written later is durable before that either). Elsewhere
        // the file system renames (and syncs) as it does.
        NuvString from;
        NuvFileSystem::GetPlatformPath(from, compactPath.c_str());
        const size_t suffix = std::strlen(".compact");
        if (from.size() > suffix && std::strcmp(from.c_str() + from.size() - suffix, ".compact") == 0) {
            NuvString to(from.c_str(), from.size() - suffix);
            ok = ::rename(from.c_str(), to.c_str()) == 0;
            if (ok) m_folderSyncPending = true;
        } else {
            ok = NuvFileSystem::Rename(m_path.c_str(), compactPath.c_str());
        }
    }
    if (!ok) {
        NuvFileSystem::Delete(compactPath.c_str());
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
