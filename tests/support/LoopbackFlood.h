// Other local processes flooding a loopback server with connections: each
// process opens connection after connection, sends a TLS client's greeting on
// each (or nothing) and either hangs up at once or keeps the newest `hold`
// open (whatever open-file limit the test set for itself; past the system's
// own, the oldest makes way). Bounded in count and time; the processes end
// with the flood (or are killed). The children make only system calls: the
// greeting is made here, before they start. They die with the thread that
// made the flood (a parent-death signal): a test that aborts, is killed or
// times out leaves no flood behind.
//
//     zovtest::LoopbackFlood flood({.target = address, .processes = 4, .greet = true});
//     ...                          // the server meets the flood
//     flood.Stop();                // or at destruction
#pragma once

#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace zovtest {

// The first flight of a TLS client: its ClientHello, whole.
inline std::string TlsGreeting() {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);
    SSL_connect(ssl);  // waits for the server's answer: the greeting is written
    char* bytes = nullptr;
    const long size = BIO_get_mem_data(out, &bytes);
    std::string greeting(bytes, size_t(size > 0 ? size : 0));
    SSL_free(ssl);
    SSL_CTX_free(context);
    return greeting;
}

class LoopbackFlood {
public:
    struct Options {
        sockaddr_storage target{};  // the server's address (loopback)
        // The address the connections come from (its port 0); none: the
        // kernel's choice.
        sockaddr_storage source{};
        int processes = 1;
        bool greet = true;        // send a whole ClientHello on each connection
        int hold = 0;             // connections each keeps open (0: hangs up at once)
        int connections = 20000;  // each process at most
        int seconds = 30;         // each process at most
        int perSecond = 0;        // each process at most (0: as fast as it can)
    };

    explicit LoopbackFlood(const Options& options) {
        // The connections made and the processes flooding, counted by every
        // process.
        void* shared =
            mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        m_counts = shared == MAP_FAILED ? nullptr : new (shared) Counts();
        const std::string greeting = options.greet ? TlsGreeting() : std::string();
        const socklen_t length =
            options.target.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        const pid_t parent = getpid();
        for (int i = 0; i < options.processes; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                // Killed when this thread ends (its process killed or
                // aborted); a parent already gone leaves it to init.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent) _exit(0);
                if (m_counts) ++m_counts->started;
                Flood(options, length, greeting, m_counts ? &m_counts->made : nullptr);
            }
            if (child > 0) m_children.push_back(child);
        }
    }
    ~LoopbackFlood() {
        Stop();
        if (m_counts) munmap(m_counts, sizeof(Counts));
    }
    LoopbackFlood(const LoopbackFlood&) = delete;
    LoopbackFlood& operator=(const LoopbackFlood&) = delete;

    void Stop() {
        for (pid_t child : m_children) kill(child, SIGKILL);
        for (pid_t child : m_children) waitpid(child, nullptr, 0);
        m_children.clear();
    }
    // Connections the processes have made so far.
    int Made() const { return m_counts ? m_counts->made.load() : 0; }
    // Processes past their start (their parent-death signal set, their
    // parent alive then), flooding.
    int Started() const { return m_counts ? m_counts->started.load() : 0; }
    const std::vector<pid_t>& Children() const { return m_children; }

private:
    static long long Nanoseconds(const timespec& at) { return at.tv_sec * 1000000000LL + at.tv_nsec; }

    [[noreturn]] static void Flood(const Options& options, socklen_t length, const std::string& greeting,
                                   std::atomic<int>* made) {
        static int held[4096];
        const int hold = std::min(options.hold, int(sizeof(held) / sizeof(held[0])));
        int at = 0, kept = 0;
        // The connections held are the flood's own, whatever open-file limit
        // its parent set for itself (a test lowers its own for the server it
        // starts): as many as the hard limit allows.
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
        }
        timespec start{}, now{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (int i = 0; i < options.connections; ++i) {
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (now.tv_sec - start.tv_sec >= options.seconds) break;
            if (options.perSecond > 0) {
                // The i-th connection not before i / perSecond seconds in.
                const long long due = Nanoseconds(start) + i * (1000000000LL / options.perSecond);
                if (due > Nanoseconds(now)) {
                    const long long wait = due - Nanoseconds(now);
                    const timespec pause{time_t(wait / 1000000000LL), long(wait % 1000000000LL)};
                    nanosleep(&pause, nullptr);
                }
            }
            int fd = socket(options.target.ss_family, SOCK_STREAM, 0);
            if (fd < 0 && (errno == EMFILE || errno == ENFILE) && kept > 0) {
                // Past the files this process may hold: its oldest connection
                // makes way, and the flood goes on.
                close(held[(at - kept + hold) % hold]);
                --kept;
                fd = socket(options.target.ss_family, SOCK_STREAM, 0);
            }
            if (fd < 0) break;
            if (options.source.ss_family != 0) {
                // The port is chosen as it connects, as for any connection,
                // not from those free for every destination.
                const int late = 1;
                setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &late, sizeof(late));
                if (bind(fd, reinterpret_cast<const sockaddr*>(&options.source), length) != 0) {
                    close(fd);
                    continue;
                }
            }
            timeval wait{1, 0};  // a connect the server's queue holds up
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
            if (connect(fd, reinterpret_cast<const sockaddr*>(&options.target), length) != 0) {
                close(fd);
                continue;
            }
            if (made) ++*made;
            if (!greeting.empty()) send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (hold == 0) {
                close(fd);
                continue;
            }
            if (kept == hold)
                close(held[at]);
            else
                ++kept;
            held[at] = fd;
            at = (at + 1) % hold;
        }
        _exit(0);
    }

    struct Counts {
        std::atomic<int> made{0};
        std::atomic<int> started{0};
    };

    std::vector<pid_t> m_children;
    Counts* m_counts = nullptr;
};

}  // namespace zovtest
