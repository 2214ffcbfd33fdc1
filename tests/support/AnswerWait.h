// How long a test's own client waits for the server it talks to. A loaded
// machine answers late: the wait follows the test program's hang guard (its
// CTest timeout), not a library's few-second default, so only a server that
// never answers fails the test, and it fails with the client's error.
#pragma once

namespace zovtest {

// Seconds a request may take to connect, be written or be answered.
constexpr int kAnswerWaitSeconds = 120;

// Gives an HTTP client (cpp-httplib's Client, SSLClient or ClientImpl) the
// test's wait for each of its steps.
template <class HttpClient>
void WaitForAnswers(HttpClient& client) {
    client.set_connection_timeout(kAnswerWaitSeconds, 0);
    client.set_read_timeout(kAnswerWaitSeconds, 0);
    client.set_write_timeout(kAnswerWaitSeconds, 0);
}

}  // namespace zovtest
