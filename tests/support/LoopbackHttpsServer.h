// A scripted HTTPS backend on 127.0.0.1 for the online client's tests: a test
// certificate authority made at set-up, a server certificate for the address
// 127.0.0.1 only, and per-path queues of replies. Every request is recorded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackListen.h"

namespace vtest {

// A certificate authority and a server certificate it signed.
class TestPki {
public:
    // serverName: "IP:127.0.0.1" or "DNS:..." for the subject alternative name.
    explicit TestPki(const std::string& folder, const std::string& serverName = "IP:127.0.0.1") {
        m_caKey = EVP_EC_gen("P-256");
        // A null issuer makes this certificate self-signed. It has to exist first, because its
        // subject name and key go into the server certificate made below.
        m_caCert = MakeCert(m_caKey, nullptr, m_caKey, "Zovrun Test CA", nullptr);
        m_key = EVP_EC_gen("P-256");
        m_cert = MakeCert(m_key, m_caCert, m_caKey, "zovrun test server", serverName.c_str());
        // Only the authority's certificate is written out, for clients to load as their trust
        // anchor. The private keys stay in memory.
        caFile = folder + "/test-ca.pem";
        FILE* f = fopen(caFile.c_str(), "w");
        if (f) {
            PEM_write_X509(f, m_caCert);
            fclose(f);
        }
    }
    ~TestPki() {
        X509_free(m_cert);
        X509_free(m_caCert);
        EVP_PKEY_free(m_key);
        EVP_PKEY_free(m_caKey);
    }
    // The object owns four OpenSSL pointers and frees them in its destructor, so a copy would free
    // them twice.
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    // The pointer stays owned by this object, and callers must not free it.
    X509* Cert() const { return m_cert; }
    EVP_PKEY* Key() const { return m_key; }
    bool IsValid() const { return m_caCert && m_cert; }

    std::string caFile;

private:
    static void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // A self-signed certificate is its own issuer here. The context also gives the "hash" key
        // identifier its public key, so the key must be set on the certificate before extensions
        // are added.
        X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        if (ext) {
            // X509_add_ext stores a copy, at the end for -1, so the extension made here still has
            // to be freed.
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
    }

    static X509* MakeCert(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, const char* commonName,
                          const char* altName) {
        // Shared by all instances in the process, so two authorities with the same name still
        // issue certificates with different serial numbers. The increment is not synchronised:
        // make certificates from one thread at a time.
        static long serial = 1;
        X509* cert = X509_new();
        // The version field counts from zero, so 2 means X.509 v3, the version that allows
        // extensions.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
        // Valid from an hour ago until a day from now, by the machine's real clock and not a
        // test's fake one.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
        // For a self-signed certificate this copies its own subject, so the common name must
        // already have been added.
        X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
        if (!issuer) {
            AddExtension(cert, nullptr, NID_basic_constraints, "critical,CA:TRUE");
            AddExtension(cert, nullptr, NID_key_usage, "critical,keyCertSign,cRLSign");
            AddExtension(cert, nullptr, NID_subject_key_identifier, "hash");
        } else {
            AddExtension(cert, issuer, NID_basic_constraints, "CA:FALSE");
            // Clients compare the host they connect to with this name. One that differs from the
            // address in Base() makes a certificate that fails the host check.
            AddExtension(cert, issuer, NID_subject_alt_name, altName);
            AddExtension(cert, issuer, NID_ext_key_usage, "serverAuth");
        }
        // The signature covers everything set above, so signing comes last. A later change to the
        // certificate would invalidate it.
        X509_sign(cert, issuerKey, EVP_sha256());
        return cert;
    }

    EVP_PKEY* m_caKey = nullptr;
    X509* m_caCert = nullptr;
    EVP_PKEY* m_key = nullptr;
    X509* m_cert = nullptr;
};

// Tests build this by position, as in Reply{200, body}, so new fields belong at the end. The delay
// applies to every kind of reply, and stall wins when reset is set too.
struct Reply {
    int status = 200;
    std::string body = "{}";
    bool reset = false;           // drop the connection after reading the request
    bool stall = false;           // answer nothing until the client gives up
    bool lengthHeader = true;     // false: the body ends when the connection closes
    int delayMilliseconds = 0;    // before answering
    int trickleMilliseconds = 0;  // above 0: the body goes one byte per such pause
};

struct Received {
    std::string method, path, version;
    // Names keep the case the client sent, and a repeated header keeps its last value. headerLines
    // holds every line in order, repeats included.
    std::map<std::string, std::string> headers;
    std::vector<std::string> headerLines;
    std::string body;
    int peerPort = 0;  // the client's end of the connection
    // arrived is taken once the whole body is in, before any delay. answered keeps its default
    // value for stalled and reset requests.
    std::chrono::steady_clock::time_point arrived, answered;
};

class LoopbackHttpsServer {
public:
    explicit LoopbackHttpsServer(const TestPki& pki) {
        // A client that gives up on a slow answer closes the socket under a write.
        signal(SIGPIPE, SIG_IGN);
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_ctx, pki.Cert());
        SSL_CTX_use_PrivateKey(m_ctx, pki.Key());
        // Listening starts before the thread does, so the port is known and clients can connect as
        // soon as the constructor returns.
        m_listen = ListenOnLoopback(m_port);
        m_acceptor = std::thread([this] { AcceptLoop(); });
    }

