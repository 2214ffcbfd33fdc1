/*
 * Listens for TCP connections on the loopback address and carries JSON lines between the peers and
 * one call handler. Pump drives it: ReadPeers accepts and reads, and complete lines become pending
 * calls on the peer's connection. The hub's update then has the calls answered and runs this
 * object's Update as a listener, which flushes the replies. A peer is closed when its socket ends
 * or fails, or when it goes over the limits on line length, input per pump or unread replies. The
 * hub holds plain pointers to the connections, so they must leave it before they are deleted.
 */
#include "NuvRemoteChannelServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "NuvDataTree.h"
#include "NuvJSONFlexParser.h"
#include "NuvLog.h"
#include "NuvStreamMemory.h"

namespace {

bool IsLineSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Past the JSON string that starts at text[at] (a quote); length when it
// never closes.
size_t SkipString(const char* text, size_t length, size_t at) {
    // A backslash also skips the character after it, so an escaped quote does not end the string:
    // for "a\"b" the result is at + 6.
    for (size_t i = at + 1; i < length; ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return length;
}

// The text inside the brackets of the top-level member "args", as it stands;
// false when the member is absent. The line has been parsed already, so
// brackets and strings are balanced.
bool FindRawArguments(const char* text, size_t length, NuvString& out) {
    // Depth 1 is the inside of the outermost object. In {"x": {"args": [1]}, "args": [2, 3]} the
    // first "args" lies at depth 2 and is passed over, and the result is 2, 3. Strings are skipped
    // whole, so brackets inside them do not count.
    int depth = 0;
    for (size_t i = 0; i < length;) {
        const char c = text[i];
        if (c == '"') {
            const size_t end = SkipString(text, length, i);
            size_t next = end;
            while (next < length && IsLineSpace(text[next])) ++next;
            // The colon tells a member name from a value, so "method": "args" does not match.
            const bool key = depth == 1 && next < length && text[next] == ':';
            if (key && end - i == 6 && std::memcmp(text + i, "\"args\"", 6) == 0) {
                size_t open = next + 1;
                while (open < length && IsLineSpace(text[open])) ++open;
                if (open >= length || text[open] != '[') return false;
                // Counts open brackets of both kinds from the opening one. For [[1], {"a": 2}] it
                // runs 1, 2, 1, 2, 1, 0, and the bracket that brings it to 0 closes the array.
                int inner = 0;
                for (size_t j = open; j < length;) {
                    if (text[j] == '"') {
                        j = SkipString(text, length, j);
                        continue;
                    }
                    if (text[j] == '[' || text[j] == '{') ++inner;
                    if ((text[j] == ']' || text[j] == '}') && --inner == 0) {
                        // Cuts off the brackets and the white space next to them, so [ ] gives an
                        // empty text.
                        size_t from = open + 1, to = j;
                        while (from < to && IsLineSpace(text[from])) ++from;
                        while (to > from && IsLineSpace(text[to - 1])) --to;
                        out = NuvString(text + from, to - from);
                        return true;
                    }
                    ++j;
                }
                return false;
            }
            i = end;
            continue;
        }
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') --depth;
        ++i;
    }
    return false;
}

}  // namespace

NuvRemoteChannelServer::NuvRemoteChannelServer(NuvRemoteCallHandler* handler) : m_handler(handler) {
    // Makes the hub's update call Update here, after the pending calls of its connections have
    // been answered.
    m_hub.AddListener(this);
}

NuvRemoteChannelServer::~NuvRemoteChannelServer() {
    // Unregistered first, so that the hub cannot call into an object that is being torn down.
    m_hub.RemoveListener(this);
    while (!m_peers.empty()) Close(m_peers.size() - 1);
    if (m_listenSocket >= 0) close(m_listenSocket);
}

bool NuvRemoteChannelServer::Start(int port) {
    // While the server listens, a further call changes nothing, even with another port.
    if (m_listenSocket >= 0) return true;
    m_error.clear();
    // Port 0 is let through: the system then picks a free port, and getsockname below reports
    // which.
    if (port < 0 || port > 65535) {
        NuvString::Format(m_error, "port %d is not a TCP port", port);
        return false;
    }
    // Non-blocking, because Accept keeps taking connections until none is waiting and must not
    // stall the pump there.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        NuvString::Format(m_error, "no socket: %s", std::strerror(errno));
        return false;
    }
    const int yes = 1;
    // Lets a restarted server bind the port while old connections to it are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // this machine only
    socklen_t size = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        // Formatted before close, which may change errno.
        NuvString::Format(m_error, "cannot listen on 127.0.0.1:%d: %s", port, std::strerror(errno));
        close(fd);
        return false;
    }
    m_listenSocket = fd;
    m_port = ntohs(address.sin_port);
    return true;
}

