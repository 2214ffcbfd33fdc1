// The server's connections against abuse and faults, through the real server
// on loopback: the bounds every request meets before any work, slow clients
// beside good ones, a stop with clients connected (the server and the
// zovrun2-server program), the community signature over every byte, the
// nonces and sessions pruned as the clock moves, the database's privacy and a
// damaged database moved aside.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <mutex>
#include <thread>

#include "CommunityRequestSigner.h"
#include "LoopbackFlood.h"
#include "NuvDigest.h"
#include "NuvOwnConnections.h"
#include "NuvString.h"
#include "ZovServer.h"
#include "ZovServerCertificates.h"
#include "ZovServerTransport.h"
#include "ZovServerTestSupport.h"
#include "ZovSocialAccounts.h"
#include "ZovLogCapture.h"
#include "ZovTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;
using namespace std::string_literals;

using zovservertest::Envelope;
using zovservertest::Nonce;

std::string SignedRequest(const std::string& path, const std::string& message) {
    const std::string body = Envelope(message);
    return "POST " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Where a client's connection comes from: a loopback address (the kernel's
// choice, 127.0.0.1, when none) and port (any free one when 0); or the
// embedded server's own game, a socket opened through the game's registry of
// its own connections, as the game's transfers open theirs.
struct Origin {
    const char* address = nullptr;
    uint16_t port = 0;
    bool own = false;
};

// A TLS client that writes whatever bytes it is given, as slowly or as
// wrongly as a test needs.
class RawClient {
public:
    struct Answer {
        int status = 0;  // 0: the connection closed (or timed out) first
        std::string head;
        std::string body;
    };

    explicit RawClient(int port, bool handshake = true, Origin from = {}) : m_own(from.own) {
        m_fd =
            m_own ? NuvOwnConnections::OpenSocket(AF_INET, SOCK_STREAM, 0) : socket(AF_INET, SOCK_STREAM, 0);
        if (from.address || from.port) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_port = htons(from.port);
            inet_pton(AF_INET, from.address ? from.address : "127.0.0.1", &local.sin_addr);
            if (bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
                m_bindError = errno;
                return;
            }
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Also the connect's bound (a listening queue a flood keeps full).
        timeval wait{20, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return;
        m_connected = true;
        if (handshake) Handshake();
    }
    // The TLS handshake, for a client made without it (its greeting held
    // back until now); true when it ended.
    bool Handshake() {
        if (!m_connected || m_ssl) return m_ready;
        m_context = SSL_CTX_new(TLS_client_method());
        m_ssl = SSL_new(m_context);
        SSL_set_fd(m_ssl, m_fd);
        m_ready = SSL_connect(m_ssl) == 1;
        return m_ready;
    }
    ~RawClient() {
        if (m_ssl) SSL_free(m_ssl);
        if (m_context) SSL_CTX_free(m_context);
        if (m_fd >= 0) m_own ? NuvOwnConnections::CloseSocket(m_fd) : close(m_fd);
    }

    bool Ready() const { return m_ready; }
    // The errno of a bind to the origin that failed; 0 when it did not.
    int BindError() const { return m_bindError; }
    uint16_t LocalPort() const {
        sockaddr_in local{};
        socklen_t size = sizeof(local);
        return getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &size) == 0 ? ntohs(local.sin_port) : 0;
    }
    // How long a Send may wait for the server to read.
    void SendTimeout(milliseconds wait) {
        timeval limit{time_t(wait.count() / 1000), suseconds_t(wait.count() % 1000 * 1000)};
        setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    }

    bool Send(std::string_view bytes) {
        while (m_ready && !bytes.empty()) {
            const int sent = SSL_write(m_ssl, bytes.data(), int(bytes.size()));
            if (sent <= 0) return false;
            bytes.remove_prefix(size_t(sent));
        }
        return m_ready;
    }

    // True when an answer (or the end of the connection) is waiting.
    bool Answered() {
        if (m_ssl && SSL_pending(m_ssl) > 0) return true;
        pollfd ready{m_fd, POLLIN, 0};
        return poll(&ready, 1, 0) > 0;
    }

    // The next answer, skipping interim ones.
    Answer Read() {
        Answer answer;
        for (;;) {
            const size_t end = m_in.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::string head = m_in.substr(0, end);
                const int status = std::atoi(head.c_str() + 9);
                if (status == 100) {
                    m_in.erase(0, end + 4);
                    continue;
                }
                size_t length = 0;
                const size_t at = head.find("Content-Length: ");
                if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 16, nullptr, 10);
                if (m_in.size() >= end + 4 + length) {
                    answer.status = status;
                    answer.head = head;
                    answer.body = m_in.substr(end + 4, length);
                    m_in.erase(0, end + 4 + length);
                    return answer;
                }
            }
            if (!Fill()) return answer;
        }
    }

    // True when the server closes the connection (after any answer) within
    // `within`; false when it is still open then.
    bool Closed(milliseconds within) {
        const auto end = Clock::now() + within;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now());
            if (left.count() <= 0) return false;
            timeval wait{time_t(left.count() / 1000000), suseconds_t(left.count() % 1000000)};
            setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
            errno = 0;
            if (Fill()) continue;
            // Timed out: still open. Anything else (an end, a reset, a
            // broken TLS stream): closed.
            return errno != EAGAIN && errno != EWOULDBLOCK;
        }
    }

private:
    bool Fill() {
        char buffer[16384];
        int count = 0;
        if (m_ssl && m_ready) {
            count = SSL_read(m_ssl, buffer, sizeof(buffer));
        } else {
            count = int(recv(m_fd, buffer, sizeof(buffer), 0));
        }
        if (count <= 0) return false;
        m_in.append(buffer, size_t(count));
        return true;
    }

    bool m_own = false;
    bool m_connected = false;
    int m_fd = -1;
    int m_bindError = 0;
    SSL_CTX* m_context = nullptr;
    SSL* m_ssl = nullptr;
    bool m_ready = false;
    std::string m_in;
};

class ServerTransport : public ::testing::Test {
protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);
        Start();
    }

    void Start(size_t maxHeldBytes = ZovServerLimits().maxHeldBytes) {
        StartWith([&](ZovServerOptions& options) { options.limits.maxHeldBytes = maxHeldBytes; });
    }

    // The test's server, with what `adjust` changes of its options.
    void StartWith(const std::function<void(ZovServerOptions&)>& adjust) {
        ZovServerOptions options;
        options.dataFolder = Folder();
        options.maxBodyBytes = 4096;
        options.limits.maxHeadBytes = 2048;
        options.limits.maxHeaderCount = 16;
        options.limits.maxConnectionsPerAddress = 24;
        // Short enough for the refusals to come quickly, long enough for a
        // good client on a loaded machine.
        options.limits.handshakeMilliseconds = 1500;
        options.limits.headMilliseconds = 1500;
        options.limits.bodyMilliseconds = 1500;
        options.clock = [this] { return m_now.load(); };
        // The own game's connections: those its registry opened (Origin::own).
        options.isOwnClient = &NuvOwnConnections::Contains;
        adjust(options);
        m_server = std::make_unique<ZovServer>(options);
        ASSERT_TRUE(m_server->Start());
        m_server->GetRouter().Online("/test/echo", ZovServerRouter::kSigned, [](ZovOnlineCall& call) {
            call.Reply().GetOrAddChild("user").SetInt64(call.UserId());
        });
    }

    // For tests of places rather than deadlines: a handshake and a
    // connection kept alive between requests wait longer than any stretch of
    // a loaded machine (a test's connections kept across its steps, a
    // client's handshake starved of the processor).
    static void Unhurried(ZovServerOptions& options) {
        options.limits.handshakeMilliseconds = 30000;
        options.limits.idleMilliseconds = 60000;
    }

    std::string Folder() const { return m_dir.path() + "/server"; }
    int Port() const { return m_server->GetPort(); }

    int64_t Count(const char* sql) {
        ZovStatement count = m_server->GetContext().storage.Prepare(sql);
        return count.Step() ? count.ColumnInt64(0) : -1;
    }

    // A good client's signed request, answered; from a loopback address of
    // its own, or as the own game.
    RawClient::Answer Echo(const std::string& members = "", Origin from = {}) {
        RawClient client(Port(), true, from);
        return SignedEcho(client, members);
    }
    // The same on a client's connection, which stays open.
    static RawClient::Answer SignedEcho(RawClient& client, const std::string& members = "") {
        client.Send(SignedRequest("/zov2/test/echo", "{" + members + "\"nonce\":\"" + Nonce() + "\"}"));
        return client.Read();
    }

    // The sign-in that makes a key's social account, as a game sends it.
    RawClient::Answer SocialSignIn(const std::string& key, bool own = false) {
        const NuvString signature = CommunityRequestSigner::Sign(
            NuvString(ZovSocialAccounts::SignedText(key, "Sam").c_str()), CommunityRequestSigner::kBuildSalt,
            CommunityRequestSigner::kBuildKey);
        NuvString encoded;
        NuvString::UrlEncode(encoded, signature.c_str(), int(signature.size()));
        RawClient client(Port(), true, {.own = own});
        client.Send("GET /social/signin?key=" + key + "&name=Sam&create=1&signature=" + encoded.c_str() +
                    " HTTP/1.1\r\nHost: x\r\n\r\n");
        return client.Read();
    }

    // Every place one address may have served (but `spared`), taken by
    // connections kept alive, each answered a moment ago.
    std::vector<std::unique_ptr<RawClient>> HoldEveryPlace(const char* from = nullptr, int spared = 0) {
        std::vector<std::unique_ptr<RawClient>> held;
        const std::string get = "GET /api-v1/ZOV2/get/goal HTTP/1.1\r\nHost: x\r\n\r\n";
        for (int i = 0; i < 24 - spared; ++i) {
            held.push_back(std::make_unique<RawClient>(Port(), true, Origin{from}));
            EXPECT_TRUE(held.back()->Send(get));
            EXPECT_EQ(held.back()->Read().status, 200);
        }
        m_heldSince = Clock::now();
        for (auto& client : held) {
            EXPECT_TRUE(client->Send(get));
            EXPECT_EQ(client->Read().status, 200);
        }
        return held;
    }
    // Whether every place HoldEveryPlace took was answered within the last
    // second, and so keeps its place (a loaded machine may take longer).
    bool HeldLately() const { return Clock::now() - m_heldSince < seconds(1); }
    // A newcomer's answer while every place of its address is held: told
    // the server is busy; or, when the places were not all answered within
    // the second before, maybe answered in the place of one idle since.
    void ExpectBusy(bool heldLately, const RawClient::Answer& answer, const std::string& what) {
        if (heldLately)
            EXPECT_EQ(answer.status, 503) << what;
        else
            EXPECT_TRUE(answer.status == 503 || answer.status == 200) << what << ": " << answer.status;
    }

    zovtest::TempDir m_dir{"server-transport"};
    std::atomic<int64_t> m_now{1800000000};
    std::unique_ptr<ZovServer> m_server;
    Clock::time_point m_heldSince;
};

