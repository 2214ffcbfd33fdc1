#include "QirLinuxReachability.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <curl/curl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "NuvLog.h"
#include "NuvOwnConnections.h"
#include "NuvTime.h"

namespace {

bool HasDefaultRoute(const std::string& routeFile) {
    // Columns: interface, destination (hex), gateway, flags, ...; destination 0 is the default route.
    std::ifstream in(routeFile);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string interface, destination;
        if (fields >> interface >> destination && destination == "00000000" && interface != "lo") return true;
    }
    return false;
}

bool HasDefaultRoute6(const std::string& routeFile) {
    // Columns: destination, prefix length, ..., interface last; ::/0 through a real interface.
    std::ifstream in(routeFile);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string destination, prefix, word, interface;
        if (!(fields >> destination >> prefix)) continue;
        while (fields >> word) interface = word;
        if (destination == std::string(32, '0') && prefix == "00" && interface != "lo") return true;
    }
    return false;
}

bool HasResolver(const std::string& resolverFile) {
    std::ifstream in(resolverFile);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key, address;
        if (fields >> key >> address && key == "nameserver") return true;
    }
    return false;
}

// Read by the frame; a new server target (SetServiceTarget, which the
// embedded server's fault path calls from the server's thread) forces the
// next reading through lastRead and generation, so those two are atomic.
struct SharedSource {
    bool overridden = false;
    uint32_t overrideFlags = 0;
    uint32_t flags = 0;
    std::atomic<double> lastRead{-1e9};
    std::atomic<unsigned> generation{1};  // changes with every override, so probes re-read at once
    unsigned verdicts = 0;                // the watch's count of verdicts at the last reading
};

SharedSource& Source() {
    static SharedSource source;
    return source;
}

// What the watch of a local server last found: nothing yet, nobody listens,
// the server answers, or it has answered nothing for a while (a listener that
// never takes a connection on, a stopped process whose queue the kernel fills).
enum class Verdict { kUnknown, kRefused, kAnswers, kSilent };

// The game's server, the state of its host name's lookup and the watch of a
// local one. Lookups run on detached threads and the watch on a thread of its
// own, which may outlive everything else: the state is never freed.
struct ServiceTarget {
    std::mutex lock;
    std::string host;
    int port = 0;
    bool local = false;  // embedded, or on a loopback address
    std::function<bool(const std::string&)> lookup;
    QirLinuxReachability::LookupState state = QirLinuxReachability::LOOKUP_PENDING;
    bool running = false;
    double lastStarted = -1e9;
    unsigned serial = 0;  // a new target drops the answers for the old one

    // The local server's watch, for `serial`.
    Verdict verdict = Verdict::kUnknown;
    bool instantTaken = false;  // the first reading's own look (a connect that waits for nothing)
    bool instantListens = false;
    double watchedSince = 0;               // when this target's watch began or went on (steady seconds)
    double readAt = -1e9;                  // the last reading of the target's flags
    double lastAnswer = -1e9;              // the server's last answer to the probe or to a transfer
    std::atomic<unsigned> verdicts{0};     // counts the changes of verdict: readers take a new reading
    std::atomic<bool> silent{false};       // the verdict is kSilent: transfers to it end
    Verdict reported = Verdict::kUnknown;  // the last verdict the readers logged (their thread)
    double ranAt = 0;                      // the watch's last turn or wake (steady seconds); 0 while it rests

    // The watching thread.
    std::condition_variable changed;  // a new target, or the end
    int wake = -1;                    // an eventfd that ends the thread's wait on the probe's socket
    bool watching = false;
    bool stopping = false;
    pid_t watcherProcess = 0;  // a forked child has no such thread to end
    std::thread watcher;
};

ServiceTarget& Target() {
    static ServiceTarget* target = new ServiceTarget();
    return *target;
}

