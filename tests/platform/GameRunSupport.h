// Runs the game in the test's process, on the build's bundle and a fresh
// home, for as many frames as asked; the game object (a subclass of the
// application that acts from its Tick) is made and read inside the run. The
// game moves into its home folder, which goes with the run: the working
// folder is put back afterwards.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "NuvPlatformFolders.h"
#include "NuvPlatformMain.h"
#include "QirCommandLine.h"
#include "ZovTestSupport.h"

namespace zovtest {

// read(game) runs after the shell returned, before the game object goes;
// extra arguments follow the home, bundle and frame options. Returns the
// shell's exit status.
template <class Game, class Read>
int RunGameInProcess(const char* homeTag, int frames, Read read, std::vector<std::string> extra = {}) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd))) return -1;
    TempDir home(homeTag);
    std::vector<std::string> arguments = {"zovrun2", "--home=" + home.path(),
                                          std::string("--bundle=") + BundleDir(),
                                          "--frames=" + std::to_string(frames)};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int argc = int(arguments.size());

    NuvPlatformFolders::Configure(argc, argv.data());
    int status = -1;
    {
        Game game;
        QirCommandLine::Create(0, 32);
        QirCommandLine::Get()->Parse(nullptr, argc, argv.data());
        status = NuvApplicationMain(argc, argv.data());
        QirCommandLine::Destroy();
        read(game);
    }
    NuvPlatformFolders::Reset();
    if (chdir(cwd) != 0) return -1;
    return status;
}

}  // namespace zovtest
