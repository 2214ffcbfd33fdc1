// The server's options: the address games are given (--public) is an https
// origin and nothing more, since games put every request's path straight
// after it. Then the program as an operator runs it: what it refuses at start
// (status 2, the option named on stderr), what a failed start leaves (no
// folder it made), the connect line it prints (one a game can use, checked
// by a transfer that trusts what it names), and one server on a data folder.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "LoopbackListen.h"
#include "ZovServerCertificates.h"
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

// zovrun2-server started as a user starts it, in a working folder, its
// stdout and stderr kept.
class ServerProgram {
public:
    ServerProgram(const std::vector<std::string>& args, const std::string& workingFolder) {
        const std::string program =
            std::filesystem::path(zovtest::GameExe()).parent_path() / "zovrun2-server";
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        for (int end : {out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, end);
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~ServerProgram() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_out >= 0) close(m_out);
        if (m_err >= 0) close(m_err);
    }

    pid_t Pid() const { return m_pid; }
    // Reads until its second line on stdout (what games trust), or its end;
    // true when it serves.
    bool Serving() {
        while (Read() && std::count(out.begin(), out.end(), '\n') < 2) {
        }
        return std::count(out.begin(), out.end(), '\n') >= 2;
    }
    // Its exit status once it ends (-1 for a signal; -2 when it ran on for a
    // minute without a word and was killed), its output read to the end.
    int Wait() {
        while (Read()) {
        }
        if (m_out >= 0 || m_err >= 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            return -2;
        }
        int status = 0;
        if (m_pid <= 0 || waitpid(m_pid, &status, 0) != m_pid) return -2;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int Stop(int signal) {
        kill(m_pid, signal);
        return Wait();
    }

    std::string out, err;

private:
    // One more piece of either output; false when both ended, or a minute
    // passed with neither (a hang guard).
    bool Read() {
        pollfd ends[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        if (m_out < 0 && m_err < 0) return false;
        if (poll(ends, 2, 60000) <= 0) return false;
        for (int i = 0; i < 2; ++i) {
            if (!ends[i].revents) continue;
            char buffer[4096];
            const ssize_t count = read(ends[i].fd, buffer, sizeof(buffer));
            int& fd = i == 0 ? m_out : m_err;
            if (count > 0) {
                (i == 0 ? out : err).append(buffer, size_t(count));
            } else {
                close(fd);
                fd = -1;
            }
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1, m_err = -1;
};

// The connect line's address and trust file: "zovrun2 --server=URL[ --server-ca=FILE])".
struct ConnectLine {
    std::string server, trustFile;
};
ConnectLine ReadConnectLine(const std::string& out) {
    std::smatch found;
    ConnectLine line;
    if (std::regex_search(out, found, std::regex("zovrun2 --server=(\\S+?)( --server-ca=([^)\\s]+))?\\)"))) {
        line.server = found[1];
        line.trustFile = found[3];
    }
    return line;
}

// Whether a transfer to address, trusting only trustFile, is answered (any
// answer: the certificate passed the check of its name and signer); reaching
// connectTo ("HOST:PORT:127.0.0.1:PORT") instead of address's host and port.
std::string Reach(const std::string& address, const std::string& trustFile,
                  const std::string& connectTo = "") {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, (address + "/zov2/handshake").c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, trustFile.c_str());
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    curl_slist* mapping = connectTo.empty() ? nullptr : curl_slist_append(nullptr, connectTo.c_str());
    if (mapping) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, mapping);
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(mapping);
    curl_easy_cleanup(curl);
    return result == CURLE_OK ? "answered" : curl_easy_strerror(result);
}

class ServerProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string program =
            std::filesystem::path(zovtest::GameExe()).parent_path() / "zovrun2-server";
        ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
        // Two authorities made as the server makes them: their own pairs
        // are a certificate and its key, crossed they do not belong together.
        for (const char* name : {"one", "two"}) {
            ZovServerCertificates certificates;
            std::filesystem::create_directory(Path(name));
            ASSERT_TRUE(certificates.Prepare(m_dir.path() + "/" + name, {"127.0.0.1"}));
        }
    }
    std::string Path(const std::string& name) const { return m_dir.path() + "/" + name; }

    zovtest::TempDir m_dir{"server-program"};
};

