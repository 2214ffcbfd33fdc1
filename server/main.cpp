// zovrun2-server: the game's backend on its own, until SIGINT or SIGTERM.
//
//   zovrun2-server [--data=DIR] [--bind=ADDRESS] [--port=N] [--public=URL]
//                  [--cert=FILE --key=FILE] [--embedded]
//
// Holds its data folder while it runs (a second server on it exits 2), and
// prints the address it serves and the certificate authority file that
// games trust (zovrun2 --server=URL --server-ca=FILE). Exits 2 on a faulty
// option, 1 when it cannot start (leaving no data folder it made).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "NuvFolderLock.h"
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
    // Listening on every address, the server hands games an address none of
    // them reaches (and, self-signed, names it alone in its certificate): the
    // address games reach it by is --public's.
    const bool everyAddress = options.bindAddress == "0.0.0.0" || options.bindAddress == "::";
    const std::string listening = options.bindAddress.find(':') != std::string::npos
                                      ? "[" + options.bindAddress + "]"
                                      : options.bindAddress;
    if (everyAddress && options.publicAddress.empty())
        std::fprintf(
            stderr,
            "zovrun2-server: warning: no game can reach %s, the address the server hands out%s; give "
            "--public=https://HOST[:PORT], HOST a name or address of this machine that games reach\n",
            listening.c_str(), options.certificateFile.empty() ? " and its self-made certificate names" : "");
    // One server on a data folder: a second would write the same database.
    // The lock goes with the process, however it ends.
    NuvFolderLock lock;
    const NuvFolderLock::Result locked = lock.Take(options.dataFolder, 0700);
    if (locked != NuvFolderLock::kTaken) {
        std::fprintf(stderr, "zovrun2-server: the data folder '%s' %s%s\n", options.dataFolder.c_str(),
                     lock.GetProblem().c_str(),
                     locked == NuvFolderLock::kHeld ? "; one server runs on a data folder at a time" : "");
        return locked == NuvFolderLock::kHeld ? 2 : 1;
    }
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
        // A start that failed leaves no folder it made.
        lock.RemoveMadeFolders();
        std::fprintf(stderr, "zovrun2-server: could not start (see the messages above)\n");
        return 1;
    }
    const std::string port = std::to_string(server.GetPort());
    const std::string base = server.GetBaseAddress();
    std::printf("zovrun2-server: listening on %s:%s, serving %s\n", listening.c_str(), port.c_str(),
                base.c_str());
    const std::string ca = server.GetCertificateAuthorityFile();
    const std::string trustOption = ca.empty() ? "" : " --server-ca=" + ca;
    if (everyAddress && options.publicAddress.empty())
        std::printf(
            "zovrun2-server: games cannot reach %s: restart with --port=%s --public=https://HOST:%s, HOST "
            "%s, "
            "and point them at it (zovrun2 --server=https://HOST:%s%s)\n",
            listening.c_str(), port.c_str(), port.c_str(),
            ca.empty() ? "the name the certificate holds"
                       : "a name or address of this machine that games reach",
            port.c_str(), trustOption.c_str());
    else
        std::printf("zovrun2-server: games trust %s (zovrun2 --server=%s%s)\n",
                    ca.empty() ? "the operator's certificate" : ca.c_str(), base.c_str(),
                    trustOption.c_str());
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
