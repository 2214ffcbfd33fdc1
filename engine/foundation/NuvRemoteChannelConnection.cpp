/*
 * Turns messages into JSON lines and writes them to a socket, keeping in a queue what cannot go
 * out yet. Send either gets a message out through SendNow or copies it into the queue, which
 * FlushQueue later empties through the same SendNow. ProcessPendingCalls fills the queue as well,
 * with the handlers' answers to the calls stored by AddPendingCall. These methods call each other
 * while holding the one mutex, so it has to let the same thread lock it again.
 */
#include "NuvRemoteChannelConnection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

// ---------------------------------------------------------------------------
// Socket helpers

bool NuvSocketWaitWritable(int socket, int milliseconds) {
    // poll ignores a negative descriptor and would merely wait out the time.
    if (socket < 0) return false;
    // poll rather than select: descriptors above FD_SETSIZE stay safe.
    pollfd entry{};
    entry.fd = socket;
    entry.events = POLLOUT;
    for (;;) {
        // A negative time would make poll wait without limit, so it counts as 0, a plain check.
        const int ready = poll(&entry, 1, milliseconds < 0 ? 0 : milliseconds);
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0 && (entry.revents & POLLOUT) && !(entry.revents & (POLLERR | POLLNVAL));
    }
}

size_t NuvSocketSend(int socket, const void* bytes, size_t length) {
    if (socket < 0 || !bytes) return 0;
    const char* data = static_cast<const char*>(bytes);
    size_t sent = 0;
    while (sent < length) {
        // With MSG_NOSIGNAL a peer that has gone shows up as an error here instead of a signal
        // that ends the process by default.
        const ssize_t n = send(socket, data + sent, length - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full buffer on a non-blocking socket: wait a little for room.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && NuvSocketWaitWritable(socket, 1000))
            continue;
        // The caller learns of the failure from a count below length.
        break;
    }
    return sent;
}

// ---------------------------------------------------------------------------
// Connection

NuvRemoteChannelConnection::NuvRemoteChannelConnection(int heap)
    : m_heap(NuvMemGetContainerHeapAt(heap, reinterpret_cast<uintptr_t>(this))),
      m_pending(m_heap),
      m_channels(m_heap),
      m_queue(m_heap) {}

NuvRemoteChannelConnection::~NuvRemoteChannelConnection() {
    // Only the arguments are freed: they are the copies made by Send, while the method is a
    // constant text.
    for (NuvRemoteMessage& message : m_queue) NuvMemFree(message.arguments);
    m_queue.clear();
}

void NuvRemoteChannelConnection::SetChannel(int32_t localChannel, int32_t remoteChannel, int32_t extra) {
    NuvMutexLock lock(m_mutex);
    // Replacing in place keeps one entry per local channel, which matters because FindChannel
    // stops at the first match.
    for (NuvRemoteChannelEntry& entry : m_channels) {
        if (entry.localChannel == localChannel) {
            entry.remoteChannel = remoteChannel;
            entry.extra = extra;
            return;
        }
    }
    m_channels.push_back(NuvRemoteChannelEntry{localChannel, remoteChannel, extra});
}

// Takes no lock, and the result points into the table itself, where a SetChannel that adds an
// entry may move it. SendNow therefore looks it up and uses it under the mutex.
const NuvRemoteChannelEntry* NuvRemoteChannelConnection::FindChannel(int32_t localChannel) const {
    for (const NuvRemoteChannelEntry& entry : m_channels) {
        if (entry.localChannel == localChannel) return &entry;
    }
    return nullptr;
}

void NuvRemoteChannelConnection::AddPendingCall(NuvRemoteCallHandler* handler, const NuvRemoteCall& call) {
    // ProcessPendingCalls calls the handler without a check, so a null one must not get into the
    // list.
    if (!handler) return;
    NuvMutexLock lock(m_mutex);
    m_pending.push_back(PendingCall{handler, call});
}