TEST_F(ServerTransport, RequestsAreBoundedBeforeAnyWork) {
    const std::string echo = "POST /zov2/test/echo HTTP/1.1\r\nHost: x\r\n";
    std::string manyHeaders = echo;
    for (int i = 0; i < 20; ++i) manyHeaders += "X-Line-" + std::to_string(i) + ": 1\r\n";
    struct Case {
        const char* what;
        std::string head;
        // Sent after the head until the answer comes (at most 1 MiB).
        std::string repeated;
        int status;
        const char* answer;
    };
    const Case cases[] = {
        {"a length above the limit", echo + "Content-Length: 5000\r\n\r\n", std::string(1024, ' '), 413,
         "too large"},
        {"a chunk above the limit", echo + "Transfer-Encoding: chunked\r\n\r\n4000000\r\n",
         std::string(16384, 'x'), 413, "too large"},
        {"small chunks past the limit", echo + "Transfer-Encoding: chunked\r\n\r\n",
         "400\r\n" + std::string(1024, 'x') + "\r\n", 413, "too large"},
        {"too many header lines", manyHeaders + "\r\n", "", 431, "too many header"},
        {"a head too large", echo + "X-Pad: " + std::string(3000, 'p') + "\r\n\r\n", "", 431, "too large"},
        {"a head that never ends", echo, "X-Pad: " + std::string(200, 'p') + "\r\n", 431, "too large"},
        {"two framings", echo + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n", "", 400,
         "framing"},
        {"another coding", echo + "Transfer-Encoding: gzip\r\n\r\n", "", 400, "framing"},
        {"a NUL in the head", "GET /pictures/x?a\0b HTTP/1.1\r\nHost: x\r\n\r\n"s, "", 400, "NUL"},
        {"many byte ranges", "GET /api-v1/ZOV2/get/goal HTTP/1.1\r\nRange: bytes=0-0,1-1,2-2\r\n\r\n", "",
         416, "byte ranges"},
        {"a head that stops", echo + "X-Wait: 1\r\n", "", 408, "did not arrive"},
        {"a bare LF hiding a range",
         "GET /api-v1/ZOV2/get/goal HTTP/1.1\r\nX-A: b\nRange: bytes=0-0\r\nHost: x\r\n\r\n", "", 400,
         "bare LF"},
        {"chunk extensions past the limit", echo + "Transfer-Encoding: chunked\r\n\r\n",
         "1;" + std::string(1000, 'e') + "\r\nx\r\n", 413, "too large"},
        {"a body that stops", echo + "Content-Length: 100\r\n\r\n{", "", 408, "did not arrive"},
        {"a NUL in the JSON",
         SignedRequest("/zov2/test/echo", "{\"nonce\":\"" + Nonce() + "\",\"a\":\"x\\u0000y\"}"), "", 400,
         "NUL"},
    };
    for (const Case& c : cases) {
        RawClient client(Port());
        ASSERT_TRUE(client.Ready()) << c.what;
        ASSERT_TRUE(client.Send(c.head)) << c.what;
        for (size_t sent = 0; !c.repeated.empty() && sent < (1u << 20) && !client.Answered();
             sent += c.repeated.size()) {
            if (!client.Send(c.repeated)) break;
        }
        const RawClient::Answer answer = client.Read();
        EXPECT_EQ(answer.status, c.status) << c.what;
        EXPECT_NE(answer.body.find(c.answer), std::string::npos) << c.what << ": " << answer.body;
        EXPECT_EQ(answer.body.rfind("{\"error\":{\"code\":", 0), 0u) << c.what << ": " << answer.body;
    }
    // One range is ignored (the answer is whole), and a chunked body within
    // the limit is read whole.
    RawClient ranged(Port());
    ranged.Send("GET /api-v1/ZOV2/get/goal HTTP/1.1\r\nRange: bytes=0-0\r\n\r\n");
    const RawClient::Answer whole = ranged.Read();
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body.rfind("{\"ResponseObject\":{", 0), 0u) << whole.body;
    const std::string body = Envelope("{\"nonce\":\"" + Nonce() + "\"}");
    char size[16];
    std::snprintf(size, sizeof(size), "%zx", body.size());
    RawClient chunked(Port());
    chunked.Send(echo + "Transfer-Encoding: chunked\r\n\r\n" + size + "\r\n" + body + "\r\n0\r\n\r\n");
    const RawClient::Answer answer = chunked.Read();
    EXPECT_EQ(answer.status, 200) << answer.body;
}

TEST_F(ServerTransport, UnfinishedBodiesHoldABoundedAmountInAll) {
    const std::string body = Envelope("{\"nonce\":\"" + Nonce() + "\"}");
    m_server.reset();
    Start(body.size() * 3 / 2);
    char size[16];
    std::snprintf(size, sizeof(size), "%zx", body.size());
    const std::string unfinished = "POST /zov2/test/echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"s +
                                   size + "\r\n" + body + "\r\n";
    RawClient first(Port()), second(Port());
    first.Send(unfinished);
    second.Send(unfinished);
    // Whichever the server reads second finds the bound reached and is told
    // so at once; the other is answered once its body ends.
    const auto deadline = Clock::now() + seconds(10);
    while (!first.Answered() && !second.Answered() && Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(5));
    ASSERT_NE(first.Answered(), second.Answered()) << "exactly one is refused at once";
    RawClient& refused = first.Answered() ? first : second;
    RawClient& held = first.Answered() ? second : first;
    const RawClient::Answer busy = refused.Read();
    EXPECT_EQ(busy.status, 503) << busy.body;
    EXPECT_NE(busy.body.find("busy"), std::string::npos) << busy.body;
    held.Send("0\r\n\r\n");
    const RawClient::Answer answer = held.Read();
    EXPECT_EQ(answer.status, 200) << answer.body;
}

// Connections that come while the listening thread waits for a core queue
// in the kernel: a burst larger than the HTTP library's own queue of five (a
// game's requests at once, and its reachability probe's connect) completes
// with nothing accepting yet, rather than being dropped until a retry.
TEST(ServerListenQueue, ABurstOfConnectionsQueuesWhileNothingAccepts) {
    signal(SIGPIPE, SIG_IGN);
    zovtest::TempDir dir("listen-queue");
    ZovServerCertificates certificates;
    ASSERT_TRUE(certificates.Prepare(dir.path(), {"127.0.0.1"}));
    ZovServerTransport http(certificates.Certificate(), certificates.Key(), 4096, ZovServerLimits{});
    const int port = http.Bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> sockets;
    int connected = 0;
    for (int i = 0; i < 24; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        sockets.push_back(fd);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            ++connected;
            continue;
        }
        pollfd wait{fd, POLLOUT, 0};
        int error = -1;
        socklen_t size = sizeof(error);
        connected += errno == EINPROGRESS && poll(&wait, 1, 500) == 1 &&
                     getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    EXPECT_EQ(connected, 24);
    for (int fd : sockets) close(fd);
}

TEST_F(ServerTransport, HandshakesAndConnectionsAreBounded) {
    // A connection that never starts its handshake is closed at its deadline
    // (1.5 s; the wait a hang guard).
    RawClient silent(Port(), false);
    EXPECT_TRUE(silent.Closed(seconds(30)));
    m_server.reset();
    StartWith(Unhurried);
    // The connections one address may have served, all kept alive: each
    // keeps its place a second after its last answer (its client's next
    // request may be on its way), so a newcomer from that address is told
    // the server is busy.
    const std::vector<std::unique_ptr<RawClient>> held = HoldEveryPlace();
    const RawClient::Answer busy = Echo();
    const bool heldLately = HeldLately();
    ExpectBusy(heldLately, busy, "a newcomer");
    if (heldLately) {
        for (auto& client : held)
            EXPECT_FALSE(client->Closed(milliseconds(1))) << "kept while answered lately";
    }
    // A second on, the newcomer takes the place of the one idle longest,
    // which is closed (it was owed nothing), and is answered at once: not
    // when an idle connection's minute is out.
    std::this_thread::sleep_for(milliseconds(1100));
    const auto start = Clock::now();
    const RawClient::Answer answer = Echo();
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_LT(Clock::now() - start, seconds(30));
    EXPECT_TRUE(held.front()->Closed(milliseconds(1000)));
    EXPECT_FALSE(held.back()->Closed(milliseconds(100))) << "the others keep their places";
}

