/*
 * Serves the entries of a ZIP-format pack as read-only file handles, inflating or copying them as
 * they are read. A pack is looked up through a sorted index built from its central directory, or
 * by walking local headers forward from the last one found. Open hands out a NuvPackEntryStream; a
 * large entry gets a reading thread and a decompression thread joined by semaphore-guarded buffer
 * pairs, while a small one does the same work inside Read. Entries share one pack file, so ReadAt
 * makes each seek and read under the driver's mutex. Close stops and joins the threads before
 * freeing the stream.
 */
#include "NuvStreamingPackFileDriver.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <strings.h>

#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvSemaphore.h"
#include "NuvThread.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kMaxCommentLength = 65535;
constexpr size_t kSeekChunk = 4096;
constexpr size_t kMaxNameBytes = 512;  // names this long or longer are skipped

// Fields are put together byte by byte, so p needs no alignment and the host's byte order does not
// matter: the bytes 50 4B give 0x4B50.
uint16_t Le16(const unsigned char* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t Le32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t Le64(const unsigned char* p) {
    return uint64_t(Le32(p)) | (uint64_t(Le32(p + 4)) << 32);
}

// Case-insensitive order of pack paths; '\\' compares as '/', so that a name
// asked with backslashes finds its stored form.
int ComparePaths(const char* a, const char* b) {
    // The loop ends at the first difference or when both strings end together, so a path that is a
    // prefix of another sorts before it. "UI\Main.xml" and "ui/main.xml" compare equal and give 0.
    // The casts matter because tolower is undefined for negative char values.
    for (;; ++a, ++b) {
        int ca = *a == '\\' ? '/' : tolower(static_cast<unsigned char>(*a));
        int cb = *b == '\\' ? '/' : tolower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

// Names that could escape the folder they are unpacked into.
bool IsUnsafeName(const char* name) {
    if (name[0] == '/' || name[0] == '\\') return true;
    // A second character ':' marks a drive prefix, as in "C:x". Testing the first character
    // beforehand keeps an empty name from being read past its terminator.
    if (name[0] != '\0' && name[1] == ':') return true;
    const char* p = name;
    // Walks the name one component at a time. Just a component that is exactly ".." is refused:
    // "a/../b" is unsafe, while "a/..b" passes because its second component is three characters
    // long.
    while (*p) {
        const char* end = p;
        while (*end && *end != '/' && *end != '\\') ++end;
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
        p = *end ? end + 1 : end;
    }
    return false;
}

// The whole length of the central header at p: the fixed part, the name, the
// extra field and the comment.
size_t CentralHeaderLength(const unsigned char* p) {
    // The caller must have made sure that 46 bytes are readable at p. A name of 10 bytes, an extra
    // field of 4 and no comment give 46 + 10 + 4 + 0 = 60.
    return kCentralHeaderSize + Le16(p + 28) + Le16(p + 30) + Le16(p + 32);
}

constexpr const char* kReadThreadName = "Streaming Read Thread";
constexpr const char* kDecompressThreadName = "Streaming Decompress Thread";

bool IsSupportedMethod(uint16_t method) {
    return method == 0 || method == Z_DEFLATED;
}

}  // namespace

// The driver handle of one open entry. The decompression side (Step and the
// pending input) belongs to the decompression thread of a threaded entry and
// to the reader of an inline one.
struct NuvPackEntryStream {
    // One half of the compressed side. In a threaded entry, the read thread owns data and count
    // between waiting on free and signalling full, and the decompression thread owns them from
    // there until it signals free again.
    struct InputBuffer {
        unsigned char* data = nullptr;
        NuvSemaphore free;
        NuvSemaphore full;
        size_t count = 0;
    };
    // One half of the decompressed side, passed from the decompression side to the reader by full
    // and back by free. An inline entry uses the same fields but leaves the semaphores alone.
    struct OutputBuffer {
        unsigned char* data = nullptr;
        NuvSemaphore free;
        NuvSemaphore full;
        // Length of the valid bytes in data, or -1 while the buffer holds nothing for the reader.
        // It is stored last, with release order, so a reader that loads it with acquire order also
        // sees the matching end flag.
        std::atomic<int64_t> produced{-1};
        std::atomic<int> end{0};
        // Reader side only: whether the reader holds this buffer (has taken
        // its full signal, or produced it inline) and how far it has read.
        bool acquired = false;
        size_t readPosition = 0;
    };

    InputBuffer input[2];
    OutputBuffer output[2];
    // Index, 0 or 1, of the output buffer the reader is on.
    std::atomic<int> readerBuffer{0};  // -1 tells both threads to stop
    // Each of these three indices is moved by one thread alone and flips between 0 and 1. Both
    // sides start at 0 and flip after each buffer, which keeps them in step without sharing an
    // index.
    int readThreadBuffer = 0;
    int decompressInput = 0;
    int decompressOutput = 0;
    bool threaded = false;
    size_t inputCapacity = 0;
    size_t outputCapacity = 0;
    unsigned char* block = nullptr;  // every buffer's data, one allocation

    NuvStreamingPackFileDriver* driver = nullptr;
    NuvString name;
    // Position in the pack of the next compressed byte. Each entry keeps its own, because the pack
    // file's position is shared with other open entries.
    int64_t archivePosition = 0;
    // Zero-initialised because inflateInit2 reads the allocator fields, where null selects zlib's
    // own allocator, as well as next_in and avail_in.
    z_stream inflater{};
    bool inflaterReady = false;
    NuvPackLocalHeader header{};
    uint32_t expectedCrc = 0;
    bool checkCrc = false;
    // Bytes handed to the caller so far, which is what Tell reports. A threaded entry's
    // producedTotal can be ahead of it by the buffers not yet read.
    uint64_t delivered = 0;
    uint64_t compressedLeft = 0;
    std::atomic<int> error{0};
    NuvThread readThread;
    NuvThread decompressThread;

    // Decompression side: the input being consumed and what was produced.
    const unsigned char* inputData = nullptr;
    size_t inputLeft = 0;
    bool haveInput = false;
    // Set when the last refill brought no bytes, meaning the compressed data has run out. Step
    // needs it to tell a truncated stream from one that merely waits for more input.
    bool inputEmpty = false;
    uint64_t producedTotal = 0;
    uLong crc = 0;

    // Frees the buffers and nothing else. Ending the inflater and joining the threads is left to
    // Close, which must do both before deleting the stream.
    ~NuvPackEntryStream() { NuvMemFree(block); }

    bool Stopping() const { return readerBuffer.load(std::memory_order_acquire) < 0; }

    // Reads the next compressed bytes (at most capacity) into data; 0 once the
    // entry's data is used up or the archive ends early.
    size_t ReadCompressed(unsigned char* data, size_t capacity);
    // Inflates (or copies) from the pending input into out, cuts the output at
    // the declared size and publishes the produced length, the end flag and
    // any error. Returns the end flag.
    int Step(OutputBuffer& out);
    // Reader side: makes the current output buffer hold its bytes.
    void Acquire(OutputBuffer& out);
    void Fail(const char* what);

    static void ReadThreadMain(void* argument);
    static void DecompressThreadMain(void* argument);
};

size_t NuvPackEntryStream::ReadCompressed(unsigned char* data, size_t capacity) {
    // Limiting the read to compressedLeft keeps the bytes of the next entry's header out of the
    // decompressor.
    size_t n = size_t(std::min<uint64_t>(compressedLeft, capacity));
    if (n == 0) return 0;
    if (!driver->ReadAt(archivePosition, data, n)) {
        // The archive ends before the entry's data does: deliver nothing more,
        // and let the decompression side end the entry with an error.
        compressedLeft = 0;
        return 0;
    }
    compressedLeft -= n;
    archivePosition += int64_t(n);
    return n;
}

// Records the error for the caller and logs it. Step calls it after adding to producedTotal, so
// the logged count includes the bytes of the current buffer.
void NuvPackEntryStream::Fail(const char* what) {
    error.store(1, std::memory_order_release);
    NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "NuvStreamingPackFileDriver: %s %s (%llu of %u bytes)",
           name.c_str(), what, static_cast<unsigned long long>(producedTotal), header.uncompressedSize);
}

// Must not be called again once it has returned 1: the inflate stream is finished or broken by
// then. The decompression thread leaves its loop on that result, and Read holds on to the buffer
// that carries the flag.
int NuvPackEntryStream::Step(OutputBuffer& out) {
    size_t outLeft = outputCapacity;
    int end = 0;
    const char* failure = nullptr;
    if (header.method == Z_DEFLATED) {
        inflater.next_in = const_cast<Bytef*>(inputData);
        inflater.avail_in = uInt(inputLeft);
        inflater.next_out = out.data;
        inflater.avail_out = uInt(outLeft);
        int rc = inflate(&inflater, Z_NO_FLUSH);
        // inflate may stop with input left over because the output is full. Saving the pointer and
        // the count lets the next call go on from there with a fresh output buffer.
        inputData = inflater.next_in;
        inputLeft = inflater.avail_in;
        outLeft = inflater.avail_out;
        if (rc == Z_STREAM_END) {
            end = 1;
        } else if (rc == Z_BUF_ERROR) {
            // No progress: only an input that has run dry (the archive ended
            // early) gets here with room in the output.
            if (inputEmpty) failure = "is truncated";
        } else if (rc != Z_OK) {
            failure = "holds damaged data";
        }
    } else {
        // A stored entry is copied as it is. Its end shows only when no input is left, so it comes
        // as a separate empty buffer: 100 stored bytes in an inline entry give one buffer of 100
        // with end 0, then one of 0 with end 1.
        size_t n = std::min(inputLeft, outLeft);
        memcpy(out.data, inputData, n);
        inputData += n;
        inputLeft -= n;
        outLeft -= n;
        end = n == 0 ? 1 : 0;
    }
    size_t produced = outputCapacity - outLeft;
    // This cannot underflow, because produced is cut to room below and producedTotal therefore
    // never passes the declared size. An entry declared as 100 bytes that yields 101 has room 100,
    // so 100 bytes go out and the entry fails.
    const uint64_t room = header.uncompressedSize - producedTotal;
    if (produced > room) {
        // Never hand out more than the entry declares.
        produced = size_t(room);
        failure = "inflates past its declared size; cut there";
    }
    producedTotal += produced;
    // The sum covers the bytes after the cut, those the reader will get. It starts from 0, the
    // initial value crc32 expects.
    if (produced > 0) crc = crc32(crc, out.data, uInt(produced));
    // The closing checks run only if nothing has failed yet, so the first cause is the one logged.
    // Size is tested before the CRC because missing bytes would normally upset the CRC too and
    // hide the plainer reason.
    if (end && !failure) {
        if (producedTotal != header.uncompressedSize)
            failure = "ends before its declared size";
        else if (checkCrc && crc != expectedCrc)
            failure = "fails its CRC check";
    }
    // A failure also ends the entry, so no further Step works on a broken stream. Bytes produced
    // before the failure are still published and can be read.
    if (failure) {
        end = 1;
        Fail(failure);
    }
    // The order matters: the release store of produced publishes both the end flag and the data
    // written before it.
    out.end.store(end, std::memory_order_relaxed);
    out.produced.store(int64_t(produced), std::memory_order_release);
    return end;
}

void NuvPackEntryStream::Acquire(OutputBuffer& out) {
    if (threaded) {
        // Blocks the caller until the decompression thread has filled this buffer.
        NuvSemaphore::Wait(out.full);
    } else {
        // One input buffer serves an inline entry: refill it once used up.
        if (!haveInput) {
            InputBuffer& in = input[0];
            in.count = ReadCompressed(in.data, inputCapacity);
            inputData = in.data;
            inputLeft = in.count;
            inputEmpty = in.count == 0;
            haveInput = true;
        }
        Step(out);
        // Input that did not fit into this output stays pending, and haveInput stays true, so the
        // next call continues with it instead of overwriting it with a refill.
        if (inputLeft == 0) haveInput = false;
    }
    out.acquired = true;
}

// Fills the two input buffers in turn. When the data is used up it still passes on a buffer with
// count 0, which is how the decompression side learns of the end.
void NuvPackEntryStream::ReadThreadMain(void* argument) {
    NuvPackEntryStream* s = static_cast<NuvPackEntryStream*>(argument);
    while (!s->Stopping()) {
        InputBuffer& in = s->input[s->readThreadBuffer];
        NuvSemaphore::Wait(in.free);
        // Close signals free just to end the wait, so the stop flag has to be tested again before
        // the buffer is touched.
        if (s->Stopping()) break;
        in.count = s->ReadCompressed(in.data, s->inputCapacity);
        NuvSemaphore::Signal(in.full);
        s->readThreadBuffer ^= 1;
    }
}

// Takes input and output buffers independently: one input can fill several outputs, and one output
// is handed over after a single Step even if it is not full.
void NuvPackEntryStream::DecompressThreadMain(void* argument) {
    NuvPackEntryStream* s = static_cast<NuvPackEntryStream*>(argument);
    while (!s->Stopping()) {
        InputBuffer& in = s->input[s->decompressInput];
        if (!s->haveInput) {
            NuvSemaphore::Wait(in.full);
            if (s->Stopping()) break;
            s->inputData = in.data;
            s->inputLeft = in.count;
            s->inputEmpty = in.count == 0;
            s->haveInput = true;
        }
        OutputBuffer& out = s->output[s->decompressOutput];
        NuvSemaphore::Wait(out.free);
        if (s->Stopping()) break;

        int end = s->Step(out);
        // The input goes back only when it is wholly consumed, since inputData points into it.
        // count is cleared before the signal because the read thread may write it as soon as free
        // is signalled.
        if (s->inputLeft == 0) {
            in.count = 0;
            s->haveInput = false;
            NuvSemaphore::Signal(in.free);
            s->decompressInput ^= 1;
        }
        // Signalled after Step, so the bytes, the length and the end flag are in place when the
        // reader wakes.
        NuvSemaphore::Signal(out.full);
        s->decompressOutput ^= 1;
        // Nothing follows the end of the entry; Close wakes and joins the reader.
        if (end) break;
    }
}

NuvStreamingPackFileDriver::NuvStreamingPackFileDriver(const char* path, int heap, bool indexed)
    : m_heap(heap), m_index(heap), m_packPath(path ? path : "") {
    m_pack = NuvFileSystem::Open(m_packPath.c_str(), "rb");
    if (!m_pack) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "Unable to load Packed file %s", m_packPath.c_str());
        return;
    }
    // Kept as the pattern for GetFileInfo, which reports the pack's own details for each entry and
    // replaces just the size.
    NuvFileSystem::GetFileInfo(m_packPath.c_str(), &m_packInfo);
    m_packSize = NuvFileSystem::GetSize(m_pack);
    // With a size of 0, the range check in ReadAt refuses every read of one byte or more.
    if (m_packSize < 0) m_packSize = 0;
    if (indexed) {
        ReadCentralDirectory();
    } else {
        // A null name accepts the first local header, which fills the cache of the last header and
        // sets where the next search starts. The two locals are not used further.
        NuvPackLocalHeader header;
        int64_t dataOffset = 0;
        ScanLocalHeaders(0, nullptr, header, dataOffset);
    }
}

