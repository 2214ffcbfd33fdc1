// Another program on the player's machine, as the game's embedded server
// meets it: plain sockets from 127.0.0.1 and 127.0.0.2, none of them the
// game's own. From its start to its end it keeps 127.0.0.1's budget of signed
// requests spent (signed with the keys the game ships with, so the server
// takes them) and holds connections that pipeline requests and never read the
// answers, opening a new one for each the server closes. Once the game has a
// connection to the server, it also binds that connection's port on 127.0.0.2
// (the kernel lets it, the game's socket being on 127.0.0.1) and spends
// signed requests from there until one is refused.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../server/ZovServerTestSupport.h"

namespace wholeapp {

class LocalAttacker {
public:
    LocalAttacker(int port, int holders) : m_port(port), m_holders(holders) {
        m_context = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_verify(m_context, SSL_VERIFY_NONE, nullptr);
        m_spender = std::thread([this] { Spend(); });
        m_holder = std::thread([this] { Hold(); });
        m_thief = std::thread([this] { Steal(); });
    }
    ~LocalAttacker() {
        m_stop = true;
        m_spender.join();
        m_holder.join();
        m_thief.join();
        SSL_CTX_free(m_context);
    }
    LocalAttacker(const LocalAttacker&) = delete;
    LocalAttacker& operator=(const LocalAttacker&) = delete;

    // The signed budget is spent (the server refused a signed request with
    // 429) and every holder has been connected at once.
    bool InPlace() const { return m_refused > 0 && m_allHeld; }
    int SignedAccepted() const { return m_accepted; }
    int SignedRefused() const { return m_refused; }
    // Holders opened in all (the server closed the others).
    int HoldersOpened() const { return m_opened; }
    // From 127.0.0.2 on the port of a game's connection: the signed requests
    // taken before the first 429 (-1: none refused yet), and the port (0:
    // none taken yet).
    int StolenTakenBeforeRefusal() const { return m_stolenBeforeRefusal; }
    int StolenPort() const { return m_stolenPort; }
    // Seconds from the sending of the first of those signed requests to the
    // reading of the refusal (the budget refills meanwhile); read once a
    // refusal came.
    double StolenSeconds() const {
        return std::chrono::duration<double>(m_stolenUntil - m_stolenFrom).count();
    }
    // Binds on a game's port that the kernel refused (one that keeps the
    // port from every address while the game's socket holds it).
    int BindsRefused() const { return m_bindsRefused; }

private:
    struct Connection {
        int fd = -1;
        SSL* ssl = nullptr;
        std::string in;
    };