// Every client of the machine shares its address: clients that hold every
// place, kept alive with a request every so often or sending their heads a
// line at a time and coming back after each refusal, keep no other out. The
// server may say it is busy only while every place is taken by a request
// being answered or answered less than a second before: a loaded machine
// answers slowly, and the places stay taken the longer.
TEST_F(ServerTransport, NoClientLocksOutAnotherOfTheSameAddress) {
    // The requests of the clients that may hold places (the kept-alive ones
    // and the probes), each from its sending to its answer's reading (none
    // while it waits).
    struct Exchange {
        Clock::time_point sent, read = Clock::time_point::max();
    };
    std::mutex exchangesLock;
    std::vector<std::vector<Exchange>> exchanges(24 + 8);
    const auto exchange = [&](size_t client, auto request) {
        size_t at = 0;
        {
            std::lock_guard<std::mutex> guard(exchangesLock);
            at = exchanges[client].size();
            exchanges[client].push_back({Clock::now()});
        }
        const RawClient::Answer answer = request();
        std::lock_guard<std::mutex> guard(exchangesLock);
        exchanges[client][at].read = Clock::now();
        return answer;
    };
    std::atomic<bool> stop{false};
    std::atomic<int> slowRefusals{0}, busyRefusals{0};
    std::vector<std::thread> attackers;
    for (int i = 0; i < 24; ++i) {
        // Kept alive: a GET every 2 s on one connection (idle past the
        // second it keeps its place for), a new one when the server closed
        // it; their starts spread over those 2 s.
        attackers.emplace_back([&, i] {
            std::unique_ptr<RawClient> client;
            std::this_thread::sleep_for(milliseconds(83 * i));
            while (!stop) {
                if (!client) client = std::make_unique<RawClient>(Port());
                const RawClient::Answer answer = exchange(size_t(i), [&] {
                    return client->Send("GET /api-v1/ZOV2/get/goal HTTP/1.1\r\nHost: x\r\n\r\n")
                               ? client->Read()
                               : RawClient::Answer();
                });
                if (answer.status != 200) client.reset();
                for (int wait = 0; wait < 20 && !stop; ++wait) std::this_thread::sleep_for(milliseconds(100));
            }
        });
        // A slow head, again after each refusal.
        attackers.emplace_back([&] {
            while (!stop) {
                RawClient client(Port());
                client.Send("POST /zov2/test/echo HTTP/1.1\r\n");
                for (int line = 0; line < 30 && !stop && !client.Answered(); ++line) {
                    client.Send("X-Slow: 1\r\n");
                    std::this_thread::sleep_for(milliseconds(100));
                }
                if (stop) break;
                const RawClient::Answer answer = client.Read();
                if (answer.status == 408) ++slowRefusals;
                if (answer.status == 503) ++busyRefusals;
            }
        });
    }
    std::this_thread::sleep_for(milliseconds(2000));
    std::vector<int> refused;
    for (int probe = 0; probe < 8; ++probe) {
        RawClient client(Port());
        const RawClient::Answer answer = exchange(size_t(24 + probe), [&] { return SignedEcho(client); });
        if (answer.status == 503 && answer.body.find("busy") != std::string::npos)
            refused.push_back(probe);
        else
            EXPECT_EQ(answer.status, 200) << "probe " << probe << ": " << answer.body;
        std::this_thread::sleep_for(milliseconds(250));
    }
    stop = true;
    for (std::thread& attacker : attackers) attacker.join();
    for (int probe = 0; probe < 8; ++probe) {
        const Exchange mine = exchanges[size_t(24 + probe)].front();
        // Answered at once, as promptly as the kept-alive requests of the
        // moment (at worst as the slowest of them, a second on), never kept
        // waiting for a place.
        Clock::duration slowest{};
        for (size_t client = 0; client < 24; ++client) {
            for (const Exchange& other : exchanges[client]) {
                if (other.read != Clock::time_point::max() && other.sent < mine.read &&
                    other.read > mine.sent)
                    slowest = std::max(slowest, other.read - other.sent);
            }
        }
        EXPECT_LT(mine.read - mine.sent, std::max<Clock::duration>(seconds(2), slowest + seconds(1)))
            << "probe " << probe;
        if (std::find(refused.begin(), refused.end(), probe) == refused.end()) continue;
        // Told the server is busy: each of the 24 places was held by a
        // client whose request was sent before the refusal came and was
        // answered (or is not yet) less than a second before the probe's
        // request was sent.
        int holding = 0;
        for (size_t client = 0; client < exchanges.size(); ++client) {
            if (client == size_t(24 + probe)) continue;
            holding +=
                std::any_of(exchanges[client].begin(), exchanges[client].end(), [&](const Exchange& other) {
                    return other.sent < mine.read && other.read > mine.sent - seconds(1);
                });
        }
        EXPECT_GE(holding, 24) << "probe " << probe << " told the server is busy while " << 24 - holding
                               << " places were held by clients idle a second or more";
    }
    // A slow head that gave its place up was told why.
    EXPECT_GT(busyRefusals + slowRefusals, 0);
}

// Many good clients at once: each is answered, or told the server is busy.
TEST_F(ServerTransport, ClientsBeyondTheTableAreAnsweredOrToldTheServerIsBusy) {
    // A hundred handshakes at once take longer than the fixture's short
    // handshake bound on a loaded machine: this is about the places, so the
    // handshakes get the server's own bound.
    m_server.reset();
    StartWith([](ZovServerOptions& options) {
        options.limits.handshakeMilliseconds = ZovServerLimits().handshakeMilliseconds;
    });
    std::atomic<int> answered{0}, busy{0}, other{0};
    std::mutex othersLock;
    std::string others;
    std::vector<std::thread> clients;
    for (int i = 0; i < 100; ++i) {
        clients.emplace_back([&] {
            RawClient client(Port());
            const bool sent = client.Send("GET /api-v1/ZOV2/get/goal HTTP/1.1\r\nHost: x\r\n\r\n");
            const RawClient::Answer answer = client.Read();
            if (answer.status == 200) {
                ++answered;
            } else if (answer.status == 503 && answer.body.rfind("{\"error\":{\"code\":", 0) == 0 &&
                       answer.body.find("busy") != std::string::npos) {
                ++busy;
            } else {
                ++other;
                std::lock_guard<std::mutex> guard(othersLock);
                others += std::string(client.Ready() ? "" : " no handshake,") + (sent ? "" : " not sent,") +
                          " status " + std::to_string(answer.status) + " '" + answer.body + "';";
            }
        });
    }
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(other, 0) << answered << " answered, " << busy << " busy;" << others;
    EXPECT_GE(answered, 24);
}

TEST_F(ServerTransport, TheLastAnswerOfAConnectionSaysItCloses) {
    RawClient client(Port());
    const std::string request = "GET /api-v1/ZOV2/get/goal HTTP/1.1\r\nHost: x\r\n\r\n";
    for (int i = 1; i <= 1000; ++i) {
        ASSERT_TRUE(client.Send(request)) << i;
        const RawClient::Answer answer = client.Read();
        ASSERT_EQ(answer.status, 200) << i;
        const bool closes = answer.head.find("Connection: close") != std::string::npos;
        ASSERT_EQ(closes, i == 1000) << i << ": " << answer.head;
    }
    EXPECT_TRUE(client.Closed(milliseconds(2000)));
}

TEST_F(ServerTransport, ASecondServerOnATakenPortDoesNotStart) {
    ZovServerOptions options;
    options.dataFolder = m_dir.path() + "/second";
    options.port = Port();
    ZovServer second(options);
    EXPECT_FALSE(second.Start());
    EXPECT_EQ(Echo().status, 200) << "the first still serves";
}

TEST_F(ServerTransport, SlowClientsDoNotStarveGoodOnes) {
    // Sixteen clients send a request head a line at a time; a good client's
    // request is answered meanwhile.
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 16; ++i) {
        slow.push_back(std::make_unique<RawClient>(Port()));
        ASSERT_TRUE(slow.back()->Ready());
        slow.back()->Send("POST /zov2/test/echo HTTP/1.1\r\n");
    }
    for (int round = 0; round < 3; ++round) {
        for (auto& client : slow) client->Send("X-Slow: " + std::to_string(round) + "\r\n");
        const auto start = Clock::now();
        const RawClient::Answer answer = Echo();
        EXPECT_EQ(answer.status, 200) << answer.body;
        EXPECT_LT(Clock::now() - start, seconds(2)) << "round " << round;
    }
    // And the server stops at once with them still connected, closing them.
    const auto start = Clock::now();
    m_server->Stop();
    EXPECT_LT(Clock::now() - start, seconds(2));
    for (auto& client : slow) EXPECT_TRUE(client->Closed(milliseconds(1000)));
}

// zovrun2-server exits promptly on SIGTERM whatever its clients are doing,
// and owns its port.
TEST_F(ServerTransport, TheServerProgramStopsOnSigtermWithClientsConnected) {
    const std::string program = std::filesystem::path(zovtest::GameExe()).parent_path() / "zovrun2-server";
    if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << program << " is not built";
    m_server->Stop();
    // Runs the program with its stdout or stderr (`stream`) into a pipe whose
    // reading end is `from`.
    const auto launch = [&](const std::string& data, const std::string& option, int stream, int& from) {
        int ends[2];
        if (pipe(ends) != 0) return pid_t(-1);
        const pid_t child = zovtest::ForkWhenOtherThreadsWait();
        if (child == 0) {
            dup2(ends[1], stream);
            const std::string folder = "--data=" + data;
            execl(program.c_str(), program.c_str(), folder.c_str(), option.empty() ? nullptr : option.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        from = ends[0];
        return child;
    };
    int out = -1;
    const pid_t child = launch(Folder(), "", STDOUT_FILENO, out);
    ASSERT_GE(child, 0);
    // "zovrun2-server: listening on 127.0.0.1:<port>, ..."
    std::string printed;
    char buffer[256];
    while (printed.find(", serving") == std::string::npos) {
        const ssize_t count = read(out, buffer, sizeof(buffer));
        if (count <= 0) break;
        printed.append(buffer, size_t(count));
    }
    close(out);
    const size_t colon = printed.find("127.0.0.1:");
    ASSERT_NE(colon, std::string::npos) << printed;
    const int port = std::atoi(printed.c_str() + colon + 10);
    // A second one on the same port exits at start, naming the port.
    int errors = -1;
    const pid_t second =
        launch(m_dir.path() + "/second", "--port=" + std::to_string(port), STDERR_FILENO, errors);
    ASSERT_GE(second, 0);
    std::string complaint;
    for (ssize_t count; (count = read(errors, buffer, sizeof(buffer))) > 0;)
        complaint.append(buffer, size_t(count));
    close(errors);
    int secondStatus = 0;
    ASSERT_EQ(waitpid(second, &secondStatus, 0), second);
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) != 0) << secondStatus;
    EXPECT_NE(complaint.find(":" + std::to_string(port) + ": the port is in use"), std::string::npos)
        << complaint;
    // Nor does it leave the data folder it made.
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() + "/second"));
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 8; ++i) {
        slow.push_back(std::make_unique<RawClient>(port));
        slow.back()->Send("POST /zov2/test/echo HTTP/1.1\r\nContent-Length: 100\r\n\r\n{");
    }
    const auto start = Clock::now();
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_LT(Clock::now() - start, seconds(2));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ServerTransport, TheCommunitySignatureCoversEveryByte) {
    const char* key = CommunityRequestSigner::kBuildKey;
    const char* salt = CommunityRequestSigner::kBuildSalt;
    const std::string text = "id=" + std::to_string(m_now.load() / 86400 - 10957 + 1) +
                             "&faction=metal&score=5&last_participation_id=0";
    const std::string signature = CommunityRequestSigner::Sign(NuvString(text.c_str()), salt, key).c_str();
    // The text with a NUL and more after it, under the digest of the text alone.
    const auto tailed = [&](const std::string& tail) {
        std::string plain = text + std::string(1, '\0') + tail;
        NuvString digest;
        NuvString salted(text.c_str());
        salted += salt;
        NuvMD5Hex(digest, salted.data(), salted.size());
        NuvString scrambled(plain.data(), plain.size());
        scrambled.append(digest);
        NuvXorBuffer(key, scrambled, scrambled.size());
        NuvString encoded;
        NuvBase64Encode(encoded, scrambled.data(), scrambled.size());
        return std::string(encoded.c_str());
    };
    struct Case {
        const char* what;
        std::string query;
        int status;
    };
    const Case cases[] = {
        {"signed", signature, 200},
        {"a NUL and more past the signed text", tailed("again"), 403},
        {"an escaped NUL past the signature", signature + "%00again", 403},
        {"any byte past the signature", signature + "x", 403},
        {"the same post again", signature, 200},
    };
    for (const Case& c : cases) {
        RawClient client(Port());
        client.Send("GET /api-v1/ZOV2/get/day?" + c.query + " HTTP/1.1\r\nHost: x\r\n\r\n");
        const RawClient::Answer answer = client.Read();
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
    }
    NuvString text2;
    EXPECT_FALSE(CommunityRequestSigner::Verify(NuvString(tailed("x").c_str()), salt, key, text2));
    // The two signed posts counted as they arrived (5 each); nothing that rode
    // along past the signed text counted.
    RawClient client(Port());
    client.Send("GET /api-v1/ZOV2/get/day?" +
                std::string(CommunityRequestSigner::Sign("last_participation_id=0", salt, key).c_str()) +
                " HTTP/1.1\r\nHost: x\r\n\r\n");
    const RawClient::Answer day = client.Read();
    EXPECT_NE(day.body.find("\"metal_score\":\"10\""), std::string::npos) << day.body;
}

