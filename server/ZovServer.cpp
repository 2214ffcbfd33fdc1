#include "ZovServer.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "CommunityRequestSigner.h"
#include "NuvJSONFlexParser.h"
#include "NuvFolderLock.h"
#include "NuvLog.h"
#include "NuvServiceAddress.h"
#include "NuvStreamMemory.h"
#include "QirVantryBuildKeys.h"
#include "VantrySecureDigest.h"
#include "VantrySignedEnvelope.h"
#include "VantrySigningKey.h"
#include "ZovAccounts.h"
#include "ZovServerCertificates.h"
#include "ZovServerTransport.h"

namespace {

// Every nonce is remembered (on disk, in the database) this long; an older
// envelope replayed is still refused by its session or its natural key. The
// messages carry no time, so the nonce is all a replay meets. The table is
// bounded by the budget of signed requests below and by the limits'
// maxNonces in all, never by forgetting.
constexpr int64_t kNonceLifetime = 86400;
// How often (by the server's clock) old nonces and sessions are pruned.
constexpr int64_t kPruneInterval = 60;
// Signed requests one client address may send: a burst, then a steady rate.
// A game sends about six at its start, then a few a minute; past the budget
// a request is answered 429 before its nonce is stored, so one address adds
// at most kSignedBurst + kSignedPerMinute * 1440 nonces a day.
constexpr double kSignedBurst = 60;
constexpr double kSignedPerMinute = 30;
// The backend's code that has the client sign in again.
constexpr int64_t kSignInAgain = 1101;
// Addresses whose budget is followed at once; a full table first forgets
// the addresses whose budget is whole again, then the longest idle.
constexpr size_t kMaxBudgetAddresses = 65536;

// An address as it goes before ":port" in a message: an IPv6 one in brackets.
std::string HostForPort(const std::string& address) {
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

// Renames a database file and its journals to "<file>.damaged-<UTC date and
// time>"; the new name, or empty (logged) when the rename failed.
std::string MoveAside(const std::string& file) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &utc);
    std::string aside = file + ".damaged-" + stamp;
    for (int n = 2; access(aside.c_str(), F_OK) == 0; ++n)
        aside = file + ".damaged-" + stamp + "-" + std::to_string(n);
    if (std::rename(file.c_str(), aside.c_str()) != 0) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServer::Start() %s is damaged and cannot be moved: %s",
               file.c_str(), std::strerror(errno));
        return std::string();
    }
    for (const char* journal : {"-wal", "-shm"}) {
        const std::string from = file + journal;
        if (access(from.c_str(), F_OK) == 0) std::rename(from.c_str(), (aside + journal).c_str());
    }
    return aside;
}

bool IsHex(const std::string& text, size_t length) {
    if (text.size() != length) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// True when a JSON text holds a NUL character, as a byte or as an escape:
// the tree's texts end at the first NUL, so it would cut what was sent.
bool HoldsNul(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return true;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!inString) {
            inString = text[i] == '"';
        } else if (text[i] == '"') {
            inString = false;
        } else if (text[i] == '\\' && i + 1 < text.size()) {
            if (text.compare(i + 1, 5, "u0000") == 0) return true;
            ++i;
        }
    }
    return false;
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

// The signed requests each client address has left: a bucket of
// kSignedBurst that fills at kSignedPerMinute. Safe across the workers.
class SignedRequestBudget {
public:
    // Takes one request from the address's budget; false when none is left.
    bool Take(const std::string& address, int64_t now) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_addresses.find(address);
        if (found == m_addresses.end()) {
            if (m_addresses.size() >= kMaxBudgetAddresses) MakeRoom(now);
            found = m_addresses.emplace(address, Bucket{kSignedBurst, now}).first;
        }
        Bucket& bucket = found->second;
        Refill(bucket, now);
        if (bucket.left < 1.0) return false;
        bucket.left -= 1.0;
        return true;
    }

