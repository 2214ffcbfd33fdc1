// zovrun2-server: the game's backend on its own, until SIGINT or SIGTERM.
//
//   zovrun2-server [--data=DIR] [--bind=ADDRESS] [--port=N] [--public=URL]
//                  [--cert=FILE --key=FILE] [--embedded]
//
// Prints the address it serves and the certificate authority file that
// games trust (zovrun2 --server=URL --server-ca=FILE).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "ZovServer.h"
#include "ZovServerCommandLine.h"

namespace {

// The fault that stopped the running server, if one did.
std::mutex g_faultLock;
std::string g_fault;

}  // namespace

int main(int argc, char** argv) {
    ZovServerOptions options;
    std::string problem;
    if (!ZovParseServerCommandLine(argc, argv, options, problem)) {
        std::fprintf(stderr, "zovrun2-server: %s\n%s", problem.c_str(), ZovServerUsage());
        return 2;
    }
    if (options.dataFolder.empty()) {
        std::fputs(ZovServerUsage(), stdout);
        return 0;
    }
    if (options.certificateFile.empty() && (options.bindAddress == "0.0.0.0" || options.bindAddress == "::"))
        std::fprintf(
            stderr,
            "zovrun2-server: warning: the self-made certificate names the listening address %s, which "
            "no game can check; bind a real address or give --cert and --key\n",
            options.bindAddress.c_str());
    // The signals are taken by sigwait below, on this thread only; the
    // server's threads start with them blocked.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // A fault that stops the running server ends the program as a signal
    // would, with the fault on stderr and a failure status.
    options.onFault = [](const std::string& fault) {
        {
            std::lock_guard<std::mutex> guard(g_faultLock);
            g_fault = fault;
        }
        kill(getpid(), SIGTERM);
    };
    ZovServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "zovrun2-server: could not start (see the messages above)\n");
        return 1;
    }
    std::printf("zovrun2-server: listening on %s:%d, serving %s\n", options.bindAddress.c_str(),
                server.GetPort(), server.GetBaseAddress().c_str());
    const std::string ca = server.GetCertificateAuthorityFile();
    if (!ca.empty())
        std::printf("zovrun2-server: games trust %s (zovrun2 --server=%s --server-ca=%s)\n", ca.c_str(),
                    server.GetBaseAddress().c_str(), ca.c_str());
    else
        std::printf("zovrun2-server: games trust the operator's certificate (zovrun2 --server=%s)\n",
                    server.GetBaseAddress().c_str());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stop, &signal);
    std::string fault;
    {
        std::lock_guard<std::mutex> guard(g_faultLock);
        fault = g_fault;
    }
    if (!fault.empty()) {
        std::fprintf(stderr, "zovrun2-server: stopped: %s\n", fault.c_str());
        server.Stop();
        return 1;
    }
    std::printf("zovrun2-server: %s, stopping\n", signal == SIGINT ? "interrupted" : "terminated");
    server.Stop();
    return 0;
}