// A found name is looked up again now and then; a failed one at every reading.
constexpr double kFoundLookupSeconds = 30.0;
// The watch of a local server. A probe connects, ends its side at once and
// waits for the server's answer: it takes the connection on and closes it,
// whatever the protocol. A connect still under way this long (the server's
// queue is full) starts again, so that the next place in the queue is tried
// without the kernel's growing waits; a connection taken into the queue waits
// its turn longer. Between answers the probe rests.
constexpr double kFreshConnectSeconds = 3.0;
constexpr double kQueuedSeconds = 30.0;
constexpr double kProbeRestSeconds = 2.0;
// The watch rests while nobody reads the flags (a process without the game's
// frame loop), and goes on when a reading comes.
constexpr double kUnreadSeconds = 10.0;
// A turn of the watch that comes this much later than the last one (which
// waits a second at most) found the process stopped in between.
constexpr double kStallSeconds = 4.0;
// A local server that has answered nothing, neither the probe nor the game's
// transfers, for this long is offline until it answers again. A flood that
// keeps its queue full holds an answer up for far less.
constexpr double kSilentSeconds = QirLinuxReachability::kSilentSeconds;

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// An IPv6 host without its zone ("::1%lo" is "::1").
std::string WithoutZone(const std::string& host) {
    return host.substr(0, host.find('%'));
}

bool IsLoopbackHost(const std::string& host) {
    const std::string address = WithoutZone(host);
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

void StartLookup(ServiceTarget& target, double now) {
    // Called with the lock held.
    target.running = true;
    target.lastStarted = now;
    const std::string host = target.host;
    const unsigned serial = target.serial;
    std::thread([&target, host, serial] {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const bool ok = getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found;
        if (found) freeaddrinfo(found);
        std::lock_guard<std::mutex> hold(target.lock);
        if (serial != target.serial) return;
        target.running = false;
        target.state = ok ? QirLinuxReachability::LOOKUP_FOUND : QirLinuxReachability::LOOKUP_FAILED;
        if (!ok)
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "QirLinuxReachability: no address for %s", host.c_str());
    }).detach();
}

// The loopback address of a local server's host ("::1", else an IPv4
// address, else 127.0.0.1); its length, 0 for a port out of range.
socklen_t LoopbackAddress(const std::string& host, int port, sockaddr_storage& address) {
    if (port <= 0 || port > 65535) return 0;
    address = sockaddr_storage{};
    if (WithoutZone(host) == "::1") {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(port));
        v6->sin6_addr = in6addr_loopback;
        return sizeof(*v6);
    }
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(uint16_t(port));
    if (host == "localhost" || inet_pton(AF_INET, host.c_str(), &v4->sin_addr) != 1)
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sizeof(*v4);
}

// A connection to the local server begun without waiting; -1 when none
// could be begun (refused: nobody listens).
int BeginConnect(const std::string& host, int port, bool& refused) {
    refused = false;
    sockaddr_storage address{};
    const socklen_t length = LoopbackAddress(host, port, address);
    if (length == 0) {
        refused = true;
        return -1;
    }
    // Opened as the game's own connection: the embedded server never counts
    // the probe against the bounds other local clients share.
    const int fd = NuvOwnConnections::OpenSocket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 && errno != EINPROGRESS) {
        refused = errno == ECONNREFUSED;
        NuvOwnConnections::CloseSocket(fd);
        return -1;
    }
    return fd;
}

