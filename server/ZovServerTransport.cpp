#include "ZovServerTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

#include "NuvLog.h"
#include "ZovServerRouter.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadChunk = 16 * 1024;
// Bytes read from one connection before the others get their turn.
constexpr size_t kReadBudget = 64 * 1024;
// A refused request's remaining bytes are read and dropped for this long
// (and up to this much) before the connection closes, so the client reads
// the refusal instead of a reset.
constexpr int kDrainMilliseconds = 1000;
constexpr size_t kDrainBytes = 1024 * 1024;
constexpr size_t kMaxChunkLine = 1024;
constexpr size_t kKeptBuffer = 64 * 1024;
// Requests one connection may carry before it is closed.
constexpr int kMaxRequestsPerConnection = 1000;

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

const char* StatusText(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 416:
            return "Range Not Satisfiable";
        case 431:
            return "Request Header Fields Too Large";
        default:
            return "Error";
    }
}

std::string AddressOf(const sockaddr_storage& address, int& port) {
    char text[INET6_ADDRSTRLEN] = "";
    port = 0;
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text));
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text));
        port = ntohs(v6->sin6_port);
    }
    return text;
}

}  // namespace

// One connection, as the connection thread sees it. The request being read is
// framed as its bytes arrive: first the head (up to the blank line), then the
// body its head announces, so that a request goes on only when it is whole.
struct ZovServerTransport::Connection {
    enum class State { kHandshake, kReading, kAnswering, kWriting, kDraining };

    uint64_t id = 0;
    int fd = -1;
    SSL* ssl = nullptr;
    std::string remoteAddress, localAddress;
    int remotePort = 0, localPort = 0;
    State state = State::kHandshake;
    bool wantsWrite = false;  // TLS needs the socket writable to go on
    bool wantsRead = false;   // ... or readable, while writing
    Clock::time_point deadline;
    int served = 0;

    std::string in;
    // The request being framed.
    bool started = false;  // a byte of it has arrived
    size_t headEnd = 0;    // past the blank line; 0 while the head is incomplete
    size_t scanned = 0;    // where the search for the blank line resumes
    bool chunked = false;
    size_t bodyLength = 0;  // with a length: the body's bytes
    size_t chunkAt = 0;     // chunked: the next chunk line
    size_t decoded = 0;     // chunked: the body's bytes so far
    bool trailers = false;  // chunked: the last chunk was read
    size_t trailerLines = 0;
    bool expectsContinue = false;

    std::string out;
    size_t sent = 0;
    bool closeAfter = false;
    size_t drained = 0;

    void NextRequest() {
        started = false;
        headEnd = scanned = bodyLength = chunkAt = decoded = trailerLines = 0;
        chunked = trailers = expectsContinue = false;
        sent = 0;
        // A large request or answer leaves no large buffer behind on a
        // connection kept alive.
        if (out.capacity() > kKeptBuffer) std::string().swap(out);
        out.clear();
        if (in.capacity() > kKeptBuffer && in.size() <= kKeptBuffer) std::string(in).swap(in);
    }
};

// A request already read whole, for the library's parser, and the answer it
// writes, for the connection thread to send.
class ZovServerTransport::BufferStream : public httplib::Stream {
public:
    explicit BufferStream(const Job& job) : m_job(job) {}