// Entries must be closed before the driver goes, because their reads and threads call ReadAt
// through a plain pointer to it.
NuvStreamingPackFileDriver::~NuvStreamingPackFileDriver() {
    if (m_pack) NuvFileSystem::Close(m_pack);
    m_pack = nullptr;
}

// Reads exactly the bytes asked for or fails; a range reaching past the end of the pack is refused
// before the file is touched.
bool NuvStreamingPackFileDriver::ReadAt(int64_t offset, void* buffer, size_t bytes) {
    if (!m_pack || offset < 0 || uint64_t(offset) + bytes > uint64_t(m_packSize)) return false;
    // Seek and read must be one step under the lock, or another entry's thread could move the
    // shared file position in between. Callers that already hold m_mutex come here too, so it must
    // allow the same thread to lock it again.
    NuvMutexLock lock(m_mutex);
    if (NuvFileSystem::Seek(m_pack, offset, NUVFILE_SEEK_SET) != 0) return false;
    return NuvFileSystem::Read(buffer, 1, bytes, m_pack) == bytes;
}

// Loads the directory and returns true only if it is consistent throughout. ReadCentralDirectory
// relies on that and walks the headers without further bounds checks.
bool NuvStreamingPackFileDriver::ReadWholeDirectory(const unsigned char* record, int64_t recordOffset,
                                                    NuvVector<unsigned char>& directory) {
    const unsigned total = Le16(record + 10);
    const uint32_t size = Le32(record + 12);
    const uint32_t offset = Le32(record + 16);
    const char* pack = m_packPath.c_str();
    // Nothing lies between a plain directory and its end record; where
    // something does, ZIP64 end records are told by their locator, right
    // before the end record, and the record it points at.
    const bool endsAtRecord = int64_t(offset) + int64_t(size) == recordOffset;
    // Negative when fewer than 20 bytes precede the end record; the test below then skips the
    // locator.
    const int64_t locatorAt = recordOffset - int64_t(kZip64LocatorSize);
    unsigned char locator[kZip64LocatorSize];
    unsigned char zip64Record[4];
    if (!endsAtRecord && locatorAt >= 0 && ReadAt(locatorAt, locator, sizeof locator) &&
        Le32(locator) == kZip64LocatorSignature && Le64(locator + 8) < uint64_t(locatorAt) &&
        ReadAt(int64_t(Le64(locator + 8)), zip64Record, sizeof zip64Record) &&
        Le32(zip64Record) == kZip64EndSignature) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR,
               "NuvStreamingPackFileDriver: refusing %s: it has ZIP64 end records (count %u, directory "
               "offset %u), which a pack does not use",
               pack, total, unsigned(offset));
        return false;
    }
    // Tested before the general mismatch to give the more exact message; such an offset could not
    // pass the next check either.
    if (int64_t(offset) > recordOffset) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR,
               "NuvStreamingPackFileDriver: refusing %s: its directory offset %u lies outside the %lld bytes "
               "before its end record",
               pack, unsigned(offset), static_cast<long long>(recordOffset));
        return false;
    }
    if (!endsAtRecord) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR,
               "NuvStreamingPackFileDriver: refusing %s: its directory (offset %u, %u bytes) does not end "
               "where its end record starts (offset %lld)",
               pack, unsigned(offset), unsigned(size), static_cast<long long>(recordOffset));
        return false;
    }
    // From here offset + size equals recordOffset, so size is bounded by the pack's real length
    // and a false size cannot cause a huge allocation. For example, offset 1000 and size 200
    // require the end record at 1200.
    directory.resize(size);
    if (!ReadAt(offset, directory.data(), size)) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR,
               "NuvStreamingPackFileDriver: refusing %s: its directory is unreadable", pack);
        return false;
    }
    // Exactly the count's central headers, whole, fill the directory.
    const unsigned char* data = directory.data();
    size_t at = 0;
    unsigned found = 0;
    for (; found < total; ++found) {
        // The order of these tests matters: 46 bytes must remain before the signature and the
        // lengths are read. The last test keeps at from passing size, so size - at never wraps
        // around.
        if (size - at < kCentralHeaderSize || Le32(data + at) != kCentralSignature ||
            CentralHeaderLength(data + at) > size - at)
            break;
        at += CentralHeaderLength(data + at);
    }
    if (found < total) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR,
               "NuvStreamingPackFileDriver: refusing %s: its count %u is more than the %u whole central "
               "headers its directory holds",
               pack, total, found);
        return false;
    }
    // The count was met but bytes remain, so the count and the size disagree about where the
    // directory ends.
    if (at != size) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR,
               "NuvStreamingPackFileDriver: refusing %s: its count %u is fewer than the central headers its "
               "directory holds (%zu bytes more)",
               pack, total, size_t(size - at));
        return false;
    }
    return true;
}

