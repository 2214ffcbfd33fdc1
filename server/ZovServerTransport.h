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
// No client can keep another out, whatever address they share, and none is
// closed without an answer while the server runs (but for one that makes way
// in its handshake, below). A connection is served (maxConnectionsPerAddress
// from one address, maxConnections in all) from its first whole request head
// on; before that, in its handshake and first head, it waits among at most
// maxConnections others (maxWaitingPerAddress from one address). A newcomer
// beyond those bounds takes the place of the connection that has waited
// longest, whatever its age, from its own address when that is what is full,
// else from the addresses that hold the most waiting sockets (the newcomer
// counted; its own only when it holds more than any other, or ties holding
// some already): a flood's newcomers take the flood's places, never a lone
// client's while another address holds as many. One that has not
// begun its handshake goes first. With the places of the
// connections served all taken, a whole head takes the place of, in turn:
// one whose answers are not being read (a write blocked 0.5 s, or a client
// that sends its next request before reading the answer: told 503 once its
// answer is written), one kept alive a second or more since its last answer
// (closed), one that has waited 0.5 s for the rest of a request (503);
// else it is answered 503. Unfinished bodies hold at most maxHeldBytes in
// all (503 beyond). A kept-alive connection is closed after
// idleMilliseconds without a request, and after its 1,000th answer, which
// says "Connection: close". Refusals reach the log as counts, a line a
// second at most per kind (ZovRefusalLog).
//
// Every socket but the own game's counts against a budget of open files
// (BudgetFor): at most 1/limits.openFileShare of the process's open-file
// limit (RLIMIT_NOFILE, soft) less 32 for the server's other files, and never
// more than maxConnections + 1,024. A third each goes to the connections
// served, those in their handshakes and first heads, and the accepted sockets
// waiting to be taken on (the rest to connections being refused); the places
// above shrink to fit, and those waiting, in their handshakes or to be taken
// on, are at most 1,024 together. A limit that leaves fewer than kMinSockets
// keeps the server from starting (is_valid false, Problem says why). Past the
// budget, or with the sockets waiting to be taken on at their third, a new
// socket makes an accepted one of the addresses that hold the most waiting
// sockets (queued and in their handshakes, the newcomer counted) close, the
// longest-waiting of them, or is closed itself only when its own address
// holds more than any other, never on a tie: the listening queue drains
// whatever other local processes open, and a lone client beside a flood keeps
// its place. (A flood spread over many addresses shares the
// places as many clients would.) The connection thread takes on at most 64 a
// turn. A client that has hung up (its greeting sent or not) costs no
// handshake and is written nothing.
//
// The budget follows the open-file limit when another process changes it
// under the running server (looked at once a second, idle too, and at once
// when poll refuses the descriptors as too many), never above the budget it
// started with: when it is lowered the newest others' sockets, queued ones
// first, are closed until the budget of the new limit holds, and the places
// shrink with it. The connection loop never ends on an error while the
// server runs: another poll failure is logged and tried again; only a limit
// that leaves fewer than kMinSockets (as at start) or is below the own game's
// connections themselves stops it, the fault logged as an error and handed
// to onFault, and the server stops listening.
//
// The embedded server's own game (a loopback peer whose whole address
// isOwnClient names, checked as the connection is accepted, before it waits)
// is outside the budget, is taken on in the next turn whatever waits, meets
// none of these places' bounds and is never made to give its place up: its
// handshake, head, body, idle and write deadlines are each at least
// limits.ownMilliseconds, longer than any of the game's own transfers waits,
// and every close of one of its connections is logged with its cause (a
// warning when the server or a fault closed it). Whatever other local clients
// hold, its requests are read and answered.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZovRefusalLog.h"
#include "ZovRequestReader.h"
#include "ZovServer.h"

// What a test may change of the server's connection thread: how it reads the
// open-file limit (empty: the process's soft limit), how often it looks at
// it, and a call at the start of each of its turns (a test holds the thread
// there; it must let it go before the server closes).
struct ZovServerTransportSeams {
    std::function<size_t()> openFileLimit;
    // Another process may change the limit under the server (prlimit).
    std::chrono::milliseconds limitLook{1000};
    std::function<void()> turn;
};

class ZovServerTransport : public httplib::Server {
public:
    // What the budget of open files gives: the sockets (but the own game's)
    // open at once, and the places they share.
    struct Budget {
        size_t sockets = 0;
        size_t queued = 0;  // accepted sockets waiting to be taken on
        size_t maxConnections = 0;
        size_t maxConnectionsPerAddress = 0;
        size_t maxWaiting = 0;  // in their handshakes and first heads
        size_t maxWaitingPerAddress = 0;
    };
    // Fewer sockets than this and the server does not start.
    static constexpr size_t kMinSockets = 16;
    // The budget at an open-file limit (RLIMIT_NOFILE, soft; SIZE_MAX for
    // none) for the limits given.
    static Budget BudgetFor(size_t openFileLimit, const ZovServerLimits& limits);
    // Why the process's open-file limit leaves too few sockets for the
    // limits given (empty: it does not), checked before anything else starts.
    static std::string OpenFileProblem(const ZovServerLimits& limits);

    using Seams = ZovServerTransportSeams;

    // onFault: called once, from the connection thread, when the connection
    // loop cannot go on; the server has stopped listening by then.
    ZovServerTransport(X509* certificate, EVP_PKEY* key, size_t maxBodyBytes, const ZovServerLimits& limits,
                       std::function<bool(const sockaddr* peer, socklen_t length)> isOwnClient = {},
                       std::function<void(const std::string& fault)> onFault = {}, Seams seams = {});
    ~ZovServerTransport() override;
    ZovServerTransport(const ZovServerTransport&) = delete;
    ZovServerTransport& operator=(const ZovServerTransport&) = delete;

