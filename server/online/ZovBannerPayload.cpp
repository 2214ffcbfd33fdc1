#include "ZovBannerPayload.h"

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "NuvDigest.h"
#include "NuvLog.h"
#include "NuvString.h"
#include "ZovContentPictures.h"
#include "ZovOnlineText.h"

namespace {

void Put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// A ZIP archive of one stored member (a PNG gains nothing from deflating),
// without a time stamp so that the same picture always gives the same bytes.
std::string StoredArchive(const std::string& name, const std::string& data) {
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    const uint32_t size = uint32_t(data.size());
    std::string archive;
    Put32(archive, 0x04034B50);  // local header
    Put16(archive, 10);          // version needed
    Put16(archive, 0);           // flags
    Put16(archive, 0);           // stored
    Put32(archive, 0);           // time and date
    Put32(archive, crc);
    Put32(archive, size);
    Put32(archive, size);
    Put16(archive, uint32_t(name.size()));
    Put16(archive, 0);
    archive += name;
    archive += data;
    const uint32_t directoryOffset = uint32_t(archive.size());
    std::string directory;
    Put32(directory, 0x02014B50);  // central directory entry
    Put16(directory, 20);          // made by
    Put16(directory, 10);          // version needed
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, 0);
    Put32(directory, crc);
    Put32(directory, size);
    Put32(directory, size);
    Put16(directory, uint32_t(name.size()));
    Put16(directory, 0);  // extra
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, 0);  // local header offset
    directory += name;
    archive += directory;
    Put32(archive, 0x06054B50);  // end of central directory
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, 1);
    Put16(archive, 1);
    Put32(archive, uint32_t(directory.size()));
    Put32(archive, directoryOffset);
    Put16(archive, 0);
    return archive;
}

bool SameBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    const std::string held((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return held == bytes;
}

}  // namespace

const std::string& ZovBannerPayload::Archive() {
    static const std::string archive = StoredArchive(kImageName, ZovContentPictures::SponsorBanner());
    return archive;
}

bool ZovBannerPayload::Install(const std::string& dataFolder, ZovInboxPayload& out) {
    namespace fs = std::filesystem;
    const std::string& archive = Archive();
    const fs::path folder = fs::path(dataFolder) / "payloads";
    const fs::path target = folder / kFileName;
    if (!SameBytes(target, archive)) {
        std::error_code error;
        fs::create_directories(folder, error);
        const fs::path temporary = folder / (std::string(kFileName) + "." + ZovRandomHex());
        {
            std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
            file.write(archive.data(), std::streamsize(archive.size()));
            file.close();
            if (!file) error = std::make_error_code(std::errc::io_error);
        }
        if (!error) fs::rename(temporary, target, error);
        if (error) {
            fs::remove(temporary, error);
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovBannerPayload: cannot write %s",
                   target.string().c_str());
            return false;
        }
    }
    NuvString hash;
    NuvMD5Hex(hash, archive.data(), archive.size());
    out.guid = kGuid;
    out.alias = kFileName;
    out.fileName = kFileName;
    out.hash = hash.c_str();
    out.flags = 1 | 2;  // fetch at once, an archive to unpack
    return true;
}