// Builds the index in three steps: find the end record, check and load the whole directory, then
// sort the usable entries by path. Entries that cannot be served are skipped one by one, while an
// inconsistent directory rejects the pack.
void NuvStreamingPackFileDriver::ReadCentralDirectory() {
    NuvMutexLock lock(m_mutex);
    if (m_packSize < int64_t(kEndRecordSize)) return;

    // The end record is the last 22 bytes unless the archive carries a
    // comment; search backwards over the longest possible comment.
    size_t tail = size_t(std::min<int64_t>(m_packSize, int64_t(kEndRecordSize + kMaxCommentLength)));
    NuvVector<unsigned char> buffer(m_heap);
    buffer.resize(tail);
    if (!ReadAt(m_packSize - int64_t(tail), buffer.data(), tail)) return;
    // tail stands for "not found", since no record can start there.
    size_t recordAt = tail;
    // Starts at the last position where 22 bytes still fit and includes position 0: with a tail of
    // 22, pos starts at 1 and the body runs once with 0.
    for (size_t pos = tail - kEndRecordSize + 1; pos-- > 0;) {
        const unsigned char* p = buffer.data() + pos;
        // The signature bytes may also turn up by chance, so the record's comment must fit in the
        // bytes that follow it.
        if (Le32(p) == kEndSignature && pos + kEndRecordSize + Le16(p + 20) <= tail) {
            recordAt = pos;
            break;
        }
    }
    // Without an end record the pack stays open and m_indexed is not set, unlike the refusal
    // below, which closes it.
    if (recordAt == tail) return;
    const unsigned char* record = buffer.data() + recordAt;
    // Turns the buffer position into a pack position. A pack of 100000 bytes has a tail of 65557
    // starting at 34443; a record at 65535 in the buffer lies at 99978, which is 22 bytes before
    // the end.
    const int64_t recordOffset = m_packSize - int64_t(tail) + int64_t(recordAt);

    // Counts, sizes and offsets are read as the 16 and 32 bits they are, all
    // ones included: the count is the number of entries, and the directory
    // fills the bytes from its offset up to the end record. An archive that
    // says otherwise is refused whole rather than indexed in part.
    const uint16_t total = Le16(record + 10);
    NuvVector<unsigned char> directory(m_heap);
    if (!ReadWholeDirectory(record, recordOffset, directory)) {
        // With m_pack null, Open, GetFileInfo and ReadAt all fail from now on.
        NuvFileSystem::Close(m_pack);
        m_pack = nullptr;
        return;
    }
    m_indexed = true;
    m_index.reserve(total);

    const unsigned char* data = directory.data();
    size_t offset = 0;
    for (uint16_t i = 0; i < total; ++i) {
        const unsigned char* header = data + offset;
        uint16_t flags = Le16(header + 8);
        uint16_t method = Le16(header + 10);
        uint32_t crc = Le32(header + 16);
        uint32_t compressed = Le32(header + 20);
        uint32_t entrySize = Le32(header + 24);
        uint16_t nameLength = Le16(header + 28);
        uint32_t localOffset = Le32(header + 42);
        // Advanced before the first continue, so a skipped entry still moves the walk on to the
        // next header.
        offset += CentralHeaderLength(header);
        const char* rawName = reinterpret_cast<const char*>(header + kCentralHeaderSize);

        if (entrySize == 0) {
            // Folders and empty files have nothing to read: they stay out of the
            // index, and the (safely named) empty files are only listed.
            const char last = nameLength > 0 ? rawName[nameLength - 1] : '/';
            // A nameless entry counts as a folder here, because last then defaults to '/'. The
            // strict limit leaves room for the terminator: 511 bytes of name and one zero fill the
            // 512.
            if (nameLength < kMaxNameBytes && last != '/' && last != '\\') {
                char name[kMaxNameBytes];
                memcpy(name, rawName, nameLength);
                name[nameLength] = '\0';
                for (char* c = name; *c; ++c)
                    if (*c == '\\') *c = '/';
                if (!IsUnsafeName(name)) m_emptyFiles.push_back(NuvString(name));
            }
            continue;
        }
        if (nameLength >= kMaxNameBytes) {
            NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR,
                   "NuvStreamingPackFileDriver: skipping an entry of %s whose name is %u bytes long",
                   m_packPath.c_str(), unsigned(nameLength));
            continue;
        }
        char name[kMaxNameBytes];
        memcpy(name, rawName, nameLength);
        name[nameLength] = '\0';
        if (IsUnsafeName(name)) {
            NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR,
                   "NuvStreamingPackFileDriver: skipping unsafe entry name %s", name);
            continue;
        }
        // Bit 0 of the flags marks an encrypted entry, and nothing here can decrypt one.
        if (flags & 1) {
            NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "NuvStreamingPackFileDriver: skipping encrypted entry %s",
                   name);
            continue;
        }
        if (!IsSupportedMethod(method)) {
            NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR,
                   "NuvStreamingPackFileDriver: skipping entry %s with unsupported compression method %u",
                   name, unsigned(method));
            continue;
        }
        // A stored path is written with '/' only (as NuvFilePath would have it).
        for (char* c = name; *c; ++c)
            if (*c == '\\') *c = '/';
        IndexEntry entry;
        entry.path = name;
        entry.uncompressedSize = entrySize;
        entry.localHeaderOffset = localOffset;
        entry.compressedSize = compressed;
        entry.crc = crc;
        entry.method = method;
        m_index.push_back(std::move(entry));
    }
    // FindEntry searches by halves with the same ComparePaths, so both must keep using one order.
    // When two stored paths compare equal, std::sort does not fix which comes first, and lookup
    // returns the first.
    std::sort(m_index.begin(), m_index.end(), [](const IndexEntry& a, const IndexEntry& b) {
        return ComparePaths(a.path.c_str(), b.path.c_str()) < 0;
    });
}