TEST_F(ServerTransport, NoncesAndSessionsArePrunedAsTheClockMoves) {
    ZovServerStorage& storage = m_server->GetContext().storage;
    const int64_t start = m_now.load();
    ASSERT_TRUE(storage.Execute("INSERT INTO users(id, user_key, created_at) VALUES(7, 'u7', 0)"));
    for (int i = 0; i < 6; ++i) {
        ZovStatement insert = storage.Prepare("INSERT INTO sessions VALUES(?, 7, ?, ?)");
        insert.Bind(1, "s" + std::to_string(i)).Bind(2, start - 10 + i).Bind(3, start);
        ASSERT_TRUE(insert.Run());
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sessions"), 4) << "a sign-in retires the older sessions";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sessions WHERE session_id = 's0'"), 0);
    const std::string replayed = "{\"nonce\":\"" + Nonce() + "\"}";
    RawClient first(Port());
    first.Send(SignedRequest("/zov2/test/echo", replayed));
    ASSERT_EQ(first.Read().status, 200);
    EXPECT_EQ(Echo("\"session_id\":\"s5\",").status, 200);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nonces"), 2);

    // A day on: the nonces are gone (and the table with them), the sessions
    // stay until they are thirty days old.
    m_now += 86400 + 120;
    EXPECT_EQ(Echo().status, 200);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nonces"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sessions"), 4);
    // Thirty days on they are gone: the client is told to sign in again.
    m_now += 30 * 86400;
    const RawClient::Answer pruned = Echo("\"session_id\":\"s5\",");
    EXPECT_EQ(pruned.status, 200);
    EXPECT_NE(pruned.body.find("{\"error\":{\"code\":\"1101\""), std::string::npos) << pruned.body;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sessions"), 0);
}

TEST_F(ServerTransport, TheDatabaseIsPrivateAndADamagedOneIsMovedAside) {
    struct stat info {};
    ASSERT_EQ(stat(Folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((Folder() + "/server.sqlite").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(Echo().status, 200);
    m_server.reset();

    const std::string damaged = "this is no database, whatever its name says";
    std::filesystem::remove(Folder() + "/server.sqlite-wal");
    std::filesystem::remove(Folder() + "/server.sqlite-shm");
    std::ofstream(Folder() + "/server.sqlite", std::ios::trunc | std::ios::binary)
        << damaged << std::string(8192, 'x');
    Start();
    EXPECT_EQ(Echo().status, 200) << "the server is back with a new database";
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
        if (entry.path().filename().string().rfind("server.sqlite.damaged-", 0) != 0) continue;
        ++aside;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string kept;
        std::getline(in, kept, 'x');
        EXPECT_EQ(kept, damaged) << "kept for inspection";
    }
    EXPECT_EQ(aside, 1);
}

#if defined(ZOV_SANITIZE) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Bytes of this process in memory, and the most they reached (in KiB).
long MemoryKiB(const char* which) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(which, 0) == 0) return std::atol(line.c_str() + std::strlen(which));
    }
    return -1;
}

// `size` zero bytes, gzipped.
std::string GzippedZeros(size_t size) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string zeros(1 << 20, '\0'), out;
    char buffer[1 << 16];
    for (size_t left = size;;) {
        const size_t now = std::min(left, zeros.size());
        left -= now;
        stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
        stream.avail_in = uInt(now);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof(buffer);
            result = deflate(&stream, flush);
            out.append(buffer, sizeof(buffer) - stream.avail_out);
        } while (stream.avail_out == 0);
        if (left == 0 && result == Z_STREAM_END) break;
    }
    deflateEnd(&stream);
    return out;
}

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// No part of the game compresses a request: a compressed body is refused
// from its head, before a byte of it is inflated, whatever it would become.
TEST_F(ServerTransport, ACompressedBodyIsRefusedBeforeItIsInflated) {
    m_server.reset();
    StartWith([](ZovServerOptions& options) { options.maxBodyBytes = 256 * 1024; });
    const std::string body = GzippedZeros(size_t(128) << 20);
    ASSERT_LT(body.size(), 256u * 1024);
    const long before = MemoryKiB("VmRSS:");
    // The peak so far is forgotten: the next is this request's.
    std::ofstream("/proc/self/clear_refs") << "5";
    RawClient client(Port());
    client.Send(
        "POST /zov2/test/echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Content-Encoding: gzip\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body);
    const RawClient::Answer answer = client.Read();
    EXPECT_EQ(answer.status, 415) << answer.body;
    EXPECT_NE(answer.body.find("compressed"), std::string::npos) << answer.body;
    EXPECT_LT(MemoryKiB("VmHWM:") - before, 32 * 1024) << "KiB more at the peak";
}

// One local process opens silent connections as fast as it can from
// 127.0.0.1 and keeps hundreds of them (far beyond the places of those in
// their handshakes). The game's own requests and a good client's from another
// address are answered every time. A good client of the flooding address may
// be closed while its TLS handshake is under way (the flood's newcomers take
// the waiting places of the longest waiting from the address), but once its
// handshake is over it is answered as ever, or told the server is busy.
TEST_F(ServerTransport, AFloodOfSilentConnectionsLeavesEveryGoodClientAnswered) {
    m_server.reset();
    StartWith([](ZovServerOptions& options) {
        options.limits.maxConnections = 64;
        options.limits.maxWaitingPerAddress = 32;
    });
    std::atomic<bool> stop{false};
    std::atomic<int> opened{0};
    std::thread flood([&] {
        const sockaddr_in address = Loopback(Port());
        std::deque<int> open;
        // Bounded: at most 4,000 connections, 2 a millisecond.
        for (int i = 0; i < 4000 && !stop; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
                open.push_back(fd);
                ++opened;
            } else {
                close(fd);
            }
            while (open.size() > 200) {
                close(open.front());
                open.pop_front();
            }
            if (i % 2) std::this_thread::sleep_for(milliseconds(1));
        }
        while (!stop) std::this_thread::sleep_for(milliseconds(10));
        for (int fd : open) close(fd);
    });
    while (opened < 300) std::this_thread::sleep_for(milliseconds(5));
    const Origin origins[] = {{}, {.own = true}, {"127.0.0.2"}};
    const char* names[] = {"the flooding address's", "the own game's", "another address's"};
    for (int probe = 0; probe < 18 && opened < 4000; ++probe) {
        const int kind = probe % 3;
        RawClient client(Port(), true, origins[kind]);
        if (!client.Ready()) {
            EXPECT_EQ(kind, 0) << "probe " << probe << ", " << names[kind] << ": closed in its handshake";
            continue;
        }
        const RawClient::Answer answer = SignedEcho(client);
        if (kind == 0) {
            EXPECT_TRUE(answer.status == 200 ||
                        (answer.status == 503 && answer.body.find("busy") != std::string::npos))
                << "probe " << probe << ": " << answer.status << " " << answer.body;
        } else {
            EXPECT_EQ(answer.status, 200) << "probe " << probe << ", " << names[kind] << ": " << answer.body;
        }
    }
    const int churned = opened;
    stop = true;
    flood.join();
    EXPECT_GT(churned, 400) << "the flood outran the waiting places";
}

// The files this process has open.
// (Past the open-file limit, where the folder cannot be read: a large count.)
int OpenFiles() {
    // Reading the folder takes a file itself: at the process's limit (a
    // server accepting a newcomer before it closes it) it is tried again.
    for (int attempt = 0; attempt < 200; ++attempt) {
        std::error_code error;
        std::filesystem::directory_iterator files("/proc/self/fd", error);
        if (error) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        int count = 0;
        for ([[maybe_unused]] const auto& entry : files) ++count;
        return count;
    }
    return std::numeric_limits<int>::max() / 2;
}

