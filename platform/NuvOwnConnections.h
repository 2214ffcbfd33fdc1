#pragma once
// The local ports of this process's own outgoing TCP connections. The game's
// HTTP clients (through Track, for a libcurl transfer) and its reachability
// probe open their sockets here: each is bound to a free port before it
// connects, so the port is recorded before the peer can see the connection,
// and it is forgotten just before the socket is closed. The game's embedded
// server shares the process and asks Contains(peer port) to tell its own
// game's connections from those of other local clients; the requests on the
// wire are the same either way.
//
// The port is bound without address reuse, so while it is recorded no other
// socket on the machine can connect from it. Every function may be called on
// any thread.
//
//     NuvOwnConnections::Track(easy);                  // before the transfer starts
//     const int fd = NuvOwnConnections::OpenSocket(AF_INET, SOCK_STREAM, 0);
//     ... connect, talk ...
//     NuvOwnConnections::CloseSocket(fd);
//     if (NuvOwnConnections::Contains(peerPort)) ...   // the server, on its thread

#include <curl/curl.h>

#include <cstdint>

class NuvOwnConnections {
public:
    // Has libcurl open and close the transfer's sockets through OpenSocket
    // and CloseSocket (connections it keeps for reuse included).
    static void Track(CURL* easy);

    // A new socket (close-on-exec), bound to a free port and recorded when it
    // is a TCP socket of the internet families; -1 (errno set) when none could
    // be made. A TCP socket that cannot be bound is returned unbound and
    // unrecorded: it still connects, as any other local client's.
    static int OpenSocket(int family, int type, int protocol);
    // Forgets the socket's port, then closes it; the close's result.
    static int CloseSocket(int socket);

    // Whether a socket of this process opened here is open on that local
    // port (one closed without CloseSocket no longer counts).
    static bool Contains(uint16_t port);
};
