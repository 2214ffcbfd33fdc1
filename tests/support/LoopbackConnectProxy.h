// An HTTP tunnelling proxy on 127.0.0.1 that sends every tunnel, whatever
// host it names, to one loopback port. A program whose HTTP client honours the
// standard proxy variables ("https_proxy") then reaches a test backend under
// its own host names without any name being resolved or any other address
// being contacted. The hosts asked for are recorded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackHttpsServer.h"

namespace vtest {

class LoopbackConnectProxy {
public:
    explicit LoopbackConnectProxy(int targetPort) : m_target(targetPort) {
        m_listen = ListenOnLoopback(m_port);
        m_acceptor = std::thread([this] { AcceptLoop(); });
    }
    ~LoopbackConnectProxy() {
        m_stop = true;
        m_acceptor.join();
        while (m_active > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        close(m_listen);
    }
    LoopbackConnectProxy(const LoopbackConnectProxy&) = delete;
    LoopbackConnectProxy& operator=(const LoopbackConnectProxy&) = delete;

    // The value for the proxy variables.
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // "host:port" of each tunnel asked for, in order.
    std::vector<std::string> Hosts() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_hosts;
    }

private:
    static sockaddr_in Loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        return address;
    }

    void AcceptLoop() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            ++m_active;
            std::thread([this, fd] {
                Tunnel(fd);
                --m_active;
            }).detach();
        }
    }

    // Reads the request head up to the blank line; false when the client goes.
    bool ReadHead(int fd, std::string& head) {
        char byte;
        while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (m_stop) return false;
            if (poll(&p, 1, 20) <= 0) continue;
            if (recv(fd, &byte, 1, 0) != 1) return false;
            head += byte;
        }
        return head.find("\r\n\r\n") != std::string::npos;
    }

    void Tunnel(int client) {
        std::string head;
        if (!ReadHead(client, head) || head.rfind("CONNECT ", 0) != 0) {
            close(client);
            return;
        }
        const size_t end = head.find(' ', 8);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_hosts.push_back(head.substr(8, end == std::string::npos ? std::string::npos : end - 8));
        }
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(m_target);
        if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            const char refused[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
            send(client, refused, sizeof(refused) - 1, MSG_NOSIGNAL);
            close(server);
            close(client);
            return;
        }
        const char established[] = "HTTP/1.1 200 Connection established\r\n\r\n";
        send(client, established, sizeof(established) - 1, MSG_NOSIGNAL);
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buffer[16384];
        bool open = true;
        while (open && !m_stop) {
            if (poll(ends, 2, 20) <= 0) continue;
            for (int i = 0; i < 2 && open; ++i) {
                if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = recv(ends[i].fd, buffer, sizeof(buffer), 0);
                open = n > 0 && send(ends[1 - i].fd, buffer, size_t(n), MSG_NOSIGNAL) == n;
            }
        }
        close(server);
        close(client);
    }

    int m_target;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_active{0};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<std::string> m_hosts;
};

}  // namespace vtest
