// A client of a line server on 127.0.0.1 (the remote debugging channel): it
// writes message lines and reads the answers one line at a time. Where the
// server runs on the reading thread, reading pumps it between waits.
#pragma once

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "AnswerWait.h"

namespace zovtest {

class LoopbackLineClient {
public:
    explicit LoopbackLineClient(int port) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~LoopbackLineClient() { Close(); }
    LoopbackLineClient(const LoopbackLineClient&) = delete;
    LoopbackLineClient& operator=(const LoopbackLineClient&) = delete;

    void Close() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    // False (and a failure of the test) when the text did not go out whole.
    bool Write(const std::string& text) const {
        const bool whole = send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
        if (!whole) ADD_FAILURE() << "could not write " << text;
        return whole;
    }
    // The next whole line, pumping the server (its Pump(seconds)) between
    // waits; "<closed>" after what was left when the server closed, and
    // "<nothing>" when no line came within the tests' wait for an answer (a
    // loaded machine's answer takes one pump).
    template <class Server>
    std::string ReadLine(Server& server) {
        return ReadLineWith([&server] { server.Pump(1.0f / 60.0f); });
    }
    // The same, for a server that runs on a thread of its own.
    std::string ReadLine() { return ReadLineWith({}); }

    int fd = -1;
    bool connected = false;
    std::string buffer;  // read and not yet returned

private:
    std::string ReadLineWith(const std::function<void()>& pump) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kAnswerWaitSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            const size_t end = buffer.find('\n');
            if (end != std::string::npos) {
                const std::string line = buffer.substr(0, end + 1);
                buffer.erase(0, end + 1);
                return line;
            }
            if (pump) pump();
            pollfd entry{fd, POLLIN, 0};
            if (poll(&entry, 1, 10) > 0) {
                char chunk[1024];
                const ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
                if (n <= 0) return buffer + "<closed>";
                buffer.append(chunk, size_t(n));
            }
        }
        return buffer + "<nothing>";
    }
};

}  // namespace zovtest