    bool is_readable() const override { return m_at < m_job.request.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        const size_t count = std::min(size, m_job.request.size() - m_at);
        std::memcpy(ptr, m_job.request.data() + m_at, count);
        m_at += count;
        return ssize_t(count);
    }
    ssize_t write(const char* ptr, size_t size) override {
        m_out.append(ptr, size);
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = m_job.remoteAddress;
        port = m_job.remotePort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = m_job.localAddress;
        port = m_job.localPort;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    std::string& Out() { return m_out; }

private:
    const Job& m_job;
    size_t m_at = 0;
    std::string m_out;
};

namespace {

// Runs each accepted socket's hand-over on the listening thread itself: the
// hand-over only queues the socket for the connection thread.
class InlineQueue : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

}  // namespace

ZovServerTransport::ZovServerTransport(X509* certificate, EVP_PKEY* key, size_t maxBodyBytes,
                                       const ZovServerLimits& limits)
    : m_maxBodyBytes(maxBodyBytes), m_limits(limits) {
    new_task_queue = [] { return new InlineQueue(); };
    set_payload_max_length(maxBodyBytes);
    // What the library tells clients of the connection's life.
    set_keep_alive_max_count(kMaxRequestsPerConnection);
    set_keep_alive_timeout(std::max(1, limits.idleMilliseconds / 1000));
    m_ssl = SSL_CTX_new(TLS_server_method());
    if (m_ssl) {
        SSL_CTX_set_min_proto_version(m_ssl, TLS1_2_VERSION);
        SSL_CTX_set_options(m_ssl, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
        SSL_CTX_set_mode(m_ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        // No session tickets: clients do not resume, and a ticket is bytes
        // the client did not ask for.
        SSL_CTX_set_num_tickets(m_ssl, 0);
        if (SSL_CTX_use_certificate(m_ssl, certificate) != 1 || SSL_CTX_use_PrivateKey(m_ssl, key) != 1 ||
            SSL_CTX_check_private_key(m_ssl) != 1) {
            SSL_CTX_free(m_ssl);
            m_ssl = nullptr;
        }
    }
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (!is_valid()) return;
    m_loop = std::thread([this] { Loop(); });
    for (size_t i = 0; i < std::max<size_t>(1, limits.workers); ++i)
        m_workers.emplace_back([this] { Work(); });
}

ZovServerTransport::~ZovServerTransport() {
    Close();
    if (m_ssl) SSL_CTX_free(m_ssl);
    if (m_wake >= 0) ::close(m_wake);
}

int ZovServerTransport::Bind(const std::string& host, int port) {
    if (port == 0)
        port = bind_to_any_port(host);
    else if (!bind_to_port(host, port))
        port = -1;
    // Listening again on the bound socket only sets its queue's depth.
    if (port > 0 && ::listen(svr_sock_, SOMAXCONN) != 0)
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "ZovServerTransport: the listening queue stays %d deep (%s)",
               CPPHTTPLIB_LISTEN_BACKLOG, std::strerror(errno));
    return port;
}

bool ZovServerTransport::is_valid() const {
    return m_ssl != nullptr && m_wake >= 0;
}

void ZovServerTransport::Close() {
    stop();
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_closing = true;
    }
    m_work.notify_all();
    Wake();
    if (m_loop.joinable()) m_loop.join();
    for (std::thread& worker : m_workers) {
        if (worker.joinable()) worker.join();
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    for (int fd : m_accepted) ::close(fd);
    m_accepted.clear();
}

void ZovServerTransport::Wake() {
    if (m_wake < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof(one));
}

bool ZovServerTransport::process_and_close_socket(socket_t sock) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_closing) {
            ::close(sock);
            return false;
        }
        m_accepted.push_back(sock);
    }
    Wake();
    return true;
}

void ZovServerTransport::Adopt(int fd) {
    sockaddr_storage peer{}, local{};
    socklen_t peerLength = sizeof(peer), localLength = sizeof(local);
    auto connection = std::make_unique<Connection>();
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
        ::close(fd);
        return;
    }
    connection->remoteAddress = AddressOf(peer, connection->remotePort);
    connection->localAddress = AddressOf(local, connection->localPort);
    size_t& fromAddress = m_perAddress[connection->remoteAddress];
    if (fromAddress >= m_limits.maxConnectionsPerAddress || m_connections.size() >= m_limits.maxConnections) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
               "ZovServer: a connection from %s was closed: %zu are open from there, %zu in all",
               connection->remoteAddress.c_str(), fromAddress, m_connections.size());
        if (fromAddress == 0) m_perAddress.erase(connection->remoteAddress);
        ::close(fd);
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    connection->ssl = SSL_new(m_ssl);
    if (!connection->ssl || SSL_set_fd(connection->ssl, fd) != 1) {
        if (connection->ssl) SSL_free(connection->ssl);
        if (fromAddress == 0) m_perAddress.erase(connection->remoteAddress);
        ::close(fd);
        return;
    }
    ++fromAddress;
    SSL_set_accept_state(connection->ssl);
    connection->fd = fd;
    connection->id = m_nextId++;
    connection->deadline = Clock::now() + std::chrono::milliseconds(m_limits.handshakeMilliseconds);
    Connection& adopted = *connection;
    m_connections.emplace(adopted.id, std::move(connection));
    Advance(adopted);
}