private:
    struct Bucket {
        double left;
        int64_t at;
    };

    static void Refill(Bucket& bucket, int64_t now) {
        if (now > bucket.at)
            bucket.left =
                std::min(kSignedBurst, bucket.left + double(now - bucket.at) * kSignedPerMinute / 60.0);
        bucket.at = std::max(bucket.at, now);
    }

    void MakeRoom(int64_t now) {
        for (auto at = m_addresses.begin(); at != m_addresses.end();) {
            Refill(at->second, now);
            at = at->second.left >= kSignedBurst ? m_addresses.erase(at) : std::next(at);
        }
        if (m_addresses.size() < kMaxBudgetAddresses) return;
        auto idle = std::min_element(m_addresses.begin(), m_addresses.end(),
                                     [](const auto& a, const auto& b) { return a.second.at < b.second.at; });
        m_addresses.erase(idle);
    }

    std::mutex m_lock;
    std::unordered_map<std::string, Bucket> m_addresses;
};

}  // namespace

int64_t ZovServerContext::SystemNow() {
    return int64_t(std::time(nullptr));
}

class ZovServer::Listener {
public:
    Listener(ZovServer& owner, ZovServerCertificates& certificates)
        : m_owner(owner),
          m_http(certificates.Certificate(), certificates.Key(), owner.m_context->options.maxBodyBytes,
                 owner.m_context->options.limits, owner.m_context->options.isOwnClient,
                 [this](const std::string& fault) { Fault(fault); }) {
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
    const std::string& Problem() const { return m_http.Problem(); }

    int Bind(const std::string& address, int port) { return m_http.Bind(address, port); }

    void Run() {
        m_thread = std::thread([this] {
            const bool listened = m_http.listen_after_bind();
            const int error = errno;
            if (m_stopping) return;
            // The listening socket failed (the library stops on an error of
            // accept other than the open-file limit): nothing more comes in.
            const std::string fault =
                std::string("the listening socket failed") +
                (listened || error == 0 ? "" : std::string(": ") + std::strerror(error));
            if (!m_faulted)
                NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServer: %s; the server stops", fault.c_str());
            Fault(fault);
        });
        for (int wait = 0; wait < 500 && !m_http.is_running(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    void Stop() {
        m_stopping = true;
        m_http.Close();
        if (m_thread.joinable()) m_thread.join();
    }

    bool IsRunning() const { return m_http.is_running(); }

private:
    // The server cannot serve any more: the owner's handler is told, once.
    void Fault(const std::string& fault) {
        if (m_faulted.exchange(true)) return;
        const auto& onFault = m_owner.m_context->options.onFault;
        if (onFault) onFault(fault);
    }

    static void Refuse(httplib::Response& response, int status, int64_t code, const std::string& message) {
        response.status = status;
        response.set_content(ZovErrorBody(code, message), "application/json");
    }

    // Checks the envelope; the message's text on success.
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
        // A signer per request: the workers check envelopes side by side.
        VantrySecureDigest signer(NuvString(options.signingKey.c_str()));
        NuvString expected;
        if (signer.Reset() && signer.Update(message.data(), message.size())) expected = signer.FinalHex();
        if (!IsHex(hash, 40) || expected.size() != 40 ||
            CRYPTO_memcmp(expected.data(), hash.data(), 40) != 0) {
            Refuse(response, 401, 401, "bad signature");
            return false;
        }
        return true;
    }

    // Drops the nonces past their lifetime and the sessions past theirs, once
    // a kPruneInterval, and counts the nonces kept; inside the request's
    // transaction.
    void Prune(int64_t now) {
        if (now >= m_lastPrune && now - m_lastPrune < kPruneInterval) return;
        m_lastPrune = now;
        ZovServerStorage& storage = m_owner.m_context->storage;
        storage.Prepare("DELETE FROM nonces WHERE seen_at < ?").Bind(1, now - kNonceLifetime).Run();
        ZovStatement count = storage.Prepare("SELECT COUNT(*) FROM nonces");
        if (count.Step()) m_nonces = size_t(count.ColumnInt64(0));
        storage.Prepare("DELETE FROM sessions WHERE created_at < ?")
            .Bind(1, now - ZovAccounts::kSessionLifetime)
            .Run();
    }

    // Remembers the nonce; false, with the refusal written, when it was used
    // before, the table is full (but for the own game's) or the storage
    // failed.
    bool RememberNonce(const std::string& nonce, bool own, httplib::Response& response) {
        ZovServerContext& context = *m_owner.m_context;
        if (!own && m_nonces >= context.options.limits.maxNonces) {
            m_http.Refusals().Count(ZovRefusalLog::kDayOfNonces);
            Refuse(response, 429, 429, "the server takes no more signed requests today; try again later");
            return false;
        }
        ZovStatement insert = context.storage.Prepare("INSERT INTO nonces(nonce, seen_at) VALUES(?, ?)");
        insert.Bind(1, nonce).Bind(2, context.Now());
        if (insert.Run()) {
            ++m_nonces;
            return true;
        }
        if (insert.IsConstraint())
            Refuse(response, 401, 401, "the nonce was used before");
        else
            Refuse(response, 503, 503, "storage failure");
        return false;
    }

    // The user of the message's session: 0 without one, -1 for an unknown one.
    int64_t FindSession(const std::string& sessionId) {
        if (sessionId.empty()) return 0;
        ZovStatement find =
            m_owner.m_context->storage.Prepare("SELECT user_id FROM sessions WHERE session_id = ?");
        find.Bind(1, sessionId);
        if (!find.Step()) return -1;
        return find.ColumnInt64(0);
    }

    // Runs answer inside the request's one transaction, under the storage
    // lock: the handler's writes (its own transactions become savepoints) and
    // the nonce are kept together, and an answer goes out only once they are.
    template <class Answer>
    void InTransaction(httplib::Response& response, const Answer& answer) {
        ZovServerContext& context = *m_owner.m_context;
        std::lock_guard<std::recursive_mutex> guard(context.storage.Lock());
        if (!context.storage.Execute("BEGIN IMMEDIATE")) {
            Refuse(response, 503, 503, "storage failure");
            return;
        }
        Prune(context.Now());
        try {
            answer();
        } catch (...) {
            context.storage.Execute("ROLLBACK");
            throw;
        }
        if (!context.storage.Execute("COMMIT")) {
            context.storage.Execute("ROLLBACK");
            Refuse(response, 503, 503, "storage failure");
        }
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
        // Everything that needs no storage is checked before the lock.
        const unsigned flags = route->second.flags;
        const bool isSigned = request.body.compare(0, 7, "{\"key\":") == 0;
        // The own game's requests spend no address's budget.
        const bool own = ZovServerTransport::AnsweringOwnClient();
        std::string_view messageText = request.body;
        if (isSigned) {
            if (!OpenEnvelope(request.body, messageText, response)) return;
            if (!own && !m_signedBudget.Take(request.remote_addr, context.Now())) {
                m_http.Refusals().Count(ZovRefusalLog::kSignedBudget);
                Refuse(response, 429, 429,
                       "too many signed requests from this address; try again in a minute");
                return;
            }
        } else if (!(flags & ZovServerRouter::kUnsignedAllowed)) {
            Refuse(response, 401, 401, "the request is not signed");
            return;
        }
        if (HoldsNul(messageText)) {
            Refuse(response, 400, 400, "the JSON text holds a NUL character");
            return;
        }
        NuvDataTreeListener message(0);
        if (!ParseMessage(messageText, message)) {
            Refuse(response, 400, 400, "the body is not a JSON object");
            return;
        }
        NuvString nonceText;
        if (isSigned && (!message.FindChild("nonce").GetString(nonceText) || !IsHex(nonceText.c_str(), 64))) {
            Refuse(response, 401, 401, "the signed request carries no nonce");
            return;
        }
        const std::string nonce(nonceText.data(), nonceText.size());
        NuvString session;
        message.FindChild("session_id").GetString(session);
        const std::string sessionId(session.data(), session.size());
        InTransaction(response, [&] {
            if (isSigned && !RememberNonce(nonce, own, response)) return;
            // A session the server does not know (pruned past its lifetime,
            // retired by newer sign-ins, lost with a replaced database) and a
            // player's command without one are refused with the backend's
            // code 1101 in an answer of 200: the client reads the code only
            // from such an answer, and signs in again; the command is done
            // again once it has.
            int64_t userId = FindSession(sessionId);
            if (userId < 0) {
                if (!(flags & ZovServerRouter::kSessionOptional)) {
                    Refuse(response, 200, kSignInAgain, "unknown session");
                    return;
                }
                userId = 0;
            }
            if ((flags & ZovServerRouter::kNeedsUser) && userId == 0) {
                Refuse(response, 200, kSignInAgain, "the command needs a signed-in player");
                return;
            }
            ZovOnlineCall call(message, userId, userId ? sessionId : std::string(), command);
            route->second.handler(call);
            if (call.Failed()) {
                Refuse(response, call.Status(), call.ErrorCode(), call.ErrorMessage());
                return;
            }
            response.set_content(ToJSON(call.Reply()), "application/json");
        });
    }

    void AnswerGet(const httplib::Request& request, httplib::Response& response) {
        const ZovServerRouter::GetRoute* route = m_owner.m_router.FindGet(request.path);
        if (!route) {
            Refuse(response, 404, 404, "not found");
            return;
        }
        ZovGetCall call;
        call.path = request.path;
        for (const auto& [name, value] : request.params) call.query[name] = value;
        call.rawQuery = QueryOf(request.target);
        call.remoteAddress = request.remote_addr;
        call.ownClient = ZovServerTransport::AnsweringOwnClient();
        const auto answer = [&] {
            ZovRawReply reply;
            route->handler(call, reply);
            response.status = reply.status;
            response.set_content(reply.body, reply.contentType.c_str());
            if (!reply.location.empty()) response.set_header("Location", reply.location);
        };
        if (route->writes)
            InTransaction(response, answer);
        else
            answer();
    }

    ZovServer& m_owner;
    // Set before the transport's threads start: Stop has begun; the fault
    // has been told.
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_faulted{false};
    ZovServerTransport m_http;
    std::thread m_thread;
    SignedRequestBudget m_signedBudget;
    int64_t m_lastPrune = 0;  // under the storage lock
    size_t m_nonces = 0;      // nonces kept, under the storage lock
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
    // Before any file is made or opened: a limit too small fails no step of
    // the way, it is named.
    const std::string tooFewFiles = ZovServerTransport::OpenFileProblem(options.limits);
    if (!tooFewFiles.empty()) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServer::Start() cannot serve: %s", tooFewFiles.c_str());
        return false;
    }
    if (options.dataFolder.empty() || !NuvFolderLock::MakeFolderPath(options.dataFolder, 0700)) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServer::Start() no data folder '%s'",
               options.dataFolder.c_str());
        return false;
    }
    // The folder holds the players' state and the authority's key: the
    // owner's alone.
    chmod(options.dataFolder.c_str(), 0700);
    const std::string database = options.dataFolder + "/server.sqlite";
    if (!m_context->storage.Open(database)) {
        if (!m_context->storage.WasDamaged()) return false;
        // A damaged database would keep the server off at every start: it is
        // kept aside for inspection and the server starts anew.
        const std::string aside = MoveAside(database);
        if (aside.empty()) return false;
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR,
               "ZovServer::Start() %s is damaged: moved aside to %s (kept for inspection); a new, empty "
               "database is made",
               database.c_str(), aside.c_str());
        if (!m_context->storage.Open(database)) return false;
    }
    ZovServerCertificates certificates;
    const bool ownCertificate = !options.certificateFile.empty();
    // The self-made certificate names the address games are given too, so
    // that a server behind a forwarded port is checked by its public name.
    std::vector<std::string> names{options.bindAddress};
    NuvServiceAddress publicAddress;
    if (!options.publicAddress.empty() &&
        publicAddress.Read(options.publicAddress, NuvServiceAddress::kServer))
        names.push_back(publicAddress.GetHost());
    const bool ready = ownCertificate ? certificates.Load(options.certificateFile, options.keyFile)
                                      : certificates.Prepare(options.dataFolder, names);
    if (!ready) {
        m_context->storage.Close();
        return false;
    }
    std::unique_ptr<Listener> listener;
    listener = std::make_unique<Listener>(*this, certificates);
    if (!listener->IsValid()) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServer::Start() cannot serve: %s",
               listener->Problem().c_str());
        m_context->storage.Close();
        return false;
    }
    errno = 0;
    const int port = listener->Bind(options.bindAddress, options.port);
    if (port <= 0) {
        const int error = errno;
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServer::Start() cannot listen on %s:%d: %s",
               HostForPort(options.bindAddress).c_str(), options.port,
               error == EADDRINUSE ? "the port is in use"
               : error             ? std::strerror(error)
                                   : "the address cannot be used");
        m_context->storage.Close();
        return false;
    }
    options.port = port;
    m_context->baseAddress = options.publicAddress.empty()
                                 ? "https://" + HostForPort(options.bindAddress) + ":" + std::to_string(port)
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
