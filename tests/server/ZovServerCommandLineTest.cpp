// The server's options: the address games are given (--public) is an https
// origin and nothing more, since games put every request's path straight
// after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZovServerCommandLine.h"

namespace {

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
        {{"--public=https://127.0.0.1:8443/a?b#c"}, nullptr, "has a path, a query and a fragment"},
        {{"--public=https://user@127.0.0.1:8443"}, nullptr, "has user information"},
        {{"--public=https://127.0.0.1:8443@elsewhere"}, nullptr, "has user information"},
        {{"--public=https://127.0.0.1:0"}, nullptr, "has port 0"},
        {{"--public=https://127.0.0.1:000"}, nullptr, "has port 0"},
        {{"--public=https://127.0.0.1:99999"}, nullptr, "cannot be read"},
        {{"--public=https://bad host"}, nullptr, "cannot be read"},
    };
    for (const Line& line : lines) {
        std::vector<char*> argv{const_cast<char*>("zovrun2-server")};
        for (const std::string& arg : line.args) argv.push_back(const_cast<char*>(arg.c_str()));
        ZovServerOptions options;
        std::string problem;
        const bool ok = ZovParseServerCommandLine(int(argv.size()), argv.data(), options, problem);
        const std::string& written = line.args.back();
        EXPECT_EQ(ok, line.address != nullptr) << written << ": " << problem;
        if (ok) {
            EXPECT_EQ(options.publicAddress, line.address) << written;
        } else {
            EXPECT_NE(problem.find(line.fault), std::string::npos) << written << ": " << problem;
            EXPECT_NE(problem.find("--public"), std::string::npos) << problem;
        }
    }
}

}  // namespace