// Refused at start: exit status 2, the option named with what it takes, then
// the usage, and no folder made.
TEST_F(ServerProgramTest, AFaultyOptionIsNamedAndMakesNothing) {
    std::fclose(std::fopen(Path("file").c_str(), "w"));
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    };
    const Case cases[] = {
        {{"--embedded=yes"}, "--embedded takes no value (it is a switch), not \"yes\""},
        {{"--help=1"}, "--help takes no value (it is a switch), not \"1\""},
        {{"--data"}, "--data needs a folder (--data=DIR)"},
        {{"--port", "--embedded"}, "--port needs a port number from 0 to 65535 (--port=N)"},
        {{"--cert=" + Path("one/missing.pem"), "--key=" + Path("one/ca.key")},
         "the --cert file \"" + Path("one/missing.pem") + "\" is missing"},
        {{"--cert=" + Path("one/ca.pem"), "--key=" + Path("file/ca.key")},
         "the --key file \"" + Path("file/ca.key") + "\" is missing"},
        {{"--cert=" + Path("one"), "--key=" + Path("one/ca.key")},
         "the --cert file \"" + Path("one") + "\" is not a file"},
        {{"--bind=[::1]:8443"},
         "--bind takes an address without its port (that is --port), not \"[::1]:8443\""},
        {{"--bind=127.0.0.1:8443"}, "--bind takes an address without its port (that is --port)"},
        {{"--bind=[127.0.0.1]"}, "--bind takes an IPv6 address in brackets as [::1], not \"[127.0.0.1]\""},
        {{"--bind=::1::2"}, "--bind takes an IPv6 address such as ::1 or [::1]"},
        {{"--bind=a b"}, "--bind takes an IP address or host name, not \"a b\""},
        // An address every game would refuse at its handshake.
        {{std::string("--public=https://") + kFullWidthLocalhost + ":8443"},
         "--public has a host outside ASCII that the transfers' library cannot convert"},
    };
    for (const Case& line : cases) {
        std::vector<std::string> args = line.args;
        args.push_back("--data=" + Path("new/data"));
        ServerProgram server(args, m_dir.path());
        EXPECT_EQ(server.Wait(), 2) << line.args[0] << ": " << server.err;
        EXPECT_EQ(server.err.rfind("zovrun2-server: " + line.problem, 0), 0u) << server.err;
        EXPECT_NE(server.err.find("\nusage: zovrun2-server"), std::string::npos) << server.err;
        EXPECT_FALSE(std::filesystem::exists(Path("new"))) << line.args[0];
    }
}

// A start that fails after its options exits 1 saying why, and leaves no
// folder it made; a folder that was there stays, with what it holds.
TEST_F(ServerProgramTest, AFailedStartSaysWhyAndLeavesNoFolderItMade) {
    std::fclose(std::fopen(Path("file").c_str(), "w"));
    std::filesystem::create_directory(Path("kept"));
    int taken = 0;
    const int holder = vtest::ListenOnLoopback(taken);
    const std::string inUse = "--port=" + std::to_string(taken);
    struct Case {
        std::vector<std::string> args;
        std::string data;
        std::string problem;
    };
    const Case cases[] = {
        {{"--cert=" + Path("one/ca.pem"), "--key=" + Path("two/ca.key")},
         Path("new/data"),
         "ZovServerCertificates: the key " + Path("two/ca.key") + " does not belong to the certificate " +
             Path("one/ca.pem")},
        {{"--cert=" + Path("one/ca.key"), "--key=" + Path("one/ca.key")},
         Path("new/data"),
         "ZovServerCertificates: the certificate file " + Path("one/ca.key") + " holds no PEM certificate"},
        {{inUse}, Path("new/data"), ":" + std::to_string(taken) + ": the port is in use"},
        {{inUse}, Path("kept"), ":" + std::to_string(taken) + ": the port is in use"},
        {{},
         Path("file/data"),
         "zovrun2-server: the data folder '" + Path("file/data") + "' cannot be made (Not a directory)"},
    };
    for (const Case& line : cases) {
        std::vector<std::string> args = line.args;
        args.push_back("--data=" + line.data);
        ServerProgram server(args, m_dir.path());
        EXPECT_EQ(server.Wait(), 1) << line.problem << ": " << server.err;
        EXPECT_NE(server.err.find(line.problem), std::string::npos) << server.err;
        EXPECT_FALSE(std::filesystem::exists(Path("new"))) << line.problem;
    }
    close(holder);
    EXPECT_TRUE(std::filesystem::exists(Path("kept/ca.pem")));
}

// The port of "listening on ADDRESS:PORT", or 0.
int ListeningPort(const std::string& out) {
    std::smatch found;
    return std::regex_search(out, found, std::regex("listening on \\S+:(\\d+), serving"))
               ? std::stoi(found[1])
               : 0;
}