// Returns a position in m_index, or -1 for a null or unknown path. lower_bound gives the first
// entry not less than path, which may be a different name, hence the second comparison.
int NuvStreamingPackFileDriver::FindEntry(const char* path) const {
    if (!path) return -1;
    auto it = std::lower_bound(m_index.begin(), m_index.end(), path, [](const IndexEntry& e, const char* w) {
        return ComparePaths(e.path.c_str(), w) < 0;
    });
    if (it == m_index.end() || ComparePaths(it->path.c_str(), path) != 0) return -1;
    return int(it - m_index.begin());
}

// Returns the pack position of the entry's data, or -1 if the header is unreadable or lacks its
// signature. The result counts the local name and extra lengths, as these may differ from the
// central ones: offset 100, name 8 and extra 4 give 100 + 30 + 12 = 142.
int64_t NuvStreamingPackFileDriver::ReadLocalHeader(uint32_t offset, NuvPackLocalHeader& header, char* name,
                                                    size_t nameCapacity) {
    unsigned char raw[kLocalHeaderSize];
    if (!ReadAt(offset, raw, sizeof raw)) return -1;
    header.signature = Le32(raw);
    header.flags = Le16(raw + 6);
    header.method = Le16(raw + 8);
    header.crc = Le32(raw + 14);
    header.compressedSize = Le32(raw + 18);
    header.uncompressedSize = Le32(raw + 22);
    header.nameLength = Le16(raw + 26);
    header.extraLength = Le16(raw + 28);
    if (header.signature != kLocalSignature) return -1;
    if (name && nameCapacity > 0) {
        // A longer name is cut to the buffer, with the last byte kept for the terminator. The
        // returned offset still uses the full length.
        size_t keep = std::min<size_t>(header.nameLength, nameCapacity - 1);
        if (!ReadAt(int64_t(offset) + int64_t(kLocalHeaderSize), name, keep)) return -1;
        name[keep] = '\0';
    }
    return int64_t(offset) + int64_t(kLocalHeaderSize) + header.nameLength + header.extraLength;
}

