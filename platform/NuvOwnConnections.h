#pragma once
// This process's own outgoing TCP connections. The game's HTTP clients
// (through Track, for a libcurl transfer) and its reachability probe open
// their sockets here: each is bound to a free port of its family's wildcard
// address before it connects, so it is recorded before the peer can see the
// connection, and it is forgotten just before the socket is closed. The
// game's embedded server shares the process and asks Contains(peer address)
// to tell its own game's connections from those of other local clients; the
// requests on the wire are the same either way.
//
// A peer is the game's when its family, address and port (a v4-mapped IPv6
// address taken as the IPv4 one) are the local address a recorded socket has
// at the moment of the check. The port alone says nothing: once a socket
// connects, the kernel keeps its port on the address it connects from only,
// and any other process may bind that port on another address (127.0.0.2,
// [::1], or 127.0.0.1 itself while the game's socket is connected to another
// host) and connect from there. The address and port together are the
// socket's alone while it is open: it is bound without address reuse, so no
// other socket on the machine can bind them. Every function may be called on
// any thread.
//
//     NuvOwnConnections::Track(easy);                  // before the transfer starts
//     const int fd = NuvOwnConnections::OpenSocket(AF_INET, SOCK_STREAM, 0);
//     ... connect, talk ...
//     NuvOwnConnections::CloseSocket(fd);
//     if (NuvOwnConnections::Contains(peer, length)) ...   // the server, on its thread

#include <curl/curl.h>
#include <sys/socket.h>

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
    // Forgets the socket, then closes it; the close's result.
    static int CloseSocket(int socket);

    // Whether `peer` (an address as accept or getpeername gives it) is the
    // local address and port, now, of a socket of this process opened here
    // and still open (one closed without CloseSocket no longer counts).
    static bool Contains(const sockaddr* peer, socklen_t length);
};
