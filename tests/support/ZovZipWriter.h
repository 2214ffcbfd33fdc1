// ZIP fixtures for the pack and payload tests, through the engine's writer:
// a member may state a size or CRC that lies, or be deflated where the packer
// would store it.
#pragma once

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

}  // namespace zovtest::zip