    ~LoopbackHttpsServer() {
        m_stop = true;
        // The acceptor is joined first, because only it raises m_active. After that the count can
        // only fall, and at zero no connection thread uses this object, so the socket and context
        // can go.
        m_acceptor.join();
        while (m_active > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        close(m_listen);
        SSL_CTX_free(m_ctx);
    }

    int Port() const { return m_port; }
    std::string Base() const { return "https://127.0.0.1:" + std::to_string(m_port); }

    // Replies for a path, used in order; the default reply serves the rest.
    void Script(const std::string& path, const Reply& reply) {
        std::lock_guard<std::mutex> guard(m_lock);
        // The path is matched as a suffix of the request's path, see Pick.
        m_scripts[path].push_back(reply);
    }
    void SetDefault(const Reply& reply) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_default = reply;
    }
    // Decides the reply of every request when set (the scripts are not used).
    void SetResponder(std::function<Reply(const Received&)> responder) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_responder = std::move(responder);
    }
    std::vector<Received> Requests() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_received;
    }
    std::vector<Received> RequestsFor(const std::string& suffix) {
        std::vector<Received> out;
        for (const Received& r : Requests()) {
            // "/handshake" matches "/v1/handshake". A query string is part of the recorded path,
            // so it has to be in the suffix too. An empty suffix matches every request.
            if (r.path.size() >= suffix.size() &&
                r.path.compare(r.path.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(r);
        }
        return out;
    }
    // Counts accepted TCP connections, including those whose TLS handshake then fails.
    int Connections() const { return m_connectionCount; }
    // Requests read whole and given their answer, sent or not yet (a delayed
    // answer counts from its arrival).
    int Picked() const { return m_picked; }

private:
    void AcceptLoop() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // The 20 ms limit lets the loop notice m_stop, as a plain accept could block for ever.
            if (poll(&p, 1, 20) <= 0) continue;
            int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            ++m_connectionCount;
            // Raised before the thread starts, so the destructor cannot see zero while a
            // connection is about to be served.
            ++m_active;
            std::thread([this, fd] {
                Serve(fd);
                --m_active;
            }).detach();
        }
    }

    static bool ReadSome(SSL* ssl, int fd, std::string& into, const std::atomic<bool>& stop) {
        char buffer[16384];
        for (;;) {
            int n = SSL_read(ssl, buffer, sizeof(buffer));
            if (n > 0) {
                into.append(buffer, size_t(n));
                return true;
            }
            int error = SSL_get_error(ssl, n);
            // A receive timeout on the socket shows up as WANT_READ, which means try again unless
            // the server is stopping. Anything else ends the connection.
            if (error != SSL_ERROR_WANT_READ || stop) return false;
            (void)fd;
        }
    }

    void Serve(int fd) {
        // Reads wake up regularly so that the server can stop.
        timeval tick{0, 50000};
        // The timeout is 50 ms, and each expiry gives the handshake and read loops a chance to
        // check m_stop.
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof(tick));
        SSL* ssl = SSL_new(m_ctx);
        SSL_set_fd(ssl, fd);
        Received request;
        sockaddr_in peer{};
        socklen_t peerLength = sizeof(peer);
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0)
            request.peerPort = ntohs(peer.sin_port);
        std::string data;
        int accepted;
        while ((accepted = SSL_accept(ssl)) != 1 && SSL_get_error(ssl, accepted) == SSL_ERROR_WANT_READ &&
               !m_stop) {
        }
        bool ok = accepted == 1;
        size_t headerEnd = std::string::npos;
        // The search covers all data again after each read, so a blank line split between two
        // reads is still found.
        while (ok && (headerEnd = data.find("\r\n\r\n")) == std::string::npos)
            ok = ReadSome(ssl, fd, data, m_stop);
        if (ok) {
            std::string head = data.substr(0, headerEnd);
            size_t lineEnd = head.find("\r\n");
            std::string first = head.substr(0, lineEnd);
            size_t s1 = first.find(' '), s2 = first.rfind(' ');
            request.method = first.substr(0, s1);
            // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 2 characters
            // from position 4.
            request.path = first.substr(s1 + 1, s2 - s1 - 1);
            request.version = first.substr(s2 + 1);
            size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
            while (at < head.size()) {
                size_t end = head.find("\r\n", at);
                // The last header has no line end, since head was cut just before the blank line.
                if (end == std::string::npos) end = head.size();
                std::string line = head.substr(at, end - at);
                request.headerLines.push_back(line);
                size_t colon = line.find(':');
                if (colon != std::string::npos) {
                    std::string value = line.substr(colon + 1);
                    while (!value.empty() && value[0] == ' ') value.erase(0, 1);
                    request.headers[line.substr(0, colon)] = value;
                }
                at = end + 2;
            }
            // Reads may run past the headers, so the start of the body can already be in data.
            request.body = data.substr(headerEnd + 4);
            size_t wanted =
                request.headers.count("Content-Length") ? std::stoul(request.headers["Content-Length"]) : 0;
            while (ok && request.body.size() < wanted) ok = ReadSome(ssl, fd, request.body, m_stop);
        }
        if (ok) {
            request.arrived = std::chrono::steady_clock::now();
            Reply reply = Pick(request);
            if (reply.delayMilliseconds)
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMilliseconds));
            if (reply.stall) {
                // Recorded before the wait, so a test can see the request while its client is
                // still hanging.
                Record(request);
                while (!m_stop) {
                    pollfd p{fd, POLLIN, 0};
                    if (poll(&p, 1, 20) > 0) {
                        char byte;
                        if (recv(fd, &byte, 1, MSG_PEEK) <= 0) break;  // the client went away
                    }
                }
            } else if (reply.reset) {
                Record(request);
                // Lingering for zero seconds makes the close below send a TCP reset instead of an
                // orderly end.
                linger hard{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
            } else {
                // HTTP/1.0 without keep-alive fits a server that takes one request per connection,
                // and lets a body without a length end at the close.
                std::string text = "HTTP/1.0 " + std::to_string(reply.status) + " Scripted\r\n";
                text += "Content-Type: application/json\r\n";
                if (reply.lengthHeader)
                    text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
                text += "\r\n" + reply.body;
                // Recorded before the client can see the answer.
                request.answered = std::chrono::steady_clock::now();
                Record(request);
                size_t sent = 0;
                // A trickled body starts after the head, which goes at once.
                const size_t bodyAt = text.size() - reply.body.size();
                while (sent < text.size()) {
                    size_t chunk = std::min<size_t>(text.size() - sent, 1 << 16);
                    if (reply.trickleMilliseconds > 0 && sent >= bodyAt) {
                        // Checked before each byte, so a long trickled body does not hold up the
                        // destructor.
                        if (m_stop) break;
                        std::this_thread::sleep_for(std::chrono::milliseconds(reply.trickleMilliseconds));
                        chunk = 1;
                    } else if (reply.trickleMilliseconds > 0) {
                        // Stops the first write at the end of the head. The default reply is 78
                        // bytes with its body at 76, so it goes out as 76, 1 and 1.
                        chunk = std::min(chunk, bodyAt - sent);
                    }
                    int n = SSL_write(ssl, text.data() + sent, int(chunk));
                    if (n <= 0) break;
                    sent += size_t(n);
                }
                // Sends the TLS close notice, which tells the client that a body without a length
                // is complete and not cut off.
                SSL_shutdown(ssl);
            }
        }
        // SSL_free leaves a descriptor given through SSL_set_fd open, so it is closed separately.
        SSL_free(ssl);
        close(fd);
    }

    Reply Pick(const Received& request) {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_picked;
        // Runs with m_lock held, so responders run one at a time and must not call Script,
        // SetDefault, SetResponder, Requests or RequestsFor on this server, which would deadlock.
        if (m_responder) return m_responder(request);
        std::string path = request.path;
        for (auto& [suffix, queue] : m_scripts) {
            // Suffixes are tried in the map's sorted order, not by length. With "/login" and
            // "/user/login" both scripted, a request for "/user/login" uses up the "/login" queue
            // first.
            if (!queue.empty() && path.size() >= suffix.size() &&
                path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
                Reply reply = queue.front();
                queue.pop_front();
                return reply;
            }
        }
        return m_default;
    }

    void Record(const Received& request) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_received.push_back(request);
    }

    SSL_CTX* m_ctx = nullptr;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connectionCount{0};
    std::atomic<int> m_picked{0};
    // Started in the constructor's body, when the members declared below it, which its loop uses,
    // are already initialised.
    std::thread m_acceptor;
    std::atomic<int> m_active{0};
    // Guards the scripts, default reply, responder and recorded requests, which test and
    // connection threads share.
    std::mutex m_lock;
    std::map<std::string, std::deque<Reply>> m_scripts;
    Reply m_default;
    std::function<Reply(const Received&)> m_responder;
    std::vector<Received> m_received;
};

}  // namespace vtest
