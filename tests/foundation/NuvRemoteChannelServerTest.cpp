// The receiving side of the remote debugging channel over real loopback TCP:
// a client connects, asks for script globals and reads the reply lines.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "NuvLuaInterpreter.h"
#include "NuvLuaRemoteCallHandler.h"
#include "NuvRemoteChannelServer.h"

namespace {

class Client {
public:
    explicit Client(int port) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~Client() { Close(); }
    void Close() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    void Write(const std::string& text) const {
        ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }
    // Pumps the server until a whole line has come (or ten seconds passed:
    // far beyond a loaded machine's answer, which takes one pump).
    std::string ReadLine(NuvRemoteChannelServer& server) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            const size_t end = buffer.find('\n');
            if (end != std::string::npos) {
                const std::string line = buffer.substr(0, end + 1);
                buffer.erase(0, end + 1);
                return line;
            }
            server.Pump(1.0f / 60.0f);
            pollfd entry{fd, POLLIN, 0};
            if (poll(&entry, 1, 10) > 0) {
                char chunk[1024];
                const ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
                if (n <= 0) return buffer + "<closed>";
                buffer.append(chunk, size_t(n));
            }
        }
        return buffer + "<nothing>";
    }
    int fd = -1;
    bool connected = false;
    std::string buffer;
};

class RemoteChannelServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            lua.RunString("score = 1250 ratio = 0.5 name = 'Zo\"e' flying = true "
                          "wings = {} huge = 1/0"));
        ASSERT_TRUE(server.Start(0)) << server.GetError().c_str();
        ASSERT_GT(server.GetPort(), 0);
    }
    NuvLuaInterpreter lua;
    NuvLuaRemoteCallHandler handler{&lua};
    NuvRemoteChannelServer server{&handler};
};

}  // namespace

TEST_F(RemoteChannelServerTest, AnswersGlobalsInTheReplyLineFormat) {
    Client client(server.GetPort());
    ASSERT_TRUE(client.connected);
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {"{ \"id\": 1, \"channel\": 0, \"method\": \"GetGlobal\", \"args\": [ \"score\" ] }\n",
         "{ \"id\": 1, \"channel\": 0, \"method\": \"ReturnValue\", \"args\": [ 1250 ] }\n"},
        // Any channel asked on is answered on channel 0; CR LF ends a line too.
        {"{\"id\":2,\"channel\":5,\"method\":\"GetGlobal\",\"args\":[\"ratio\"]}\r\n",
         "{ \"id\": 2, \"channel\": 0, \"method\": \"ReturnValue\", \"args\": [ 0.5 ] }\n"},
        {"{ \"id\": 3, \"method\": \"GetGlobal\", \"args\": [ \"name\" ] }\n",
         "{ \"id\": 3, \"channel\": 0, \"method\": \"ReturnValue\", \"args\": [ \"Zo\\\"e\" ] }\n"},
        {"{ \"id\": 4, \"method\": \"GetGlobal\", \"args\": [ \"flying\" ] }\n",
         "{ \"id\": 4, \"channel\": 0, \"method\": \"ReturnValue\", \"args\": [ true ] }\n"},
        {"{ \"id\": 5, \"method\": \"GetGlobal\", \"args\": [ \"wings\" ] }\n",
         "{ \"id\": 5, \"channel\": 0, \"method\": \"ReturnValue\", \"args\": [ \"table\" ] }\n"},
        {"{ \"id\": 6, \"method\": \"GetGlobal\", \"args\": [ \"nowhere\" ] }\n",
         "{ \"id\": 6, \"channel\": 0, \"method\": \"ReturnValue\", \"args\": [ null ] }\n"},
        {"{ \"id\": 7, \"method\": \"GetGlobal\", \"args\": [ \"huge\" ] }\n",
         "{ \"id\": 7, \"channel\": 0, \"method\": \"ReturnValue\", \"args\": [ null ] }\n"},
        // What cannot be answered says why.
        {"{ \"id\": 8, \"method\": \"GetGlobal\", \"args\": [ ] }\n",
         "{ \"id\": 8, \"channel\": 0, \"method\": \"ReturnValue\", \"args\": [ null, \"GetGlobal wants the "
         "global's name\" ] }\n"},
        {"{ \"id\": 9, \"method\": \"Step\" }\n",
         "{ \"id\": 9, \"channel\": 0, \"method\": \"ReturnValue\", \"args\": [ null, \"unknown method "
         "\\\"Step\\\" (known: GetGlobal)\" ] }\n"},
        {"hello\n",
         "{ \"channel\": 0, \"method\": \"Error\", \"args\": [ \"not a message line: {\\\"id\\\": N, "
         "\\\"method\\\": \\\"...\\\", \\\"args\\\": [ ... ]}\" ] }\n"},
        {"{ \"id\": 10, \"method\": \"GetGlobal\", \"args\": \"score\" }\n",
         "{ \"channel\": 0, \"method\": \"Error\", \"args\": [ \"not a message line: {\\\"id\\\": N, "
         "\\\"method\\\": \\\"...\\\", \\\"args\\\": [ ... ]}\" ] }\n"},
    };
    for (const Case& c : cases) {
        client.Write(c.request);
        EXPECT_EQ(client.ReadLine(server), c.reply) << c.request;
    }
}

TEST_F(RemoteChannelServerTest, ReadsLinesSplitAcrossPacketsAndCallsWithoutId) {
    Client client(server.GetPort());
    ASSERT_TRUE(client.connected);
    // An id-less call is run but not answered: the next reply is the second call's.
    client.Write("{ \"method\": \"GetGlobal\", \"args\": [ \"score\" ] }\n{ \"id\": 11, \"meth");
    server.Pump(0.0f);
    lua.RunString("score = 7");
    client.Write("od\": \"GetGlobal\", \"args\": [ \"score\" ] }\n");
    EXPECT_EQ(client.ReadLine(server),
              "{ \"id\": 11, \"channel\": 0, \"method\": \"ReturnValue\", \"args\": [ 7 ] }\n");
}

TEST_F(RemoteChannelServerTest, ListensOnLoopbackOnlyAndForgetsClosedConnections) {
    sockaddr_in address{};
    socklen_t size = sizeof(address);
    Client probe(server.GetPort());
    ASSERT_TRUE(probe.connected);
    ASSERT_EQ(getpeername(probe.fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
    server.Pump(0.0f);
    EXPECT_EQ(server.GetConnectionCount(), 1);
    EXPECT_EQ(server.GetHub().GetConnectionCount(), 1);

    probe.Close();
    for (int i = 0; i < 500 && server.GetConnectionCount() > 0; ++i) {
        server.Pump(0.0f);
        usleep(2000);
    }
    EXPECT_EQ(server.GetConnectionCount(), 0);
    EXPECT_EQ(server.GetHub().GetConnectionCount(), 0);

    // A port already taken is refused with the reason.
    NuvRemoteChannelServer second(&handler);
    EXPECT_FALSE(second.Start(server.GetPort()));
    EXPECT_NE(std::string(second.GetError().c_str()).find("cannot listen on 127.0.0.1"), std::string::npos);
}

TEST_F(RemoteChannelServerTest, AnOverlongLineClosesItsConnection) {
    Client client(server.GetPort());
    ASSERT_TRUE(client.connected);
    client.Write(std::string(NuvRemoteChannelServer::kMaxLineBytes + 10, 'x'));
    EXPECT_EQ(client.ReadLine(server), "<closed>");
    EXPECT_EQ(server.GetConnectionCount(), 0);
}
