// Test entry: headless SDL drivers unless the caller chose others, then GoogleTest.
#include <gtest/gtest.h>
#include <cstdlib>
#include <dlfcn.h>

namespace {
#ifdef ZOV_SANITIZE
// Mesa's EGL and driver modules are unloaded at teardown, which makes every GL
// allocation look leaked to LeakSanitizer. Pinning them keeps the reports honest.
struct PinGlModules {
    PinGlModules() {
        dlopen("libEGL_mesa.so.0", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
        dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
} g_pin;
#endif
}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
