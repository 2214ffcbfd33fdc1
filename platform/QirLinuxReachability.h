// Network reachability for this platform: flag words in the layout of the
// reachability interface the online client was written against, computed from
// the machine's own network state (a default route in the kernel's routing
// tables and a configured resolver) and the game's server (SetServiceTarget):
// a server on this machine (the embedded one, or any on a loopback address)
// is reachable while it answers, whatever the machine's network: not while
// nobody listens, nor once it has answered nothing for kSilentSeconds (a
// listener that never takes a connection on, a stopped process), until it
// answers again; a full queue of other local clients' connections only holds
// its answer up. A thread of its own watches it (a probe's connection, ended
// at once, that the server takes on and closes), and the game's transfers
// tell it what the server did with theirs (NoteTransfer). A remote server is
// as the machine is, but not while the last lookup of its host name failed
// (looked up on a thread of its own, so a slow resolver never holds the game
// up). Nothing but that lookup and the loopback connections goes over the
// network; no reading waits on the network.
//
//     QirLinuxReachability probe("example.org");
//     probe.SetCallback(&OnFlags, this);
//     probe.Schedule();
//     ... every frame on the main thread: probe.Poll();
//
// Poll re-reads the machine state at most every kPollSeconds and calls back on
// the calling thread with the first reading and whenever the flags change.
// Every probe reads one shared machine state (CurrentMachineFlags), so the
// consumers of reachability agree; tests replace it for every probe with
// OverrideMachineFlags, or for one probe with InjectFlags.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QirLinuxReachability {
public:
    static constexpr uint32_t kTransientConnection = 0x1;
    static constexpr uint32_t kReachable = 0x2;
    static constexpr uint32_t kConnectionRequired = 0x4;
    static constexpr uint32_t kConnectionOnTraffic = 0x8;
    static constexpr uint32_t kInterventionRequired = 0x10;
    static constexpr uint32_t kConnectionOnDemand = 0x20;
    static constexpr uint32_t kIsLocalAddress = 0x10000;
    static constexpr uint32_t kIsDirect = 0x20000;
    static constexpr uint32_t kIsWWAN = 0x40000;
    static constexpr double kPollSeconds = 2.0;
    // A local server that answers nothing this long is offline.
    static constexpr double kSilentSeconds = 12.0;

    typedef void (*Callback)(uint32_t flags, void* context);

    explicit QirLinuxReachability(const char* host);
    ~QirLinuxReachability();
    QirLinuxReachability(const QirLinuxReachability&) = delete;
    QirLinuxReachability& operator=(const QirLinuxReachability&) = delete;

    bool SetCallback(Callback callback, void* context);
    // Starts the callbacks (the first Poll reports); false without a callback.
    bool Schedule();
    void Unschedule();
    bool IsScheduled() const { return m_scheduled; }

    // Main thread: reports a new reading when one is due (a new verdict on a
    // local server at once) and the flags changed.
    void Poll();
    // From now on the machine state is this flag word (delivered by the next Poll).
    void InjectFlags(uint32_t flags);

    // Reachable when a default route exists; connection required as well when
    // no resolver is configured.
    static uint32_t ReadMachineFlags(const std::string& routeFile, const std::string& route6File,
                                     const std::string& resolverFile);
    // The machine's flags as every probe sees them: the override while one is
    // set, else the system files, re-read at most every kPollSeconds.
    static uint32_t CurrentMachineFlags();
    static void OverrideMachineFlags(uint32_t flags);
    static void ClearMachineOverride();

    // The game's server that every feature goes to: its host and port, and
    // whether it runs in this process. An empty host: no server, the machine
    // state alone.
    static void SetServiceTarget(const std::string& host, int port, bool embedded);
    // Replaces the host name lookup of a remote server (true: the name has an
    // address); it then runs on the polling thread. Empty: the system's
    // resolver on a thread of its own.
    static void SetHostLookup(std::function<bool(const std::string& host)> lookup);
    // Lookup results: none yet, failed, found.
    enum LookupState { LOOKUP_PENDING, LOOKUP_FAILED, LOOKUP_FOUND };
    // The flags for the server given the machine's flags: a local server's
    // are reachable (local, direct) when it answers and none otherwise; a
    // remote server's are the machine's, or none after a failed lookup.
    static uint32_t ServiceFlags(uint32_t machineFlags, bool localServer, bool answers, LookupState lookup);
    // Whether something listens on the loopback port: a connection is taken,
    // or still under way after timeoutMs (its listener's queue is full, a
    // flood of other local clients); not when the port refuses it. With 0 it
    // waits for nothing: the first reading of a local server takes it so.
    static bool LoopbackAnswers(const std::string& host, int port, int timeoutMs);
    // Any thread: a libcurl transfer (easy handle) ended with result (its
    // CURLcode). One to the local server that got any answer (a status, a
    // TLS handshake, a reset) counts as the server's answer; one that timed
    // out with nothing, while nothing else came from the server since it
    // began and the watch (its silence's count moved on by a stop of the
    // process) began before it, makes the server offline at once.
    static void NoteTransfer(void* easy, int result);
    // Any thread: whether a running transfer (easy handle) waits for the
    // head of an answer from a local server that answers nothing: its owner
    // ends it rather than wait out its time.
    static bool WaitsOnSilentServer(void* easy);
    // The text such a transfer ends with.
    static constexpr const char* kSilentServerText = "the server answers nothing";
    // Reachable, and no connection has to be made first.
    static bool IsReachable(uint32_t flags) {
        return (flags & kReachable) != 0 && (flags & kConnectionRequired) == 0;
    }

private:
    std::string m_host;
    Callback m_callback = nullptr;
    void* m_context = nullptr;
    bool m_scheduled = false;
    bool m_reported = false;
    bool m_injected = false;
    uint32_t m_injectedFlags = 0;
    uint32_t m_flags = 0;
    double m_lastRead = -1e9;
    unsigned m_sourceGeneration = 0;
};
