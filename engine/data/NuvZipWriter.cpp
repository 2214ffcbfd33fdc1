#include "NuvZipWriter.h"

#include <zlib.h>

#include <algorithm>

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint16_t kDosDate = 0x21;  // 1980-01-01, the earliest the format holds
// All-ones in a count, size or offset field is the marker a reader takes
// for "the real value is elsewhere" (ZIP64), so the largest value written is
// one below it.
constexpr uint64_t kMaxOffset = 0xFFFFFFFEull;
constexpr size_t kMaxMembers = 0xFFFE;

void Put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// The version a reader needs, 2.0 for every member: the packs have always
// said so, and the store catalogue carries the MD5 of each pack's bytes.
constexpr uint16_t kVersion = 20;

}  // namespace

uint32_t NuvZipWriter::Crc32(const std::string& data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const Bytef* bytes = reinterpret_cast<const Bytef*>(data.data());
    for (size_t done = 0; done < data.size();) {
        const uInt step = uInt(std::min<size_t>(data.size() - done, 1u << 30));
        crc = crc32(crc, bytes + done, step);
        done += step;
    }
    return uint32_t(crc);
}

std::string NuvZipWriter::RawDeflate(const std::string& data) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&z, uLong(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(result == Z_STREAM_END ? z.total_out : 0);
    deflateEnd(&z);
    return out;
}

bool NuvZipWriter::Add(const std::string& name, const std::string& data, Packing packing) {
    if (data.size() > kMaxOffset) {
        m_failed = true;
        return false;
    }
    const uint32_t crc = Crc32(data);
    if (packing != kStored) {
        const std::string deflated = RawDeflate(data);  // empty only when zlib failed
        if (!deflated.empty() && (packing == kDeflated || deflated.size() < data.size()))
            return AddPacked(name, kMethodDeflated, deflated, crc, uint32_t(data.size()));
        if (deflated.empty() && packing == kDeflated) {
            m_failed = true;
            return false;
        }
    }
    return AddPacked(name, kMethodStored, data, crc, uint32_t(data.size()));
}

bool NuvZipWriter::AddPacked(const std::string& name, uint16_t method, const std::string& body, uint32_t crc,
                             uint32_t size) {
    // The archive's end once this member's local entry, every directory entry
    // and the end record are written.
    const uint64_t end =
        uint64_t(m_archive.size()) + 30 + name.size() + body.size() + m_directorySize + 46 + name.size() + 22;
    if (m_failed || m_entries.size() >= kMaxMembers || name.size() > 0xFFFF || end > kMaxOffset ||
        size > kMaxOffset) {
        m_failed = true;
        return false;
    }
    const Entry entry{name, method, crc, uint32_t(body.size()), size, uint32_t(m_archive.size())};
    Put32(m_archive, kLocalSignature);
    Put16(m_archive, kVersion);
    Put16(m_archive, 0);  // flags
    Put16(m_archive, method);
    Put16(m_archive, 0);  // time
    Put16(m_archive, kDosDate);
    Put32(m_archive, crc);
    Put32(m_archive, entry.packedSize);
    Put32(m_archive, size);
    Put16(m_archive, uint32_t(name.size()));
    Put16(m_archive, 0);  // extra
    m_archive += name;
    m_archive += body;
    m_entries.push_back(entry);
    m_directorySize += 46 + name.size();
    return true;
}

std::string NuvZipWriter::Finish() const {
    std::string directory;
    for (const Entry& e : m_entries) {
        Put32(directory, kCentralSignature);
        Put16(directory, kVersion);  // made by
        Put16(directory, kVersion);
        Put16(directory, 0);  // flags
        Put16(directory, e.method);
        Put16(directory, 0);  // time
        Put16(directory, kDosDate);
        Put32(directory, e.crc);
        Put32(directory, e.packedSize);
        Put32(directory, e.size);
        Put16(directory, uint32_t(e.name.size()));
        Put16(directory, 0);  // extra
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, 0);  // external attributes
        Put32(directory, e.offset);
        directory += e.name;
    }
    const uint32_t directoryOffset = uint32_t(m_archive.size());
    std::string archive = m_archive;
    archive += directory;
    Put32(archive, kEndSignature);
    Put16(archive, 0);  // this disk
    Put16(archive, 0);  // the directory's disk
    Put16(archive, uint32_t(m_entries.size()));
    Put16(archive, uint32_t(m_entries.size()));
    Put32(archive, uint32_t(directory.size()));
    Put32(archive, directoryOffset);
    Put16(archive, 0);  // comment
    return archive;
}
