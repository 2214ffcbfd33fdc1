// Where the tests find the source tree, the assembled bundle, the tools and
// the game. Only this file carries the build's absolute paths, so every other
// test file compiles the same in any build folder.
#include "ZovTestSupport.h"

namespace zovtest {
const char* SourceDir() {
    return ZOV_SOURCE_DIR;
}
const char* BundleDir() {
    return ZOV_BUNDLE_DIR;
}
const char* ToolsDir() {
    return ZOV_TOOLS_DIR;
}
const char* GameExe() {
    return ZOV_GAME_EXE;
}
}  // namespace zovtest
