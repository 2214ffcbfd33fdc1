// The receiving side of the remote debugging channel over real loopback TCP:
// a client connects, asks for script globals and reads the reply lines.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "LoopbackLineClient.h"
#include "NuvLuaInterpreter.h"
#include "NuvLuaRemoteCallHandler.h"
#include "NuvRemoteChannelServer.h"

namespace {

using Client = zovtest::LoopbackLineClient;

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
    using namespace std::string_literals;
    struct Case {
        std::string request;  // may hold a NUL
        const char* reply;
    };
    const char* kNotAMessage =
        "{ \"channel\": 0, \"method\": \"Error\", \"args\": [ \"not a message line: {\\\"id\\\": N, "
        "\\\"method\\\": \\\"...\\\", \\\"args\\\": [ ... ]}\" ] }\n";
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
        {"hello\n", kNotAMessage},
        {"{ \"id\": 10, \"method\": \"GetGlobal\", \"args\": \"score\" }\n", kNotAMessage},
        // A method is a name: empty, or holding a NUL byte, it is none.
        {"{ \"id\": 11, \"method\": \"\", \"args\": [ \"score\" ] }\n", kNotAMessage},
        {"{ \"id\": 12, \"method\": \"\0GetGlobal\", \"args\": [ \"score\" ] }\n"s, kNotAMessage},
        {"{ \"id\": 13, \"method\": \"GetGlobal\0\", \"args\": [ \"score\" ] }\n"s, kNotAMessage},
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
    // The listening socket's own address: loopback, not every interface.
    sockaddr_in address{};
    socklen_t size = sizeof(address);
    ASSERT_EQ(getsockname(server.GetListenSocket(), reinterpret_cast<sockaddr*>(&address), &size), 0);
    EXPECT_EQ(address.sin_family, AF_INET);
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(address.sin_port), server.GetPort());
    Client probe(server.GetPort());
    ASSERT_TRUE(probe.connected);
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