// Other local processes flood the server, started at an open-file limit of
// 256, with connections: whole TLS greetings kept open or hung up at once,
// or silent connections kept open; over IPv4, or over IPv6 to a server on
// [::] (the own game reaching it as a v4-mapped peer). The server's files
// never pass half the limit, the own game is answered throughout, a client
// of another address is answered beside the flood, and once the flood is
// over (its sockets closed) it is served again: every place taken was given
// back.
TEST_F(ServerTransport, FloodsOfConnectionsKeepTheServerWithinItsShareOfOpenFiles) {
    struct Case {
        const char* what;
        bool v6;
        bool greet;
        int hold;
    };
    const Case cases[] = {
        {"greetings kept open over IPv4", false, true, 400},
        {"greetings hung up at once over IPv6", true, true, 0},
        {"silent connections kept open over IPv6", true, false, 400},
    };
    constexpr rlim_t kLimit = 256;
    for (const Case& c : cases) {
        m_server.reset();
        const int before = OpenFiles();
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = std::min(saved.rlim_cur, kLimit);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &small), 0);
        // The limit is read as the server starts; the test's own clients
        // have the usual one.
        StartWith([&](ZovServerOptions& options) { options.bindAddress = c.v6 ? "::" : "127.0.0.1"; });
        setrlimit(RLIMIT_NOFILE, &saved);
        sockaddr_storage target{};
        if (c.v6) {
            auto& v6 = reinterpret_cast<sockaddr_in6&>(target);
            v6.sin6_family = AF_INET6;
            v6.sin6_addr = in6addr_loopback;
            v6.sin6_port = htons(uint16_t(Port()));
        } else {
            reinterpret_cast<sockaddr_in&>(target) = Loopback(Port());
        }
        std::atomic<bool> done{false};
        std::atomic<int> most{0};
        std::thread watch([&] {
            while (!done) {
                most = std::max(most.load(), OpenFiles() - before);
                std::this_thread::sleep_for(milliseconds(2));
            }
        });
        {
            // Stopped once the probes are over.
            zovtest::LoopbackFlood flood({.target = target,
                                          .processes = 2,
                                          .greet = c.greet,
                                          .hold = c.hold,
                                          .connections = 1000000,
                                          .seconds = 60});
            const auto until = [&](int count) {
                const auto end = Clock::now() + seconds(30);
                while (flood.Made() < count && Clock::now() < end)
                    std::this_thread::sleep_for(milliseconds(5));
                return flood.Made() >= count;
            };
            EXPECT_TRUE(until(3000)) << c.what << ": the flood did not start";
            int othersAnswered = 0;
            for (int probe = 0; probe < 6; ++probe) {
                const RawClient::Answer answer = Echo("", {.own = true});
                EXPECT_EQ(answer.status, 200) << c.what << ", probe " << probe << ": " << answer.body;
                if (probe % 2 == 0) othersAnswered += Echo("", {"127.0.0.2"}).status == 200;
            }
            EXPECT_GE(othersAnswered, 2) << c.what << ": another address's client beside the flood";
            EXPECT_TRUE(until(flood.Made() + 100)) << c.what << ": the flood went on throughout";
        }
        // The flood's sockets closed, a client of another address is served
        // again (tried for a while: the server may still be closing them).
        bool servedAgain = false;
        for (const auto end = Clock::now() + seconds(30); !servedAgain && Clock::now() < end;)
            servedAgain = Echo("", {"127.0.0.2"}).status == 200;
        EXPECT_TRUE(servedAgain) << c.what << ": another address's client after the flood";
        done = true;
        watch.join();
        // Half the limit, and the own game's connection (its socket and the
        // server's) beside it.
        EXPECT_LE(most, int(kLimit / 2) + 2) << c.what << ": the server's open files at the most";
        EXPECT_GT(most, 8) << c.what << ": the flood reached the server";
    }
}

// A loopback address of the flood's or a lone client's (port 0).
sockaddr_storage LoopbackFrom(const char* address) {
    sockaddr_storage from{};
    auto& v4 = reinterpret_cast<sockaddr_in&>(from);
    v4.sin_family = AF_INET;
    inet_pton(AF_INET, address, &v4.sin_addr);
    return from;
}

sockaddr_storage Target(int port) {
    sockaddr_storage target{};
    reinterpret_cast<sockaddr_in&>(target) = Loopback(port);
    return target;
}

// Sets the soft open-file limit for its lifetime (at most the hard one).
class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t limit) {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        Set(limit);
    }
    ~OpenFileLimit() { setrlimit(RLIMIT_NOFILE, &m_saved); }
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;
    bool Set(rlim_t limit) {
        rlimit lowered = m_saved;
        lowered.rlim_cur = std::min(m_saved.rlim_max, limit);
        return setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }

private:
    rlimit m_saved{};
};

// Two local addresses flood the server with whole TLS greetings as fast as
// they can, each keeping hundreds open; a lone client of a third, a fresh connection each try, is
// answered nearly every time: past the budget, and for a handshake's place,
// the socket that makes way is one of the address holding the most.
TEST_F(ServerTransport, ALoneClientBesideAFloodFromTwoAddressesIsAnswered) {
    m_server.reset();
    {
        const OpenFileLimit limit(256);  // read as the server starts
        StartWith([](ZovServerOptions& options) {
            options.limits.handshakeMilliseconds = ZovServerLimits().handshakeMilliseconds;
        });
    }
    std::vector<std::unique_ptr<zovtest::LoopbackFlood>> floods;
    for (const char* address : {"127.0.0.3", "127.0.0.4"})
        floods.push_back(std::make_unique<zovtest::LoopbackFlood>(
            zovtest::LoopbackFlood::Options{.target = Target(Port()),
                                            .source = LoopbackFrom(address),
                                            .processes = 2,
                                            .hold = 200,
                                            .connections = 1000000,
                                            .seconds = 60}));
    const auto made = [&] { return floods[0]->Made() + floods[1]->Made(); };
    const auto end = Clock::now() + seconds(30);
    while (made() < 2000 && Clock::now() < end) std::this_thread::sleep_for(milliseconds(5));
    ASSERT_GE(made(), 2000) << "the flood did not start";
    constexpr int kTries = 20;
    int answered = 0;
    std::string refusals;
    for (int i = 0; i < kTries; ++i) {
        RawClient client(Port(), true, {"127.0.0.2"});
        client.Send("GET /api-v1/ZOV2/get/goal HTTP/1.1\r\nHost: x\r\n\r\n");
        const RawClient::Answer answer = client.Read();
        if (answer.status != 0 && answer.status != 429 && answer.status != 503)
            ++answered;
        else
            refusals += " " + std::to_string(answer.status) + (client.Ready() ? "" : " (in its handshake)");
    }
    const int flooded = made();
    floods.clear();
    EXPECT_GE(answered, kTries * 9 / 10) << "refused:" << refusals;
    EXPECT_GT(flooded, 4000) << "the flood went on throughout";
}

// The game's own connections outlast every deadline the others meet: its
// greeting held back past the others' handshake deadline, and its request's
// head past their head deadline, it is answered; idle, it is closed at its
// own deadline, and the close is logged with its cause.
TEST_F(ServerTransport, TheGamesOwnConnectionsOutlastTheOthersDeadlines) {
    m_server.reset();
    StartWith([](ZovServerOptions& options) {
        options.limits.handshakeMilliseconds = 300;
        options.limits.headMilliseconds = 300;
        options.limits.idleMilliseconds = 300;
        options.limits.ownMilliseconds = 6000;
    });
    zovtest::LogCapture log;
    RawClient other(Port(), false), own(Port(), false, {.own = true});
    // The other's greeting is as late: it is closed (the wait a hang guard).
    ASSERT_TRUE(other.Closed(seconds(30)));
    ASSERT_TRUE(own.Handshake()) << "the game's greeting, held back past the others' deadline";
    const std::string request = SignedRequest("/zov2/test/echo", "{\"nonce\":\"" + Nonce() + "\"}");
    const size_t line = request.find("\r\n") + 2;
    ASSERT_TRUE(own.Send(request.substr(0, line)));
    RawClient slow(Port());
    ASSERT_TRUE(slow.Send(request.substr(0, line)));
    EXPECT_EQ(slow.Read().status, 408) << "the others' head deadline";
    ASSERT_TRUE(own.Send(request.substr(line)));
    const RawClient::Answer answer = own.Read();
    EXPECT_EQ(answer.status, 200) << answer.body;
    const auto answered = Clock::now();
    EXPECT_TRUE(own.Closed(seconds(60))) << "closed idle";
    EXPECT_GE(Clock::now() - answered, milliseconds(5500)) << "at its own deadline (6 s), not the others'";
    m_server->Stop();
    EXPECT_TRUE(log.Contains("the game's connection from port " + std::to_string(own.LocalPort()) +
                             " closed: idle until its deadline"));
}

// The log's texts as they come, for a test to wait on while the server runs
// (beside a LogCapture, which switches the log on).
class LogWatch {
public:
    LogWatch() {
        NuvLogAddListener(&m_listener);
        // The undefined-behaviour checker's first look at a polymorphic type
        // takes a file descriptor, which a test that uses up the process's
        // files cannot spare: the listener is called once now. LogWatch
        // itself is no polymorphic type, so calls on it are not looked at.
        static_cast<NuvLogListener&>(m_listener).Receive("", "", "", NuvTime());
    }
    ~LogWatch() { NuvLogRemoveListener(&m_listener); }
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;

    // Whether a text holding `part` comes within `within` (or came before).
    bool Logged(const std::string& part, milliseconds within) {
        const auto end = Clock::now() + within;
        for (;;) {
            if (!Holding(part).empty()) return true;
            if (Clock::now() >= end) return false;
            std::this_thread::sleep_for(milliseconds(5));
        }
    }

    // The texts holding `part`, for a failure's message.
    std::string Holding(const std::string& part) {
        std::lock_guard<std::mutex> guard(m_texts.lock);
        std::string found;
        for (const std::string& text : m_texts.texts)
            if (!text.empty() && text.find(part) != std::string::npos) found += "\n" + text;
        return found;
    }

private:
    struct Texts {
        std::mutex lock;
        std::vector<std::string> texts;
    };
    struct Listener : NuvLogListener {
        explicit Listener(Texts& texts) : m_texts(texts) {}
        void Receive(const char*, const char*, const char* text, const NuvTime&) override {
            std::lock_guard<std::mutex> guard(m_texts.lock);
            m_texts.texts.push_back(text);
        }
        Texts& m_texts;
    };
    Texts m_texts;
    Listener m_listener{m_texts};
};

// The server's transport alone, with the test's seams, answering every GET
// with 200; the own game's connections are those its registry opened.
class BareTransport {
public:
    BareTransport(const std::string& folder, ZovServerTransport::Seams seams,
                  const ZovServerLimits& limits = {}) {
        signal(SIGPIPE, SIG_IGN);
        EXPECT_TRUE(m_certificates.Prepare(folder, {"127.0.0.1"}));
        m_http = std::make_unique<ZovServerTransport>(m_certificates.Certificate(), m_certificates.Key(),
                                                      4096, limits, &NuvOwnConnections::Contains, nullptr,
                                                      std::move(seams));
        m_http->Get(".*", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("{}", "application/json");
        });
        m_port = m_http->Bind("127.0.0.1", 0);
        EXPECT_GT(m_port, 0);
        m_listening = std::thread([this] { m_http->listen_after_bind(); });
        for (const auto end = Clock::now() + seconds(10); !m_http->is_running() && Clock::now() < end;)
            std::this_thread::sleep_for(milliseconds(2));
    }
    ~BareTransport() {
        m_http->Close();
        m_listening.join();
    }
    BareTransport(const BareTransport&) = delete;
    BareTransport& operator=(const BareTransport&) = delete;

    int Port() const { return m_port; }
    // A GET's status on a fresh connection (0: none came).
    int Get(Origin from = {}) const {
        RawClient client(m_port, true, from);
        client.Send("GET /x HTTP/1.1\r\nHost: x\r\n\r\n");
        return client.Read().status;
    }

