// A small ZIP writer over zlib for pack fixtures that the packer would never
// write: sizes that lie, wrong CRCs, very long names.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zovtest::zip {

struct Member {
    std::string name;
    std::string data;
    bool deflate = true;
    int64_t declaredSize = -1;  // the uncompressed size written; -1: the real one
    int64_t declaredCrc = -1;   // the CRC written; -1: the real one
};

inline void Put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

inline void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

inline std::string RawDeflate(const std::string& in) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(in.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The archive bytes: local headers and data in member order, then the central
// directory and the end record.
inline std::string Build(const std::vector<Member>& members) {
    std::string archive, directory;
    for (const Member& m : members) {
        const std::string body = m.deflate ? RawDeflate(m.data) : m.data;
        const uint32_t crc =
            m.declaredCrc >= 0
                ? uint32_t(m.declaredCrc)
                : uint32_t(crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), uInt(m.data.size())));
        const uint32_t size = m.declaredSize >= 0 ? uint32_t(m.declaredSize) : uint32_t(m.data.size());
        const uint32_t method = m.deflate ? 8 : 0;
        const uint32_t offset = uint32_t(archive.size());

        Put32(archive, 0x04034B50);
        Put16(archive, 20);
        Put16(archive, 0);
        Put16(archive, method);
        Put32(archive, 0);  // time and date
        Put32(archive, crc);
        Put32(archive, uint32_t(body.size()));
        Put32(archive, size);
        Put16(archive, uint32_t(m.name.size()));
        Put16(archive, 0);
        archive += m.name;
        archive += body;

        Put32(directory, 0x02014B50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, 0);
        Put16(directory, method);
        Put32(directory, 0);
        Put32(directory, crc);
        Put32(directory, uint32_t(body.size()));
        Put32(directory, size);
        Put16(directory, uint32_t(m.name.size()));
        Put16(directory, 0);  // extra
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, 0);  // external attributes
        Put32(directory, offset);
        directory += m.name;
    }
    const uint32_t directoryOffset = uint32_t(archive.size());
    archive += directory;
    Put32(archive, 0x06054B50);
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, uint32_t(members.size()));
    Put16(archive, uint32_t(members.size()));
    Put32(archive, uint32_t(directory.size()));
    Put32(archive, directoryOffset);
    Put16(archive, 0);
    return archive;
}

}  // namespace zovtest::zip