void NuvRemoteChannelServer::Pump(float seconds) {
    // Read before the hub's update, so that a call that has arrived can be answered and its reply
    // flushed in the same pump.
    ReadPeers();
    // Tells Update that the peers have been read already. When the hub is updated by other means
    // than Pump, the flag is false and Update reads them itself, for the next update to answer.
    m_pumping = true;
    m_hub.Update(seconds);
    m_pumping = false;
}

void NuvRemoteChannelServer::Update(float) {
    // Runs from the back because Close erases the entry: the indexes still to be visited stay
    // valid.
    for (size_t i = m_peers.size(); i-- > 0;) {
        NuvRemoteChannelConnection* connection = m_peers[i].connection;
        connection->FlushQueue();
        // Checked after the flush, so only replies that the peer has not taken count against it.
        if (connection->GetQueuedCount() > kMaxQueuedReplies) {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
                   "Script debugger: %d replies left unread; the connection is closed", kMaxQueuedReplies);
            Close(i);
        }
    }
    if (!m_pumping) ReadPeers();
}

int NuvRemoteChannelServer::Broadcast(const char* method, const char* arguments) {
    // Behind replies still queued, so that a peer reads its lines in order.
    for (Peer& peer : m_peers)
        peer.connection->Send(0, 0, method, arguments, peer.connection->GetQueuedCount() == 0);
    // Counts the peers addressed, whether their line was sent or only queued.
    return int(m_peers.size());
}

void NuvRemoteChannelServer::ReadPeers() {
    Accept();
    for (size_t i = m_peers.size(); i-- > 0;) {
        if (!Read(m_peers[i])) Close(i);
    }
}

void NuvRemoteChannelServer::Accept() {
    if (m_listenSocket < 0) return;
    for (;;) {
        const int fd = accept4(m_listenSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;  // none waiting (or a connection that failed before it was taken)
        }
        // A surplus connection is taken and closed at once, so the other side sees it end instead
        // of waiting in the backlog.
        if (int(m_peers.size()) >= kMaxConnections) {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
                   "Script debugger: a connection refused (%d are open already)", kMaxConnections);
            close(fd);
            continue;
        }
        auto* connection = new NuvRemoteChannelConnection();
        connection->SetSocket(fd);
        // SendNow refuses a channel without an entry, and ProcessPendingCalls answers on channel
        // 0, so without this entry no reply would leave the queue.
        connection->SetChannel(0, 0);  // replies go out on channel 0
        // Send drops messages while the state is closed, so this comes before any line is read
        // from the peer.
        connection->SetState(NuvRemoteChannelConnection::kStateConnected);
        m_peers.push_back(Peer{connection, NuvString()});
        m_hub.AddConnection(connection);
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "Script debugger: a connection opened on port %d", m_port);
    }
}

// Does one pump's reading for a peer; false asks the caller to close it. The line count runs on
// through every HandleLines call, so lines left over from the last pump use up the same budget as
// new ones.
bool NuvRemoteChannelServer::Read(Peer& peer) {
    const int fd = peer.connection->GetSocket();
    int lines = 0;
    size_t received = 0;
    // Lines left from the last pump go first; more is read only while the
    // budget lasts.
    HandleLines(peer, lines);
    while (lines < kMaxLinesPerPump && received < kMaxReadBytesPerPump) {
        char buffer[4096];
        // The last read is cut to what is left of the byte budget, so received cannot go past it.
        const size_t room = std::min(sizeof(buffer), kMaxReadBytesPerPump - received);
        const ssize_t n = recv(fd, buffer, room, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) return false;  // closed by the peer, or failed
        received += size_t(n);
        peer.input.append(buffer, size_t(n));
        HandleLines(peer, lines);
        // With line budget left, HandleLines stopped for want of a newline, so the input is one
        // unfinished line. Once the budget is spent, it may hold many whole lines, and its size
        // says nothing about a single one.
        if (lines < kMaxLinesPerPump && peer.input.size() > kMaxLineBytes) {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
                   "Script debugger: a line of more than %zu bytes; the connection is closed", kMaxLineBytes);
            return false;
        }
    }
    const bool busy = lines >= kMaxLinesPerPump || received >= kMaxReadBytesPerPump;
    // Only pumps in a row count: one that stays within both budgets sets the number back to 0.
    peer.busyPumps = busy ? peer.busyPumps + 1 : 0;
    if (peer.busyPumps >= kMaxBusyPumps) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
               "Script debugger: a peer sent more than %d lines or %zu bytes a frame for %d frames; the "
               "connection is closed",
               kMaxLinesPerPump, kMaxReadBytesPerPump, kMaxBusyPumps);
        return false;
    }
    return true;
}

