// A loopback HTTPS file server for payload downloads: published files are
// served at their paths (with the test certificate authority of the backend),
// anything else answers 404. Each path counts the requests it received.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "LoopbackHttpsServer.h"

namespace vtest {

class LoopbackFileServer {
public:
    explicit LoopbackFileServer(const TestPki& pki) : m_server(pki) {
        m_server.SetResponder([this](const Received& request) {
            std::lock_guard<std::mutex> guard(m_lock);
            auto found = m_files.find(request.path);
            return found == m_files.end() ? Reply{404, "missing"} : found->second;
        });
    }

    // Serves bytes at path (after delayMilliseconds), or answers status.
    void Publish(const std::string& path, const std::string& bytes, int delayMilliseconds = 0) {
        std::lock_guard<std::mutex> guard(m_lock);
        Reply reply{200, bytes};
        reply.delayMilliseconds = delayMilliseconds;
        m_files[path] = reply;
    }
    void Fail(const std::string& path, int status) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_files[path] = Reply{status, "failed"};
    }

    std::string Url(const std::string& path) const { return m_server.Base() + path; }
    size_t Count(const std::string& path) { return m_server.RequestsFor(path).size(); }
    size_t Total() { return m_server.Requests().size(); }

private:
    std::mutex m_lock;
    std::map<std::string, Reply> m_files;
    LoopbackHttpsServer m_server;
};

}  // namespace vtest
