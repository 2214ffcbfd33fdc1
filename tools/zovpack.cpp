// zovpack: builds a pack file (a ZIP archive) from a folder.
//
//   zovpack [--store] <folder> <output.pak>
//
// Every regular file below the folder becomes one entry named by its path
// relative to the folder, '/'-separated, in sorted order. Entries are
// raw-deflated unless --store is given (or deflating would not make them
// smaller). The archive has no comment and no data descriptors, so local
// headers carry the real sizes.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void Put16(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

bool Deflate(const std::vector<unsigned char>& in, std::vector<unsigned char>& out) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out.resize(deflateBound(&z, uLong(in.size())) + 16);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END;
}

struct Entry {
    std::string name;
    uint16_t method;
    uint32_t crc;
    uint32_t compressed;
    uint32_t size;
    uint32_t offset;
};

}  // namespace

int main(int argc, char** argv) {
    bool store = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--store") == 0)
            store = true;
        else
            args.push_back(argv[i]);
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: zovpack [--store] <folder> <output.pak>\n");
        return 2;
    }
    fs::path root = args[0];
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::fprintf(stderr, "zovpack: %s is not a folder\n", args[0].c_str());
        return 1;
    }
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file()) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());

    std::string tmp = args[1] + ".tmp";
    FILE* out = std::fopen(tmp.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "zovpack: cannot write %s\n", tmp.c_str());
        return 1;
    }
    std::vector<Entry> entries;
    uint64_t offset = 0;
    bool ok = true;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "zovpack: cannot read %s\n", file.c_str());
            ok = false;
            break;
        }
        Entry e;
        e.name = fs::relative(file, root).generic_string();
        e.size = uint32_t(data.size());
        e.crc = uint32_t(crc32(crc32(0L, Z_NULL, 0), data.data(), uInt(data.size())));
        std::vector<unsigned char> packed;
        e.method = 0;
        if (!store && !data.empty() && Deflate(data, packed) && packed.size() < data.size()) {
            e.method = 8;
        } else {
            packed = data;
        }
        e.compressed = uint32_t(packed.size());
        e.offset = uint32_t(offset);
        if (offset + 30 + e.name.size() + packed.size() > 0xFFFFFFFFull) {
            std::fprintf(stderr, "zovpack: archive would exceed 4 GiB\n");
            ok = false;
            break;
        }
        std::vector<unsigned char> header;
        Put32(header, 0x04034B50);
        Put16(header, 20);
        Put16(header, 0);
        Put16(header, e.method);
        Put16(header, 0);
        Put16(header, 0x21);  // 1980-01-01, fixed so packs are reproducible
        Put32(header, e.crc);
        Put32(header, e.compressed);
        Put32(header, e.size);
        Put16(header, uint32_t(e.name.size()));
        Put16(header, 0);
        ok = ok && std::fwrite(header.data(), 1, header.size(), out) == header.size();
        ok = ok && std::fwrite(e.name.data(), 1, e.name.size(), out) == e.name.size();
        ok = ok && (packed.empty() || std::fwrite(packed.data(), 1, packed.size(), out) == packed.size());
        offset += header.size() + e.name.size() + packed.size();
        entries.push_back(e);
    }
    uint64_t centralOffset = offset;
    std::vector<unsigned char> central;
    for (const Entry& e : entries) {
        Put32(central, 0x02014B50);
        Put16(central, 20);
        Put16(central, 20);
        Put16(central, 0);
        Put16(central, e.method);
        Put16(central, 0);
        Put16(central, 0x21);
        Put32(central, e.crc);
        Put32(central, e.compressed);
        Put32(central, e.size);
        Put16(central, uint32_t(e.name.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0);
        Put32(central, e.offset);
        central.insert(central.end(), e.name.begin(), e.name.end());
    }
    Put32(central, 0x06054B50);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, uint32_t(entries.size()));
    Put16(central, uint32_t(entries.size()));
    Put32(central, uint32_t(central.size() - 0));  // patched below
    Put32(central, uint32_t(centralOffset));
    Put16(central, 0);
    // Size of the central directory without the end record.
    uint32_t centralSize = uint32_t(central.size() - 22);
    for (int i = 0; i < 4; ++i) central[central.size() - 10 + i] = uint8_t(centralSize >> (8 * i));
    if (entries.size() > 0xFFFE) {
        std::fprintf(stderr, "zovpack: too many files\n");
        ok = false;
    }
    ok = ok && std::fwrite(central.data(), 1, central.size(), out) == central.size();
    ok = (std::fclose(out) == 0) && ok;
    if (!ok) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "zovpack: failed to write %s\n", args[1].c_str());
        return 1;
    }
    if (std::rename(tmp.c_str(), args[1].c_str()) != 0) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "zovpack: cannot create %s\n", args[1].c_str());
        return 1;
    }
    std::printf("zovpack: %zu entries -> %s\n", entries.size(), args[1].c_str());
    return 0;
}