// Whether the address (a URL) names the present target's local server (the
// lock held).
bool IsLocalTarget(const ServiceTarget& target, const char* url) {
    if (!target.local || !url) return false;
    std::string host;
    long port = 0;
    if (CURLU* parts = curl_url()) {
        char* name = nullptr;
        char* number = nullptr;
        if (curl_url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK &&
            curl_url_get(parts, CURLUPART_HOST, &name, 0) == CURLUE_OK &&
            curl_url_get(parts, CURLUPART_PORT, &number, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            host = name;
            port = std::strtol(number, nullptr, 10);
        }
        curl_free(name);
        curl_free(number);
        curl_url_cleanup(parts);
    }
    if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const auto plain = [](const std::string& name) {
        const std::string address = WithoutZone(name);
        return address == "localhost" ? std::string("127.0.0.1") : address;
    };
    return port == target.port && plain(host) == plain(target.host);
}

// Sets the verdict (the lock held); readers see a change at their next poll.
void SetVerdict(ServiceTarget& target, Verdict verdict) {
    if (target.verdict == verdict) return;
    target.verdict = verdict;
    target.silent.store(verdict == Verdict::kSilent, std::memory_order_release);
    target.verdicts.fetch_add(1, std::memory_order_release);
}

// The time the watch did not run is not the server's silence (the lock held):
// the whole process stopped (a stop signal, a debugger, a suspend) and its
// server with it. The watch takes a turn every second while it watches; a
// longer gap moves the silence's count on by the gap.
void SkipStall(ServiceTarget& target, double now) {
    const double stalled = now - target.ranAt;
    if (target.ranAt > 0 && stalled > kStallSeconds) {
        target.watchedSince = std::min(now, target.watchedSince + stalled);
        target.lastAnswer = std::min(now, target.lastAnswer + stalled);
    }
    target.ranAt = now;
}

// The watch's verdict from the server's answers (the lock held): silent once
// nothing has come for kSilentSeconds, while someone listens.
void JudgeSilence(ServiceTarget& target, double now) {
    if (target.verdict == Verdict::kRefused || target.verdict == Verdict::kSilent) return;
    if (now - std::max(target.lastAnswer, target.watchedSince) >= kSilentSeconds)
        SetVerdict(target, Verdict::kSilent);
}

// The watching thread: one probe at a time on the local server of the
// present target, its verdict kept in the target. Waits for a local target
// when there is none.
void Watch(ServiceTarget& target) {
    unsigned serial = 0;
    int fd = -1;
    bool connected = false;
    double openedAt = 0, nextProbe = 0;
    const auto drop = [&] {
        if (fd >= 0) NuvOwnConnections::CloseSocket(fd);
        fd = -1;
        connected = false;
    };
    std::unique_lock<std::mutex> hold(target.lock);
    while (!target.stopping) {
        if (!target.local || target.host.empty() || SteadySeconds() - target.readAt > kUnreadSeconds) {
            drop();
            target.ranAt = 0;
            target.changed.wait(hold);
            continue;
        }
        if (serial != target.serial) {
            drop();
            serial = target.serial;
            nextProbe = 0;
        }
        const std::string host = target.host;
        const int port = target.port;
        const bool judged = target.verdict == Verdict::kRefused || target.verdict == Verdict::kSilent;
        const double deadline =
            judged ? 1e300 : std::max(target.lastAnswer, target.watchedSince) + kSilentSeconds;
        hold.unlock();

        enum { kNothing, kRefused, kAnswered } outcome = kNothing;
        double now = SteadySeconds();
        if (fd < 0 && now >= nextProbe) {
            bool refused = false;
            fd = BeginConnect(host, port, refused);
            openedAt = now;
            if (fd < 0) {
                outcome = refused ? kRefused : kNothing;
                nextProbe = now + kProbeRestSeconds;
            }
        }
        // Waits for the probe, the next probe or the silence's deadline, a
        // second at most; a new target or the end wakes it at once.
        double until = fd < 0 ? nextProbe : openedAt + (connected ? kQueuedSeconds : kFreshConnectSeconds);
        until = std::min({until, now + 1.0, std::max(deadline, now)});
        pollfd waits[2] = {{target.wake, POLLIN, 0},
                           {fd, short(connected ? POLLIN | POLLRDHUP : POLLOUT), 0}};
        if (outcome == kNothing) poll(waits, fd >= 0 ? 2 : 1, std::max(0, int((until - now) * 1000.0)) + 1);
        if (waits[0].revents & POLLIN) {
            uint64_t count = 0;
            if (read(target.wake, &count, sizeof(count)) < 0) count = 0;
        }
        now = SteadySeconds();
        if (fd >= 0 && waits[1].revents != 0) {
            int error = 0;
            socklen_t size = sizeof(error);
            if (connected) {
                // The server took the connection on and closed it (or sent
                // something): it is there and serving. A reset says nothing
                // (a listener that went away resets its queue): the next
                // probe, at once, tells.
                char byte = 0;
                const ssize_t got = recv(fd, &byte, 1, MSG_DONTWAIT);
                if (got >= 0) {
                    outcome = kAnswered;
                    drop();
                    nextProbe = now + kProbeRestSeconds;
                } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    drop();
                    nextProbe = now;
                }
            } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) {
                // In the server's queue: its end of the connection is its answer.
                connected = true;
                openedAt = now;
                shutdown(fd, SHUT_WR);
            } else {
                outcome = error == ECONNREFUSED ? kRefused : kNothing;
                drop();
                nextProbe = now + kProbeRestSeconds;
            }
        } else if (fd >= 0 && now - openedAt >= (connected ? kQueuedSeconds : kFreshConnectSeconds)) {
            drop();
            nextProbe = now;
        }

        hold.lock();
        SkipStall(target, now);
        if (serial != target.serial) continue;  // the answer of a target since replaced
        if (outcome == kAnswered) {
            target.lastAnswer = now;
            SetVerdict(target, Verdict::kAnswers);
        } else if (outcome == kRefused) {
            SetVerdict(target, Verdict::kRefused);
        }
        JudgeSilence(target, now);
    }
    drop();
}