int NuvRemoteChannelConnection::GetPendingCallCount() {
    NuvMutexLock lock(m_mutex);
    return int(m_pending.size());
}

void NuvRemoteChannelConnection::ProcessPendingCalls() {
    NuvMutexLock lock(m_mutex);
    // Take the list first: a handler that queues a further call keeps it for
    // the next pump instead of changing the list being walked.
    NuvVector<PendingCall> calls(m_heap);
    calls.swap(m_pending);
    for (size_t i = 0; i < calls.size(); ++i) {
        NuvString result;
        calls[i].handler->Answer(calls[i].call, result);
        // Queued instead of sent at once, so that a reply cannot overtake those already waiting.
        if (calls[i].call.id != 0) Send(calls[i].call.id, 0, kReturnValueMethod, result.c_str(), false);
    }
}

int32_t NuvRemoteChannelConnection::Send(int32_t id, int32_t channel, const char* method,
                                         const char* arguments, bool sendNow) {
    if (m_state == kStateClosed) return 0;
    NuvRemoteMessage message;
    message.id = id;
    message.channel = channel;
    message.method = method;
    // Only borrowed here: SendNow just reads the text, and a message that goes into the queue gets
    // its own copy below.
    message.arguments = const_cast<char*>(arguments);
    NuvMutexLock lock(m_mutex);
    if (m_state == kStateConnected && sendNow && SendNow(message)) return id;

    const char* text = arguments ? arguments : "";
    const size_t length = std::strlen(text);
    message.arguments = static_cast<char*>(NuvMemAlloc(length + 1, m_heap));
    if (!message.arguments) return id;
    std::memcpy(message.arguments, text, length + 1);
    m_queue.push_back(message);
    return id;
}

// The 96 spare characters cover the fixed text and both numbers: the longer form has 52 fixed
// characters, and two numbers of at most 11 characters bring it to 74, plus the closing NUL.
NuvString NuvRemoteChannelConnection::FormatLine(int32_t id, int32_t remoteChannel, const char* method,
                                                 const char* arguments) {
    const char* m = method ? method : "";
    const char* a = arguments ? arguments : "";
    // Sized to the whole line: long argument texts are sent complete.
    if (id != 0)
        return NuvString(int(std::strlen(m) + std::strlen(a) + 96),
                         "{ \"id\": %d, \"channel\": %d, \"method\": \"%s\", \"args\": [ %s ] }\n", id,
                         remoteChannel, m, a);
    return NuvString(int(std::strlen(m) + std::strlen(a) + 96),
                     "{ \"channel\": %d, \"method\": \"%s\", \"args\": [ %s ] }\n", remoteChannel, m, a);
}

bool NuvRemoteChannelConnection::SendNow(const NuvRemoteMessage& message) {
    NuvMutexLock lock(m_mutex);
    const NuvRemoteChannelEntry* entry = FindChannel(message.channel);
    if (!entry) return false;
    // The zero wait returns at once when the socket has no room, leaving the message to the caller
    // to queue or keep.
    if (!NuvSocketWaitWritable(m_socket, 0) || entry->remoteChannel < 0) return false;
    const NuvString line = FormatLine(message.id, entry->remoteChannel, message.method, message.arguments);
    return NuvSocketSend(m_socket, line.data(), line.size()) == line.size();
}

int NuvRemoteChannelConnection::FlushQueue() {
    NuvMutexLock lock(m_mutex);
    if (m_state != kStateConnected) return 0;
    size_t sent = 0;
    while (sent < m_queue.size() && SendNow(m_queue[sent])) NuvMemFree(m_queue[sent++].arguments);
    // The loop has freed the arguments of these entries, so they must leave the queue before the
    // mutex is released. They go in one erase, which moves the rest only once.
    m_queue.erase(m_queue.begin(), m_queue.begin() + long(sent));
    return int(sent);
}
