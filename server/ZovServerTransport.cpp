#include "ZovServerTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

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
constexpr size_t kKeptBuffer = 64 * 1024;
// Requests one connection may carry; the last answer says the connection
// closes.
constexpr int kMaxRequestsPerConnection = 1000;
// With the places of the connections served all taken, one that has waited
// this long since its handshake or last answer for the rest of a request
// gives its place up to a newcomer whose request head is whole, as does one
// whose answer's write has been blocked this long (its client does not read).
// A younger one keeps it (it may be a good client's, a moment from its
// request's end).
constexpr auto kIdleBeforeYielding = std::chrono::milliseconds(500);
// One kept alive between requests keeps its place this long after its last
// answer: a client's next request may be on its way.
constexpr auto kKeptAliveBeforeYielding = std::chrono::milliseconds(1000);
// Accepted sockets taken on in one turn of the connection thread: a flood of
// them waits its turn behind the connections already open, whose requests go
// on between batches.
constexpr size_t kAdoptedPerTurn = 64;
// Of the server's share of the open-file limit, what its other files may
// need (its database and journal, the listening socket, the certificate's
// files as they are read, the log); the rest is its clients' sockets.
constexpr size_t kOtherFiles = 32;
// Sockets waiting, in their handshakes and first heads or to be taken on,
// however large the open-file limit.
constexpr size_t kMaxWaitingSockets = 1024;
// A poll that fails for another reason than the open-file limit (no memory
// for it) is tried again after this, its error logged at most once a second.
constexpr auto kPollRetry = std::chrono::milliseconds(10);

// Set on a worker thread while it answers the own game's request.
thread_local bool t_answeringOwnClient = false;

const char* StatusText(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 431:
            return "Request Header Fields Too Large";
        case 503:
            return "Service Unavailable";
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

bool IsLoopback(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address.ss_family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    return false;
}

// The own game's connection closed, and why: a warning when the server
// closed it for a fault or a deadline, else only in the full log.
void LogOwnClose(int port, const char* cause, bool fault) {
    NuvLog(LOGCHANNEL_NETWORK, fault ? LOGTYPE_WARN : LOGTYPE_INFO,
           "ZovServerTransport: the game's connection from port %d closed: %s", port, cause);
}

size_t OpenFileLimit() {
    rlimit files{};
    return getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
               ? size_t(files.rlim_cur)
               : std::numeric_limits<size_t>::max();
}

ZovRefusalLog::Kind KindOf(int status) {
    switch (status) {
        case 503:
            return ZovRefusalLog::kBusy;
        case 408:
            return ZovRefusalLog::kTimedOut;
        default:
            return ZovRefusalLog::kMalformed;
    }
}

}  // namespace

// One connection, as the connection thread sees it. Its request is read as
// its bytes arrive, and goes on only when it is whole.
struct ZovServerTransport::Connection {
    enum class State { kHandshake, kReading, kAnswering, kWriting, kDraining };
    explicit Connection(ZovRequestReader requestReader) : reader(std::move(requestReader)) {}

    uint64_t id = 0;
    int fd = -1;
    SSL* ssl = nullptr;
    std::string remoteAddress, localAddress;
    int remotePort = 0, localPort = 0;
    State state = State::kHandshake;
    Place place = Place::kNone;
    bool wantsWrite = false;  // TLS needs the socket writable to go on
    bool wantsRead = false;   // ... or readable, while writing
    Clock::time_point deadline;
    // Since when the connection waits for a request: since it came, its
    // handshake ended or its last answer was sent.
    Clock::time_point idleSince;
    int served = 0;
    bool own = false;  // the own game's (Place::kOwn)
    // The client sent a request before reading the answer to the one before.
    bool pipelined = false;
    // Its place was given up while a request was being answered: once the
    // answer is written, the connection closes (a next request told 503).
    bool yielding = false;
    // The answer's write waits for the client to read, since blockedSince.
    bool blocked = false;
    Clock::time_point blockedSince;

    std::string in;
    ZovRequestReader reader;
    size_t held = 0;  // the bytes of an unfinished body counted in m_held

    std::string out;
    size_t sent = 0;
    bool closeAfter = false;
    size_t drained = 0;