// Searches forward from offset and remembers what it finds. A null name takes the header at offset
// itself.
bool NuvStreamingPackFileDriver::ScanLocalHeaders(uint32_t offset, const char* name,
                                                  NuvPackLocalHeader& header, int64_t& dataOffset) {
    NuvMutexLock lock(m_mutex);
    // The entry found last is answered from the cache, because m_nextHeaderOffset already lies
    // behind it and a forward search would miss it.
    if (name && m_lastName[0] && strcmp(name, m_lastName) == 0) {
        header = m_lastHeader;
        dataOffset =
            int64_t(m_lastHeaderOffset) + int64_t(kLocalHeaderSize) + header.nameLength + header.extraLength;
        return true;
    }
    for (;;) {
        unsigned char signature[4];
        // The central directory follows the last entry, so meeting its signature means the name
        // was not found. Each failure clears m_lastName so that a stale header is not served
        // afterwards.
        if (!ReadAt(offset, signature, 4) || Le32(signature) == kCentralSignature) {
            NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "NuvStreamingPackFileDriver: Missing %s.",
                   name ? name : "");
            m_lastName[0] = '\0';
            return false;
        }
        NuvPackLocalHeader found;
        char foundName[512];
        int64_t data = ReadLocalHeader(offset, found, foundName, sizeof foundName);
        if (data < 0) {
            NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "NuvStreamingPackFileDriver: Missing %s.",
                   name ? name : "");
            m_lastName[0] = '\0';
            return false;
        }
        uint64_t next = uint64_t(data) + found.compressedSize;
        if (!name || strcasecmp(foundName, name) == 0) {
            m_lastHeader = found;
            // Copies the full size of m_lastName, which must therefore not be larger than
            // foundName.
            memcpy(m_lastName, foundName, sizeof m_lastName);
            m_lastHeaderOffset = offset;
            // Held at the largest 32-bit value, because a plain conversion would wrap round to a
            // small offset and restart the search near the front.
            m_nextHeaderOffset = uint32_t(std::min<uint64_t>(next, 0xFFFFFFFFu));
            header = found;
            dataOffset = data;
            return true;
        }
        if (next >= uint64_t(m_packSize)) {
            NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "NuvStreamingPackFileDriver: Missing %s.", name);
            m_lastName[0] = '\0';
            return false;
        }
        // The search always moves on, since next lies at least the 30 header bytes behind offset.
        offset = uint32_t(next);
    }
}

