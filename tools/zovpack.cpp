// zovpack: builds a pack file (a ZIP archive) from a folder.
//
//   zovpack [--store] <folder> <output.pak>
//
// Every regular file below the folder becomes one entry named by its path
// relative to the folder, '/'-separated, in sorted order. Entries are
// raw-deflated unless --store is given (or deflating would not make them
// smaller). The archive has no comment and no data descriptors, so local
// headers carry the real sizes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "NuvZipWriter.h"

namespace fs = std::filesystem;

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

    NuvZipWriter zip;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "zovpack: cannot read %s\n", file.c_str());
            return 1;
        }
        if (!zip.Add(fs::relative(file, root).generic_string(), data,
                     store ? NuvZipWriter::kStored : NuvZipWriter::kSmaller)) {
            std::fprintf(stderr, "zovpack: more than a pack holds (4 GiB, 65,534 files) at %s\n",
                         file.c_str());
            return 1;
        }
    }
    const std::string archive = zip.Finish();

    const std::string tmp = args[1] + ".tmp";
    FILE* out = std::fopen(tmp.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "zovpack: cannot write %s\n", tmp.c_str());
        return 1;
    }
    bool ok = std::fwrite(archive.data(), 1, archive.size(), out) == archive.size();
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
    std::printf("zovpack: %zu entries -> %s\n", zip.Members(), args[1].c_str());
    return 0;
}