    void NextRequest() {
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

// The budget of sockets: the server's share of the open-file limit, less
// its other files, and never more than maxConnections + kMaxWaitingSockets; a
// third each for the connections served, those in their handshakes and first
// heads, and those waiting to be taken on (the rest, and any room the places
// leave, for connections being refused), the totals given shrinking to fit.
// Those waiting, in their handshakes or to be taken on, are at most
// kMaxWaitingSockets together.
ZovServerTransport::Budget ZovServerTransport::BudgetFor(size_t openFileLimit,
                                                         const ZovServerLimits& limits) {
    Budget budget;
    const size_t share = openFileLimit / std::max<size_t>(1, limits.openFileShare);
    budget.sockets =
        std::min(share > kOtherFiles ? share - kOtherFiles : 0, limits.maxConnections + kMaxWaitingSockets);
    const size_t third = budget.sockets / 3;
    budget.maxConnections = std::max<size_t>(1, std::min(limits.maxConnections, third));
    budget.maxConnectionsPerAddress = std::min(limits.maxConnectionsPerAddress, budget.maxConnections);
    budget.maxWaiting = std::max<size_t>(1, std::min({limits.maxConnections, third, kMaxWaitingSockets / 2}));
    budget.maxWaitingPerAddress = std::min(limits.maxWaitingPerAddress, budget.maxWaiting);
    budget.queued = std::max<size_t>(1, std::min(third, kMaxWaitingSockets - budget.maxWaiting));
    return budget;
}

void ZovServerTransport::Apply(const Budget& budget) {
    m_budget = budget;
    m_limits.maxConnections = budget.maxConnections;
    m_limits.maxConnectionsPerAddress = budget.maxConnectionsPerAddress;
    m_maxWaiting = budget.maxWaiting;
    m_limits.maxWaitingPerAddress = budget.maxWaitingPerAddress;
}

namespace {

// Whether the TLS error just met is the peer's end of the connection (a
// client that closed its socket without a closing alert, as a game that
// quits does), not a broken stream.
bool EndedByPeer() {
    return ERR_GET_REASON(ERR_peek_last_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
}

std::string BudgetProblem(size_t openFileLimit, const ZovServerLimits& limits) {
    const size_t sockets = ZovServerTransport::BudgetFor(openFileLimit, limits).sockets;
    if (sockets >= ZovServerTransport::kMinSockets) return std::string();
    return "an open-file limit of " + std::to_string(openFileLimit) + " leaves the server " +
           std::to_string(sockets) + " sockets for its clients, fewer than the " +
           std::to_string(ZovServerTransport::kMinSockets) + " it needs (a limit of " +
           std::to_string((ZovServerTransport::kMinSockets + kOtherFiles) *
                          std::max<size_t>(1, limits.openFileShare)) +
           " or more: ulimit -n)";
}

}  // namespace

std::string ZovServerTransport::OpenFileProblem(const ZovServerLimits& limits) {
    return BudgetProblem(OpenFileLimit(), limits);
}

size_t ZovServerTransport::ReadOpenFileLimit() const {
    return m_seams.openFileLimit ? m_seams.openFileLimit() : OpenFileLimit();
}

ZovServerTransport::ZovServerTransport(
    X509* certificate, EVP_PKEY* key, size_t maxBodyBytes, const ZovServerLimits& limits,
    std::function<bool(const sockaddr* peer, socklen_t length)> isOwnClient,
    std::function<void(const std::string& fault)> onFault, Seams seams)
    : m_maxBodyBytes(maxBodyBytes),
      m_given(limits),
      m_limits(limits),
      m_isOwnClient(std::move(isOwnClient)),
      m_onFault(std::move(onFault)),
      m_seams(std::move(seams)) {
    // The budget of the open-file limit as the server starts.
    m_startLimit = m_openFileLimit = ReadOpenFileLimit();
    Apply(BudgetFor(m_openFileLimit, limits));
    m_problem = BudgetProblem(m_openFileLimit, limits);
    if (!m_problem.empty()) return;
    NuvLog(
        LOGCHANNEL_NETWORK, LOGTYPE_INFO,
        "ZovServerTransport: at most %zu sockets open (%zu served, %zu in their handshakes, %zu waiting to "
        "be taken on), of an open-file limit of %zu",
        m_budget.sockets, m_limits.maxConnections, m_maxWaiting, m_budget.queued, m_openFileLimit);
    new_task_queue = [] { return new InlineQueue(); };
    // The port is the server's alone: SO_REUSEADDR lets it listen again at
    // once after a restart, but not beside another listener, as the library's
    // own choice (SO_REUSEPORT) would, sharing the clients between the two.
    set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    set_payload_max_length(maxBodyBytes);
    // What the library tells clients of the connection's life.
    set_keep_alive_max_count(kMaxRequestsPerConnection);
    set_keep_alive_timeout(std::max(1, limits.idleMilliseconds / 1000));
    m_ssl = SSL_CTX_new(TLS_server_method());
    if (m_ssl) {
        SSL_CTX_set_min_proto_version(m_ssl, TLS1_2_VERSION);
        SSL_CTX_set_options(m_ssl, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
        // An idle connection holds no TLS buffers.
        SSL_CTX_set_mode(m_ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                                    SSL_MODE_RELEASE_BUFFERS);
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
    if (!m_ssl) m_problem = "the TLS set-up failed";
    if (m_wake < 0) m_problem = std::string("no event descriptor: ") + std::strerror(errno);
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

bool ZovServerTransport::AnsweringOwnClient() {
    return t_answeringOwnClient;
}

bool ZovServerTransport::is_valid() const {
    return m_ssl != nullptr && m_wake >= 0 && m_budget.sockets >= kMinSockets;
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
    for (const auto& [order, queued] : m_accepted) ::close(queued.fd);
    for (int fd : m_acceptedOwn) ::close(fd);
    m_others -= m_accepted.size();
    m_accepted.clear();
    m_queuedFrom.clear();
    m_acceptedOwn.clear();
}

void ZovServerTransport::Wake() {
    if (m_wake < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof(one));
}

// Whose a socket is, the own game's or another's, is decided here, before it
// waits: the own game's are outside the budget and all taken on in the next
// turn. Past the budget, or with the sockets waiting to be taken on at their
// share, one of the addresses that hold the most waiting sockets (queued and
// in their handshakes, the newcomer counted) makes way: the longest-waiting
// of their queued sockets, or the newcomer, only when its own address holds
// more than any other (never on a tie), so that the listening queue goes on
// draining whatever comes and a client beside a flood keeps its place.
bool ZovServerTransport::process_and_close_socket(socket_t sock) {
    sockaddr_storage peer{};
    socklen_t length = sizeof(peer);
    const bool named = getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
    const bool own = m_isOwnClient && named && IsLoopback(peer) &&
                     m_isOwnClient(reinterpret_cast<const sockaddr*>(&peer), length);
    int port = 0;
    const std::string address = named && !own ? AddressOf(peer, port) : std::string();
    int refused = -1;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_closing) {
            ::close(sock);
            return false;
        }
        if (own) {
            m_acceptedOwn.push_back(sock);
        } else if (m_others < m_budget.sockets && m_accepted.size() < m_budget.queued) {
            Queue(sock, address);
            ++m_others;
        } else {
            refused = UnqueueLongest(Busiest(address, true));
            if (refused < 0)
                refused = sock;
            else
                Queue(sock, address);
        }
    }
    if (refused >= 0) {
        ::close(refused);
        m_refusals.Count(ZovRefusalLog::kNoRoom);
        if (refused == sock) return true;
    }
    Wake();
    return true;
}

void ZovServerTransport::CloseSocket(int fd, bool own) {
    ::close(fd);
    if (own) return;
    std::lock_guard<std::mutex> guard(m_mutex);
    --m_others;
}

void ZovServerTransport::Queue(int fd, const std::string& address) {
    const uint64_t order = m_nextQueued++;
    m_accepted.emplace(order, Queued{fd, address});
    m_queuedFrom[address].push_back(order);
}

int ZovServerTransport::Unqueue(const std::string& address) {
    const auto from = m_queuedFrom.find(address);
    if (from == m_queuedFrom.end()) return -1;
    const uint64_t order = from->second.front();
    from->second.pop_front();
    if (from->second.empty()) m_queuedFrom.erase(from);
    const auto at = m_accepted.find(order);
    const int fd = at->second.fd;
    m_accepted.erase(at);
    return fd;
}

int ZovServerTransport::UnqueueLongest(const std::vector<std::string>& addresses) {
    const std::string* longest = nullptr;
    uint64_t first = 0;
    for (const std::string& address : addresses) {
        const auto from = m_queuedFrom.find(address);
        if (from == m_queuedFrom.end() || (longest && from->second.front() >= first)) continue;
        longest = &address;
        first = from->second.front();
    }
    return longest ? Unqueue(*longest) : -1;
}

// Among the addresses with sockets queued (queuedOnly) or with connections in
// their handshakes and first heads: those holding the most of both together.
// The newcomer's own (the newcomer counted) only when it holds strictly more
// than any other, or ties holding some already: a newcomer is never the one
// to make way on a tie.
std::vector<std::string> ZovServerTransport::Busiest(const std::string& newcomer, bool queuedOnly) {
    const auto held = [&](const std::string& address) {
        const auto queued = m_queuedFrom.find(address);
        const auto waiting = m_waitingFrom.find(address);
        return (queued == m_queuedFrom.end() ? 0 : queued->second.size()) +
               (waiting == m_waitingFrom.end() ? 0 : waiting->second);
    };
    std::vector<std::string> busiest;
    size_t most = 0;
    const auto consider = [&](const std::string& address) {
        if (address == newcomer) return;
        const size_t count = held(address);
        if (count > most) {
            most = count;
            busiest.clear();
        }
        if (count == most) busiest.push_back(address);
    };
    if (queuedOnly) {
        for (const auto& [address, orders] : m_queuedFrom) consider(address);
    } else {
        for (const auto& [address, count] : m_waitingFrom) consider(address);
    }
    const size_t own = held(newcomer) + 1;
    if (own > most) return {newcomer};
    // In order (the maps'), for a look-up by halves.
    if (own == most && own > 1)
        busiest.insert(std::lower_bound(busiest.begin(), busiest.end(), newcomer), newcomer);
    return busiest;
}

namespace {

// Bytes from the client that the server has not read yet.
bool Unread(int fd, SSL* ssl) {
    pollfd waiting{fd, POLLIN, 0};
    return SSL_pending(ssl) > 0 || poll(&waiting, 1, 0) > 0;
}

// The client has hung up: it has ended its side of the connection (or reset
// it), whatever bytes of its own still wait to be read. Nothing it sends can
// follow, so nothing it sent before is owed an answer: a handshake cannot
// end, a request half sent cannot come whole.
bool HungUp(int fd) {
    pollfd ended{fd, POLLRDHUP, 0};
    return poll(&ended, 1, 0) > 0 && (ended.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace

void ZovServerTransport::Adopt(int fd, bool own) {
    sockaddr_storage peer{}, local{};
    socklen_t peerLength = sizeof(peer), localLength = sizeof(local);
    auto connection = std::make_unique<Connection>(
        ZovRequestReader(m_limits.maxHeadBytes, m_limits.maxHeaderCount, m_maxBodyBytes));
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
        if (own) LogOwnClose(0, "its addresses could not be read", true);
        CloseSocket(fd, own);
        return;
    }
    // A client that has hung up while it waited to be taken on (a flood's
    // socket, silent or after its greeting) is owed nothing: it costs no
    // handshake, takes no place and makes nobody else give one up.
    if (HungUp(fd)) {
        if (own) {
            int port = 0;
            AddressOf(peer, port);
            LogOwnClose(port, "the game hung up before it was taken on", false);
        }
        CloseSocket(fd, own);
        return;
    }
    connection->remoteAddress = AddressOf(peer, connection->remotePort);
    connection->localAddress = AddressOf(local, connection->localPort);
    // The own game's connection was known by its whole address as it was
    // accepted. Any other, whatever its port, is another local client's.
    connection->own = own;
    // A newcomer waits among the others in their handshakes and first heads
    // until its request head is whole. Beyond their bounds, the one that has
    // waited longest makes way for it: from its address when that is what is
    // full, else from the addresses that hold the most of them (the newcomer
    // counted; its own only when it holds more than any other, or ties
    // holding some already), so that a flood's newcomers take the flood's
    // places, not a lone client's.
    if (!connection->own) {
        const auto from = m_waitingFrom.find(connection->remoteAddress);
        const bool addressFull = from != m_waitingFrom.end() && from->second >= m_limits.maxWaitingPerAddress;
        if (addressFull || m_waiting >= m_maxWaiting) {
            std::vector<std::string> addresses{connection->remoteAddress};
            if (!addressFull) {
                std::lock_guard<std::mutex> guard(m_mutex);
                addresses = Busiest(connection->remoteAddress, false);
            }
            Connection* longest = LongestWaiting(&addresses);
            if (!longest) longest = LongestWaiting(nullptr);
            if (longest) Yield(*longest, ZovRefusalLog::kMadeWay);
        }
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    connection->ssl = SSL_new(m_ssl);
    if (!connection->ssl || SSL_set_fd(connection->ssl, fd) != 1) {
        if (connection->ssl) SSL_free(connection->ssl);
        if (own) LogOwnClose(connection->remotePort, "no TLS state could be made for it", true);
        CloseSocket(fd, own);
        return;
    }
    SSL_set_accept_state(connection->ssl);
    connection->fd = fd;
    connection->id = m_nextId++;
    connection->idleSince = Clock::now();
    connection->deadline = connection->idleSince + Deadline(*connection, m_limits.handshakeMilliseconds);
    Count(*connection, connection->own ? Place::kOwn : Place::kWaiting);
    Connection& adopted = *connection;
    m_connections.emplace(adopted.id, std::move(connection));
    Advance(adopted);
}

bool ZovServerTransport::HasRoom(const std::string& address) const {
    const auto count = m_perAddress.find(address);
    return m_served < m_limits.maxConnections &&
           (count == m_perAddress.end() || count->second < m_limits.maxConnectionsPerAddress);
}

std::chrono::milliseconds ZovServerTransport::Deadline(const Connection& connection, int milliseconds) const {
    return std::chrono::milliseconds(connection.own ? std::max(milliseconds, m_limits.ownMilliseconds)
                                                    : milliseconds);
}

void ZovServerTransport::Count(Connection& connection, Place place) {
    Release(connection);
    connection.place = place;
    if (place == Place::kServed) {
        ++m_perAddress[connection.remoteAddress];
        ++m_served;
    } else if (place == Place::kWaiting) {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_waitingFrom[connection.remoteAddress];
        ++m_waiting;
    }
}

void ZovServerTransport::Release(Connection& connection) {
    const auto release = [&](std::map<std::string, size_t>& counts, size_t& total) {
        const auto count = counts.find(connection.remoteAddress);
        if (count != counts.end() && --count->second == 0) counts.erase(count);
        --total;
    };
    if (connection.place == Place::kServed) {
        release(m_perAddress, m_served);
    } else if (connection.place == Place::kWaiting) {
        std::lock_guard<std::mutex> guard(m_mutex);
        release(m_waitingFrom, m_waiting);
    }
    connection.place = Place::kNone;
}

// The connection that has waited longest among those in their handshakes
// and first heads (from one of `addresses` when given), whatever its age; first the
// longest of those whose client has not begun its handshake (nothing came,
// or too little to read a greeting's start): an honest client greets as it
// connects.
ZovServerTransport::Connection* ZovServerTransport::LongestWaiting(
    const std::vector<std::string>* addresses) {
    Connection* longest = nullptr;
    // The connections by id: in the order they came.
    for (auto& [id, connection] : m_connections) {
        Connection& candidate = *connection;
        if (candidate.fd < 0 || candidate.place != Place::kWaiting) continue;
        if (addresses && !std::binary_search(addresses->begin(), addresses->end(), candidate.remoteAddress))
            continue;
        if (candidate.state == Connection::State::kHandshake &&
            SSL_get_state(candidate.ssl) == TLS_ST_BEFORE && !Unread(candidate.fd, candidate.ssl))
            return &candidate;
        if (!longest) longest = &candidate;
    }
    return longest;
}

// The connection served (from `address` when given) to give its place up to
// a whole request head, or none. In turn: one whose answers are not being
// read (its write blocked kIdleBeforeYielding, or a next request sent before
// the answer was read), one kept alive kKeptAliveBeforeYielding since its
// last answer, one waiting kIdleBeforeYielding for the rest of a request;
// in each, the one that has waited longest. One whose bytes wait unread has
// not idled: the server has not yet come round to it (but for a client that
// has hung up).
ZovServerTransport::Connection* ZovServerTransport::FirstToYield(const std::string* address) {
    struct Candidate {
        int rank;
        Clock::time_point since;
        Connection* connection;
    };
    std::vector<Candidate> candidates;
    const Clock::time_point now = Clock::now();
    for (auto& [id, connection] : m_connections) {
        Connection& candidate = *connection;
        if (candidate.fd < 0 || candidate.place != Place::kServed) continue;
        if (address && candidate.remoteAddress != *address) continue;
        using State = Connection::State;
        const bool reading = candidate.state == State::kReading;
        if (candidate.state == State::kWriting && candidate.blocked &&
            now - candidate.blockedSince >= kIdleBeforeYielding)
            candidates.push_back({0, candidate.blockedSince, &candidate});
        else if (candidate.pipelined && (!reading || candidate.reader.Started()))
            candidates.push_back({1, candidate.idleSince, &candidate});
        else if (reading && !candidate.reader.Started() && candidate.served > 0 &&
                 now - candidate.idleSince >= kKeptAliveBeforeYielding)
            candidates.push_back({2, candidate.idleSince, &candidate});
        else if (reading && candidate.reader.Started() && now - candidate.idleSince >= kIdleBeforeYielding)
            candidates.push_back({3, candidate.idleSince, &candidate});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.since < b.since;
    });
    for (const Candidate& candidate : candidates) {
        Connection& connection = *candidate.connection;
        if (candidate.rank >= 2 && Unread(connection.fd, connection.ssl) && !HungUp(connection.fd)) continue;
        return &connection;
    }
    return nullptr;
}

// Gives a connection's place up: one in its handshake or kept alive between
// requests is closed, one past its handshake that has had no answer yet or in
// the middle of a request is told the server is busy, one whose request is
// being answered closes once the answer is written, one that does not read
// its answer is closed.
void ZovServerTransport::Yield(Connection& connection, ZovRefusalLog::Kind kind) {
    Release(connection);
    // A client that has hung up is written nothing.
    if (HungUp(connection.fd)) {
        m_refusals.Count(kind);
        Drop(connection, "its client hung up");
        return;
    }
    switch (connection.state) {
        case Connection::State::kAnswering:
            connection.yielding = true;
            m_refusals.Count(kind);
            return;
        case Connection::State::kWriting:
            if (!connection.blocked) {
                connection.yielding = true;
                m_refusals.Count(kind);
                return;
            }
            break;
        case Connection::State::kReading:
            // One past its handshake that was never answered is told why,
            // even before its request comes.
            if (connection.reader.Started() || connection.served == 0 ||
                Unread(connection.fd, connection.ssl)) {
                Refuse(connection, 503, "the server is busy");
                return;
            }
            // A client between requests reads that the connection ends.
            ERR_clear_error();
            SSL_shutdown(connection.ssl);
            break;
        default:
            break;
    }
    m_refusals.Count(kind);
    Drop(connection, "it gave its place up");
}

// A place among the connections served for one whose first request head is
// whole: a free one, or one given up for it.
bool ZovServerTransport::Serve(Connection& connection) {
    if (connection.place == Place::kServed || connection.place == Place::kOwn) return true;
    if (!HasRoom(connection.remoteAddress)) {
        // From the same address when that is what is full (which also frees
        // a place in all), else from any.
        const auto count = m_perAddress.find(connection.remoteAddress);
        const bool addressFull =
            count != m_perAddress.end() && count->second >= m_limits.maxConnectionsPerAddress;
        Connection* yielding = FirstToYield(addressFull ? &connection.remoteAddress : nullptr);
        if (!yielding) return false;
        Yield(*yielding, ZovRefusalLog::kGaveWay);
    }
    Count(connection, Place::kServed);
    return true;
}

// The own game's bodies are not counted: others' cannot crowd them out.
void ZovServerTransport::Hold(Connection& connection) {
    const size_t held =
        connection.reader.HeadRead() && !connection.own ? connection.in.size() + connection.reader.Held() : 0;
    m_held = m_held - connection.held + held;
    connection.held = held;
}

void ZovServerTransport::Loop() {
    std::vector<pollfd> polled;
    std::vector<Connection*> owners;
    std::vector<int> accepted, acceptedOwn;
    // Why the loop cannot go on (empty while it can).
    std::string fault;
    Clock::time_point lastPollError, lastLimitLook = Clock::now();
    for (;;) {
        if (m_seams.turn) m_seams.turn();
        std::deque<Answer> answers;
        bool moreAccepted = false;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (m_closing) break;
            acceptedOwn.swap(m_acceptedOwn);
            accepted.clear();
            while (accepted.size() < kAdoptedPerTurn && !m_accepted.empty()) {
                // The longest waiting of all is its address's longest waiting.
                const auto first = m_accepted.begin();
                const auto from = m_queuedFrom.find(first->second.address);
                from->second.pop_front();
                if (from->second.empty()) m_queuedFrom.erase(from);
                accepted.push_back(first->second.fd);
                m_accepted.erase(first);
            }
            moreAccepted = !m_accepted.empty();
            answers.swap(m_answers);
        }
        for (int fd : acceptedOwn) Adopt(fd, true);
        acceptedOwn.clear();
        for (int fd : accepted) Adopt(fd, false);
        for (Answer& answer : answers) {
            const auto found = m_connections.find(answer.id);
            if (found == m_connections.end()) continue;
            Connection& connection = *found->second;
            connection.out = std::move(answer.bytes);
            connection.sent = 0;
            ++connection.served;
            connection.closeAfter = answer.close;
            connection.state = Connection::State::kWriting;
            connection.deadline = Clock::now() + Deadline(connection, m_limits.writeMilliseconds);
            Advance(connection);
        }

        polled.assign(1, pollfd{m_wake, POLLIN, 0});
        owners.assign(1, nullptr);
        // Idle too, the open-file limit is looked at in its time: a limit
        // raised again serves within it.
        Clock::time_point next =
            std::min({Clock::now() + std::chrono::seconds(60), m_refusals.Flush(Clock::now()),
                      lastLimitLook + m_seams.limitLook});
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
        // Sockets still waiting to be taken on: a look at the others, no wait.
        const auto wait =
            moreAccepted ? -1
                         : std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        const int ready = poll(polled.data(), polled.size(), int(std::clamp<int64_t>(wait + 1, 0, 60000)));
        if (ready < 0 && errno == EINVAL) {
            // More descriptors than the open-file limit: it was lowered under
            // the running server. Its newest others' sockets go.
            fault = Rebudget(polled.size());
            if (!fault.empty()) break;
        } else if (ready < 0 && errno != EINTR) {
            const int error = errno;
            if (Clock::now() - lastPollError >= std::chrono::seconds(1)) {
                lastPollError = Clock::now();
                NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServer: poll failed: %s; trying again",
                       std::strerror(error));
            }
            std::this_thread::sleep_for(kPollRetry);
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
        // A limit lowered with fewer descriptors polled than it allows still
        // leaves too many files open (an accept or a database's journal would
        // fail): the budget follows the limit.
        if (now - lastLimitLook >= m_seams.limitLook) {
            lastLimitLook = now;
            if (std::min(ReadOpenFileLimit(), m_startLimit) != m_openFileLimit) {
                fault = Rebudget(0);
                if (!fault.empty()) break;
            }
        }
        for (auto at = m_connections.begin(); at != m_connections.end();) {
            if (at->second->fd < 0)
                at = m_connections.erase(at);
            else
                ++at;
        }
    }
    for (auto& [id, connection] : m_connections)
        Drop(*connection, fault.empty() ? "the server stops" : "the server's connection loop failed",
             !fault.empty());
    m_connections.clear();
    if (fault.empty()) return;
    // The server stops: told first, so that the listening thread's end is
    // known for what it is.
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServer: %s; the server stops", fault.c_str());
    if (m_onFault) m_onFault(fault);
    stop();
}

std::string ZovServerTransport::Rebudget(size_t polled) {
    // Never more than the budget the server started with.
    const size_t limit = std::min(ReadOpenFileLimit(), m_startLimit);
    const Budget budget = BudgetFor(limit, m_given);
    // Fewer sockets than the server needs: it stops, as it would not start.
    if (budget.sockets < kMinSockets)
        return "the open-file limit was lowered under the running server: " + BudgetProblem(limit, m_given);
    std::vector<int> closed;
    size_t others = 0;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_openFileLimit = limit;
        Apply(budget);
        // The newest queued first: the newest of all is its address's newest.
        while (m_others > budget.sockets && !m_accepted.empty()) {
            const auto newest = std::prev(m_accepted.end());
            const auto from = m_queuedFrom.find(newest->second.address);
            from->second.pop_back();
            if (from->second.empty()) m_queuedFrom.erase(from);
            closed.push_back(newest->second.fd);
            m_accepted.erase(newest);
            --m_others;
        }
        others = m_others;
    }
    for (int fd : closed) ::close(fd);
    size_t shed = closed.size();
    // Then those taken on, the newest first (the own game's stay).
    for (auto at = m_connections.rbegin(); at != m_connections.rend() && others > budget.sockets; ++at) {
        Connection& connection = *at->second;
        if (connection.fd < 0 || connection.own) continue;
        Drop(connection, "shed");
        --others;
        ++shed;
    }
    NuvLog(LOGCHANNEL_NETWORK, shed > 0 || polled > 0 ? LOGTYPE_WARN : LOGTYPE_INFO,
           "ZovServer: the open-file limit is now %zu%s: %zu of the newest sockets closed; at most %zu open "
           "(%zu served, %zu in their handshakes, %zu waiting to be taken on)",
           limit, polled > 0 ? " (poll refused the descriptors)" : "", shed, budget.sockets,
           budget.maxConnections, budget.maxWaiting, budget.queued);
    if (shed == 0 && polled > limit)
        return "poll failed: the open-file limit (" + std::to_string(limit) +
               ") is below the game's own connections";
    return std::string();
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
        t_answeringOwnClient = job.own;
        // The library says "Connection: close" on the last answer.
        const bool answered = process_request(stream, job.last, closed, nullptr);
        t_answeringOwnClient = false;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_answers.push_back(Answer{job.id, std::move(stream.Out()), job.last || closed || !answered});
        }
        Wake();
    }
}

void ZovServerTransport::Advance(Connection& connection) {
    if (connection.fd < 0) return;  // closed to free its place meanwhile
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
        connection.idleSince = Clock::now();
        connection.deadline = connection.idleSince + Deadline(connection, m_limits.idleMilliseconds);
        Read(connection);
        return;
    }
    const int error = SSL_get_error(connection.ssl, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        connection.wantsWrite = error == SSL_ERROR_WANT_WRITE;
        return;
    }
    if (error == SSL_ERROR_SSL && !EndedByPeer())
        Drop(connection, "its TLS handshake failed", true);
    else
        Drop(connection, "the game hung up in its TLS handshake");
}

void ZovServerTransport::Read(Connection& connection) {
    connection.wantsWrite = false;
    // Requests already read go first: a client that sends requests faster
    // than it reads the answers has no more read (and held) for it.
    if (!connection.in.empty()) {
        Frame(connection);
        if (connection.state != Connection::State::kReading) return;
    }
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
        // Closed by the client, or broken.
        if (error == SSL_ERROR_SSL && !EndedByPeer())
            Drop(connection, "its TLS stream broke", true);
        else
            Drop(connection, "the game closed it");
        return;
    }
    Frame(connection);
}