// Ends this process's watching thread and waits for it: when the game's server
// is no longer a local one (the game shuts its server down), and as the
// process ends. A later local server starts another.
void EndWatch(ServiceTarget& target) {
    {
        std::lock_guard<std::mutex> hold(target.lock);
        if (!target.watching || target.watcherProcess != getpid()) return;
        target.stopping = true;
    }
    target.changed.notify_all();
    const uint64_t one = 1;
    if (write(target.wake, &one, sizeof(one)) < 0) {
    }
    target.watcher.join();
    std::lock_guard<std::mutex> hold(target.lock);
    target.watching = false;
    target.stopping = false;
}

struct WatchOwner {
    ~WatchOwner() { EndWatch(Target()); }
};

// Starts the watching thread once (the lock held) and wakes it for a new target.
// Its silence counts from now, so its turns do too: a stop of the process before
// its first turn ends is a stall like any other.
void WakeWatch(ServiceTarget& target) {
    target.ranAt = SteadySeconds();
    if (!target.watching) {
        if (target.wake < 0) target.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (target.wake < 0) return;
        static WatchOwner owner;
        try {
            target.watcher = std::thread([&target] { Watch(target); });
        } catch (const std::system_error& error) {
            // Without it a local server counts while it listens (each new
            // target's first look).
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
                   "QirLinuxReachability: no thread to watch the server (%s)", error.what());
            return;
        }
        target.watching = true;
        target.watcherProcess = getpid();
    }
    target.changed.notify_all();
    const uint64_t one = 1;
    if (write(target.wake, &one, sizeof(one)) < 0) {
    }
}

// The machine's flags as the game's server makes them.
uint32_t TargetFlags(uint32_t machine, double now) {
    ServiceTarget& target = Target();
    std::unique_lock<std::mutex> hold(target.lock);
    if (target.host.empty()) return machine;
    if (target.local) {
        // A watch that rested goes on, its silence counted from now.
        const double steady = SteadySeconds();
        if (steady - target.readAt > kUnreadSeconds) {
            target.watchedSince = std::max(target.watchedSince, steady);
            WakeWatch(target);
        }
        target.readAt = steady;
        // The watch's verdict; before its first one, a look that waits for
        // nothing: a connect refused at once, or taken or held in a queue.
        if (!target.instantTaken) {
            const unsigned serial = target.serial;
            const std::string host = target.host;
            const int port = target.port;
            hold.unlock();
            const bool listens = QirLinuxReachability::LoopbackAnswers(host, port, 0);
            hold.lock();
            if (serial == target.serial) {
                target.instantTaken = true;
                target.instantListens = listens;
            }
        }
        const Verdict verdict = target.verdict;
        if (verdict != target.reported) {
            if (verdict == Verdict::kSilent)
                NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
                       "QirLinuxReachability: the server at %s port %d answers nothing: offline until it "
                       "answers",
                       target.host.c_str(), target.port);
            else if (verdict == Verdict::kAnswers && target.reported != Verdict::kUnknown)
                NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO,
                       "QirLinuxReachability: the server at %s port %d answers again", target.host.c_str(),
                       target.port);
            target.reported = verdict;
        }
        const bool answers =
            verdict == Verdict::kAnswers || (verdict == Verdict::kUnknown && target.instantListens);
        return QirLinuxReachability::ServiceFlags(machine, true, answers,
                                                  QirLinuxReachability::LOOKUP_PENDING);
    }
    if (target.lookup) {
        target.state = target.lookup(target.host) ? QirLinuxReachability::LOOKUP_FOUND
                                                  : QirLinuxReachability::LOOKUP_FAILED;
    } else if (!target.running) {
        const double wait = target.state == QirLinuxReachability::LOOKUP_FOUND
                                ? kFoundLookupSeconds
                                : QirLinuxReachability::kPollSeconds;
        if (now - target.lastStarted >= wait) StartLookup(target, now);
    }
    return QirLinuxReachability::ServiceFlags(machine, false, false, target.state);
}

}  // namespace