// The line a server prints is one a game can use as it is, from any folder:
// the address reaches the server, and the trust file (an absolute path) checks
// its certificate, whether the server listens on IPv6 (written in brackets,
// as printed) or is reached by a public name in front of a forwarded port.
TEST_F(ServerProgramTest, TheConnectLineItPrintsIsOneAGameCanUse) {
    std::filesystem::create_directory(Path("work"));
    struct Case {
        std::vector<std::string> args;
        std::string listening;  // the start of what follows "listening on "
        std::string server;     // the connect line's address; "PORT": the port it listens on
        std::string trustFile;
        std::string connectTo;  // where the transfer goes instead, for a public name
    };
    const Case cases[] = {
        {{"--data=rel/data/"}, "127.0.0.1:", "https://127.0.0.1:PORT", Path("work/rel/data/ca.pem"), ""},
        {{"--data=./v6", "--bind=[::1]"}, "[::1]:", "https://[::1]:PORT", Path("work/v6/ca.pem"), ""},
        {{"--data", "v6", "--bind", "::1"}, "[::1]:", "https://[::1]:PORT", Path("work/v6/ca.pem"), ""},
        {{"--data=public", "--public=https://games.example.org:8443/"},
         "127.0.0.1:",
         "https://games.example.org:8443",
         Path("work/public/ca.pem"),
         "games.example.org:8443:127.0.0.1:PORT"},
    };
    for (const Case& line : cases) {
        SCOPED_TRACE(line.args.back());
        ServerProgram server(line.args, Path("work"));
        ASSERT_TRUE(server.Serving()) << server.out << server.err;
        const int port = ListeningPort(server.out);
        ASSERT_GT(port, 0) << server.out;
        const auto withPort = [&](std::string text) {
            const size_t at = text.find("PORT");
            return at == std::string::npos ? text : text.replace(at, 4, std::to_string(port));
        };
        EXPECT_NE(server.out.find("listening on " + line.listening + std::to_string(port)), std::string::npos)
            << server.out;
        const ConnectLine connect = ReadConnectLine(server.out);
        EXPECT_EQ(connect.server, withPort(line.server)) << server.out;
        EXPECT_EQ(connect.trustFile, line.trustFile) << server.out;
        EXPECT_EQ(Reach(connect.server, connect.trustFile, withPort(line.connectTo)), "answered");
        EXPECT_EQ(server.Stop(SIGTERM), 0) << server.err;
        EXPECT_EQ(server.err, "");
    }
}

// Listening on every address, the server suggests no address a game cannot
// reach: it says to give the machine's name with --public.
TEST_F(ServerProgramTest, ListeningOnEveryAddressItAsksForTheNameGamesReach) {
    for (const std::string& every : {std::string("0.0.0.0"), std::string("::")}) {
        const std::string shown = every == "::" ? "[::]" : every;
        ServerProgram server({"--bind=" + every, "--data=" + Path("every")}, m_dir.path());
        ASSERT_TRUE(server.Serving()) << server.out << server.err;
        const std::string port = std::to_string(ListeningPort(server.out));
        EXPECT_EQ(server.Stop(SIGTERM), 0);
        EXPECT_EQ(server.err, "zovrun2-server: warning: no game can reach " + shown +
                                  ", the address the server hands out and its self-made certificate names; "
                                  "give --public=https://HOST[:PORT], HOST a name or address of this machine "
                                  "that games reach\n");
        EXPECT_NE(server.out.find("zovrun2-server: games cannot reach " + shown +
                                  ": restart with --port=" + port + " --public=https://HOST:" + port),
                  std::string::npos)
            << server.out;
        EXPECT_EQ(ReadConnectLine(server.out).server, "https://HOST:" + port) << server.out;
        EXPECT_EQ(server.out.find("--server=https://" + shown), std::string::npos) << server.out;
    }
}

// One server on a data folder: a second says which process holds it and exits
// 2 while the first goes on; once the first is killed, the next one starts.
TEST_F(ServerProgramTest, OneServerRunsOnADataFolder) {
    ServerProgram first({"--data=shared"}, m_dir.path());
    ASSERT_TRUE(first.Serving()) << first.out << first.err;
    const ConnectLine connect = ReadConnectLine(first.out);

    ServerProgram second({"--data=" + Path("shared")}, m_dir.path());
    EXPECT_EQ(second.Wait(), 2);
    EXPECT_EQ(second.err, "zovrun2-server: the data folder '" + Path("shared") + "' is in use by process " +
                              std::to_string(first.Pid()) + "; one server runs on a data folder at a time\n");
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(Reach(connect.server, connect.trustFile), "answered");

    EXPECT_EQ(first.Stop(SIGKILL), -1);
    ServerProgram third({"--data=shared/"}, m_dir.path());
    ASSERT_TRUE(third.Serving()) << third.out << third.err;
    EXPECT_EQ(ReadConnectLine(third.out).trustFile, Path("shared/ca.pem"));
    EXPECT_EQ(third.Stop(SIGTERM), 0) << third.err;
}

}  // namespace