// Reads on through the request in connection.in: hands it to a worker when
// it is whole, refuses it as soon as it breaks a bound.
void ZovServerTransport::Frame(Connection& connection) {
    ZovRequestReader& reader = connection.reader;
    const bool started = reader.Started(), headRead = reader.HeadRead();
    const ZovRequestReader::Step step = reader.Read(connection.in);
    Hold(connection);
    const auto now = Clock::now();
    if (!started && reader.Started())
        connection.deadline = now + Deadline(connection, m_limits.headMilliseconds);
    if (step == ZovRequestReader::Step::kRefused) {
        Refuse(connection, reader.Status(), reader.Problem());
        return;
    }
    if (!headRead && reader.HeadRead()) {
        if (!Serve(connection)) {
            Refuse(connection, 503, "the server is busy");
            return;
        }
        connection.deadline = now + Deadline(connection, m_limits.bodyMilliseconds);
        if (step == ZovRequestReader::Step::kMore && reader.ExpectsContinue() && connection.in.empty()) {
            // The client waits for a word before it sends the body.
            static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            ERR_clear_error();
            SSL_write(connection.ssl, kContinue, int(sizeof(kContinue) - 1));
        }
    }
    if (connection.held > 0 && m_held > m_limits.maxHeldBytes) {
        Refuse(connection, 503, "the server is busy");
        return;
    }
    if (step != ZovRequestReader::Step::kWhole) return;
    Job job{connection.id,
            reader.Take(connection.in),
            connection.remoteAddress,
            connection.remotePort,
            connection.localAddress,
            connection.localPort,
            connection.served + 1 >= kMaxRequestsPerConnection,
            connection.own};
    Hold(connection);
    connection.state = Connection::State::kAnswering;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_work.notify_one();
}