uint32_t QirLinuxReachability::CurrentMachineFlags() {
    SharedSource& source = Source();
    if (source.overridden) return source.overrideFlags;
    const double now = NuvTimeGetSeconds();
    const unsigned verdicts = Target().verdicts.load(std::memory_order_acquire);
    if (now - source.lastRead >= kPollSeconds || verdicts != source.verdicts) {
        source.lastRead = now;
        source.verdicts = verdicts;
        source.flags =
            TargetFlags(ReadMachineFlags("/proc/net/route", "/proc/net/ipv6_route", "/etc/resolv.conf"), now);
    }
    return source.flags;
}

uint32_t QirLinuxReachability::ServiceFlags(uint32_t machineFlags, bool localServer, bool answers,
                                            LookupState lookup) {
    if (localServer) return answers ? (kReachable | kIsLocalAddress | kIsDirect) : 0;
    return lookup == LOOKUP_FAILED ? 0 : machineFlags;
}

bool QirLinuxReachability::LoopbackAnswers(const std::string& host, int port, int timeoutMs) {
    bool refused = false;
    const int fd = BeginConnect(host, port, refused);
    if (fd < 0) return false;
    pollfd wait{fd, POLLOUT, 0};
    const int ready = poll(&wait, 1, std::max(0, timeoutMs));
    int error = 0;
    socklen_t size = sizeof(error);
    // On loopback a port nobody listens on refuses at once. A connection
    // still under way has met a listener whose queue is full (other local
    // processes flooding the server): it is there and takes it on later.
    const bool connected =
        ready == 0 || (ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0);
    NuvOwnConnections::CloseSocket(fd);
    return connected;
}

void QirLinuxReachability::NoteTransfer(void* easy, int result) {
    CURL* handle = static_cast<CURL*>(easy);
    const CURLcode code = CURLcode(result);
    long status = 0;
    curl_off_t secured = 0, total = 0;
    char* url = nullptr;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(handle, CURLINFO_APPCONNECT_TIME_T, &secured);
    curl_easy_getinfo(handle, CURLINFO_TOTAL_TIME_T, &total);
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url);
    // Any answer counts, a refusal, a reset or a TLS alert too: the server
    // is there and acts. Nothing at all until the time ran out: it is silent.
    bool answered = status > 0 || secured > 0;
    switch (code) {
        case CURLE_OK:
        case CURLE_HTTP_RETURNED_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
            answered = true;
            break;
        default:
            break;
    }
    const bool unanswered = !answered && code == CURLE_OPERATION_TIMEDOUT;
    if ((!answered && !unanswered) || !url) return;

    ServiceTarget& target = Target();
    std::lock_guard<std::mutex> hold(target.lock);
    if (!IsLocalTarget(target, url)) return;
    const double now = SteadySeconds();
    // A transfer timed out by a stop of the whole process, before the watch
    // took its turn after it.
    if (target.ranAt > 0 && now - target.ranAt > kStallSeconds) SkipStall(target, now);
    if (answered) {
        target.lastAnswer = now;
        SetVerdict(target, Verdict::kAnswers);
    } else if (std::max(target.lastAnswer, target.watchedSince) < now - double(total) / 1e6 &&
               target.verdict != Verdict::kRefused) {
        // Nothing from the server, to the probe or to anyone, since this
        // transfer began, nor since the watch began (a stop of the process
        // moves that on, as the silence's count does): no use waiting out the
        // probe's own time.
        SetVerdict(target, Verdict::kSilent);
    }
}