bool NuvStreamingPackFileDriver::Exists(const char* path) {
    if (m_indexed) return FindEntry(path) >= 0;
    return NuvFileSystemDriver::Exists(path);
}

// Returns a NuvPackEntryStream that the caller must give back through Close, or null on failure.
void* NuvStreamingPackFileDriver::Open(const char* path, const char* mode) {
    if (!path) return nullptr;
    if (mode && strchr(mode, 'w')) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR,
               "NuvStreamingPackFileDriver: Can't write to packed filesystem (%s)", path);
        return nullptr;
    }
    // Null when the pack could not be opened or its directory was refused.
    if (!m_pack) return nullptr;

    NuvPackLocalHeader header;
    int64_t dataOffset = -1;
    uint32_t expectedCrc = 0;
    bool checkCrc = false;
    if (m_indexed) {
        int index = FindEntry(path);
        if (index < 0) return nullptr;
        const IndexEntry& entry = m_index[size_t(index)];
        // Needed even with an index: the central directory gives where the local header starts,
        // not where the data does.
        dataOffset = ReadLocalHeader(entry.localHeaderOffset, header);
        if (dataOffset < 0) {
            NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "NuvStreamingPackFileDriver: Missing %s.", path);
            return nullptr;
        }
        // The central directory is authoritative: local headers may defer
        // their sizes to a data descriptor.
        header.method = entry.method;
        header.compressedSize = entry.compressedSize;
        header.uncompressedSize = entry.uncompressedSize;
        expectedCrc = entry.crc;
        checkCrc = true;
    } else {
        if (!ScanLocalHeaders(m_nextHeaderOffset, path, header, dataOffset)) return nullptr;
        // An indexed pack had these entries filtered out while the index was built; here the check
        // falls to Open.
        if (!IsSupportedMethod(header.method) || (header.flags & 1)) {
            NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "NuvStreamingPackFileDriver: unsupported entry %s", path);
            return nullptr;
        }
        expectedCrc = header.crc;
        // Flag bit 3 says the CRC comes after the data in a descriptor, so the header's field
        // cannot be used for checking.
        checkCrc = (header.flags & 8) == 0;
    }

    NuvPackEntryStream* s = new NuvPackEntryStream();
    s->driver = this;
    s->name = path;
    s->header = header;
    s->expectedCrc = expectedCrc;
    s->checkCrc = checkCrc;
    s->archivePosition = dataOffset;
    s->compressedLeft = header.compressedSize;
    // An entry of exactly kInlineLimit bytes is still inline.
    s->threaded = header.uncompressedSize > kInlineLimit;
    if (s->threaded) {
        s->inputCapacity = kBufferSize;
        s->outputCapacity = kBufferSize;
    } else {
        // A small entry needs no double buffering: the reader drains a buffer
        // before the next one is made. One byte more than the entry holds lets
        // a stream that runs past its declared size show it at once.
        s->inputCapacity = std::max<size_t>(1, std::min<uint64_t>(header.compressedSize, kBufferSize));
        s->outputCapacity = std::min<size_t>(size_t(header.uncompressedSize) + 1, kBufferSize);
    }
    const int copies = s->threaded ? 2 : 1;
    s->block =
        static_cast<unsigned char*>(NuvMemAlloc(copies * (s->inputCapacity + s->outputCapacity), m_heap));
    if (!s->block) {
        delete s;
        return nullptr;
    }
    // Inputs lie first in the block, outputs behind them. An inline entry of 100 bytes compressed
    // to 60 has a block of 60 + 101 = 161 with its output at 60, and both buffer numbers share
    // that memory. Flipping the index in Read therefore works the same in either mode.
    for (int i = 0; i < 2; ++i) {
        const int slot = s->threaded ? i : 0;
        s->input[i].data = s->block + slot * s->inputCapacity;
        s->output[i].data = s->block + copies * s->inputCapacity + slot * s->outputCapacity;
    }
    if (header.method == Z_DEFLATED) {
        // Negative window bits select raw deflate data without a zlib header or trailer, which is
        // how ZIP stores it; 15 allows the full 32 KB window.
        if (inflateInit2(&s->inflater, -15) != Z_OK) {
            delete s;
            return nullptr;
        }
        s->inflaterReady = true;
    }
    if (s->threaded) {
        // Free starts at 1 and full at 0, so the filling side can go ahead at once while the
        // consuming side waits.
        for (int i = 0; i < 2; ++i) {
            NuvSemaphore::Create(s->input[i].free, 1);
            NuvSemaphore::Create(s->input[i].full, 0);
            NuvSemaphore::Create(s->output[i].free, 1);
            NuvSemaphore::Create(s->output[i].full, 0);
        }
        NuvThread::Create(s->readThread);
        NuvThread::Create(s->decompressThread);
        NuvThread::SetName(s->readThread, kReadThreadName);
        NuvThread::SetName(s->decompressThread, kDecompressThreadName);
        // Started after the buffers, the inflater and the semaphores are set up, since the threads
        // use them straight away.
        NuvThread::Start(s->readThread, &NuvPackEntryStream::ReadThreadMain, s);
        NuvThread::Start(s->decompressThread, &NuvPackEntryStream::DecompressThreadMain, s);
        NuvThread::SetPriority(s->readThread, 25);
        NuvThread::SetPriority(s->decompressThread, 24);
    }
    return s;
}