void ZovServerTransport::Loop() {
    std::vector<pollfd> polled;
    std::vector<Connection*> owners;
    for (;;) {
        std::vector<int> accepted;
        std::deque<Answer> answers;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (m_closing) break;
            accepted.swap(m_accepted);
            answers.swap(m_answers);
        }
        for (int fd : accepted) Adopt(fd);
        for (Answer& answer : answers) {
            const auto found = m_connections.find(answer.id);
            if (found == m_connections.end()) continue;
            Connection& connection = *found->second;
            connection.out = std::move(answer.bytes);
            connection.sent = 0;
            connection.closeAfter = answer.close || ++connection.served >= kMaxRequestsPerConnection;
            connection.state = Connection::State::kWriting;
            connection.deadline = Clock::now() + std::chrono::milliseconds(m_limits.writeMilliseconds);
            Advance(connection);
        }

        polled.assign(1, pollfd{m_wake, POLLIN, 0});
        owners.assign(1, nullptr);
        Clock::time_point next = Clock::now() + std::chrono::seconds(60);
        for (auto& [id, connection] : m_connections) {
            short events = 0;
            switch (connection->state) {
                case Connection::State::kAnswering:
                    break;
                case Connection::State::kWriting:
                    events = connection->wantsRead ? POLLIN : POLLOUT;
                    break;
                default:
                    events = connection->wantsWrite ? POLLOUT : POLLIN;
                    break;
            }
            if (events == 0) continue;
            polled.push_back(pollfd{connection->fd, events, 0});
            owners.push_back(connection.get());
            next = std::min(next, connection->deadline);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        const int ready = poll(polled.data(), polled.size(), int(std::clamp<int64_t>(wait + 1, 0, 60000)));
        if (ready < 0 && errno != EINTR) {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServer: poll failed: %s", std::strerror(errno));
            break;
        }
        if (ready > 0 && (polled[0].revents & POLLIN)) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(m_wake, &count, sizeof(count));
        }
        for (size_t i = 1; ready > 0 && i < polled.size(); ++i) {
            if (polled[i].revents != 0) Advance(*owners[i]);
        }
        const Clock::time_point now = Clock::now();
        for (auto& [id, connection] : m_connections) {
            if (connection->fd >= 0 && connection->state != Connection::State::kAnswering &&
                now >= connection->deadline)
                Expire(*connection);
        }
        for (auto at = m_connections.begin(); at != m_connections.end();) {
            if (at->second->fd < 0)
                at = m_connections.erase(at);
            else
                ++at;
        }
    }
    for (auto& [id, connection] : m_connections) Drop(*connection);
    m_connections.clear();
}

void ZovServerTransport::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_work.wait(lock, [this] { return m_closing || !m_jobs.empty(); });
            if (m_closing) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        BufferStream stream(job);
        bool closed = false;
        const bool answered = process_request(stream, false, closed, nullptr);
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_answers.push_back(Answer{job.id, std::move(stream.Out()), closed || !answered});
        }
        Wake();
    }
}

void ZovServerTransport::Advance(Connection& connection) {
    switch (connection.state) {
        case Connection::State::kHandshake:
            Handshake(connection);
            break;
        case Connection::State::kReading:
            Read(connection);
            break;
        case Connection::State::kWriting:
            Write(connection);
            break;
        case Connection::State::kDraining:
            Drain(connection);
            break;
        case Connection::State::kAnswering:
            break;
    }
}

void ZovServerTransport::Handshake(Connection& connection) {
    ERR_clear_error();
    const int result = SSL_accept(connection.ssl);
    if (result == 1) {
        connection.wantsWrite = false;
        connection.state = Connection::State::kReading;
        connection.deadline = Clock::now() + std::chrono::milliseconds(m_limits.idleMilliseconds);
        Read(connection);
        return;
    }
    const int error = SSL_get_error(connection.ssl, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        connection.wantsWrite = error == SSL_ERROR_WANT_WRITE;
        return;
    }
    Drop(connection);
}

void ZovServerTransport::Read(Connection& connection) {
    connection.wantsWrite = false;
    char buffer[kReadChunk];
    size_t taken = 0;
    while (taken < kReadBudget) {
        ERR_clear_error();
        const int count = SSL_read(connection.ssl, buffer, int(sizeof(buffer)));
        if (count > 0) {
            connection.in.append(buffer, size_t(count));
            taken += size_t(count);
            // Frame as the bytes come, so that a request too large is
            // refused before the rest of it is read.
            Frame(connection);
            if (connection.state != Connection::State::kReading) return;
            continue;
        }
        const int error = SSL_get_error(connection.ssl, count);
        if (error == SSL_ERROR_WANT_READ) break;
        if (error == SSL_ERROR_WANT_WRITE) {
            connection.wantsWrite = true;
            break;
        }
        Drop(connection);  // closed by the client, or broken
        return;
    }
    Frame(connection);
}

