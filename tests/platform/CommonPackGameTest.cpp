// The common pack in the running game: the build packs the shaders and the
// menu scripts into the bundle's "qlcmn.pak" and copies none of them into the
// bundle folders; the game mounts the pack first in its search paths, a bare
// name reads the packed (deflated) file through the streaming pack driver,
// byte for byte as its source, and the menu scripts the game runs come from
// there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GameRunSupport.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "QirApplication.h"
#include "QirMenuLua.h"

namespace {

// Every source file of the packed folders of data/, by its bundle name.
std::vector<std::string> PackedNames() {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    for (const char* folder : {"shaders", "ui/shaders", "scripts"}) {
        const fs::path root = zovtest::SourcePath("data");
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (entry.is_regular_file())
                names.push_back(entry.path().lexically_relative(root).generic_string());
        }
    }
    return names;
}

struct PackedRead {
    std::string name;
    std::string resolved;
    bool inBundleFolder = true;
    std::vector<char> bytes;
};

class PackReadingGame : public QirApplication {
public:
    std::vector<PackedRead> reads;
    // The game ran the main menu's script (scripts/zov_menu.lua).
    bool menuScriptRan = false;

    void Tick() override {
        QirApplication::Tick();
        if (!menuScriptRan && m_menuLua)
            menuScriptRan = m_menuLua->RunString("assert(type(ZovMenuEnter) == 'function')");
        if (!reads.empty()) return;
        for (const std::string& name : PackedNames()) {
            PackedRead read{name, "", true, {}};
            NuvFileInfo info;
            read.inBundleFolder = NuvFileSystem::GetFileInfo(("fs:" + name).c_str(), &info);
            NuvFilePath resolved;
            if (NuvFileSystem::FindFile(NuvFilePath(name.c_str()), &resolved)) {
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

TEST(CommonPackGame, PackedFilesAreReadFromThePackOnly) {
    const std::vector<std::string> names = PackedNames();
    ASSERT_GE(names.size(), 10u);
    for (const std::string& name : names) {
        EXPECT_FALSE(std::filesystem::exists(std::string(zovtest::BundleDir()) + "/" + name))
            << name << " was copied into the bundle folders";
    }

    std::vector<PackedRead> reads;
    bool menuScriptRan = false;
    zovtest::RunGameInProcess<PackReadingGame>("common_pack_home", 30, [&](PackReadingGame& game) {
        reads = game.reads;
        menuScriptRan = game.menuScriptRan;
    });
    EXPECT_TRUE(menuScriptRan);
    ASSERT_EQ(reads.size(), names.size());
    for (const PackedRead& read : reads) {
        SCOPED_TRACE(read.name);
        EXPECT_FALSE(read.inBundleFolder);
        EXPECT_EQ(read.resolved.rfind("qlcmn:", 0), 0u) << read.resolved;
        std::ifstream in(zovtest::SourcePath("data/" + read.name), std::ios::binary);
        const std::vector<char> source((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
        ASSERT_FALSE(source.empty());
        EXPECT_EQ(read.bytes, source);
    }
}