void NuvRemoteChannelServer::HandleLines(Peer& peer, int& lines) {
    size_t start = 0;
    while (lines < kMaxLinesPerPump && start < peer.input.size()) {
        const char* data = peer.input.data();
        const void* end = std::memchr(data + start, '\n', peer.input.size() - start);
        if (!end) break;
        const size_t stop = size_t(static_cast<const char*>(end) - data);
        HandleLine(peer, data + start, stop - start);
        start = stop + 1;
        ++lines;
    }
    // The handled lines are cut off in one go after the loop. An unfinished line stays at the
    // front, and the next read is appended to it.
    if (start > 0) peer.input = NuvString(peer.input.data() + start, peer.input.size() - start);
}

void NuvRemoteChannelServer::HandleLine(Peer& peer, const char* line, size_t length) {
    while (length > 0 && IsLineSpace(line[length - 1])) --length;
    if (length == 0) return;  // blank lines say nothing
    NuvRemoteCall call;
    if (!ParseLine(line, length, call)) {
        NuvString text;
        // Quoted because FormatLine puts the arguments in as they stand, and there the text has to
        // be a JSON string.
        NuvDataTree::AppendQuoted(text, NuvString("not a message line: {\"id\": N, \"method\": \"...\", "
                                                  "\"args\": [ ... ]}"));
        // The id is 0 because no usable call was read, so the reply cannot name one.
        peer.connection->Send(0, 0, kErrorMethod, text.c_str(), false);
        return;
    }
    // Without a handler, a valid line is dropped with no reply.
    if (m_handler) peer.connection->AddPendingCall(m_handler, call);
}

void NuvRemoteChannelServer::Close(size_t index) {
    NuvRemoteChannelConnection* connection = m_peers[index].connection;
    // Update may get here while the hub's own update is still running. The hub has finished
    // walking its connections before it calls the listeners, so taking one out does not disturb
    // that loop.
    m_hub.RemoveConnection(connection);
    connection->SetState(NuvRemoteChannelConnection::kStateClosed);
    // The connection's destructor leaves its socket open, so it is closed here, while the
    // connection can still be asked for it.
    close(connection->GetSocket());
    delete connection;
    m_peers.erase(m_peers.begin() + long(index));
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "Script debugger: a connection closed");
}

// Uses the parsed tree to check the line and read the simple members, but takes the arguments from
// the raw text, so the handler gets them as the peer wrote them. On false, call may be partly
// filled.
bool NuvRemoteChannelServer::ParseLine(const char* line, size_t length, NuvRemoteCall& call) {
    size_t first = 0;
    while (first < length && IsLineSpace(line[first])) ++first;
    // FindRawArguments looks for members at depth 1, which fits only when the outermost value is
    // an object.
    if (first >= length || line[first] != '{') return false;
    NuvDataTreeListener tree;
    NuvStreamMemory stream(const_cast<char*>(line), length, length, -1);
    const bool parsed = NuvJSONFlexParser::Parse(&stream, &tree, 0);
    tree.Parse(NuvDataTreeListener::ParseFunction(nullptr), &stream);  // closes what is open
    if (!parsed) return false;
    const NuvDataTree& method = tree.FindChild(NuvString("method"));
    if (!method.IsValid() || method.GetKind() != NuvDataTree::KIND_VALUE) return false;
    // A method is a name: one that is empty or holds a NUL byte would reach
    // the handler as some other, shorter name.
    const NuvString methodValue = method.GetValue();
    const std::string_view methodName = methodValue.view();
    if (methodName.empty() || methodName.find('\0') != std::string_view::npos) return false;
    const bool hasArguments = tree.FindChild(NuvString("args")).IsValid();
    int id = 0, channel = 0;
    const NuvDataTree& idNode = tree.FindChild(NuvString("id"));
    // A missing id stays 0, which asks for no reply; one that is present but cannot be read as an
    // integer makes the whole line invalid. The channel follows the same rule.
    if (idNode.IsValid() && !idNode.GetInt(id)) return false;
    const NuvDataTree& channelNode = tree.FindChild(NuvString("channel"));
    if (channelNode.IsValid() && !channelNode.GetInt(channel)) return false;
    call.id = id;
    call.channel = channel;
    call.method = methodValue;
    // Stays empty when "args" is absent, so a call without arguments is valid.
    call.arguments.clear();
    // "args", when present, must be an array.
    return !hasArguments || FindRawArguments(line + first, length - first, call.arguments);
}