bool QirLinuxReachability::WaitsOnSilentServer(void* easy) {
    ServiceTarget& target = Target();
    if (!target.silent.load(std::memory_order_acquire)) return false;
    CURL* handle = static_cast<CURL*>(easy);
    long status = 0;
    char* url = nullptr;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url);
    if (status > 0) return false;
    std::lock_guard<std::mutex> hold(target.lock);
    return target.verdict == Verdict::kSilent && IsLocalTarget(target, url);
}

void QirLinuxReachability::SetServiceTarget(const std::string& host, int port, bool embedded) {
    bool local = false;
    {
        ServiceTarget& target = Target();
        std::lock_guard<std::mutex> hold(target.lock);
        target.host = host;
        target.port = port;
        target.local = !host.empty() && (embedded || IsLoopbackHost(host));
        target.state = LOOKUP_PENDING;
        target.running = false;
        target.lastStarted = -1e9;
        ++target.serial;
        target.verdict = target.reported = Verdict::kUnknown;
        target.silent.store(false, std::memory_order_release);
        target.instantTaken = false;
        target.watchedSince = SteadySeconds();
        target.lastAnswer = -1e9;
        target.verdicts.fetch_add(1, std::memory_order_release);
        local = target.local;
        if (local) WakeWatch(target);
    }
    if (!local) EndWatch(Target());
    SharedSource& source = Source();
    source.lastRead = -1e9;
    ++source.generation;
}

void QirLinuxReachability::SetHostLookup(std::function<bool(const std::string& host)> lookup) {
    ServiceTarget& target = Target();
    std::lock_guard<std::mutex> hold(target.lock);
    target.lookup = std::move(lookup);
    target.state = LOOKUP_PENDING;
    target.running = false;
    target.lastStarted = -1e9;
    ++target.serial;
    Source().lastRead = -1e9;
}

void QirLinuxReachability::OverrideMachineFlags(uint32_t flags) {
    SharedSource& source = Source();
    source.overridden = true;
    source.overrideFlags = flags;
    ++source.generation;
}

void QirLinuxReachability::ClearMachineOverride() {
    SharedSource& source = Source();
    source.overridden = false;
    source.lastRead = -1e9;
    ++source.generation;
}

QirLinuxReachability::QirLinuxReachability(const char* host) : m_host(host ? host : "") {}

QirLinuxReachability::~QirLinuxReachability() {
    Unschedule();
}

bool QirLinuxReachability::SetCallback(Callback callback, void* context) {
    m_callback = callback;
    m_context = context;
    return callback != nullptr;
}

bool QirLinuxReachability::Schedule() {
    if (!m_callback) return false;
    m_scheduled = true;
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "QirLinuxReachability::Schedule() watching %s", m_host.c_str());
    return true;
}

void QirLinuxReachability::Unschedule() {
    m_scheduled = false;
}

void QirLinuxReachability::InjectFlags(uint32_t flags) {
    m_injected = true;
    m_injectedFlags = flags;
    m_lastRead = -1e9;
}

uint32_t QirLinuxReachability::ReadMachineFlags(const std::string& routeFile, const std::string& route6File,
                                                const std::string& resolverFile) {
    if (!HasDefaultRoute(routeFile) && !HasDefaultRoute6(route6File)) return 0;
    uint32_t flags = kReachable;
    if (!HasResolver(resolverFile)) flags |= kConnectionRequired;
    return flags;
}

void QirLinuxReachability::Poll() {
    if (!m_scheduled || !m_callback) return;
    const double now = NuvTimeGetSeconds();
    // A new verdict of the local server's watch is taken at once.
    const unsigned generation = Source().generation + Target().verdicts.load(std::memory_order_acquire);
    if (now - m_lastRead < kPollSeconds && generation == m_sourceGeneration) return;
    m_lastRead = now;
    m_sourceGeneration = generation;
    const uint32_t flags = m_injected ? m_injectedFlags : CurrentMachineFlags();
    if (m_reported && flags == m_flags) return;
    m_reported = true;
    m_flags = flags;
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "QirLinuxReachability::Poll() flags 0x%x", flags);
    m_callback(flags, m_context);
}
