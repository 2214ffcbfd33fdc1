#pragma once
// Sending side of the remote debugging channel: one connection queues and
// sends JSON message lines over a socket that its owner supplies, and answers
// pending remote calls with "ReturnValue" messages.
//
// A line is
//   { "id": 7, "channel": 2, "method": "m", "args": [ 1, "x" ] }\n
// or, for id 0, the same without the "id" member. The arguments text is put in
// as it stands, so it must already be a comma-separated list of JSON values.
//
// Setting a connection up (socket, channel numbers, incoming lines turned into
// pending calls) is the owner's business; the connection never closes the
// socket it was given.

#include <cstddef>
#include <cstdint>

#include "NuvMutex.h"
#include "NuvString.h"
#include "NuvVector.h"

// True when the socket accepts data within the time; false for socket -1, on
// time-out or on error.
bool NuvSocketWaitWritable(int socket, int milliseconds);
// Sends the bytes (no SIGPIPE), carrying on after short sends and interrupts
// until all went out or the socket fails; returns the count sent.
size_t NuvSocketSend(int socket, const void* bytes, size_t length);

// One remote call waiting for its answer; id 0 wants none.
struct NuvRemoteCall {
    int32_t id = 0;
    int32_t channel = 0;
    NuvString method;
    NuvString arguments;
};

// Answers remote calls: fills result (an empty string on entry) with the
// arguments text of the reply.
class NuvRemoteCallHandler {
public:
    virtual ~NuvRemoteCallHandler() = default;
    virtual void Answer(const NuvRemoteCall& call, NuvString& result) = 0;
};

// A message waiting in the outgoing queue.
struct NuvRemoteMessage {
    int32_t id = 0;
    int32_t channel = 0;
    const char* method = nullptr;  // a constant text
    char* arguments = nullptr;     // owned copy
};

// Maps a local channel to the peer's channel number; a negative remote
// number means the channel is not bound for sending.
struct NuvRemoteChannelEntry {
    int32_t localChannel = 0;
    int32_t remoteChannel = -1;
    int32_t extra = 0;
};

class NuvRemoteChannelConnection {
public:
    static constexpr int32_t kStateClosed = 0;
    static constexpr int32_t kStateConnected = 3;
    static constexpr const char* kReturnValueMethod = "ReturnValue";

    // heap -1: the heap that holds the connection.
    explicit NuvRemoteChannelConnection(int heap = -1);
    // Frees the queued messages; the socket stays open.
    ~NuvRemoteChannelConnection();
    NuvRemoteChannelConnection(const NuvRemoteChannelConnection&) = delete;
    NuvRemoteChannelConnection& operator=(const NuvRemoteChannelConnection&) = delete;

    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    int GetSocket() const { return m_socket; }
    void SetSocket(int socket) { m_socket = socket; }
    int GetHeap() const { return m_heap; }

    // Adds or replaces the table entry of the local channel.
    void SetChannel(int32_t localChannel, int32_t remoteChannel, int32_t extra = 0);
    // The entry of the local channel, or null.
    const NuvRemoteChannelEntry* FindChannel(int32_t localChannel) const;

    // Queues a call for ProcessPendingCalls (the handler is not owned).
    void AddPendingCall(NuvRemoteCallHandler* handler, const NuvRemoteCall& call);
    int GetPendingCallCount();

    // Under the connection's mutex, asks each pending call's handler for its
    // result in order and, unless the call's id is 0, queues the reply (id,
    // channel 0, "ReturnValue", the result); then empties the list.
    void ProcessPendingCalls();

    // Closed connection: nothing happens, returns 0. Connected with sendNow:
    // the line is sent at once when it can be. Otherwise the message is
    // queued with a copy of the arguments. Returns the id.
    int32_t Send(int32_t id, int32_t channel, const char* method, const char* arguments, bool sendNow);

    // Sends the message's line when its channel is bound (remote number not
    // negative) and the socket is writable at once; true when the whole line
    // went to the socket.
    bool SendNow(const NuvRemoteMessage& message);

    // Sends the queued messages, oldest first, while they can be sent at once
    // (see SendNow); what could not be sent stays queued, in order. Returns
    // the number sent.
    int FlushQueue();

    // The message line of one message (see above).
    static NuvString FormatLine(int32_t id, int32_t remoteChannel, const char* method, const char* arguments);

    // The outgoing queue, oldest first.
    int GetQueuedCount() const { return int(m_queue.size()); }
    const NuvRemoteMessage& GetQueued(int index) const { return m_queue[size_t(index)]; }

private:
    struct PendingCall {
        NuvRemoteCallHandler* handler;
        NuvRemoteCall call;
    };

    int m_heap;
    int32_t m_state = kStateClosed;
    int m_socket = -1;
    NuvMutex m_mutex;
    NuvVector<PendingCall> m_pending;
    NuvVector<NuvRemoteChannelEntry> m_channels;
    NuvVector<NuvRemoteMessage> m_queue;
};
