/*
 * Packs the banner picture into a ZIP archive in memory, puts that archive into the payloads
 * folder and describes it for the inbox. Install compares the file on disk with Archive's bytes
 * and rewrites it only when they differ, so a restart with an unchanged picture writes nothing.
 */
#include "ZovBannerPayload.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "NuvDigest.h"
#include "NuvLog.h"
#include "NuvString.h"
#include "NuvZipWriter.h"
#include "ZovContentPictures.h"
#include "ZovOnlineText.h"

namespace {

// A ZIP archive of one stored member (a PNG gains nothing from deflating);
// the writer's fixed time stamp makes the same picture always give the same
// bytes.
std::string StoredArchive(const std::string& name, const std::string& data) {
    NuvZipWriter zip;
    zip.Add(name, data, NuvZipWriter::kStored);
    return zip.Finish();
}

// A file that is missing or cannot be opened counts as different, which makes Install write it.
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
        // The random suffix keeps two writers off the same temporary file, and staying in the
        // target's folder keeps the rename within one directory.
        const fs::path temporary = folder / (std::string(kFileName) + "." + ZovRandomHex());
        {
            std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
            file.write(archive.data(), std::streamsize(archive.size()));
            // Closing flushes the last bytes, so the check after it also catches a write that
            // fails only then.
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
    // Hashed from memory, which at this point equals the file's content on either path.
    NuvMD5Hex(hash, archive.data(), archive.size());
    out.guid = kGuid;
    out.alias = kFileName;
    out.fileName = kFileName;
    out.hash = hash.c_str();
    out.flags = 1 | 2;  // fetch at once, an archive to unpack
    return true;
}