// No Read may be running on the handle, which is deleted here.
int NuvStreamingPackFileDriver::Close(void* handle) {
    NuvPackEntryStream* s = static_cast<NuvPackEntryStream*>(handle);
    if (!s) return -1;
    // Must come before the signals: a thread that wakes has to find the stop flag set, or it would
    // carry on and wait again.
    s->readerBuffer.store(-1, std::memory_order_release);
    if (s->threaded) {
        // Wakes each wait the two threads can be in. An output's full is left out because the
        // reader alone waits on it.
        for (int i = 0; i < 2; ++i) {
            NuvSemaphore::Signal(s->input[i].free);
            NuvSemaphore::Signal(s->input[i].full);
            NuvSemaphore::Signal(s->output[i].free);
        }
        NuvThread::Join(s->readThread);
        NuvThread::Join(s->decompressThread);
        NuvThread::Destroy(s->readThread);
        NuvThread::Destroy(s->decompressThread);
        for (int i = 0; i < 2; ++i) {
            NuvSemaphore::Destroy(s->input[i].free);
            NuvSemaphore::Destroy(s->input[i].full);
            NuvSemaphore::Destroy(s->output[i].free);
            NuvSemaphore::Destroy(s->output[i].full);
        }
    }
    if (s->inflaterReady) inflateEnd(&s->inflater);
    delete s;
    return 0;
}

// Returns the number of whole items. A trailing part of an item is still copied and counted in
// delivered: with 10 bytes left and size 4, the result is 2 and the position moves by 10.
size_t NuvStreamingPackFileDriver::Read(void* buffer, size_t size, size_t count, void* handle) {
    NuvPackEntryStream* s = static_cast<NuvPackEntryStream*>(handle);
    if (!s || size == 0 || s->Stopping()) return 0;
    size_t wanted = size * count;
    size_t copied = 0;
    unsigned char* dest = static_cast<unsigned char*>(buffer);
    while (wanted > 0 || s->delivered + copied == s->header.uncompressedSize) {
        int current = s->readerBuffer.load(std::memory_order_relaxed);
        NuvPackEntryStream::OutputBuffer& out = s->output[current];
        if (!out.acquired) s->Acquire(out);
        size_t produced = size_t(out.produced.load(std::memory_order_acquire));
        bool end = out.end.load(std::memory_order_relaxed) != 0;
        // After the end, readPosition equals produced, so n is 0 and the call returns 0.
        size_t n = std::min(wanted, produced - out.readPosition);
        memcpy(dest + copied, out.data + out.readPosition, n);
        out.readPosition += n;
        copied += n;
        wanted -= n;
        // The request is met with bytes left over; the buffer stays acquired for the next call.
        if (out.readPosition < produced) break;
        // The buffer that carries the end flag is kept, so later reads and
        // Eof see the end of the entry.
        if (end) break;
        // The buffer's reader state is reset before free is signalled. Done later, the -1 could
        // overwrite the length of the next fill.
        out.acquired = false;
        out.readPosition = 0;
        out.produced.store(-1, std::memory_order_release);
        if (s->threaded) NuvSemaphore::Signal(out.free);
        s->readerBuffer.store(current ^ 1, std::memory_order_relaxed);
        // Once the declared size is delivered the loop goes on to the next
        // buffer, which settles the end flag and any error (a stream that runs
        // on, or a CRC that does not match) before the caller looks.
    }
    s->delivered += copied;
    return copied / size;
}

