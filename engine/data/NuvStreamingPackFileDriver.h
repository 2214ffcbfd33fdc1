// Read-only driver over one ZIP archive (the common pack). Entries are stored
// or raw-deflated and stream through output buffers of at most 64 KiB that
// Read copies from:
// - an entry above kInlineLimit bytes gets its own read thread ("Streaming
//   Read Thread": archive -> two 64 KiB input buffers) and decompression
//   thread ("Streaming Decompress Thread": input -> two 64 KiB output
//   buffers), so that reading, inflating and the caller overlap;
// - a smaller entry is read and inflated inside Read, on the caller's thread,
//   through one input and one output buffer sized to it: no thread start and
//   no hand-over between threads.
// An entry ends with Error set when its data is damaged or truncated, runs past
// its declared size (it is cut there) or fails its CRC. Read settles the end as
// soon as the declared size was delivered, so a caller that has read the whole
// entry can trust Error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "NuvFileSystemDriver.h"
#include "NuvMutex.h"
#include "NuvString.h"
#include "NuvVector.h"

struct NuvFileHandle;
struct NuvPackEntryStream;

// The fields of a local file header the driver uses.
struct NuvPackLocalHeader {
    uint32_t signature = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
};

class NuvStreamingPackFileDriver : public NuvFileSystemDriver {
public:
    static constexpr size_t kBufferSize = 65536;
    // Entries up to this uncompressed size are inflated on the reading thread.
    static constexpr uint32_t kInlineLimit = 4 * kBufferSize;

    // One indexed archive member. Sizes, method and CRC come from the central
    // directory, which is authoritative over the local header.
    struct IndexEntry {
        NuvString path;
        uint32_t uncompressedSize = 0;
        uint32_t localHeaderOffset = 0;
        uint32_t compressedSize = 0;
        uint32_t crc = 0;
        uint16_t method = 0;
    };

    // Opens the pack ("rb" through the file system). When indexed, the central
    // directory is read into a sorted, case-insensitive index; otherwise
    // entries are found by scanning local headers in archive order. An indexed
    // pack whose directory is not whole and plain (ZIP64 end records, a count
    // other than the number of central headers, a directory that does not end
    // at the end record) is refused: it is logged and closed (IsOpen false),
    // and no entry is served. Without an end record the pack stays unindexed.
    NuvStreamingPackFileDriver(const char* path, int heap, bool indexed);
    ~NuvStreamingPackFileDriver() override;

    bool Exists(const char* path) override;
    void* Open(const char* path, const char* mode) override;
    int Close(void* handle) override;
    size_t Read(void* buffer, size_t size, size_t count, void* handle) override;
    size_t Write(const void* buffer, size_t size, size_t count, void* handle) override;
    int Flush(void* handle) override;
    int64_t Tell(void* handle) override;
    // Forward from the current position only (whence 1, offset >= 0); -1 otherwise.
    int Seek(void* handle, int64_t offset, int whence) override;
    int Eof(void* handle) override;
    int64_t GetSize(void* handle) override;
    bool GetFileInfo(const char* path, NuvFileInfo* info) override;
    // Non-zero when the entry ended early: truncated or corrupt data, a size
    // or CRC mismatch.
    int Error(void* handle) override;
    bool ListFiles(const char* path, NuvVector<NuvString>& files) override;
    bool Delete(const char* path) override;
    bool MakeDirectory(const char* path) override;
    bool RemoveDirectory(const char* path) override;
    bool DirectoryExists(const char* path) override;
    void GetPlatformPath(NuvString& out, const char* path) override;

    // Every indexed path, in index order.
    bool ListAllFiles(NuvVector<NuvString>& files);

    // False when the pack is missing or was refused.
    bool IsOpen() const { return m_pack != nullptr; }
    bool IsIndexed() const { return m_indexed; }
    const NuvVector<IndexEntry>& GetIndex() const { return m_index; }
    // Paths of the empty files of the central directory (not in the index).
    const NuvVector<NuvString>& GetEmptyFiles() const { return m_emptyFiles; }

private:
    void ReadCentralDirectory();
    // Checks the directory the end record (at recordOffset) describes and
    // reads it into directory: true when it holds exactly the count's central
    // headers and nothing else; otherwise logs why the pack is refused.
    bool ReadWholeDirectory(const unsigned char* record, int64_t recordOffset,
                            NuvVector<unsigned char>& directory);
    // Index of the entry equal (case-insensitively) to path, or -1.
    int FindEntry(const char* path) const;
    // Reads the local header at offset; on success fills header and, when
    // given, the name (cut to nameCapacity - 1 bytes) and returns the offset of
    // the entry's data. -1 on failure.
    int64_t ReadLocalHeader(uint32_t offset, NuvPackLocalHeader& header, char* name = nullptr,
                            size_t nameCapacity = 0);
    // Scans local headers from offset for name (the first header when null);
    // fills the header and data offset. Used without an index.
    bool ScanLocalHeaders(uint32_t offset, const char* name, NuvPackLocalHeader& header, int64_t& dataOffset);
    bool ReadAt(int64_t offset, void* buffer, size_t bytes);

    int m_heap;
    NuvFileInfo m_packInfo{};
    int64_t m_packSize = 0;
    NuvVector<IndexEntry> m_index;
    NuvVector<NuvString> m_emptyFiles;
    NuvFileHandle* m_pack = nullptr;
    NuvMutex m_mutex;
    NuvPackLocalHeader m_lastHeader{};
    char m_lastName[512] = {};
    uint32_t m_lastHeaderOffset = 0;
    uint32_t m_nextHeaderOffset = 0;
    bool m_indexed = false;
    int m_readPriority = -1;
    int m_decompressPriority = -1;
    NuvString m_packPath;

    friend struct NuvPackEntryStream;
};