    // False when TLS could not be set up or the open-file limit leaves the
    // server fewer than kMinSockets (the reason logged as an error).
    bool is_valid() const override;
    // Why the server cannot serve (is_valid false); empty when it can.
    const std::string& Problem() const { return m_problem; }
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

    // True on a worker thread while it answers a request of the embedded
    // server's own game (for the handlers' budgets).
    static bool AnsweringOwnClient();
    ZovRefusalLog& Refusals() { return m_refusals; }

private:
    struct Connection;
    // Where a connection counts: among those served (at most
    // maxConnectionsPerAddress from one address, maxConnections in all), or
    // among those in their handshakes and first heads (at most
    // maxConnections, maxWaitingPerAddress from one address), or apart (the
    // own game's); a connection being refused counts nowhere.
    enum class Place { kNone, kServed, kWaiting, kOwn };
    struct Job {
        uint64_t id;
        std::string request;
        std::string remoteAddress;
        int remotePort;
        std::string localAddress;
        int localPort;
        bool last;  // the connection's last request
        bool own;   // the embedded server's own game's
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
    void Adopt(int fd, bool own);
    // Closes a socket taken on; one not the own game's leaves the budget.
    void CloseSocket(int fd, bool own);
    // Under m_mutex: queues an accepted socket to be taken on; takes out the
    // longest-waiting queued socket of an address (-1: none).
    void Queue(int fd, const std::string& address);
    int Unqueue(const std::string& address);
    // Under m_mutex: the addresses one of whose sockets makes way for a
    // newcomer from `newcomer` (see the header's comment): those holding the
    // most sockets queued (queuedOnly) or in their handshakes and first heads,
    // and queued, the newcomer counted; the newcomer's alone when it holds
    // strictly more than any other, else those tied (its own among them only
    // when it holds some of those sockets already); in order.
    std::vector<std::string> Busiest(const std::string& newcomer, bool queuedOnly);
    // Under m_mutex: the longest-waiting queued socket of those addresses
    // taken out (-1: they have none).
    int UnqueueLongest(const std::vector<std::string>& addresses);
    // The process's open-file limit (or the seam's).
    size_t ReadOpenFileLimit() const;
    // Puts the budget in force (m_mutex held).
    void Apply(const Budget& budget);
    // The open-file limit changed under the running server (poll refused
    // `polled` descriptors, or the connection thread's look once a second):
    // the budget of the limit now (at most the one it started with) put in
    // force, and the newest others'
    // sockets closed down to it. The fault that stops the server (empty
    // while it goes on): a limit that leaves fewer than kMinSockets, or
    // nothing could be closed and the descriptors polled still pass it.
    std::string Rebudget(size_t polled);
    // How long a connection's deadline is: the own game's at least
    // ownMilliseconds.
    std::chrono::milliseconds Deadline(const Connection& connection, int milliseconds) const;
    bool HasRoom(const std::string& address) const;
    void Count(Connection& connection, Place place);
    void Release(Connection& connection);
    // (The addresses in order, as Busiest gives them.)
    Connection* LongestWaiting(const std::vector<std::string>* addresses);
    Connection* FirstToYield(const std::string* address);
    void Yield(Connection& connection, ZovRefusalLog::Kind kind);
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
    // Closes the connection; the own game's close is logged with its cause
    // (a warning when the server or a fault closed it).
    void Drop(Connection& connection, const char* cause, bool fault = false);

    size_t m_maxBodyBytes;
    const ZovServerLimits m_given;
    // As given, the totals and places from one address shrunk to fit the
    // budget of open sockets (the connection thread's once it runs).
    ZovServerLimits m_limits;
    // The places of those in their handshakes and first heads, in all.
    size_t m_maxWaiting = 0;
    // The open-file limit the server started with, and the one its budget
    // follows now (never above the first).
    size_t m_startLimit = 0;
    size_t m_openFileLimit = 0;
    std::string m_problem;
    std::function<bool(const sockaddr*, socklen_t)> m_isOwnClient;
    std::function<void(const std::string&)> m_onFault;
    const Seams m_seams;
    ZovRefusalLog m_refusals;
    SSL_CTX* m_ssl = nullptr;
    int m_wake = -1;
    std::thread m_loop;
    std::vector<std::thread> m_workers;

    std::mutex m_mutex;  // guards everything below it
    std::condition_variable m_work;
    bool m_closing = false;
    // Sockets not the own game's open at once: those waiting to be taken on
    // and those taken on, whatever their state; m_budget.queued of them
    // waiting to be taken on.
    Budget m_budget;
    // Accepted sockets waiting to be taken on: others' by their order of
    // arrival (the longest waiting first) and by address, and the own
    // game's, all taken on in the next turn.
    struct Queued {
        int fd;
        std::string address;
    };
    std::map<uint64_t, Queued> m_accepted;
    std::map<std::string, std::deque<uint64_t>> m_queuedFrom;
    uint64_t m_nextQueued = 0;
    std::vector<int> m_acceptedOwn;
    size_t m_others = 0;  // sockets in the budget: m_accepted's and those taken on
    // Connections in their handshakes and first heads, by address: written
    // by the connection thread under the lock, read by the listening thread.
    std::map<std::string, size_t> m_waitingFrom;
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