size_t NuvStreamingPackFileDriver::Write(const void*, size_t, size_t, void*) {
    return 0;
}
int NuvStreamingPackFileDriver::Flush(void*) {
    return 0;
}

int64_t NuvStreamingPackFileDriver::Tell(void* handle) {
    NuvPackEntryStream* s = static_cast<NuvPackEntryStream*>(handle);
    return s ? int64_t(s->delivered) : -1;
}

// Moves forward only, relative to the current position, by reading and discarding; going back
// would mean inflating from the start again. A seek past the end stops there and still returns 0,
// so use Tell to learn the real position.
int NuvStreamingPackFileDriver::Seek(void* handle, int64_t offset, int whence) {
    NuvPackEntryStream* s = static_cast<NuvPackEntryStream*>(handle);
    if (!s || whence != NUVFILE_SEEK_CUR || offset < 0) return -1;
    if (offset > int64_t(kBufferSize)) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_WARN,
               "NuvPackedFileSystem::Seek: Seeking ahead %ld bytes in packed file. Are you sure you want to "
               "be doing this?",
               long(offset));
    }
    unsigned char scratch[kSeekChunk];
    while (offset > 0) {
        // An offset of 10000 is taken as 4096, 4096 and 1808 bytes.
        size_t step = size_t(std::min<int64_t>(offset, int64_t(kSeekChunk)));
        size_t got = Read(scratch, 1, step, handle);
        if (got == 0) break;  // end of the entry: nothing more will come
        offset -= int64_t(got);
    }
    return 0;
}

// True once the declared size is delivered, or earlier if the entry broke off and its last buffer
// is drained. A null handle counts as ended.
int NuvStreamingPackFileDriver::Eof(void* handle) {
    NuvPackEntryStream* s = static_cast<NuvPackEntryStream*>(handle);
    if (!s) return 1;
    if (s->delivered >= s->header.uncompressedSize) return 1;
    const NuvPackEntryStream::OutputBuffer& out = s->output[s->readerBuffer.load(std::memory_order_relaxed)];
    // The reader has not taken this buffer yet, so more data may follow; answering 0 avoids
    // waiting for it.
    if (!out.acquired) return 0;
    return int64_t(out.readPosition) == out.produced.load(std::memory_order_acquire) &&
                   out.end.load(std::memory_order_relaxed)
               ? 1
               : 0;
}

int64_t NuvStreamingPackFileDriver::GetSize(void* handle) {
    NuvPackEntryStream* s = static_cast<NuvPackEntryStream*>(handle);
    return s ? int64_t(s->header.uncompressedSize) : -1;
}

bool NuvStreamingPackFileDriver::GetFileInfo(const char* path, NuvFileInfo* info) {
    if (!info || !m_pack) return false;
    uint32_t size = 0;
    if (m_indexed) {
        int index = FindEntry(path);
        if (index < 0) return false;
        size = m_index[size_t(index)].uncompressedSize;
    } else {
        NuvPackLocalHeader header;
        int64_t dataOffset = 0;
        // A hit is cached, so a following Open by the same stored name finds the entry although
        // the search position has moved past it.
        if (!ScanLocalHeaders(m_nextHeaderOffset, path, header, dataOffset)) return false;
        size = header.uncompressedSize;
    }
    *info = m_packInfo;
    info->size = size;
    return true;
}

// In a threaded entry decompression runs ahead of the reader, so an error can show before the
// bytes leading up to it have been read.
int NuvStreamingPackFileDriver::Error(void* handle) {
    NuvPackEntryStream* s = static_cast<NuvPackEntryStream*>(handle);
    return s ? s->error.load(std::memory_order_acquire) : 0;
}

// Lists indexed entries below path, subfolders included, with the folder cut off: for "ui", the
// entry "ui/a/b.xml" is listed as "a/b.xml". A null or empty path becomes "/" and lists everything
// in the index with full paths.
bool NuvStreamingPackFileDriver::ListFiles(const char* path, NuvVector<NuvString>& files) {
    NuvString folder;
    folder.assign(path ? path : "", std::min<size_t>(path ? strlen(path) : 0, 510));
    // The closing slash keeps "ui" from also matching "uikit/x.xml".
    if (folder.empty() || folder.back() != '/') folder += '/';
    bool all = folder == NuvString("/");
    for (const IndexEntry& entry : m_index) {
        if (all) {
            files.push_back(entry.path);
        } else if (NuvString::StartsWith(entry.path, folder)) {
            files.push_back(entry.path.substr(folder.length()));
        }
    }
    return true;
}

bool NuvStreamingPackFileDriver::ListAllFiles(NuvVector<NuvString>& files) {
    for (const IndexEntry& entry : m_index) files.push_back(entry.path);
    return true;
}

// The pack is read-only, so deleting and the folder changes below are refused.
bool NuvStreamingPackFileDriver::Delete(const char*) {
    return false;
}
bool NuvStreamingPackFileDriver::MakeDirectory(const char*) {
    return false;
}
bool NuvStreamingPackFileDriver::RemoveDirectory(const char*) {
    return false;
}
bool NuvStreamingPackFileDriver::DirectoryExists(const char*) {
    return false;
}

void NuvStreamingPackFileDriver::GetPlatformPath(NuvString& out, const char* path) {
    out = path ? path : "";
}
