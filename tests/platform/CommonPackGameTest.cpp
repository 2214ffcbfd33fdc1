// The common pack in the running game: the build packs the shaders and the
// menu scripts into the bundle's "qlcmn.pak", the game mounts it first in its
// search paths, and a bare name reads the packed (deflated) file through the
// streaming pack driver, byte for byte as its source.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GameRunSupport.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "QirApplication.h"

namespace {

struct PackedRead {
    std::string name;
    std::string resolved;
    std::vector<char> bytes;
};

class PackReadingGame : public QirApplication {
public:
    std::vector<PackedRead> reads;

    void Tick() override {
        QirApplication::Tick();
        if (!reads.empty()) return;
        for (const char* name :
             {"shaders/daxonshaders/default_fragment.frag", "ui/shaders/font.vert", "scripts/zov_menu.lua"}) {
            PackedRead read{name, "", {}};
            NuvFilePath resolved;
            if (NuvFileSystem::FindFile(NuvFilePath(name), &resolved)) {
                read.resolved = resolved.GetFullPath().c_str();
                if (NuvFileHandle* file = NuvFileSystem::Open(resolved, "rb")) {
                    read.bytes.resize(size_t(NuvFileSystem::GetSize(file)));
                    read.bytes.resize(NuvFileSystem::Read(read.bytes.data(), 1, read.bytes.size(), file));
                    NuvFileSystem::Close(file);
                }
            }
            reads.push_back(read);
        }
    }
};

}  // namespace

TEST(CommonPackGame, BareNamesReadThePackedFilesFirst) {
    std::vector<PackedRead> reads;
    zovtest::RunGameInProcess<PackReadingGame>("common_pack_home", 5,
                                               [&](PackReadingGame& game) { reads = game.reads; });
    ASSERT_EQ(reads.size(), 3u);
    for (const PackedRead& read : reads) {
        SCOPED_TRACE(read.name);
        EXPECT_EQ(read.resolved.rfind("qlcmn:", 0), 0u) << read.resolved;
        std::ifstream in(zovtest::SourcePath("data/" + read.name), std::ios::binary);
        const std::vector<char> source((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
        ASSERT_FALSE(source.empty());
        EXPECT_EQ(read.bytes, source);
    }
}
