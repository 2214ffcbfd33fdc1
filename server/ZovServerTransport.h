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
// What the library bounds itself stays with it (the request line's length,
// one header line's length, a Content-Length above the body limit); the rest
// is bounded here, each refusal answered with the server's JSON error body:
//   - 413 a body (with a length or chunked) above ZovServerOptions::maxBodyBytes,
//   - 431 a request head above maxHeadBytes or with more than maxHeaderCount
//     header lines,
//   - 416 more than one byte range (one is ignored: answers are whole),
//   - 400 a body framed twice or in a coding other than chunked,
//   - 408 a request head or body that does not arrive within its deadline;
//   a TLS handshake that does not end within its deadline, and a connection
//   beyond maxConnectionsPerAddress (or maxConnections) from one address,
//   are closed without an answer.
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
    struct Job {
        uint64_t id;
        std::string request;
        std::string remoteAddress;
        int remotePort;
        std::string localAddress;
        int localPort;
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
    std::map<std::string, size_t> m_perAddress;
    uint64_t m_nextId = 1;
};