private:
    ZovServerCertificates m_certificates;
    std::unique_ptr<ZovServerTransport> m_http;
    int m_port = -1;
    std::thread m_listening;
};

// Holds the server's connection thread at the start of its turn (a seam's
// call) while the test wants it held, as a thread busy elsewhere would be:
// the sockets the listening thread accepts meanwhile wait to be taken on.
class TurnGate {
public:
    void Pass() {
        std::unique_lock<std::mutex> guard(m_lock);
        m_parked = m_held;
        m_changed.notify_all();
        // Bounded: a test that fails before it lets the thread go.
        m_changed.wait_for(guard, seconds(60), [&] { return !m_held; });
        m_parked = false;
    }
    // True once the thread waits at the gate (within a second or so: an
    // idle one looks at the open-file limit once a second).
    bool Hold() {
        std::unique_lock<std::mutex> guard(m_lock);
        m_held = true;
        return m_changed.wait_for(guard, seconds(30), [&] { return m_parked; });
    }
    void Release() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_held = false;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false, m_parked = false;
};

// A server at an open-file limit of 256 (96 sockets: 32 served, 32 in their
// handshakes, 32 waiting to be taken on) whose connection thread the test
// holds; it lets it go before the server closes.
struct HeldServer {
    explicit HeldServer(const std::string& folder) : server(folder, Seams(gate)) {}
    ~HeldServer() { gate.Release(); }

    static ZovServerTransport::Seams Seams(TurnGate& gate) {
        ZovServerTransport::Seams seams;
        seams.openFileLimit = [] { return size_t(256); };
        seams.turn = [&gate] { gate.Pass(); };
        return seams;
    }

    TurnGate gate;
    BareTransport server;
};

// The accepted sockets waiting to be taken on keep to their third of the
// budget whatever room the others leave: with the connection thread held, 40
// connections from one address leave its newest 32 waiting, the oldest 8
// closed as the newer came; once taken on, those waiting are served.
TEST(ServerBudget, SocketsWaitingToBeTakenOnKeepToTheirShare) {
    zovtest::TempDir dir("queued-share");
    HeldServer held(dir.path());
    ASSERT_EQ(ZovServerTransport::BudgetFor(256, ZovServerLimits{}).queued, 32u);
    ASSERT_TRUE(held.gate.Hold());
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 40; ++i)
        clients.push_back(std::make_unique<RawClient>(held.server.Port(), false, Origin{"127.0.0.3"}));
    // Closed in the order they came, the eighth as the fortieth came.
    EXPECT_TRUE(clients[7]->Closed(seconds(10))) << "the eighth, as the fortieth came";
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(clients[i]->Answered()) << "client " << i << " closed";
    for (int i = 8; i < 40; ++i) EXPECT_FALSE(clients[i]->Answered()) << "client " << i << " waits";
    held.gate.Release();
    for (const int i : {8, 39}) {
        ASSERT_TRUE(clients[i]->Handshake()) << "client " << i;
        clients[i]->Send("GET /x HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(clients[i]->Read().status, 200) << "client " << i;
    }
}

// Past the budget, a newcomer whose address holds no more waiting sockets
// than the busiest keeps its place: with 32 addresses holding one socket each
// waiting to be taken on (their third of the budget full), a lone client's
// connection from another address makes the longest-waiting of theirs close,
// not itself, and once taken on the lone client is served.
TEST(ServerBudget, ANewcomerTiedWithTheBusiestAddressesKeepsItsPlace) {
    zovtest::TempDir dir("queued-tie");
    HeldServer held(dir.path());
    ASSERT_TRUE(held.gate.Hold());
    std::vector<std::string> addresses;
    for (int i = 1; i <= 32; ++i) addresses.push_back("127.0.1." + std::to_string(i));
    std::vector<std::unique_ptr<RawClient>> flood;
    for (const std::string& address : addresses)
        flood.push_back(std::make_unique<RawClient>(held.server.Port(), false, Origin{address.c_str()}));
    RawClient lone(held.server.Port(), false, {"127.0.0.9"});
    EXPECT_TRUE(flood[0]->Closed(seconds(10))) << "the longest-waiting of the tied addresses' sockets";
    EXPECT_FALSE(lone.Answered()) << "the lone client's connection closed";
    for (size_t i = 1; i < flood.size(); ++i) EXPECT_FALSE(flood[i]->Answered()) << addresses[i] << " closed";
    held.gate.Release();
    ASSERT_TRUE(lone.Handshake());
    lone.Send("GET /x HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(lone.Read().status, 200);
}

// The open-file limit is lowered under the running server while a flood
// keeps more of its sockets open than the new limit takes: the server closes
// its newest others' sockets down to the new limit's budget and goes on, the
// own game answered throughout, and once the flood is over another client is
// served again.
TEST_F(ServerTransport, AnOpenFileLimitLoweredUnderAFloodLeavesTheServerServing) {
    m_server.reset();
    const int before = OpenFiles();
    OpenFileLimit limit(1024);  // read as the server starts
    StartWith([](ZovServerOptions&) {});
    zovtest::LogCapture capture;
    LogWatch log;
    {
        // Each connection kept a second (its greeting taken on and answered
        // before its client hangs up).
        zovtest::LoopbackFlood flood({.target = Target(Port()),
                                      .processes = 2,
                                      .hold = 3000,
                                      .connections = 1000000,
                                      .seconds = 60,
                                      .perSecond = 3000});
        // More sockets open than the limit to come, more of them in their
        // handshakes than it takes.
        const auto end = Clock::now() + seconds(30);
        while (OpenFiles() - before < 150 && Clock::now() < end) std::this_thread::sleep_for(milliseconds(5));
        ASSERT_GE(OpenFiles() - before, 150) << "the flood did not reach the server";
        ASSERT_TRUE(limit.Set(128));
        // The server takes the new limit at once when poll refuses its
        // descriptors, else at its look once a second; until then its budget
        // is the old one and this process has no files to spare, the test's
        // clients included.
        ASSERT_TRUE(log.Logged("the open-file limit is now 128", seconds(30)))
            << "the server never took the lowered limit";
        // Its files within half the new limit (the own game's connection
        // beside them).
        const auto within = [&] { return OpenFiles() - before <= 64 + 2; };
        const auto shedBy = Clock::now() + seconds(30);
        bool shed = false;
        while (!(shed = within()) && Clock::now() < shedBy) std::this_thread::sleep_for(milliseconds(20));
        ASSERT_TRUE(shed) << "the server's open files under the lowered limit: " << OpenFiles() - before;
        int most = 0;
        const int made = flood.Made();
        for (int probe = 0; probe < 6; ++probe) {
            const RawClient::Answer answer = Echo("", {.own = true});
            EXPECT_EQ(answer.status, 200) << "probe " << probe << ": " << answer.body;
            most = std::max(most, OpenFiles() - before);
        }
        EXPECT_LE(most, 64 + 2) << "the server's open files under the lowered limit, as the flood goes on";
        // Its processes keep their connections whatever limit this one has.
        bool goesOn = false;
        for (const auto by = Clock::now() + seconds(30);
             !(goesOn = flood.Made() > made + 100) && Clock::now() < by;)
            std::this_thread::sleep_for(milliseconds(5));
        EXPECT_TRUE(goesOn) << "the flood ended before the probes were over";
    }
    bool servedAgain = false;
    for (const auto end = Clock::now() + seconds(30); !servedAgain && Clock::now() < end;)
        servedAgain = Echo("", {"127.0.0.2"}).status == 200;
    EXPECT_TRUE(servedAgain) << "another address's client after the flood";
}

// The open-file limit is lowered under the running server by each of the
// ways the server learns of it, each alone: poll refusing the descriptors as
// too many (the limit lowered for the process, the look once a second put
// off), and the look once a second (the limit the server reads lowered, the
// process's left as it was, so that poll never refuses). With 150 clients'
// connections open (past their handshakes, waiting for their requests), the
// server closes the newest 118 down to the budget of a limit of 128 (32
// sockets) and goes on: the own game is answered, and once the clients are
// gone another is served.
TEST(ServerOpenFileLimit, EachWayALoweredLimitReachesTheServerShedsItsNewestSockets) {
    struct Case {
        const char* what;
        bool pollRefuses;
    };
    for (const Case c : {Case{"poll refuses the descriptors", true}, Case{"the look once a second", false}}) {
        zovtest::TempDir dir("lowered-limit");
        OpenFileLimit limit(1024);  // read as the server starts
        std::atomic<size_t> read{1024};
        ZovServerTransport::Seams seams;
        if (c.pollRefuses)
            seams.limitLook = std::chrono::hours(1);
        else
            seams.openFileLimit = [&] { return read.load(); };
        ZovServerLimits limits;
        // Nothing closed for a deadline while the test runs.
        limits.handshakeMilliseconds = limits.headMilliseconds = limits.idleMilliseconds = 120000;
        zovtest::LogCapture capture;
        LogWatch log;
        BareTransport server(dir.path(), seams, limits);
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < 150; ++i) {
            clients.push_back(
                std::make_unique<RawClient>(server.Port(), true, Origin{i % 2 ? "127.0.0.3" : "127.0.0.2"}));
            ASSERT_TRUE(clients.back()->Ready()) << c.what << ": client " << i;
        }
        if (c.pollRefuses) {
            ASSERT_TRUE(limit.Set(128));
            // The server polls again: a request's first byte.
            ASSERT_TRUE(clients[0]->Send("G"));
        } else {
            read = 128;
        }
        // The newest first: the 33rd the last to go.
        EXPECT_TRUE(clients[32]->Closed(seconds(10))) << c.what << ": the 33rd client";
        limit.Set(1024);
        for (int i = 33; i < 150; ++i)
            EXPECT_TRUE(clients[i]->Answered()) << c.what << ": client " << i << " open";
        for (int i = 0; i < 32; ++i)
            EXPECT_FALSE(clients[i]->Answered()) << c.what << ": client " << i << " closed";
        EXPECT_EQ(server.Get({.own = true}), 200) << c.what << ": the own game";
        clients.clear();
        bool servedAgain = false;
        for (const auto end = Clock::now() + seconds(30); !servedAgain && Clock::now() < end;)
            servedAgain = server.Get({"127.0.0.4"}) == 200;
        EXPECT_TRUE(servedAgain) << c.what << ": another client once the others are gone";
        EXPECT_TRUE(log.Logged(c.pollRefuses
                                   ? "the open-file limit is now 128 (poll refused the descriptors): 118 "
                                   : "the open-file limit is now 128: 118 ",
                               milliseconds(0)))
            << c.what << log.Holding("open-file limit");
    }
}

