#include "ZovServer.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "CommunityRequestSigner.h"
#include "NuvJSONFlexParser.h"
#include "NuvLog.h"
#include "NuvStreamMemory.h"
#include "QirVantryBuildKeys.h"
#include "VantrySecureDigest.h"
#include "VantrySignedEnvelope.h"
#include "VantrySigningKey.h"
#include "ZovServerCertificates.h"

namespace {

// Threads that hold connections; the handlers themselves run one at a time. A
// game opens many at once (a friend list's pictures), and a connection kept
// alive holds its thread until it idles out, so there are plenty and the idle
// wait is short: otherwise the online client's requests queue behind
// pictures until they time out.
constexpr size_t kRequestThreads = 16;
constexpr time_t kKeepAliveSeconds = 1;
// Nonces are remembered this long; an older envelope replayed is still
// refused by its session or its natural key.
constexpr int64_t kNonceLifetime = 2 * 86400;

bool MakeFolders(const std::string& path) {
    std::string partial;
    for (size_t at = 0; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
        if (at < path.size()) partial += path[at];
    }
    return true;
}

bool IsHex(const std::string& text, size_t length) {
    if (text.size() != length) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool ParseMessage(std::string_view text, NuvDataTreeListener& tree) {
    if (!VantrySignedEnvelope::IsOneJSONObject(text)) return false;
    NuvStreamMemory stream(text.size() + 1, -1);
    stream.Write(text.data(), text.size());
    stream.Rewind();
    tree.Parse(NuvDataTreeListener::ParseFunction(nullptr), &stream);
    return NuvJSONFlexParser::Parse(&stream, &tree, 0);
}

std::string ToJSON(const NuvDataTree& tree) {
    NuvStreamMemory stream(512, -1);
    if (!tree.WriteJSON(&stream)) return "{}";
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetLength());
}

std::string QueryOf(const std::string& target) {
    const size_t mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

}  // namespace

int64_t ZovServerContext::SystemNow() {
    return int64_t(std::time(nullptr));
}

class ZovServer::Listener {
public:
    Listener(ZovServer& owner, ZovServerCertificates& certificates)
        : m_owner(owner), m_http(certificates.Certificate(), certificates.Key()) {
        const ZovServerOptions& options = owner.m_context->options;
        m_signer = std::make_unique<VantrySecureDigest>(NuvString(options.signingKey.c_str()));
        m_http.new_task_queue = [] { return new httplib::ThreadPool(kRequestThreads); };
        m_http.set_payload_max_length(options.maxBodyBytes);
        m_http.set_read_timeout(10, 0);
        m_http.set_keep_alive_timeout(kKeepAliveSeconds);
        m_http.set_write_timeout(10, 0);
        m_http.set_error_handler([](const httplib::Request&, httplib::Response& response) {
            if (response.body.empty())
                response.set_content(
                    ZovErrorBody(response.status,
                                 response.status == 413 ? "the body is too large" : "refused"),
                    "application/json");
        });
        m_http.set_exception_handler(
            [](const httplib::Request& request, httplib::Response& response, std::exception_ptr) {
                NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServer: %s %s failed", request.method.c_str(),
                       request.path.c_str());
                response.status = 500;
                response.set_content(ZovErrorBody(500, "internal error"), "application/json");
            });
        m_http.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            AnswerOnline(request, response);
        });
        m_http.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            AnswerGet(request, response);
        });
    }

    bool IsValid() const { return m_http.is_valid(); }

    int Bind(const std::string& address, int port) {
        if (port == 0) return m_http.bind_to_any_port(address);
        return m_http.bind_to_port(address.c_str(), port) ? port : -1;
    }

    void Run() {
        m_thread = std::thread([this] { m_http.listen_after_bind(); });
        for (int wait = 0; wait < 500 && !m_http.is_running(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    void Stop() {
        m_http.stop();
        if (m_thread.joinable()) m_thread.join();
    }

    bool IsRunning() const { return m_http.is_running(); }

private:
    static void Refuse(httplib::Response& response, int status, int64_t code, const std::string& message) {
        response.status = status;
        response.set_content(ZovErrorBody(code, message), "application/json");
    }

    // Checks the envelope and remembers its nonce; the message's text on success.
    bool OpenEnvelope(const std::string& body, std::string_view& message, httplib::Response& response) {
        const ZovServerOptions& options = m_owner.m_context->options;
        std::string key, hash;
        if (!VantrySignedEnvelope::Open(body, key, hash, message)) {
            Refuse(response, 401, 401, "the request is not signed");
            return false;
        }
        if (key != options.applicationKey) {
            Refuse(response, 401, 401, "unknown application key");
            return false;
        }
        NuvString expected;
        if (m_signer->Reset() && m_signer->Update(message.data(), message.size()))
            expected = m_signer->FinalHex();
        if (!IsHex(hash, 40) || expected.size() != 40 ||
            CRYPTO_memcmp(expected.data(), hash.data(), 40) != 0) {
            Refuse(response, 401, 401, "bad signature");
            return false;
        }
        return true;
    }

    bool RememberNonce(const NuvDataTree& message, httplib::Response& response) {
        ZovServerContext& context = *m_owner.m_context;
        NuvString nonce;
        if (!message.FindChild("nonce").GetString(nonce) || !IsHex(nonce.c_str(), 64)) {
            Refuse(response, 401, 401, "the signed request carries no nonce");
            return false;
        }
        const int64_t now = context.Now();
        if (now - m_lastPrune > 3600) {
            context.storage.Prepare("DELETE FROM nonces WHERE seen_at < ?")
                .Bind(1, now - kNonceLifetime)
                .Run();
            m_lastPrune = now;
        }
        ZovStatement insert = context.storage.Prepare("INSERT INTO nonces(nonce, seen_at) VALUES(?, ?)");
        insert.Bind(1, std::string_view(nonce.data(), nonce.size())).Bind(2, now);
        if (!insert.Run()) {
            Refuse(response, 401, 401,
                   insert.IsConstraint() ? "the nonce was used before" : "storage failure");
            return false;
        }
        return true;
    }

    // The user of the message's session: 0 without one, -1 for an unknown one.
    int64_t FindSession(const std::string& sessionId) {
        if (sessionId.empty()) return 0;
        ZovServerContext& context = *m_owner.m_context;
        ZovStatement find = context.storage.Prepare("SELECT user_id FROM sessions WHERE session_id = ?");
        find.Bind(1, sessionId);
        if (!find.Step()) return -1;
        const int64_t userId = find.ColumnInt64(0);
        context.storage.Prepare("UPDATE sessions SET last_seen = ? WHERE session_id = ?")
            .Bind(1, context.Now())
            .Bind(2, sessionId)
            .Run();
        return userId;
    }

    void AnswerOnline(const httplib::Request& request, httplib::Response& response) {
        ZovServerContext& context = *m_owner.m_context;
        const std::string prefix = "/" + context.options.gameId;
        if (request.path.compare(0, prefix.size(), prefix) != 0) {
            Refuse(response, 404, 404, "no such service");
            return;
        }
        const std::string command = request.path.substr(prefix.size());
        const auto& routes = m_owner.m_router.OnlineRoutes();
        const auto route = routes.find(command);
        if (route == routes.end()) {
            Refuse(response, 404, 404, "no such command");
            return;
        }
        std::lock_guard<std::recursive_mutex> guard(context.storage.Lock());
        const unsigned flags = route->second.flags;
        const bool isSigned = request.body.compare(0, 7, "{\"key\":") == 0;
        std::string_view messageText = request.body;
        if (isSigned) {
            if (!OpenEnvelope(request.body, messageText, response)) return;
        } else if (!(flags & ZovServerRouter::kUnsignedAllowed)) {
            Refuse(response, 401, 401, "the request is not signed");
            return;
        }
        NuvDataTreeListener message(0);
        if (!ParseMessage(messageText, message)) {
            Refuse(response, 400, 400, "the body is not a JSON object");
            return;
        }
        if (isSigned && !RememberNonce(message, response)) return;
        NuvString session;
        message.FindChild("session_id").GetString(session);
        const std::string sessionId(session.data(), session.size());
        int64_t userId = FindSession(sessionId);
        if (userId < 0) {
            if (!(flags & ZovServerRouter::kSessionOptional)) {
                Refuse(response, 401, 1101, "unknown session");
                return;
            }
            userId = 0;
        }
        if ((flags & ZovServerRouter::kNeedsUser) && userId == 0) {
            Refuse(response, 401, 1101, "the command needs a signed-in player");
            return;
        }
        ZovOnlineCall call(message, userId, userId ? sessionId : std::string(), command);
        route->second.handler(call);
        if (call.Failed()) {
            Refuse(response, call.Status(), call.ErrorCode(), call.ErrorMessage());
            return;
        }
        response.set_content(ToJSON(call.Reply()), "application/json");
    }

    void AnswerGet(const httplib::Request& request, httplib::Response& response) {
        const ZovServerRouter::GetHandler* handler = m_owner.m_router.FindGet(request.path);
        if (!handler) {
            Refuse(response, 404, 404, "not found");
            return;
        }
        ZovGetCall call;
        call.path = request.path;
        for (const auto& [name, value] : request.params) call.query[name] = value;
        call.rawQuery = QueryOf(request.target);
        call.remoteAddress = request.remote_addr;
        ZovRawReply reply;
        {
            std::lock_guard<std::recursive_mutex> guard(m_owner.m_context->storage.Lock());
            (*handler)(call, reply);
        }
        response.status = reply.status;
        response.set_content(reply.body, reply.contentType.c_str());
    }

    ZovServer& m_owner;
    httplib::SSLServer m_http;
    std::unique_ptr<VantrySecureDigest> m_signer;
    std::thread m_thread;
    int64_t m_lastPrune = 0;
};

ZovServer::ZovServer(ZovServerOptions options) : m_context(std::make_unique<ZovServerContext>()) {
    if (options.applicationKey.empty()) options.applicationKey = QirVantryBuildKeys::ApplicationKey().c_str();
    if (options.signingKey.empty()) options.signingKey = VantrySigningKey::FromBuild().c_str();
    if (options.communitySalt.empty()) options.communitySalt = CommunityRequestSigner::kBuildSalt;
    if (options.communityKey.empty()) options.communityKey = CommunityRequestSigner::kBuildKey;
    m_context->options = std::move(options);
}

ZovServer::~ZovServer() {
    Stop();
}

bool ZovServer::Start() {
    if (m_listener) return true;
    ZovServerOptions& options = m_context->options;
    if (options.dataFolder.empty() || !MakeFolders(options.dataFolder)) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServer::Start() no data folder '%s'",
               options.dataFolder.c_str());
        return false;
    }
    if (!m_context->storage.Open(options.dataFolder + "/server.sqlite")) return false;
    ZovServerCertificates certificates;
    const bool ownCertificate = !options.certificateFile.empty();
    const bool ready = ownCertificate ? certificates.Load(options.certificateFile, options.keyFile)
                                      : certificates.Prepare(options.dataFolder, options.bindAddress);
    if (!ready) {
        m_context->storage.Close();
        return false;
    }
    std::unique_ptr<Listener> listener;
    listener = std::make_unique<Listener>(*this, certificates);
    if (!listener->IsValid()) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServer::Start() the TLS set-up failed");
        m_context->storage.Close();
        return false;
    }
    const int port = listener->Bind(options.bindAddress, options.port);
    if (port <= 0) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServer::Start() cannot listen on %s:%d",
               options.bindAddress.c_str(), options.port);
        m_context->storage.Close();
        return false;
    }
    options.port = port;
    const bool v6 = options.bindAddress.find(':') != std::string::npos;
    m_context->baseAddress = options.publicAddress.empty()
                                 ? "https://" + (v6 ? "[" + options.bindAddress + "]" : options.bindAddress) +
                                       ":" + std::to_string(port)
                                 : options.publicAddress;
    m_caFile = ownCertificate ? std::string() : certificates.AuthorityFile();
    m_router.SetMinimumClientVersion(options.minClientVersion);
    ZovRegisterOnlineEndpoints(*m_context, m_router);
    ZovRegisterCommunityEndpoints(*m_context, m_router);
    ZovRegisterContentEndpoints(*m_context, m_router);
    listener->Run();
    m_listener = std::move(listener);
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "ZovServer::Start() serving %s", m_context->baseAddress.c_str());
    return true;
}

void ZovServer::Stop() {
    if (!m_listener) return;
    m_listener->Stop();
    m_listener.reset();
    m_context->storage.Close();
}

bool ZovServer::IsRunning() const {
    return m_listener && m_listener->IsRunning();
}

int ZovServer::GetPort() const {
    return m_context->options.port;
}

std::string ZovServer::GetBaseAddress() const {
    return m_context->baseAddress;
}

std::string ZovServer::GetCertificateAuthorityFile() const {
    return m_caFile;
}
