// The server's options: the address games are given (--public) is an https
// origin and nothing more, since games put every request's path straight
// after it.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ZovServerCommandLine.h"
#include "ZovTestSupport.h"

namespace {

const char* const kFullWidthLocalhost =
    "\xef\xbd\x8c\xef\xbd\x8f\xef\xbd\x83\xef\xbd\x81\xef\xbd\x8c\xef\xbd\x88\xef\xbd\x8f\xef\xbd\x93\xef\xbd"
    "\x94";

TEST(ServerCommandLine, ThePublicAddressIsAnOriginAndNothingMore) {
    struct Line {
        std::vector<std::string> args;
        const char* address;  // as kept; nullptr: refused
        const char* fault;    // a part of the problem when refused
    };
    const Line lines[] = {
        {{"--public=https://games.example:8443"}, "https://games.example:8443", ""},
        {{"--public", "https://games.example//"}, "https://games.example", ""},
        {{"--public=https://[::1]:9000/"}, "https://[::1]:9000", ""},
        {{"--public=http://games.example"}, nullptr, "an https address"},
        {{"--public=https://127.0.0.1:8443?x"}, nullptr, "has a query"},
        {{"--public=https://127.0.0.1:8443?"}, nullptr, "has a query"},
        {{"--public=https://127.0.0.1:8443#f"}, nullptr, "has a fragment"},
        {{"--public=https://127.0.0.1:8443/zov2"}, nullptr, "has a path"},
        {{"--public=https://127.0.0.1:8443/a?b#c"},
         nullptr,
         "has a path (\"/a\"), a query (\"?b\") and a fragment (\"#c\")"},
        {{"--public=https://user@127.0.0.1:8443"}, nullptr, "has user information"},
        {{"--public=https://127.0.0.1:8443@elsewhere"}, nullptr, "has user information"},
        {{"--public=https://127.0.0.1:0"}, nullptr, "has port 0"},
        {{"--public=https://127.0.0.1:000"}, nullptr, "has port 0"},
        {{"--public=https://127.0.0.1:99999"}, nullptr, "is an address no transfer can use"},
        {{"--public=https://bad host"}, nullptr, "is an address no transfer can use (Bad hostname)"},
        // What a game refuses in the address a handshake hands it.
        {{std::string("--public=https://") + kFullWidthLocalhost + ":8443"},
         nullptr,
         "--public has a host outside ASCII that the transfers' library cannot convert"},
        {{"--public=https://h:0/" + std::string(688, '\xb0')}, nullptr, "--public has a path (\"/\\xb0"},
    };
    for (const Line& line : lines) {
        std::vector<char*> argv{const_cast<char*>("zovrun2-server")};
        for (const std::string& arg : line.args) argv.push_back(const_cast<char*>(arg.c_str()));
        ZovServerOptions options;
        std::string problem;
        const bool ok = ZovParseServerCommandLine(int(argv.size()), argv.data(), options, problem);
        const std::string& written = line.args.back();
        EXPECT_EQ(ok, line.address != nullptr) << written << ": " << problem;
        if (ok && line.address) {
            EXPECT_EQ(options.publicAddress, line.address) << written;
        } else if (!ok) {
            EXPECT_NE(problem.find(line.fault), std::string::npos) << written << ": " << problem;
            EXPECT_NE(problem.find("--public"), std::string::npos) << problem;
        }
    }
}

// The program itself: an address every game would refuse at its handshake
// stops it at start, with the fault on stderr and the usage's exit status.
TEST(ServerCommandLine, TheServerRefusesAFullWidthPublicHostAtStart) {
    const std::string program = std::filesystem::path(zovtest::GameExe()).parent_path() / "zovrun2-server";
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
    // A data folder the server cannot make: past its options it stops at
    // once instead of serving.
    zovtest::TempDir dir("server-public");
    const std::string file = dir.path() + "/file";
    std::fclose(std::fopen(file.c_str(), "w"));
    const std::string data = "--data=" + file + "/data";
    const std::string address = std::string("--public=https://") + kFullWidthLocalhost + ":8443";
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(data.c_str()),
                          const_cast<char*>(address.c_str()), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    ASSERT_EQ(spawned, 0);
    std::string complaint;
    char buffer[256];
    for (ssize_t count; (count = read(ends[0], buffer, sizeof(buffer))) > 0;)
        complaint.append(buffer, size_t(count));
    close(ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status << ": " << complaint;
    EXPECT_NE(complaint.find("zovrun2-server: --public has a host outside ASCII"), std::string::npos)
        << complaint;
}

}  // namespace
