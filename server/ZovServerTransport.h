// The server's connections: TLS, the bounds every request meets before any
// work, and the hand-over of whole requests to the HTTP library's parser and
// routing. One thread holds every connection without blocking on any of
// them (a slow or silent client costs a socket, not a thread); a request
// goes to a worker only once it is whole and within bounds, and its answer is
// sent back by the connection thread.
//
//     ZovServerTransport http(certificate, key, maxBodyBytes, limits);
//     http.Post(".*", handler);            // httplib's routing, as ever
//     const int port = http.Bind("127.0.0.1", 0);     // 0: any free port
//     std::thread listening([&] { http.listen_after_bind(); });
//     ...
//     http.Close();                         // closes every connection, joins
//
// A request is read here, once (ZovRequestReader: its rules and refusals),
// and the library parses only the request rebuilt from that reading. Each
// refusal is answered with the server's JSON error body and closes the
// connection: 400, 413, 416 and 431 as the reader says, 408 a request head or
// body that does not arrive within its deadline, 503 a request that finds the
// server busy (below). A TLS handshake that does not end within its deadline
// is closed without an answer.
//
// No client can keep another out, whatever address they share. A connection
// is served (maxConnectionsPerAddress from one address, maxConnections in
// all) from its first whole request head on; before that, in its handshake
// and first head, it waits among at most maxConnections others, the one
// idle longest closed for a newcomer beyond that (only with none idle is the
// newcomer closed unanswered). With the places all taken, a whole head takes
// the place of a connection kept alive between requests, or of one idle
// longest on an unfinished request (told 503), or is answered 503.
// Unfinished bodies hold at most maxHeldBytes in all (503 beyond). A
// kept-alive connection is closed after idleMilliseconds without a request,
// and after its 1,000th answer, which says "Connection: close".
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZovRequestReader.h"
#include "ZovServer.h"

class ZovServerTransport : public httplib::Server {
public:
    ZovServerTransport(X509* certificate, EVP_PKEY* key, size_t maxBodyBytes, const ZovServerLimits& limits);
    ~ZovServerTransport() override;
    ZovServerTransport(const ZovServerTransport&) = delete;
    ZovServerTransport& operator=(const ZovServerTransport&) = delete;

    bool is_valid() const override;
    // Binds and listens as the library does (port 0: any free one), with a
    // queue of connections not yet accepted as deep as the system allows
    // instead of the library's five: a burst of a game's requests while the
    // listening thread waits for a core would fill that, and the kernel
    // drops the connections beyond it until their clients try again a
    // second later. The port, or -1.
    int Bind(const std::string& host, int port);
    // Stops listening, closes every open connection whatever its state and
    // waits for the requests being answered; idempotent.
    void Close();

private:
    struct Connection;
    // Where a connection counts: among those served (at most
    // maxConnectionsPerAddress from one address, maxConnections in all), or
    // among those in their handshakes and first heads (at most
    // maxConnections); a connection being refused counts nowhere.
    enum class Place { kNone, kServed, kWaiting };
    struct Job {
        uint64_t id;
        std::string request;
        std::string remoteAddress;
        int remotePort;
        std::string localAddress;
        int localPort;
        bool last;  // the connection's last request
    };
    struct Answer {
        uint64_t id;
        std::string bytes;
        bool close;
    };
    class BufferStream;

    // The listening thread's hand-over of an accepted socket.
    bool process_and_close_socket(socket_t sock) override;

    void Loop();
    void Work();
    void Wake();
    void Adopt(int fd);
    bool HasRoom(const std::string& address) const;
    void Count(Connection& connection, Place place);
    void Release(Connection& connection);
    Connection* LongestIdle(Place place, const std::string* address);
    void Yield(Connection& connection);
    bool Serve(Connection& connection);
    void Hold(Connection& connection);
    void Advance(Connection& connection);
    void Handshake(Connection& connection);
    void Read(Connection& connection);
    void Frame(Connection& connection);
    void Write(Connection& connection);
    void Drain(Connection& connection);
    void Refuse(Connection& connection, int status, const char* message);
    void Expire(Connection& connection);
    void Finish(Connection& connection);
    void Drop(Connection& connection);

    size_t m_maxBodyBytes;
    ZovServerLimits m_limits;
    SSL_CTX* m_ssl = nullptr;
    int m_wake = -1;
    std::thread m_loop;
    std::vector<std::thread> m_workers;

    std::mutex m_mutex;  // guards everything below it
    std::condition_variable m_work;
    bool m_closing = false;
    std::vector<int> m_accepted;
    std::deque<Job> m_jobs;
    std::deque<Answer> m_answers;

    // The connection thread's own.
    std::map<uint64_t, std::unique_ptr<Connection>> m_connections;
    std::map<std::string, size_t> m_perAddress;  // connections served, by address
    size_t m_served = 0;
    size_t m_waiting = 0;
    size_t m_held = 0;  // bytes of unfinished request bodies
    uint64_t m_nextId = 1;
};