void ZovServerTransport::Refuse(Connection& connection, int status, const char* message) {
    // On its way out: its place is free for another.
    Release(connection);
    m_refusals.Count(KindOf(status));
    if (connection.own)
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
               "ZovServerTransport: the game's request on port %d refused (%d, %s); the connection closes",
               connection.remotePort, status, message);
    const std::string body = ZovErrorBody(status, message);
    connection.out = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) +
                     "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body;
    connection.sent = 0;
    connection.closeAfter = true;
    std::string().swap(connection.in);
    connection.reader.Clear();
    Hold(connection);
    connection.state = Connection::State::kWriting;
    connection.deadline = Clock::now() + Deadline(connection, m_limits.writeMilliseconds);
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
            connection.blocked = false;
            continue;
        }
        const int error = SSL_get_error(connection.ssl, count);
        if (error == SSL_ERROR_WANT_WRITE) {
            if (!connection.blocked) connection.blockedSince = Clock::now();
            connection.blocked = true;
            return;
        }
        if (error == SSL_ERROR_WANT_READ) {
            connection.wantsRead = true;
            return;
        }
        Drop(connection, "its answer could not be written: the game hung up");
        return;
    }
    Finish(connection);
}

// The answer is sent: the connection waits for its next request, or closes.
void ZovServerTransport::Finish(Connection& connection) {
    connection.blocked = false;
    // The client could not have read the whole answer yet: a next request
    // here was sent before.
    const bool next = !connection.in.empty() || Unread(connection.fd, connection.ssl);
    connection.pipelined = connection.pipelined || next;
    if (connection.yielding && !connection.closeAfter) {
        // Its place was given up meanwhile.
        if (next) {
            Refuse(connection, 503, "the server is busy");
            return;
        }
        connection.closeAfter = true;
    }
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
    connection.idleSince = Clock::now();
    connection.deadline = connection.idleSince + Deadline(connection, m_limits.idleMilliseconds);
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
    Drop(connection, "closed after its last answer");
}

void ZovServerTransport::Expire(Connection& connection) {
    using State = Connection::State;
    if (connection.state == State::kReading && connection.reader.Started()) {
        Refuse(connection, 408,
               connection.reader.HeadRead() ? "the request's body did not arrive in time"
                                            : "the request's head did not arrive in time");
        return;
    }
    switch (connection.state) {
        case State::kHandshake:
            Drop(connection, "its TLS handshake did not end by its deadline", true);
            break;
        case State::kReading:
            Drop(connection, "idle until its deadline");
            break;
        case State::kWriting:
            Drop(connection, "its answer was not read by its deadline", true);
            break;
        default:
            Drop(connection, "closed after its last answer");
            break;
    }
}

void ZovServerTransport::Drop(Connection& connection, const char* cause, bool fault) {
    if (connection.fd < 0) return;
    if (connection.own) LogOwnClose(connection.remotePort, cause, fault);
    if (connection.ssl) SSL_free(connection.ssl);
    connection.ssl = nullptr;
    CloseSocket(connection.fd, connection.own);
    connection.fd = -1;
    Release(connection);
    std::string().swap(connection.in);
    connection.reader.Clear();
    Hold(connection);
}
