/*
 * Drives a remote channel connection over a local socket pair and checks the exact text that
 * reaches the peer, what stays queued when sending is impossible, and how the hub pumps calls and
 * listeners. The fixture marks the connection as connected on one end of the pair and binds two
 * channels; tests call Send and read the other end with Drain. The hub test works the other way
 * round: calls are added as pending, the hub's Update passes them to a handler, and replies land
 * in the connection's send queue.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "NuvRemoteChannelConnection.h"
#include "NuvRemoteChannelHub.h"

namespace {

// A connected socket pair; the connection writes to a, the test reads b.
class SocketPair {
public:
    // If no pair can be made both descriptors stay -1, which the fixture's SetUp turns into a
    // failed assertion.
    SocketPair() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            a = fds[0];
            b = fds[1];
        }
    }
    ~SocketPair() {
        CloseA();
        CloseB();
    }
    void CloseA() {
        if (a >= 0) close(a);
        // Forgetting the descriptor makes a second call do nothing, so a test may close an end
        // early and leave the destructor to run as usual.
        a = -1;
    }
    void CloseB() {
        if (b >= 0) close(b);
        b = -1;
    }
    // Everything readable on b right now.
    std::string Drain() {
        std::string text;
        char buffer[4096];
        for (;;) {
            // MSG_DONTWAIT keeps an empty socket from blocking the test: n is then -1, while 0
            // means that the other end has closed. Both end the loop.
            const ssize_t n = recv(b, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n <= 0) break;
            text.append(buffer, size_t(n));
        }
        return text;
    }
    int a = -1;
    int b = -1;
};

class RemoteChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(pair.a, 0);
        connection.SetSocket(pair.a);
        connection.SetState(NuvRemoteChannelConnection::kStateConnected);
        // Local channel 5 is bound to remote channel 2, so what is sent on 5 carries "channel": 2
        // in its line.
        connection.SetChannel(5, 2);
        connection.SetChannel(0, 0);
    }
    // Declared before the connection and so destroyed after it; the pair's destructor does not
    // close the socket while the connection still exists.
    SocketPair pair;
    NuvRemoteChannelConnection connection;
};

TEST_F(RemoteChannelTest, SendsLinesWithAndWithoutId) {
    struct Case {
        int32_t id;
        const char* method;
        const char* args;
        const char* line;
    };
    // An id of 0 leaves the id field out, while a negative one is written as it stands. Empty
    // arguments leave two spaces between the brackets.
    const Case cases[] = {
        {7, "SetBreakpoint", "\"menu.lua\", 12",
         "{ \"id\": 7, \"channel\": 2, \"method\": \"SetBreakpoint\", \"args\": [ \"menu.lua\", 12 ] }\n"},
        {0, "Stopped", "\"a.lua\", 3",
         "{ \"channel\": 2, \"method\": \"Stopped\", \"args\": [ \"a.lua\", 3 ] }\n"},
        {-4, "Log", "", "{ \"id\": -4, \"channel\": 2, \"method\": \"Log\", \"args\": [  ] }\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(connection.Send(c.id, 5, c.method, c.args, true), c.id);
        EXPECT_EQ(pair.Drain(), c.line);
    }
    EXPECT_EQ(connection.GetQueuedCount(), 0);
}

TEST_F(RemoteChannelTest, LongArgumentsAreSentWhole) {
    // With its quotes the argument is 5002 bytes, more than Drain's 4096-byte buffer, so reading
    // it back takes more than one recv.
    const std::string args = "\"" + std::string(5000, 'x') + "\"";
    EXPECT_EQ(connection.Send(3, 5, "Print", args.c_str(), true), 3);
    EXPECT_EQ(pair.Drain(),
              "{ \"id\": 3, \"channel\": 2, \"method\": \"Print\", \"args\": [ " + args + " ] }\n");
}

TEST_F(RemoteChannelTest, ClosedConnectionSendsAndQueuesNothing) {
    connection.SetState(NuvRemoteChannelConnection::kStateClosed);
    // A closed connection returns 0 in place of the id, both for sending at once and for queueing.
    // A call whose own id is 0 could not be told apart by this result.
    EXPECT_EQ(connection.Send(9, 5, "Stopped", "1", true), 0);
    EXPECT_EQ(connection.Send(9, 5, "Stopped", "1", false), 0);
    EXPECT_EQ(connection.GetQueuedCount(), 0);
    EXPECT_EQ(pair.Drain(), "");
}

TEST_F(RemoteChannelTest, UnsendableMessagesStayQueued) {
    connection.SetChannel(6, -1);  // known but unbound
    char args[] = "\"kept\"";
    // The id comes back although nothing was sent, so the result alone does not show that the
    // message is only queued.
    EXPECT_EQ(connection.Send(1, 99, "NoEntry", args, true), 1);
    EXPECT_EQ(connection.Send(2, 6, "Unbound", args, true), 2);
    // Channel 5 is bound and the connection is up; the false last argument alone keeps this
    // message in the queue.
    EXPECT_EQ(connection.Send(3, 5, "Later", args, false), 3);
    connection.SetState(1);  // neither closed nor connected
    EXPECT_EQ(connection.Send(4, 5, "NotConnected", args, true), 4);
    std::strcpy(args, "\"gone\"");  // the queue holds its own copies
    EXPECT_EQ(pair.Drain(), "");

    ASSERT_EQ(connection.GetQueuedCount(), 4);
    const char* methods[] = {"NoEntry", "Unbound", "Later", "NotConnected"};
    // The queue keeps the order of the Send calls whatever held each message back, so ids 1 to 4
    // sit at positions 0 to 3.
    for (int i = 0; i < 4; ++i) {
        const NuvRemoteMessage& m = connection.GetQueued(i);
        EXPECT_EQ(m.id, i + 1);
        EXPECT_STREQ(m.method, methods[i]);
        EXPECT_STREQ(m.arguments, "\"kept\"");
    }
}

TEST_F(RemoteChannelTest, UnwritableOrBrokenSocketLeavesMessageQueued) {
    // A full socket buffer: not writable at once.
    ASSERT_EQ(fcntl(pair.a, F_SETFL, fcntl(pair.a, F_GETFL) | O_NONBLOCK), 0);
    const std::string chunk(65536, 'f');
    // Fills the buffer until send reports an error. Nothing reads from b meanwhile, so the socket
    // stays unwritable for the checks below.
    while (send(pair.a, chunk.data(), chunk.size(), MSG_DONTWAIT) > 0) {
    }
    EXPECT_FALSE(NuvSocketWaitWritable(pair.a, 0));
    EXPECT_EQ(connection.Send(1, 5, "Full", "", true), 1);
    EXPECT_EQ(connection.GetQueuedCount(), 1);

    // A peer that has gone: the send fails without a SIGPIPE.
    pair.CloseB();
    EXPECT_EQ(connection.Send(2, 5, "Gone", "", true), 2);
    // The failed message joins "Full" in the queue instead of being dropped.
    EXPECT_EQ(connection.GetQueuedCount(), 2);
    EXPECT_EQ(NuvSocketSend(pair.a, "x", 1), 0u);  // still alive: no SIGPIPE

    EXPECT_FALSE(NuvSocketWaitWritable(-1, 0));
    EXPECT_EQ(NuvSocketSend(-1, "x", 1), 0u);
}

// Answers with a fixed text and counts calls; may queue one more call.
class EchoHandler : public NuvRemoteCallHandler {
public:
    void Answer(const NuvRemoteCall& call, NuvString& result) override {
        // Each call must get an empty result, or text from an earlier answer could end up in this
        // reply.
        EXPECT_TRUE(result.empty());
        answered.push_back(call.id);
        result = ("\"" + std::string(call.method.c_str()) + "\"").c_str();
        if (requeue) {
            requeue->AddPendingCall(this, NuvRemoteCall{11, 0, "Again", ""});
            // Cleared after one use, so the extra call is added once and does not breed another on
            // each pump.
            requeue = nullptr;
        }
    }
    std::vector<int32_t> answered;
    NuvRemoteChannelConnection* requeue = nullptr;
};

class TimeListener : public NuvRemoteChannelListener {
public:
    void Update(float seconds) override { updates.push_back(seconds); }
    std::vector<float> updates;
};

TEST_F(RemoteChannelTest, HubAnswersPendingCallsOnChannelZero) {
    NuvRemoteChannelHub hub;
    TimeListener listener;
    hub.AddConnection(&connection);
    hub.AddListener(&listener);

    EchoHandler handler;
    handler.requeue = &connection;
    connection.AddPendingCall(&handler, NuvRemoteCall{7, 5, "GetLocals", ""});
    connection.AddPendingCall(&handler, NuvRemoteCall{0, 5, "Continue", ""});
    hub.Update(0.25f);

    EXPECT_EQ(handler.answered, (std::vector<int32_t>{7, 0}));
    // Replies are queued, not sent at once; the call with id 0 gets none.
    ASSERT_EQ(connection.GetQueuedCount(), 1);
    // This refers into the queue, so it is read before the next Update, which queues another
    // reply.
    const NuvRemoteMessage& reply = connection.GetQueued(0);
    EXPECT_EQ(reply.id, 7);
    // The call came in on channel 5, yet its reply is addressed to channel 0.
    EXPECT_EQ(reply.channel, 0);
    EXPECT_STREQ(reply.method, "ReturnValue");
    EXPECT_STREQ(reply.arguments, "\"GetLocals\"");
    EXPECT_EQ(listener.updates, (std::vector<float>{0.25f}));

    // The call queued by a handler waits for the next pump.
    EXPECT_EQ(connection.GetPendingCallCount(), 1);
    hub.Update(0.5f);
    EXPECT_EQ(handler.answered, (std::vector<int32_t>{7, 0, 11}));
    EXPECT_EQ(connection.GetPendingCallCount(), 0);
    // Call 11 has a non-zero id, so its reply joins the one for call 7.
    EXPECT_EQ(connection.GetQueuedCount(), 2);

    // A reply sent at once goes to the peer on remote channel 0.
    EXPECT_EQ(connection.Send(8, 0, NuvRemoteChannelConnection::kReturnValueMethod, "1", true), 8);
    // Only the new line arrives: sending at once does not flush the two replies still in the
    // queue.
    EXPECT_EQ(pair.Drain(), "{ \"id\": 8, \"channel\": 0, \"method\": \"ReturnValue\", \"args\": [ 1 ] }\n");

    EXPECT_TRUE(hub.RemoveListener(&listener));
    EXPECT_TRUE(hub.RemoveConnection(&connection));
    EXPECT_FALSE(hub.RemoveConnection(&connection));
}

// Counts its updates and runs an action (removing listeners) on each.
class ActingListener : public NuvRemoteChannelListener {
public:
    void Update(float) override {
        ++updates;
        if (action) action();
    }
    int updates = 0;
    std::function<void()> action;
};

TEST(NuvRemoteChannelHub, EveryListenerIsUpdatedOnceWhileListenersRemoveThemselvesOrOthers) {
    NuvRemoteChannelHub hub;
    ActingListener l[5];
    for (ActingListener& listener : l) hub.AddListener(&listener);
    l[1].action = [&] { hub.RemoveListener(&l[1]); };  // itself
    // Both removals concern listeners at or before the current position. If the hub keeps them in
    // an array, the later ones move down by two, and l[3] must still get exactly one turn.
    l[2].action = [&] {                                // one before it and itself
        hub.RemoveListener(&l[0]);
        hub.RemoveListener(&l[2]);
    };
    l[3].action = [&] { hub.RemoveListener(&l[4]); };  // one not yet updated
    hub.Update(0.1f);
    EXPECT_EQ(l[0].updates, 1);
    EXPECT_EQ(l[1].updates, 1);
    EXPECT_EQ(l[2].updates, 1);
    EXPECT_EQ(l[3].updates, 1);
    EXPECT_EQ(l[4].updates, 0);  // removed before its turn

    // l[3] asks again for the removal of l[4], which is already gone, so a repeated removal during
    // an update must do no harm.
    hub.Update(0.1f);
    EXPECT_EQ(l[3].updates, 2);
    // The removed listeners keep their counts from the first update: 1 + 1 + 1 + 0 = 3.
    EXPECT_EQ(l[0].updates + l[1].updates + l[2].updates + l[4].updates, 3);
}

}  // namespace
