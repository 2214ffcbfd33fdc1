// zovrun2-server: the game's backend on its own.
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "ZovServer.h"

int main() {
    ZovServerOptions options;
    options.dataFolder = "zovrun2-server-data";
    ZovServer server(options);
    if (!server.Start()) return 1;
    std::printf("serving %s\n", server.GetBaseAddress().c_str());
    std::fflush(stdout);
    pause();
    return 0;
}
