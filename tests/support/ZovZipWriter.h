// ZIP fixtures for the pack and payload tests, through the engine's writer:
// a member may state a size or CRC that lies, or be deflated where the packer
// would store it; archives past the writer's member cap, or ended as other
// tools end them, are joined from the writer's archives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "NuvZipWriter.h"

namespace zovtest::zip {

struct Member {
    std::string name;
    std::string data;
    bool deflate = true;
    int64_t declaredSize = -1;  // the uncompressed size written; -1: the real one
    int64_t declaredCrc = -1;   // the CRC written; -1: the real one
};

// The archive bytes: local headers and data in member order, then the central
// directory and the end record.
inline std::string Build(const std::vector<Member>& members) {
    NuvZipWriter zip;
    for (const Member& m : members) {
        const uint32_t crc = m.declaredCrc >= 0 ? uint32_t(m.declaredCrc) : NuvZipWriter::Crc32(m.data);
        const uint32_t size = m.declaredSize >= 0 ? uint32_t(m.declaredSize) : uint32_t(m.data.size());
        if (m.deflate)
            zip.AddPacked(m.name, NuvZipWriter::kMethodDeflated, NuvZipWriter::RawDeflate(m.data), crc, size);
        else
            zip.AddPacked(m.name, NuvZipWriter::kMethodStored, m.data, crc, size);
    }
    return zip.Finish();
}

// How an archive's directory is ended. By default as common tools end it: the
// real count up to 65,535 members; past that a count of 0xFFFF with the real
// directory size and offset, behind a ZIP64 end record and its locator.
struct Ending {
    int64_t count = -1;   // the count written; -1: as a common tool writes it
    int64_t offset = -1;  // the directory offset written; -1: the real one
    int zip64 = -1;       // ZIP64 end record and locator: 1, 0, -1: past 65,535 members
    std::string comment;
};

// One archive of the members of every part (each as NuvZipWriter::Finish
// writes it) in order: their local entries, their central headers, the ending.
inline std::string Join(const std::vector<std::string>& parts, const Ending& ending = {}) {
    auto get = [](const std::string& s, size_t at, int bytes) {
        uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | uint8_t(s[at + size_t(i)]);
        return v;
    };
    auto put = [](std::string& s, uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s += char(v >> (8 * i));
    };
    std::string locals, directory;
    uint64_t members = 0;
    for (const std::string& part : parts) {
        const size_t end = part.size() - 22;
        const size_t start = size_t(get(part, end + 16, 4));
        std::string headers = part.substr(start, end - start);
        // Each central header's local offset moves by the entries before it.
        for (size_t at = 0; at < headers.size();
             at += 46 + get(headers, at + 28, 2) + get(headers, at + 30, 2) + get(headers, at + 32, 2)) {
            const uint64_t moved = get(headers, at + 42, 4) + locals.size();
            for (int i = 0; i < 4; ++i) headers[at + 42 + size_t(i)] = char(moved >> (8 * i));
        }
        locals += part.substr(0, start);
        directory += headers;
        members += get(part, end + 10, 2);
    }
    std::string archive = locals + directory;
    const bool zip64 = ending.zip64 >= 0 ? ending.zip64 == 1 : members > 0xFFFF;
    if (zip64) {
        const uint64_t record = archive.size();
        put(archive, 0x06064B50, 4);
        put(archive, 44, 8);  // the record's size past this field
        put(archive, 45, 2);  // made by
        put(archive, 45, 2);  // needed
        put(archive, 0, 4);   // this disk
        put(archive, 0, 4);   // the directory's disk
        put(archive, members, 8);
        put(archive, members, 8);
        put(archive, directory.size(), 8);
        put(archive, locals.size(), 8);
        put(archive, 0x07064B50, 4);  // the locator
        put(archive, 0, 4);           // the record's disk
        put(archive, record, 8);
        put(archive, 1, 4);  // disks
    }
    const uint64_t count = ending.count >= 0 ? uint64_t(ending.count) : std::min<uint64_t>(members, 0xFFFF);
    put(archive, 0x06054B50, 4);
    put(archive, 0, 2);  // this disk
    put(archive, 0, 2);  // the directory's disk
    put(archive, count, 2);
    put(archive, count, 2);
    put(archive, directory.size(), 4);
    put(archive, ending.offset >= 0 ? uint64_t(ending.offset) : locals.size(), 4);
    put(archive, ending.comment.size(), 2);
    return archive + ending.comment;
}

}  // namespace zovtest::zip