// An open-file limit changed under the running server while nothing comes
// in is followed within a second or so: lowered to 200 and raised back to
// 1,024, the budget is the new limit's within 2 s of each change, and a
// client is answered. Lowered to 40, which leaves fewer sockets than the
// server needs, it stops as it would not start: the fault, naming the limit,
// is logged as an error and handed to its owner (the game goes offline on
// it) within 5 s.
TEST_F(ServerTransport, AnOpenFileLimitChangedUnderAnIdleServerIsFollowed) {
    m_server.reset();
    std::mutex lock;
    std::string fault;
    OpenFileLimit limit(1024);  // read as the server starts
    StartWith([&](ZovServerOptions& options) {
        options.onFault = [&](const std::string& what) {
            std::lock_guard<std::mutex> guard(lock);
            fault = what;
        };
    });
    zovtest::LogCapture capture;
    LogWatch log;
    EXPECT_EQ(Echo().status, 200);
    for (const rlim_t files : {rlim_t(200), rlim_t(1024)}) {
        // Idle: nothing came since the last answer.
        ASSERT_TRUE(limit.Set(files));
        EXPECT_TRUE(log.Logged("the open-file limit is now " + std::to_string(files) + ":", seconds(2)))
            << "the budget of a limit of " << files;
        EXPECT_EQ(Echo().status, 200) << "at a limit of " << files;
    }
    ASSERT_TRUE(limit.Set(40));
    const auto stopped = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return !fault.empty();
    };
    for (const auto end = Clock::now() + seconds(5); !stopped() && Clock::now() < end;)
        std::this_thread::sleep_for(milliseconds(10));
    limit.Set(1024);
    ASSERT_TRUE(stopped()) << "the server stopped at a limit of 40";
    EXPECT_NE(fault.find("an open-file limit of 40 leaves the server 0 sockets"), std::string::npos) << fault;
    m_server->Stop();
    EXPECT_TRUE(log.Logged("an open-file limit of 40 leaves the server 0 sockets", milliseconds(0)));
}

