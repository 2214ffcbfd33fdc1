#pragma once
// The receiving side of the remote debugging channel: listens on a loopback
// TCP port, accepts connections into its hub, reads their message lines
//   { "id": 7, "channel": 0, "method": "GetGlobal", "args": [ "score" ] }\n
// into pending calls for its call handler, and sends the queued replies
// ("ReturnValue" lines, see NuvRemoteChannelConnection).
//
//     NuvRemoteChannelServer server(&handler);
//     if (server.Start(4711)) ...        // 127.0.0.1:4711
//     server.Pump(dt);                   // once a frame, on the script thread
//
// Everything runs in Pump, on the caller's thread: the sockets never block.
// The hub's own pump (the script debugger's pause loop runs it alone) reads
// and answers too. Every pump takes a bounded share of each peer's input (at
// most kMaxReadBytesPerPump bytes and kMaxLinesPerPump lines), so a peer
// that writes faster than that only waits; one that keeps the budget full
// for kMaxBusyPumps pumps in a row is flooding, and its connection is
// closed while the frame goes on.
// A line that is not a message object is answered with an "Error" message
// (no id, channel 0) saying so; a line longer than kMaxLineBytes, or a peer
// that leaves its replies unread, closes its connection.

#include <cstddef>
#include <cstdint>

#include "NuvRemoteChannelConnection.h"
#include "NuvRemoteChannelHub.h"
#include "NuvString.h"
#include "NuvVector.h"

class NuvRemoteChannelServer : public NuvRemoteChannelListener {
public:
    static constexpr size_t kMaxLineBytes = 64 * 1024;
    static constexpr int kMaxConnections = 8;
    // Replies a peer has left unread; more close its connection.
    static constexpr int kMaxQueuedReplies = 1024;
    // What one pump takes of one peer's input, at most.
    static constexpr size_t kMaxReadBytesPerPump = 16 * 1024;
    static constexpr int kMaxLinesPerPump = 32;
    // Pumps in a row that a peer keeps at its budget before it is cut off
    // (two seconds of frames).
    static constexpr int kMaxBusyPumps = 120;
    static constexpr const char* kErrorMethod = "Error";

    // handler answers every call read (not owned; must outlive the server).
    explicit NuvRemoteChannelServer(NuvRemoteCallHandler* handler);
    // Closes the listening socket and every connection.
    ~NuvRemoteChannelServer() override;
    NuvRemoteChannelServer(const NuvRemoteChannelServer&) = delete;
    NuvRemoteChannelServer& operator=(const NuvRemoteChannelServer&) = delete;

    // Listens on 127.0.0.1 at port (0: a free one). False, with the reason in
    // GetError, when the socket cannot be bound; a server already listening
    // keeps its port.
    bool Start(int port);
    bool IsListening() const { return m_listenSocket >= 0; }
    int GetPort() const { return m_port; }
    // The listening socket (-1 when not listening).
    int GetListenSocket() const { return m_listenSocket; }
    const NuvString& GetError() const { return m_error; }

    // Accepts waiting connections and reads each one's share of lines into
    // pending calls, then pumps the hub: the calls are answered and the
    // replies sent.
    void Pump(float seconds);

    NuvRemoteChannelHub& GetHub() { return m_hub; }
    int GetConnectionCount() const { return int(m_peers.size()); }

    // A message without id, on channel 0, to every connection: sent at once
    // where the socket takes it, else queued for the next pump. method must be
    // a constant text. Returns the number of connections it went to.
    int Broadcast(const char* method, const char* arguments);

    // The hub's listener update: sends what the connections have queued, and
    // closes a connection whose peer has left more than kMaxQueuedReplies
    // unread. Pumped by the hub alone (outside Pump), it also accepts and
    // reads, the calls read being answered at the hub's next pump.
    void Update(float seconds) override;

    // Reads one message line into call; false when it is not a JSON object
    // with a text "method" (id and channel default to 0; "args", when
    // present, must be an array, whose values become the arguments text).
    static bool ParseLine(const char* line, size_t length, NuvRemoteCall& call);

private:
    struct Peer {
        NuvRemoteChannelConnection* connection;
        NuvString input;    // bytes read and not yet handled as lines
        int busyPumps = 0;  // pumps in a row that ended at the budget
    };

    void Accept();
    // Accepts, then reads every peer's share, closing the peers that end.
    void ReadPeers();
    // One pump's share of the peer's input; false when the peer closed,
    // failed, sent an overlong line or kept flooding.
    bool Read(Peer& peer);
    // Handles the whole lines at the front of the input while lines is under
    // the budget, and drops them from the input.
    void HandleLines(Peer& peer, int& lines);
    void HandleLine(Peer& peer, const char* line, size_t length);
    void Close(size_t index);

    NuvRemoteCallHandler* m_handler;
    NuvRemoteChannelHub m_hub;
    NuvVector<Peer> m_peers;
    int m_listenSocket = -1;
    int m_port = 0;
    bool m_pumping = false;  // inside Pump: its own reading is done
    NuvString m_error;
};
