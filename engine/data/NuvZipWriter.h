#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes a ZIP archive in memory: the members in the order they are added,
// then the central directory and its end record. Every member carries the
// same time stamp (1980-01-01) and no extra field, so the same members always
// give the same bytes.
//
//     NuvZipWriter zip;
//     zip.Add("banner.png", png, NuvZipWriter::kStored);
//     zip.Add("text/en.txt", text, NuvZipWriter::kSmaller);
//     if (zip.Failed()) ...;  // past the format's 4 GiB or 65,534 members
//     const std::string archive = zip.Finish();
//
// Not ZIP64: an archive that would need it fails instead, and so does one
// whose member count, member size or offset would be all ones (0xFFFF,
// 0xFFFFFFFF), the values readers take for ZIP64 markers. The pack reader is
// NuvStreamingPackFileDriver.
class NuvZipWriter {
public:
    enum Packing {
        kStored,    // the bytes as they are
        kDeflated,  // raw-deflated, even when that makes them larger
        kSmaller,   // deflated when that makes them smaller, else stored
    };
    static constexpr uint16_t kMethodStored = 0;
    static constexpr uint16_t kMethodDeflated = 8;

    // Adds a member named as given ('/'-separated; the name is written as it
    // is). False, and the archive failed, when it would outgrow the format.
    bool Add(const std::string& name, const std::string& data, Packing packing = kSmaller);

    // Adds a member whose body is already packed (kMethodStored or
    // kMethodDeflated), with the CRC and uncompressed size its headers state.
    bool AddPacked(const std::string& name, uint16_t method, const std::string& body, uint32_t crc,
                   uint32_t size);

    // The whole archive: the members added so far, their directory and its
    // end record.
    std::string Finish() const;

    bool Failed() const { return m_failed; }
    size_t Members() const { return m_entries.size(); }

    static uint32_t Crc32(const std::string& data);
    // Raw deflate (no zlib header) at the best compression.
    static std::string RawDeflate(const std::string& data);

private:
    struct Entry {
        std::string name;
        uint16_t method;
        uint32_t crc;
        uint32_t packedSize;
        uint32_t size;
        uint32_t offset;
    };

    std::string m_archive;
    std::vector<Entry> m_entries;
    uint64_t m_directorySize = 0;
    bool m_failed = false;
};