// zovrun2-server, its open-file limit changed by another process (prlimit):
// lowered to 200 and raised back to 1,024 it answers after each change;
// lowered to 40, below what it needs, it exits within 5 s, status 1, naming
// the limit on stderr.
TEST_F(ServerTransport, TheServerProgramStopsWhenItsLimitIsLoweredBelowItsNeeds) {
    const std::string program = std::filesystem::path(zovtest::GameExe()).parent_path() / "zovrun2-server";
    if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << program << " is not built";
    m_server.reset();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max < 1024) GTEST_SKIP() << "a hard open-file limit under 1,024";
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    const pid_t child = zovtest::ForkWhenOtherThreadsWait();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (int end : {out[0], out[1], err[0], err[1]}) close(end);
        const rlimit files{1024, saved.rlim_max};
        setrlimit(RLIMIT_NOFILE, &files);
        const std::string folder = "--data=" + Folder();
        execl(program.c_str(), program.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    // Its stderr as it comes, to its end.
    std::mutex lock;
    std::string errors;
    std::thread reading([&] {
        char buffer[4096];
        for (ssize_t count; (count = read(err[0], buffer, sizeof(buffer))) > 0;) {
            std::lock_guard<std::mutex> guard(lock);
            errors.append(buffer, size_t(count));
        }
    });
    // "zovrun2-server: listening on 127.0.0.1:<port>, ..."
    std::string printed;
    char buffer[256];
    while (printed.find(", serving") == std::string::npos) {
        const ssize_t count = read(out[0], buffer, sizeof(buffer));
        if (count <= 0) break;
        printed.append(buffer, size_t(count));
    }
    const size_t colon = printed.find("127.0.0.1:");
    const int port = colon == std::string::npos ? 0 : std::atoi(printed.c_str() + colon + 10);
    EXPECT_GT(port, 0) << printed;
    const auto answered = [&] {
        RawClient client(port);
        client.Send("GET /api-v1/ZOV2/get/goal HTTP/1.1\r\nHost: x\r\n\r\n");
        return client.Read().status;
    };
    const auto set = [&](rlim_t soft) {
        const rlimit files{soft, saved.rlim_max};
        return prlimit(child, RLIMIT_NOFILE, &files, nullptr) == 0;
    };
    for (const rlim_t files : {rlim_t(200), rlim_t(1024)}) {
        if (port <= 0) break;
        ASSERT_TRUE(set(files));
        EXPECT_EQ(answered(), 200) << "at a limit of " << files;
    }
    ASSERT_TRUE(set(40));
    int status = 0;
    pid_t ended = 0;
    for (const auto end = Clock::now() + seconds(5); ended == 0 && Clock::now() < end;) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(milliseconds(10));
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    reading.join();
    close(out[0]);
    close(err[0]);
    EXPECT_EQ(ended, child) << "still running 5 s after its limit was lowered to 40";
    EXPECT_TRUE(ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    EXPECT_NE(errors.find("stopped: the open-file limit was lowered under the running server: an open-file "
                          "limit of 40 leaves the server 0 sockets"),
              std::string::npos)
        << errors;
}

// The budget of open files at the limits a machine may have, for the server
// on its own (half the limit) and in the game (a quarter): less 32 for the
// server's other files, a third each to the connections served, those in
// their handshakes and those waiting to be taken on, these two at most 1,024
// together, the places from one address within them. Below 16 sockets the
// server does not start.
TEST(ServerBudget, TheOpenFileLimitIsSharedAmongThePlaces) {
    struct Case {
        size_t limit, share;
        size_t sockets, served, perAddress, waiting, waitingPerAddress, queued;
    };
    constexpr size_t kNone = std::numeric_limits<size_t>::max();
    const Case cases[] = {
        {8, 2, 0, 1, 1, 1, 1, 1},
        {64, 2, 0, 1, 1, 1, 1, 1},
        {128, 2, 32, 10, 10, 10, 10, 10},
        {256, 2, 96, 32, 32, 32, 32, 32},
        {1024, 2, 480, 160, 64, 160, 128, 160},
        {4096, 2, 1536, 512, 64, 512, 128, 512},
        {kNone, 2, 1536, 512, 64, 512, 128, 512},
        {8, 4, 0, 1, 1, 1, 1, 1},
        {128, 4, 0, 1, 1, 1, 1, 1},
        {256, 4, 32, 10, 10, 10, 10, 10},
        {1024, 4, 224, 74, 64, 74, 74, 74},
        {4096, 4, 992, 330, 64, 330, 128, 330},
        {kNone, 4, 1536, 512, 64, 512, 128, 512},
    };
    for (const Case& c : cases) {
        ZovServerLimits limits;
        limits.openFileShare = c.share;
        const ZovServerTransport::Budget budget = ZovServerTransport::BudgetFor(c.limit, limits);
        const std::string what = "limit " + std::to_string(c.limit) + ", share " + std::to_string(c.share);
        EXPECT_EQ(budget.sockets, c.sockets) << what;
        EXPECT_EQ(budget.maxConnections, c.served) << what;
        EXPECT_EQ(budget.maxConnectionsPerAddress, c.perAddress) << what;
        EXPECT_EQ(budget.maxWaiting, c.waiting) << what;
        EXPECT_EQ(budget.maxWaitingPerAddress, c.waitingPerAddress) << what;
        EXPECT_EQ(budget.queued, c.queued) << what;
        if (budget.sockets >= ZovServerTransport::kMinSockets) {
            EXPECT_LE(budget.maxConnections + budget.maxWaiting + budget.queued, budget.sockets) << what;
        }
        EXPECT_LE(budget.maxWaiting + budget.queued, 1024u) << what;
    }
}

// At an open-file limit too small for its places, the server does not
// start, and says why: the game's (in this process) and the program.
TEST_F(ServerTransport, AnOpenFileLimitTooSmallForThePlacesKeepsTheServerFromStarting) {
    m_server.reset();
    {
        zovtest::LogCapture log;
        const OpenFileLimit limit(128);
        ZovServerOptions options;
        options.dataFolder = Folder();
        options.limits.openFileShare = 4;
        ZovServer server(options);
        EXPECT_FALSE(server.Start());
        EXPECT_TRUE(log.Contains("an open-file limit of 128 leaves the server 0 sockets")) << "logged";
    }
    const std::string program = std::filesystem::path(zovtest::GameExe()).parent_path() / "zovrun2-server";
    if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << program << " is not built";
    for (const rlim_t files : {rlim_t(8), rlim_t(64)}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const pid_t child = zovtest::ForkWhenOtherThreadsWait();
        if (child == 0) {
            dup2(ends[1], STDERR_FILENO);
            close(ends[0]);
            close(ends[1]);
            const rlimit small{files, files};
            setrlimit(RLIMIT_NOFILE, &small);
            const std::string folder = "--data=" + Folder();
            execl(program.c_str(), program.c_str(), folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        // Its stderr to its end (a server that starts keeps it open: the
        // read's bound is a hang guard).
        timeval wait{60, 0};
        setsockopt(ends[0], SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        std::string errors;
        pollfd readable{ends[0], POLLIN, 0};
        char buffer[4096];
        while (poll(&readable, 1, 60000) > 0) {
            const ssize_t count = read(ends[0], buffer, sizeof(buffer));
            if (count <= 0) break;
            errors.append(buffer, size_t(count));
        }
        close(ends[0]);
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
            << "limit " << files << ": status " << status;
        EXPECT_NE(errors.find("an open-file limit of " + std::to_string(files)), std::string::npos)
            << "limit " << files << ": " << errors;
    }
}

// Whether a process runs (a zombie no longer does).
bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' &&
           line[close + 2] != 'X';
}

// The flood's processes die with the thread that made the flood, however it
// ends: here a process that aborts with its flood running, once each of its
// processes has begun to flood (a process that starts after its parent is
// gone ends at once, whatever the machine's load).
TEST(LoopbackFloodProcesses, DieWithTheirParent) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t parent = zovtest::ForkWhenOtherThreadsWait();
    if (parent == 0) {
        close(ends[0]);
        // Nothing listens there: each connect is refused at once.
        zovtest::LoopbackFlood flood(
            {.target = Target(1), .processes = 2, .greet = false, .connections = 100000000, .seconds = 60});
        for (const auto end = Clock::now() + seconds(30); flood.Started() < 2 && Clock::now() < end;)
            std::this_thread::sleep_for(milliseconds(1));
        if (flood.Started() < 2) _exit(3);
        for (const pid_t child : flood.Children())
            [[maybe_unused]] const ssize_t written = write(ends[1], &child, sizeof(child));
        close(ends[1]);
        std::abort();
    }
    close(ends[1]);
    // (The flood's processes hold the pipe too: no end of it to wait for.)
    std::vector<pid_t> children;
    for (pid_t child = 0;
         children.size() < 2 && read(ends[0], &child, sizeof(child)) == ssize_t(sizeof(child));)
        children.push_back(child);
    close(ends[0]);
    EXPECT_EQ(children.size(), 2u);
    int status = 0;
    waitpid(parent, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the flood's processes did not start: " << status;
    // Gone well before their flood's minute is out.
    const auto end = Clock::now() + seconds(20);
    for (const pid_t child : children) {
        while (child > 0 && Alive(child) && Clock::now() < end) std::this_thread::sleep_for(milliseconds(10));
        EXPECT_FALSE(child > 0 && Alive(child)) << "flood process " << child << " outlived its parent";
        if (child > 0 && Alive(child)) kill(child, SIGKILL);
    }
}

// A client whose handshake is over makes way for a newcomer of its address
// before its request comes: it is told the server is busy, not closed
// unanswered.
TEST_F(ServerTransport, AClientPastItsHandshakeThatMakesWayIsToldWhy) {
    m_server.reset();
    StartWith([](ZovServerOptions& options) { options.limits.maxWaitingPerAddress = 1; });
    RawClient waiting(Port());
    ASSERT_TRUE(waiting.Ready());
    // The end of its handshake is read before another client's whole
    // exchange is over.
    ASSERT_EQ(Echo("", {"127.0.0.2"}).status, 200);
    RawClient newcomer(Port());
    ASSERT_TRUE(newcomer.Ready());
    const RawClient::Answer answer = SignedEcho(waiting);
    EXPECT_EQ(answer.status, 503) << answer.body;
    EXPECT_NE(answer.body.find("busy"), std::string::npos) << answer.body;
    EXPECT_EQ(SignedEcho(newcomer).status, 200);
}

// Connections that send request after request and never read an answer,
// more than one address may have served: each gives its place up to a good
// client's whole request, which is answered, and the server reads no
// further ahead of its answers than the next request.
TEST_F(ServerTransport, ClientsThatDoNotReadTheirAnswersGiveTheirPlacesUp) {
    const long before = MemoryKiB("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";
    std::string batch;
    for (int i = 0; i < 100; ++i) batch += "GET /api-v1/ZOV2/get/goal HTTP/1.1\r\nHost: x\r\n\r\n";
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::vector<std::thread> unread;
    for (int i = 0; i < 32; ++i) {
        unread.emplace_back([&] {
            RawClient client(Port());
            client.SendTimeout(milliseconds(300));
            ++started;
            for (int sent = 0; sent < 200 && !stop && client.Send(batch); ++sent) {
            }
            while (!stop) std::this_thread::sleep_for(milliseconds(20));
        });
    }
    while (started < 32) std::this_thread::sleep_for(milliseconds(10));
    std::this_thread::sleep_for(milliseconds(500));
    for (int probe = 0; probe < 8; ++probe) {
        const RawClient::Answer answer = Echo();
        EXPECT_EQ(answer.status, 200) << "probe " << probe << ": " << answer.body;
    }
    stop = true;
    for (std::thread& thread : unread) thread.join();
    // What they sent: 900 KiB each, 28 MiB in all (the server held about 22
    // MiB of it when it read ahead, 5 MiB now). The sanitizers' allocators
    // keep what is freed: measured in the plain build only.
    if (!kSanitized) {
        EXPECT_LT(MemoryKiB("VmHWM:") - before, 12 * 1024) << "KiB more at the peak";
    }
}

// The embedded server's own game shares 127.0.0.1 with every local process:
// whatever another spends or holds of that address, the game is answered.
TEST_F(ServerTransport, TheOwnGameIsServedWhateverOtherLocalClientsHoldOrSpend) {
    m_server.reset();
    StartWith(Unhurried);
    // Another process spends the address's signed requests...
    int refused = 0;
    for (int i = 0; i < 64; ++i) refused += Echo().status == 429;
    EXPECT_EQ(refused, 4);
    // ...its new social accounts...
    for (int i = 0; i < ZovSocialAccounts::kMaxNewAccountsPerAddress; ++i)
        ASSERT_EQ(SocialSignIn("other-" + std::to_string(i)).status, 200) << i;
    EXPECT_EQ(SocialSignIn("other-last").status, 429);
    // ...and holds every place the address may have served.
    const std::vector<std::unique_ptr<RawClient>> held = HoldEveryPlace();
    const RawClient::Answer busy = Echo();
    ExpectBusy(HeldLately(), busy, "another local client");
    EXPECT_EQ(Echo("", {.own = true}).status, 200);
    EXPECT_EQ(SocialSignIn("the-game", true).status, 200);
}

// The port of a game's connection is no mark of the game: once the game's
// socket has connected, the kernel lets another process bind that port on
// any other address, 127.0.0.2 beside the game's live connection to the
// server, and 127.0.0.1 itself while the game's socket is connected elsewhere
// (here to [::1]). Such a client is any other of its address: its signed
// requests stop at the address's budget, keeping no nonce past it, and it
// takes one of the address's places, while the game's own connection on that
// port is served throughout.
TEST_F(ServerTransport, AnotherClientOnAPortOfTheGamesConnectionsIsNotTheGame) {
    m_server.reset();
    StartWith(Unhurried);
    RawClient game(Port(), true, {.own = true});
    ASSERT_TRUE(game.Ready());
    ASSERT_EQ(SignedEcho(game).status, 200);
    // The game's socket connected to another host.
    const int listener = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 host{};
    host.sin6_family = AF_INET6;
    host.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof(host);
    const bool hostUp = bind(listener, reinterpret_cast<sockaddr*>(&host), sizeof(host)) == 0 &&
                        listen(listener, 4) == 0 &&
                        getsockname(listener, reinterpret_cast<sockaddr*>(&host), &length) == 0;
    const int elsewhere = NuvOwnConnections::OpenSocket(AF_INET6, SOCK_STREAM, 0);
    const bool connected =
        hostUp && connect(elsewhere, reinterpret_cast<const sockaddr*>(&host), sizeof(host)) == 0;
    sockaddr_in6 local{};
    length = sizeof(local);
    getsockname(elsewhere, reinterpret_cast<sockaddr*>(&local), &length);

    struct Case {
        const char* what;
        const char* address;
        uint16_t port;
    };
    const Case cases[] = {
        {"127.0.0.2 on the port of the game's connection to the server", "127.0.0.2", game.LocalPort()},
        {"127.0.0.1 on the port of the game's connection elsewhere", "127.0.0.1",
         connected ? ntohs(local.sin6_port) : uint16_t(0)},
    };
    int tried = 0;
    for (const Case& c : cases) {
        if (c.port == 0) continue;  // no [::1] here
        RawClient other(Port(), true, {c.address, c.port});
        // A kernel that keeps the game's port from every address leaves no
        // one to take it.
        if (other.BindError() == EADDRINUSE) continue;
        ++tried;
        ASSERT_TRUE(other.Ready()) << c.what << ": " << std::strerror(other.BindError());
        const int64_t nonces = Count("SELECT COUNT(*) FROM nonces");
        int accepted = 0, refused = 0;
        for (int i = 0; i < 64; ++i) {
            const int status = SignedEcho(other).status;
            accepted += status == 200;
            refused += status == 429;
        }
        EXPECT_EQ(accepted, 60) << c.what;
        EXPECT_EQ(refused, 4) << c.what;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM nonces") - nonces, 60) << c.what << ": nonces kept";
        EXPECT_EQ(SignedEcho(game).status, 200) << c.what;
        // With it, its address's other connections, kept alive and answered
        // a moment ago, take every place the address may have served.
        const std::vector<std::unique_ptr<RawClient>> held = HoldEveryPlace(c.address, 1);
        EXPECT_TRUE(other.Send("GET /api-v1/ZOV2/get/goal HTTP/1.1\r\nHost: x\r\n\r\n"));
        EXPECT_EQ(other.Read().status, 200) << c.what;
        const RawClient::Answer busy = Echo("", {c.address});
        ExpectBusy(HeldLately(), busy, c.what + ": a newcomer of its address"s);
        EXPECT_EQ(SignedEcho(game).status, 200) << c.what;
    }
    if (elsewhere >= 0) NuvOwnConnections::CloseSocket(elsewhere);
    close(listener);
    if (tried == 0) GTEST_SKIP() << "no other socket could take a port of the game's connections here";
}

// A loopback client may come from any 127.x.y.z: the nonces kept are
// bounded in all, and none is forgotten before its day is out.
TEST_F(ServerTransport, TheNoncesKeptAreBoundedWhateverTheAddresses) {
    m_server.reset();
    StartWith([](ZovServerOptions& options) { options.limits.maxNonces = 6; });
    int answered = 0, refused = 0;
    for (int host = 2; host < 14; ++host) {
        const std::string from = "127.0." + std::to_string(host) + ".1";
        const RawClient::Answer answer = Echo("", {from.c_str()});
        answered += answer.status == 200;
        refused +=
            answer.status == 429 && answer.body.find("no more signed requests today") != std::string::npos;
    }
    EXPECT_EQ(answered, 6);
    EXPECT_EQ(refused, 6);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nonces"), 6) << "a refused request keeps no nonce";
    EXPECT_EQ(Echo("", {.own = true}).status, 200) << "the own game is not held to the bound";
    // Nearly a day on (pruned meanwhile), every nonce is kept and the bound
    // holds; past their day they go, and signed requests are taken again.
    m_now += 86400 - 60;
    EXPECT_EQ(Echo("", {"127.0.99.1"}).status, 429);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nonces"), 7);
    m_now += 120;
    EXPECT_EQ(Echo("", {"127.0.99.2"}).status, 200);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nonces"), 1);
}

}  // namespace
