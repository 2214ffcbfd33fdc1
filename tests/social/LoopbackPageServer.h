// A plain-HTTP page server on 127.0.0.1 for the outside-page tests: each path
// answers a page, a status or a redirect (Location); anything else is 404.
// Requests are recorded with their full target (path and query).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AnswerWait.h"
#include "LoopbackListen.h"

#include "NuvMainRunLoop.h"

namespace socialtest {

// A single background thread takes connections one after another: it reads a request up to the end
// of its headers, notes the target, looks the path up and writes the reply, then closes the
// connection. The test's thread sets pages and reads the requests under the same lock, also while
// the server runs. PumpUntil below keeps the main loop turning on the test's side until the client
// under test has its answer.
class LoopbackPageServer {
public:
    struct Page {
        int status = 200;
        std::string body;
        std::string location;
    };

    LoopbackPageServer() {
        // The port is filled in before the thread starts and not changed afterwards, so Base and
        // Port read it without the lock.
        m_listen = vtest::ListenOnLoopback(m_port);
        m_thread = std::thread([this] { Loop(); });
    }
    ~LoopbackPageServer() {
        m_stop = true;
        // The thread is joined before the socket is closed, because Loop still polls it until it
        // sees m_stop.
        m_thread.join();
        close(m_listen);
    }
    LoopbackPageServer(const LoopbackPageServer&) = delete;
    LoopbackPageServer& operator=(const LoopbackPageServer&) = delete;

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int Port() const { return m_port; }
    // Serving a path again replaces its earlier page or redirect.
    void Serve(const std::string& path, const std::string& body, int status = 200) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pages[path] = Page{status, body, ""};
    }
    void Redirect(const std::string& path, const std::string& location) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pages[path] = Page{302, "", location};
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }

private:
    void Loop() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // The short timeout brings the loop back to m_stop about every 20 milliseconds when
            // nobody connects.
            if (poll(&p, 1, 20) <= 0) continue;
            const int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            Answer(fd);
            close(fd);
        }
    }
    void Answer(int fd) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            // A client silent for two seconds is dropped without a reply, and its request is not
            // recorded.
            if (poll(&p, 1, 2000) <= 0) return;
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) return;
            request.append(buffer, size_t(n));
        }
        // From "GET /a?b=1 HTTP/1.1" the target is "/a?b=1" and the path "/a"; without a question
        // mark the path is the whole target.
        const size_t start = request.find(' ') + 1;
        const std::string target = request.substr(start, request.find(' ', start) - start);
        const std::string path = target.substr(0, target.find('?'));
        Page page{404, "missing", ""};
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_requests.push_back(target);
            auto found = m_pages.find(path);
            // Copied under the lock, so the reply can be written without holding it.
            if (found != m_pages.end()) page = found->second;
        }
        std::string reply = "HTTP/1.1 " + std::to_string(page.status) + " Scripted\r\nConnection: close\r\n";
        if (!page.location.empty()) reply += "Location: " + page.location + "\r\n";
        reply += "Content-Length: " + std::to_string(page.body.size()) + "\r\n\r\n" + page.body;
        // One write may take only part of the reply, so it goes on from where the last one
        // stopped.
        for (size_t sent = 0; sent < reply.size();) {
            const ssize_t n = write(fd, reply.data() + sent, reply.size() - sent);
            if (n <= 0) return;
            sent += size_t(n);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::map<std::string, Page> m_pages;
    std::vector<std::string> m_requests;
};

// Runs the main loop's sources until done() holds or the tests' wait for an
// answer passes.
template <class Done>
bool PumpUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(zovtest::kAnswerWaitSeconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
        NuvMainRunLoop::RunOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Asked once more, so a condition met in the last round still counts when the time is up.
    return done();
}

}  // namespace socialtest
