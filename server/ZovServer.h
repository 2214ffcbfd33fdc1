// The game's own backend: the online services, the community backend and the
// content the game fetches (news, more games, cross-promotion, pictures), over
// HTTPS, with its state in SQLite. `zovrun2-server` runs it on its own; the
// game runs the same code on a loopback port when its service configuration
// says "embedded".
//
//     ZovServerOptions options;
//     options.dataFolder = home + "/server";   // database and certificates
//     options.embedded = true;                  // seeds the rival players
//     ZovServer server(options);
//     if (!server.Start()) ...                  // listens on a thread of its own
//     client.baseAddress = server.GetBaseAddress();   // "https://127.0.0.1:<port>"
//     client.trustFile = server.GetCertificateAuthorityFile();
//     ...
//     server.Stop();                            // also done by the destructor
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ZovServerRouter.h"
#include "ZovServerStorage.h"

// The bounds every connection and request meets before any work (see
// ZovServerTransport.h for what each refusal answers).
struct ZovServerLimits {
    size_t maxHeadBytes = 16 * 1024;
    size_t maxHeaderCount = 64;
    // Connections served at a time (from their first whole request head
    // on), from one address and in all; as many more in all may be in their
    // handshakes and first heads.
    size_t maxConnectionsPerAddress = 64;
    size_t maxConnections = 512;
    // Of the places of those in their handshakes and first heads, the most
    // one address holds; beyond it, its own longest waiting makes way.
    size_t maxWaitingPerAddress = 128;
    // The server's sockets (but the own game's) hold at most this share of
    // the open-file limit the process has as the server starts: 2, half of
    // it; 4 for a server inside the game, which shares the game's files. The
    // bounds above shrink to fit it (ZovServerTransport).
    size_t openFileShare = 2;
    // Bytes all unfinished request bodies may hold together (raw bytes not
    // yet decoded and the body decoded so far).
    size_t maxHeldBytes = 32 * 1024 * 1024;
    int handshakeMilliseconds = 5000;
    // From a request's first byte to the end of its head.
    int headMilliseconds = 5000;
    // From the end of the head to the end of the body.
    int bodyMilliseconds = 10000;
    // A kept-alive connection waiting for its next request.
    int idleMilliseconds = 5000;
    int writeMilliseconds = 10000;
    // The embedded server's own game: each of its connections' deadlines
    // above (handshake, head, body, idle, write) is at least this long,
    // longer than any of the game's own transfers waits (15 s to connect, 30 s
    // without a byte, 60 s a request, and its connections kept for reuse
    // under two minutes): the server never closes one of them for being slow.
    int ownMilliseconds = 120000;
    // Nonces kept in all (each for a day): past them a signed request is
    // refused (429) before its nonce is stored, whatever its address, until
    // the oldest are a day old. The embedded server's own game is not held
    // to it.
    size_t maxNonces = 500000;
    // Threads that answer whole requests (the storage's handlers run one at
    // a time; the checks before them do not).
    size_t workers = 4;
};

struct ZovServerOptions {
    // Holds "server.sqlite" and, unless certificate files are given, the
    // certificate authority ("ca.pem", "ca.key") made at the first start and
    // the server's certificate for the listening address.
    std::string dataFolder;
    std::string bindAddress = "127.0.0.1";
    int port = 0;  // 0: a free port
    // The address clients reach the server by, for the addresses the server
    // hands out (the handshake's "address", picture and page links); empty:
    // "https://<bindAddress>:<port>".
    std::string publicAddress;
    // A certificate and key of the operator's (PEM files); when empty the
    // server makes its own under the data folder's authority.
    std::string certificateFile;
    std::string keyFile;
    // The host of the platform's store pages, where the more-games page's
    // store links ("/itunes/<code>") send a game's page: the host the game's
    // build leaves the game for (QIR_STORE_WEB_HOST).
    std::string storeWebHost = "apps.zovrun-services.example";
    // The game's server on a player's machine: seeds a deterministic
    // population of rival players each day. Never on a shared server.
    bool embedded = false;
    // Online commands from a game whose "app_version" is below this
    // ("X.Y", compared number by number) are answered with error 1150, the
    // upgrade demand; empty: every version is served.
    std::string minClientVersion;
    size_t maxBodyBytes = 256 * 1024;
    ZovServerLimits limits;
    // Wall clock in seconds since 1970; empty: the system's. Tests move it.
    std::function<int64_t()> clock;
    // The online client's keys and game id, and the community signing pair;
    // empty: the build's (the same the game is built with).
    std::string gameId = "zov2";
    std::string applicationKey;
    std::string signingKey;
    std::string communitySalt;
    std::string communityKey;
    // The embedded server's own game: true when a loopback peer's whole
    // address (family, address and port, as the connection was accepted) is
    // the local address of one of the game's own open outgoing connections
    // (the server and the client share one process). Such connections are
    // served whatever other local clients hold or spend. Empty: every client
    // keeps the per-address rules.
    std::function<bool(const sockaddr* peer, socklen_t length)> isOwnClient;
    // Called once, from one of the server's threads, when the running server
    // can no longer serve (its connection loop or its listening socket failed
    // for good): the fault, also logged as an error. The server has stopped
    // answering by then; Stop still ends it.
    std::function<void(const std::string& fault)> onFault;
};

// What the endpoint groups share: the rules' inputs that are not in a request.
struct ZovServerContext {
    ZovServerOptions options;
    ZovServerStorage storage;
    std::string baseAddress;  // "https://127.0.0.1:<port>", known once listening

    int64_t Now() const { return options.clock ? options.clock() : SystemNow(); }
    static int64_t SystemNow();
};

class ZovServer {
public:
    explicit ZovServer(ZovServerOptions options);
    ~ZovServer();
    ZovServer(const ZovServer&) = delete;
    ZovServer& operator=(const ZovServer&) = delete;

    // Opens the database, makes or loads the certificates, binds the port and
    // serves on a thread of its own. False, with the reason logged, when any
    // step fails (nothing is left listening then).
    bool Start();
    // Closes every open connection whatever its client is doing, waits for
    // the requests being answered, and closes the database.
    void Stop();
    bool IsRunning() const;

    int GetPort() const;
    // "https://127.0.0.1:<port>" (or the public address given).
    std::string GetBaseAddress() const;
    // The PEM file of the authority that signed the server's certificate (the
    // file clients trust); empty with an operator's certificate.
    std::string GetCertificateAuthorityFile() const;

    ZovServerContext& GetContext() { return *m_context; }
    ZovServerRouter& GetRouter() { return m_router; }

private:
    class Listener;
    std::unique_ptr<ZovServerContext> m_context;
    ZovServerRouter m_router;
    std::unique_ptr<Listener> m_listener;
    std::string m_caFile;
};

// The endpoint groups, each in its own folder; Start registers them all.
void ZovRegisterOnlineEndpoints(ZovServerContext& context, ZovServerRouter& router);
void ZovRegisterCommunityEndpoints(ZovServerContext& context, ZovServerRouter& router);
void ZovRegisterContentEndpoints(ZovServerContext& context, ZovServerRouter& router);