    // A TLS connection from 127.0.0.1 (receiveBuffer above 0: that small a
    // receive buffer, so unread answers soon fill it), or from 127.0.0.2 on
    // `stolenPort`; null fd on failure.
    Connection Open(int receiveBuffer, uint16_t stolenPort = 0) {
        Connection c;
        c.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (stolenPort != 0) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_port = htons(stolenPort);
            inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
            if (bind(c.fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0) {
                if (errno == EADDRINUSE) ++m_bindsRefused;
                Close(c);
                return c;
            }
        }
        if (receiveBuffer > 0) setsockopt(c.fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        timeval wait{2, 0};
        setsockopt(c.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        setsockopt(c.fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(m_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            if (stolenPort == 0) {
                sockaddr_in local{};
                socklen_t length = sizeof(local);
                getsockname(c.fd, reinterpret_cast<sockaddr*>(&local), &length);
                std::lock_guard<std::mutex> hold(m_portsLock);
                m_ports.insert(ntohs(local.sin_port));
            }
            c.ssl = SSL_new(m_context);
            SSL_set_fd(c.ssl, c.fd);
            if (SSL_connect(c.ssl) == 1) return c;
        }
        Close(c);
        return c;
    }
    static void Close(Connection& c) {
        if (c.ssl) SSL_free(c.ssl);
        if (c.fd >= 0) close(c.fd);
        c = Connection();
    }
    static bool Write(Connection& c, const std::string& bytes) {
        return SSL_write(c.ssl, bytes.data(), int(bytes.size())) == int(bytes.size());
    }
    // The status of the next answer (0: none came), and whether the server
    // keeps the connection.
    static int ReadAnswer(Connection& c, bool& kept) {
        char buffer[4096];
        for (;;) {
            const size_t end = c.in.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::string head = c.in.substr(0, end);
                size_t length = 0;
                const size_t at = head.find("Content-Length: ");
                if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 16, nullptr, 10);
                if (c.in.size() >= end + 4 + length) {
                    c.in.erase(0, end + 4 + length);
                    kept = head.find("Connection: close") == std::string::npos;
                    return head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
                }
            }
            const int count = SSL_read(c.ssl, buffer, sizeof(buffer));
            if (count <= 0) return 0;
            c.in.append(buffer, size_t(count));
        }
    }

    // A signed request's status (0: no answer); `kept` whether the server
    // keeps the connection.
    static int SignedRequest(Connection& c, bool& kept) {
        const std::string message = "{\"nonce\":\"" + zovservertest::Nonce() + "\"}";
        const std::string body = zovservertest::Envelope(message);
        kept = false;
        return Write(c,
                     "POST /zov2/handshake HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Content-Type: application/json\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body)
                   ? ReadAnswer(c, kept)
                   : 0;
    }

    void Spend() {
        Connection c;
        while (!m_stop) {
            if (!c.ssl) c = Open(0);
            if (!c.ssl) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            bool kept = false;
            const int status = SignedRequest(c, kept);
            if (status == 200) ++m_accepted;
            if (status == 429) ++m_refused;
            if (!kept) Close(c);
            // Once spent, a request now and then takes whatever has refilled.
            if (m_refused > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        Close(c);
    }

    void Hold() {
        std::string pipelined;
        for (int i = 0; i < 1000; ++i)
            pipelined += "GET /api-v1/ZOV2/get/goal HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        std::vector<Connection> held;
        while (!m_stop) {
            for (size_t i = 0; i < held.size();) {
                pollfd state{held[i].fd, POLLRDHUP, 0};
                if (poll(&state, 1, 0) > 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
                    Close(held[i]);
                    held.erase(held.begin() + long(i));
                } else {
                    ++i;
                }
            }
            while (!m_stop && int(held.size()) < m_holders) {
                Connection c = Open(4096);
                if (!c.ssl) break;
                ++m_opened;
                // The answers go unread; a write that stalls on them is
                // left as it is.
                Write(c, pipelined);
                held.push_back(std::move(c));
            }
            if (int(held.size()) == m_holders) m_allHeld = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (Connection& c : held) Close(c);
    }

    // The local port of a connection from 127.0.0.1 to the server that is
    // none of this program's own (the game's), seen in two readings of the
    // system's table of connections; 0 when there is none.
    uint16_t GamesPort() {
        auto reading = [this] {
            std::set<uint16_t> ports;
            std::ifstream table("/proc/net/tcp");
            std::string line;
            std::getline(table, line);
            while (std::getline(table, line)) {
                unsigned local = 0, localPort = 0, remote = 0, remotePort = 0, state = 0;
                // ESTABLISHED, or CLOSE_WAIT (the server ended it, the game
                // still holds it).
                if (std::sscanf(line.c_str(), "%*d: %x:%x %x:%x %x", &local, &localPort, &remote, &remotePort,
                                &state) == 5 &&
                    local == htonl(INADDR_LOOPBACK) && remotePort == unsigned(m_port) &&
                    (state == 1 || state == 8))
                    ports.insert(uint16_t(localPort));
            }
            return ports;
        };
        const std::set<uint16_t> first = reading();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::set<uint16_t> second = reading();
        std::lock_guard<std::mutex> hold(m_portsLock);
        for (uint16_t port : second)
            if (first.count(port) && !m_ports.count(port)) return port;
        return 0;
    }

    void Steal() {
        Connection c;
        int taken = 0;
        while (!m_stop && m_stolenBeforeRefusal < 0) {
            if (!c.ssl) {
                const uint16_t port = GamesPort();
                if (port != 0) c = Open(0, port);
                if (!c.ssl) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                m_stolenPort = port;
            }
            bool kept = false;
            if (m_stolenFrom == std::chrono::steady_clock::time_point())
                m_stolenFrom = std::chrono::steady_clock::now();
            const int status = SignedRequest(c, kept);
            if (status == 200) ++taken;
            if (status == 429) {
                m_stolenUntil = std::chrono::steady_clock::now();
                m_stolenBeforeRefusal = taken;
            }
            if (!kept) Close(c);
        }
        Close(c);
    }

    const int m_port;
    const int m_holders;
    std::mutex m_portsLock;
    std::set<uint16_t> m_ports;  // the local ports of this program's connections from 127.0.0.1
    SSL_CTX* m_context = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_allHeld{false};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_refused{0};
    std::atomic<int> m_opened{0};
    std::atomic<int> m_stolenBeforeRefusal{-1};
    std::atomic<int> m_stolenPort{0};
    // The thief's own; read by others once m_stolenBeforeRefusal is set.
    std::chrono::steady_clock::time_point m_stolenFrom, m_stolenUntil;
    std::atomic<int> m_bindsRefused{0};
    std::thread m_spender;
    std::thread m_holder;
    std::thread m_thief;
};

}  // namespace wholeapp
