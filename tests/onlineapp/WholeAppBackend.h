// The online backend of a whole-game run, served by the test on loopback: the
// game is pointed at a made-up remote server (ServerOption, instead of its
// embedded one), and reaches this server through a
// tunnelling proxy named by "https_proxy" (which the game's HTTP client
// honours). The server's certificate is for the game's backend host, signed by
// a test authority that the game trusts as its bundle's "cert.pem": the test
// runs the game on a view of the shipped bundle (links to its entries) with
// that file added. The backend answers the handshake, logs the device in as
// a test user and takes everything else with an empty answer; while it lives,
// the machine counts as reachable.
#pragma once

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "LoopbackConnectProxy.h"
#include "LoopbackHttpsServer.h"
#include "QirLinuxReachability.h"
#include "ZovTestSupport.h"

namespace wholeapp {

class WholeAppBackend {
public:
    explicit WholeAppBackend(const std::string& shippedBundle)
        : m_pki(m_dir.path(), "DNS:" + Host()), m_server(m_pki), m_proxy(m_server.Port()) {
        // The backend writes to sockets that the game may have dropped.
        signal(SIGPIPE, SIG_IGN);
        namespace fs = std::filesystem;
        m_bundle = m_dir.path() + "/bundle";
        fs::create_directories(m_bundle);
        for (const fs::directory_entry& entry : fs::directory_iterator(shippedBundle))
            if (entry.path().filename() != "cert.pem")
                fs::create_symlink(entry.path(), fs::path(m_bundle) / entry.path().filename());
        fs::copy_file(m_pki.caFile, m_bundle + "/cert.pem");
        m_server.SetResponder([](const vtest::Received& request) {
            if (EndsWith(request.path, "/user/login"))
                return vtest::Reply{200,
                                    "{\"login\":{\"user_id\":\"u1\",\"name\":\"Test Player\",\"alias\":"
                                    "\"Test Player\",\"session_id\":\"s1\"}}"};
            return vtest::Reply{};
        });
        for (const char* name : {"https_proxy", "no_proxy", "NO_PROXY"})
            if (const char* value = std::getenv(name)) m_saved.push_back({name, value});
        // Only the backend's host goes through the proxy.
        unsetenv("NO_PROXY");
        setenv("no_proxy", "127.0.0.1,localhost,::1", 1);
        setenv("https_proxy", m_proxy.Address().c_str(), 1);
        QirLinuxReachability::OverrideMachineFlags(QirLinuxReachability::kReachable);
    }
    ~WholeAppBackend() {
        QirLinuxReachability::ClearMachineOverride();
        for (const char* name : {"https_proxy", "no_proxy"}) unsetenv(name);
        for (const auto& [name, value] : m_saved) setenv(name.c_str(), value.c_str(), 1);
    }
    WholeAppBackend(const WholeAppBackend&) = delete;
    WholeAppBackend& operator=(const WholeAppBackend&) = delete;

    // The bundle folder to start the game with.
    const std::string& Bundle() const { return m_bundle; }
    vtest::LoopbackHttpsServer& Server() { return m_server; }
    vtest::LoopbackConnectProxy& Proxy() { return m_proxy; }

    // The game's backend address, and the option that names it.
    static constexpr const char* kAddress = "https://api.zovrun-services.example";
    static std::string ServerOption() { return std::string("--server=") + kAddress; }
    // The host of the game's backend address.
    static std::string Host() {
        std::string host = kAddress;
        host.erase(0, host.find("://") + 3);
        return host.substr(0, host.find_first_of(":/"));
    }
    static bool EndsWith(const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
    // The text of the first string member of that name in a JSON body (the
    // bodies the game sends name each member once).
    static std::optional<std::string> Member(const std::string& body, const std::string& name) {
        const std::string key = "\"" + name + "\":\"";
        const size_t at = body.find(key);
        if (at == std::string::npos) return std::nullopt;
        const size_t from = at + key.size();
        const size_t end = body.find('"', from);
        if (end == std::string::npos) return std::nullopt;
        return body.substr(from, end - from);
    }

private:
    zovtest::TempDir m_dir{"wholeapp-backend"};
    vtest::TestPki m_pki;
    vtest::LoopbackHttpsServer m_server;
    vtest::LoopbackConnectProxy m_proxy;
    std::string m_bundle;
    std::vector<std::pair<std::string, std::string>> m_saved;
};

}  // namespace wholeapp