// Frames the request in connection.in: hands it to a worker when it is whole,
// refuses it as soon as it breaks a bound.
void ZovServerTransport::Frame(Connection& connection) {
    std::string& in = connection.in;
    const auto now = Clock::now();
    if (connection.headEnd == 0) {
        // Blank lines before a request are allowed and skipped.
        size_t lead = 0;
        while (lead < in.size() && (in[lead] == '\r' || in[lead] == '\n')) ++lead;
        if (lead > 0) {
            in.erase(0, lead);
            connection.scanned = 0;
        }
        if (in.empty()) return;
        if (!connection.started) {
            connection.started = true;
            connection.deadline = now + std::chrono::milliseconds(m_limits.headMilliseconds);
        }
        const size_t from = connection.scanned > 3 ? connection.scanned - 3 : 0;
        const size_t end = in.find("\r\n\r\n", from);
        if (end == std::string::npos || end + 4 > m_limits.maxHeadBytes) {
            connection.scanned = in.size();
            if (in.size() > m_limits.maxHeadBytes || end != std::string::npos)
                Refuse(connection, 431, "the request head is too large");
            return;
        }
        connection.headEnd = end + 4;
        // The header lines: their count, and the framing of the body.
        const std::string_view head(in.data(), end + 2);
        if (head.find('\0') != std::string_view::npos) {
            Refuse(connection, 400, "the request head holds a NUL byte");
            return;
        }
        size_t lines = 0, lengths = 0, codings = 0;
        bool lengthValid = true;
        // Lines the library is not to see (Range, Expect): where, how long.
        std::vector<std::pair<size_t, size_t>> dropped;
        for (size_t at = head.find("\r\n") + 2; at < head.size();) {
            const size_t stop = head.find("\r\n", at);
            const std::string_view line = head.substr(at, stop - at);
            at = stop + 2;
            if (++lines > m_limits.maxHeaderCount) {
                Refuse(connection, 431, "the request has too many header lines");
                return;
            }
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            const std::string_view name = line.substr(0, colon);
            const std::string_view value = Trim(line.substr(colon + 1));
            if (EqualsNoCase(name, "Content-Length")) {
                ++lengths;
                size_t length = 0;
                lengthValid = !value.empty() && value.size() <= 18;
                for (char c : value) {
                    lengthValid = lengthValid && c >= '0' && c <= '9';
                    length = length * 10 + size_t(c - '0');
                }
                connection.bodyLength = length;
            } else if (EqualsNoCase(name, "Transfer-Encoding")) {
                ++codings;
                connection.chunked = EqualsNoCase(value, "chunked");
            } else if (EqualsNoCase(name, "Range")) {
                if (value.find(',') != std::string_view::npos) {
                    Refuse(connection, 416, "byte ranges are not served");
                    return;
                }
                dropped.push_back({at - line.size() - 2, line.size() + 2});
            } else if (EqualsNoCase(name, "Expect")) {
                // Answered here, once the head is read.
                connection.expectsContinue = EqualsNoCase(value, "100-continue");
                dropped.push_back({at - line.size() - 2, line.size() + 2});
            }
        }
        if (lengths > 1 || codings > 1 || (lengths && codings) || (codings && !connection.chunked) ||
            !lengthValid) {
            Refuse(connection, 400, "the body's framing is not understood");
            return;
        }
        // One range is not served either: the answer is the whole content
        // (which the library would otherwise cut, and still call whole).
        for (auto line = dropped.rbegin(); line != dropped.rend(); ++line) {
            in.erase(line->first, line->second);
            connection.headEnd -= line->second;
        }
        if (!connection.chunked && connection.bodyLength > m_maxBodyBytes) {
            Refuse(connection, 413, "the body is too large");
            return;
        }
        connection.chunkAt = connection.headEnd;
        connection.deadline = now + std::chrono::milliseconds(m_limits.bodyMilliseconds);
        if (connection.expectsContinue && in.size() == connection.headEnd) {
            // The client waits for a word before it sends the body.
            static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            ERR_clear_error();
            SSL_write(connection.ssl, kContinue, int(sizeof(kContinue) - 1));
        }
    }
    size_t whole = 0;
    if (!connection.chunked) {
        if (in.size() < connection.headEnd + connection.bodyLength) return;
        whole = connection.headEnd + connection.bodyLength;
    } else {
        // Walks the chunks that have arrived; the body's size is known from
        // each chunk's line, before its bytes are read.
        for (;;) {
            const size_t stop = in.find("\r\n", connection.chunkAt);
            if (stop == std::string::npos) {
                if (in.size() - connection.chunkAt > kMaxChunkLine) {
                    Refuse(connection, 400, "a chunk's line is too long");
                    return;
                }
                return;
            }
            if (connection.trailers) {
                // Trailer lines up to a blank one; they count with the head.
                if (stop == connection.chunkAt) {
                    whole = stop + 2;
                    break;
                }
                connection.chunkAt = stop + 2;
                if (++connection.trailerLines > m_limits.maxHeaderCount) {
                    Refuse(connection, 431, "the request has too many trailer lines");
                    return;
                }
                continue;
            }
            size_t size = 0;
            size_t digits = 0;
            for (size_t at = connection.chunkAt; at < stop; ++at, ++digits) {
                const char c = in[at];
                int value = -1;
                if (c >= '0' && c <= '9') value = c - '0';
                if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
                if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
                if (value < 0) break;
                if (digits >= 8) {
                    Refuse(connection, 413, "the body is too large");
                    return;
                }
                size = size * 16 + size_t(value);
            }
            if (digits == 0) {
                Refuse(connection, 400, "a chunk's size is not a number");
                return;
            }
            if (size == 0) {
                connection.trailers = true;
                connection.chunkAt = stop + 2;
                continue;
            }
            connection.decoded += size;
            if (connection.decoded > m_maxBodyBytes ||
                in.size() - connection.headEnd > 2 * m_maxBodyBytes + 64 * 1024) {
                Refuse(connection, 413, "the body is too large");
                return;
            }
            if (in.size() < stop + 2 + size + 2) {
                connection.decoded -= size;  // counted again once it is whole
                return;
            }
            if (in.compare(stop + 2 + size, 2, "\r\n") != 0) {
                Refuse(connection, 400, "a chunk does not end where its size says");
                return;
            }
            connection.chunkAt = stop + 2 + size + 2;
        }
    }
    Job job{connection.id,         in.substr(0, whole),     connection.remoteAddress,
            connection.remotePort, connection.localAddress, connection.localPort};
    in.erase(0, whole);
    connection.state = Connection::State::kAnswering;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_work.notify_one();
}

