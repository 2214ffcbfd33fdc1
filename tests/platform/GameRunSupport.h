// Runs the game in the test's process, on the build's bundle and a fresh
// home, for as many frames as asked; the game object (a subclass of the
// application that acts from its Tick) is made and read inside the run.
#pragma once

#include <string>

#include "NuvPlatformFolders.h"
#include "NuvPlatformMain.h"
#include "QirCommandLine.h"
#include "ZovTestSupport.h"

namespace zovtest {

// read(game) runs after the shell returned, before the game object goes.
// Returns the shell's exit status.
template <class Game, class Read>
int RunGameInProcess(const char* homeTag, int frames, Read read) {
    TempDir home(homeTag);
    std::string homeArg = "--home=" + home.path();
    std::string bundleArg = std::string("--bundle=") + BundleDir();
    std::string framesArg = "--frames=" + std::to_string(frames);
    char program[] = "zovrun2";
    char* argv[] = {program, homeArg.data(), bundleArg.data(), framesArg.data(), nullptr};
    const int argc = 4;

    NuvPlatformFolders::Configure(argc, argv);
    int status = -1;
    {
        Game game;
        QirCommandLine::Create(0, 32);
        QirCommandLine::Get()->Parse(nullptr, argc, argv);
        status = NuvApplicationMain(argc, argv);
        QirCommandLine::Destroy();
        read(game);
    }
    NuvPlatformFolders::Reset();
    return status;
}

}  // namespace zovtest