namespace {

std::string Request(int id) {
    return "{ \"id\": " + std::to_string(id) + ", \"method\": \"GetGlobal\", \"args\": [ \"score\" ] }\n";
}

std::string Reply(int id, const char* value) {
    return "{ \"id\": " + std::to_string(id) + ", \"channel\": 0, \"method\": \"ReturnValue\", \"args\": [ " +
           value + " ] }\n";
}

// Whatever the socket holds within the time, appended to buffer; false once
// the other side has closed.
bool Drain(int fd, std::string& buffer, int milliseconds) {
    pollfd entry{fd, POLLIN, 0};
    while (poll(&entry, 1, milliseconds) > 0) {
        char chunk[65536];
        const ssize_t n = recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        if (n > 0) buffer.append(chunk, size_t(n));
        milliseconds = 0;
    }
    return true;
}

// A peer that writes requests as fast as the socket takes them until it is
// stopped, reading (and dropping) the replies so that only its writing
// counts, and connecting again whenever it is cut off.
class Flooder {
public:
    explicit Flooder(int port) : m_thread([this, port] { Run(port); }) {}
    ~Flooder() {
        m_stop = true;
        m_thread.join();
    }
    std::atomic<int> connections{0};
    std::atomic<int> cutOff{0};

private:
    void Run(int port) {
        std::string burst;
        for (int i = 0; i < 64; ++i) burst += Request(1);
        while (!m_stop) {
            Client peer(port);
            if (!peer.connected) continue;
            ++connections;
            size_t offset = 0;
            std::string replies;
            while (!m_stop) {
                if (!Drain(peer.fd, replies, 0)) {
                    ++cutOff;
                    break;
                }
                replies.clear();
                pollfd entry{peer.fd, POLLOUT, 0};
                if (poll(&entry, 1, 2) <= 0) continue;
                const ssize_t n =
                    send(peer.fd, burst.data() + offset, burst.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                    ++cutOff;
                    break;
                }
                if (n > 0) offset = (offset + size_t(n)) % burst.size();
            }
        }
    }
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The processor time this thread has used, in milliseconds.
double ThreadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

}  // namespace

// A peer writing without pause neither stalls a frame nor crowds out another
// peer: each pump takes a bounded share of it, and after kMaxBusyPumps full
// pumps in a row it is cut off (and cut off again each time it comes back).
// ZOV_FLOOD_SECONDS sets how long it floods at least (3 s by default; on
// until it has been cut off and has come back).
TEST_F(RemoteChannelServerTest, AFloodingPeerIsCutOffAndNoPumpStalls) {
    const char* env = std::getenv("ZOV_FLOOD_SECONDS");
    const double seconds = env ? std::atof(env) : 3.0;
    Client quiet(server.GetPort());
    ASSERT_TRUE(quiet.connected);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(int(seconds * 1000));
    const auto giveUp = end + std::chrono::seconds(60);
    double longest = 0.0, busiest = 0.0;
    int pumps = 0;
    std::string answers;
    {
        Flooder flooder(server.GetPort());
        for (auto now = start; now < giveUp && (now < end || flooder.connections < 2);
             now = std::chrono::steady_clock::now()) {
            if (pumps == 20) quiet.Write(Request(42));
            const auto before = std::chrono::steady_clock::now();
            const double work = ThreadMilliseconds();
            server.Pump(1.0f / 60.0f);
            busiest = std::max(busiest, ThreadMilliseconds() - work);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - before;
            longest = std::max(longest, took.count());
            ++pumps;
            Drain(quiet.fd, answers, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        EXPECT_GE(flooder.cutOff.load(), 1) << "the flooding peer was never cut off";
        EXPECT_GE(flooder.connections.load(), 2) << "it came back after it was cut off";
    }
    const std::chrono::duration<double> flooded = std::chrono::steady_clock::now() - start;
    std::printf("[ flood    ] %.1f s, %d pumps, the longest %.2f ms (%.2f ms of processor time at most)\n",
                flooded.count(), pumps, longest, busiest);
#ifndef ZOV_SANITIZE
    // A pump's own work, which a loaded machine does not stretch as it
    // stretches the time on the clock: well under a millisecond on a quiet
    // machine (reading until the peer paused took seconds). The sanitizers
    // multiply it.
    EXPECT_LT(busiest, 20.0);
#endif
    for (int i = 0; i < 50 && answers.find('\n') == std::string::npos; ++i) {
        server.Pump(0.0f);
        Drain(quiet.fd, answers, 5);
    }
    EXPECT_EQ(answers, Reply(42, "1250")) << "the quiet peer was answered during the flood";
    for (int i = 0; i < 500 && server.GetConnectionCount() > 1; ++i) {
        server.Pump(0.0f);
        usleep(2000);
    }
    EXPECT_EQ(server.GetConnectionCount(), 1) << "the quiet peer is still connected";
}

// The script debugger's pause loop pumps only the hub: that reads and answers
// too, one pump's share of lines at a time.
TEST_F(RemoteChannelServerTest, TheHubsPumpAloneReadsABoundedShare) {
    Client client(server.GetPort());
    ASSERT_TRUE(client.connected);
    const int count = NuvRemoteChannelServer::kMaxLinesPerPump + 8;
    std::string requests, expected;
    for (int id = 1; id <= count; ++id) {
        requests += Request(id);
        expected += Reply(id, "1250");
    }
    client.Write(requests);
    // The whole batch has reached the server's socket once the client's
    // side holds none of it unacknowledged.
    int unacknowledged = -1;
    for (int i = 0; i < 5000 && (ioctl(client.fd, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged > 0); ++i)
        usleep(1000);
    ASSERT_EQ(unacknowledged, 0);
    const float kPauseLoopSeconds = 1.0f / 30.0f;
    std::string answers;
    server.GetHub().Update(kPauseLoopSeconds);  // accepts and reads one share
    server.GetHub().Update(kPauseLoopSeconds);  // answers it, reads the rest
    ASSERT_TRUE(Drain(client.fd, answers, 50));
    EXPECT_EQ(std::count(answers.begin(), answers.end(), '\n'), NuvRemoteChannelServer::kMaxLinesPerPump);
    server.GetHub().Update(kPauseLoopSeconds);
    ASSERT_TRUE(Drain(client.fd, answers, 50));
    EXPECT_EQ(answers, expected);
}