void ZovServerTransport::Refuse(Connection& connection, int status, const char* message) {
    const std::string body = ZovErrorBody(status, message);
    connection.out = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) +
                     "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body;
    connection.sent = 0;
    connection.closeAfter = true;
    connection.in.clear();
    connection.state = Connection::State::kWriting;
    connection.deadline = Clock::now() + std::chrono::milliseconds(m_limits.writeMilliseconds);
    Write(connection);
}

void ZovServerTransport::Write(Connection& connection) {
    connection.wantsRead = false;
    while (connection.sent < connection.out.size()) {
        ERR_clear_error();
        const int count = SSL_write(connection.ssl, connection.out.data() + connection.sent,
                                    int(std::min<size_t>(connection.out.size() - connection.sent, 1 << 20)));
        if (count > 0) {
            connection.sent += size_t(count);
            continue;
        }
        const int error = SSL_get_error(connection.ssl, count);
        if (error == SSL_ERROR_WANT_WRITE) return;
        if (error == SSL_ERROR_WANT_READ) {
            connection.wantsRead = true;
            return;
        }
        Drop(connection);
        return;
    }
    Finish(connection);
}

// The answer is sent: the connection waits for its next request, or closes.
void ZovServerTransport::Finish(Connection& connection) {
    if (connection.closeAfter) {
        ERR_clear_error();
        SSL_shutdown(connection.ssl);
        ::shutdown(connection.fd, SHUT_WR);
        connection.state = Connection::State::kDraining;
        connection.drained = 0;
        connection.deadline = Clock::now() + std::chrono::milliseconds(kDrainMilliseconds);
        Drain(connection);
        return;
    }
    connection.NextRequest();
    connection.state = Connection::State::kReading;
    connection.deadline = Clock::now() + std::chrono::milliseconds(m_limits.idleMilliseconds);
    // Bytes of the next request may be here already, in the buffer or
    // decrypted inside TLS where no poll sees them.
    Read(connection);
}

void ZovServerTransport::Drain(Connection& connection) {
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t count = ::recv(connection.fd, buffer, sizeof(buffer), 0);
        if (count > 0) {
            connection.drained += size_t(count);
            if (connection.drained > kDrainBytes) break;
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        break;
    }
    Drop(connection);
}

void ZovServerTransport::Expire(Connection& connection) {
    if (connection.state == Connection::State::kReading && connection.started) {
        Refuse(connection, 408,
               connection.headEnd ? "the request's body did not arrive in time"
                                  : "the request's head did not arrive in time");
        return;
    }
    Drop(connection);
}

void ZovServerTransport::Drop(Connection& connection) {
    if (connection.fd < 0) return;
    if (connection.ssl) SSL_free(connection.ssl);
    connection.ssl = nullptr;
    ::close(connection.fd);
    connection.fd = -1;
    const auto count = m_perAddress.find(connection.remoteAddress);
    if (count != m_perAddress.end() && --count->second == 0) m_perAddress.erase(count);
}
