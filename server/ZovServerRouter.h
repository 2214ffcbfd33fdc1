// The server's "api" room: decodes and checks a request, calls the rules,
// encodes the answer. Each group of endpoints (online services, community,
// content) registers its handlers here at start; no rule lives in this file.
//
// Online commands are POSTs to "/<game id><command>" (for instance
// "/zov2/user/login") carrying the online client's JSON body, usually in the
// signed envelope. Every request is bounded before it is read whole (its
// size, its head, its deadlines: ZovServerTransport.h); the router checks,
// before any handler runs:
//   - the envelope: the application key and the HMAC of the message (401
//     otherwise), unless the command accepts unsigned bodies,
//   - the JSON (400 when malformed or holding a NUL),
//   - then, under the storage lock, a nonce not seen before (401),
//   - the session: when the message names a "session_id", it must be a live
//     session (the user is then known to the handler); a command that needs a
//     user refuses a call without one; both refusals are error 1101 in an
//     answer of 200, which makes the client sign in again,
//   - the game's version, when a minimum is set: a message whose
//     "app_version" is below it (or missing) gets error 1150, which makes the
//     game ask the player to upgrade.
// Each online request and each GET registered with Get runs in one
// transaction that the pipeline opens; a handler's own
// ZovServerStorage::Transaction is a savepoint of it. The answer goes out
// once it is committed; a storage failure is a 503. A GET registered with
// Read writes nothing: it runs outside any transaction, and takes no lock
// until it prepares a statement, which holds the storage lock while it lives
// (ZovServerStorage::Prepare): it waits for a transaction under way and
// never runs inside one. Statements whose rows must agree with each other
// are read under one ZovServerStorage::Lock().
// A refusal is a 4xx (or 503) status (but the session's, above) with the JSON body
// {"error":{"code":"<code>","message":"<text>"}}.
//
//     router.Online("/user/login", ZovServerRouter::kSigned, [&](ZovOnlineCall& call) {
//         const NuvDataTree& device = call.Message().FindChild("guid_auth");
//         ...
//         call.Reply().GetOrAddChild("login").GetOrAddChild("user_id").SetValue(...);
//     });
//     router.Get("/api-v1/ZOV2/DailyLevel", [&](const ZovGetCall& call, ZovRawReply& reply) {...});
//     router.Read("/news/*", [&](const ZovGetCall& call, ZovRawReply& reply) {...});
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "NuvDataTree.h"

class ZovServerStorage;
class ZovServerClock;

// One online command being answered.
class ZovOnlineCall {
public:
    ZovOnlineCall(const NuvDataTree& message, int64_t userId, std::string sessionId, std::string command)
        : m_message(message),
          m_userId(userId),
          m_sessionId(std::move(sessionId)),
          m_command(std::move(command)) {}

    // The message: the envelope's "msg" (or the whole unsigned body).
    const NuvDataTree& Message() const { return m_message; }
    // The user of the message's live session; 0 without a session.
    int64_t UserId() const { return m_userId; }
    const std::string& SessionId() const { return m_sessionId; }
    const std::string& Command() const { return m_command; }

    // The answer's members (an object); sent with status 200 unless Fail ran.
    NuvDataTree& Reply() { return m_reply; }
    // Refuses the call: the status (400, 401, 403, 404, 409, 413, ...), the
    // backend's error code the client reads ("error"."code") and a text.
    void Fail(int status, int64_t code, const std::string& message);
    // A backend error the client handles itself (a wrong password, an unknown
    // account): status 200 with {"error":{"code":...}}, as the client expects.
    void Error(int64_t code, const std::string& message);

    bool Failed() const { return m_status != 200 || m_errorCode != 0; }
    int Status() const { return m_status; }
    int64_t ErrorCode() const { return m_errorCode; }
    const std::string& ErrorMessage() const { return m_errorMessage; }

private:
    const NuvDataTree& m_message;
    int64_t m_userId;
    std::string m_sessionId;
    std::string m_command;
    NuvDataTree m_reply;
    int m_status = 200;
    int64_t m_errorCode = 0;
    std::string m_errorMessage;
};

// A plain GET (community queries, content, pictures).
struct ZovGetCall {
    std::string path;                          // without the query
    std::map<std::string, std::string> query;  // decoded parameters
    std::string rawQuery;                      // the query as sent, undecoded
    std::string remoteAddress;
    // The embedded server's own game asks (ZovServerOptions::isOwnClient):
    // its requests meet no address's budget.
    bool ownClient = false;
};

struct ZovRawReply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    // A redirect's address (the "Location" of a 3xx status); empty: none.
    std::string location;
    // A JSON refusal: {"error":{"code":"<code>","message":"<text>"}}.
    void Fail(int status, int64_t code, const std::string& message);
};

// The JSON body of a refusal, as ZovRawReply::Fail writes it.
std::string ZovErrorBody(int64_t code, const std::string& message);

// The backend's upgrade demand: the game is older than the server serves.
constexpr int64_t kZovUpgradeRequired = 1150;

// Whether text is a version: numbers joined by dots ("2", "1.10", "0.1.3").
bool ZovIsVersion(const std::string& text);
// Compares two versions number by number (a missing number counts as 0):
// negative, 0 or positive. A text that is not a version is below every version.
int ZovCompareVersions(const std::string& a, const std::string& b);

class ZovServerRouter {
public:
    enum Flags : unsigned {
        kSigned = 0,           // the envelope is required (the client's default)
        kUnsignedAllowed = 1,  // a plain JSON body is accepted too
        kNeedsUser = 2,        // a live session is required
        // A session the server does not know is ignored instead of refused
        // (sign-in: a client whose session the server forgot logs in anew).
        kSessionOptional = 4,
    };
    using OnlineHandler = std::function<void(ZovOnlineCall&)>;
    using GetHandler = std::function<void(const ZovGetCall&, ZovRawReply&)>;

    // command: the path after the game id, e.g. "/leaderboards/post".
    void Online(const std::string& command, unsigned flags, OnlineHandler handler);
    // path: exact, or a prefix when it ends in "/*" ("/pictures/*"). The
    // handler runs inside the request's transaction.
    void Get(const std::string& path, GetHandler handler);
    // A GET whose handler writes nothing: no transaction, no write lock.
    void Read(const std::string& path, GetHandler handler);
    // "X.Y" (numbers joined by dots); empty serves every version.
    void SetMinimumClientVersion(std::string version) { m_minClientVersion = std::move(version); }

    struct OnlineRoute {
        unsigned flags;
        OnlineHandler handler;
    };
    const std::map<std::string, OnlineRoute>& OnlineRoutes() const { return m_online; }
    struct GetRoute {
        bool writes;
        GetHandler handler;
    };
    // The route of a GET path (exact match first, then the longest prefix).
    const GetRoute* FindGet(const std::string& path) const;

private:
    // False, with error 1150 on the call, when the message's version is below the minimum.
    bool AcceptsVersion(ZovOnlineCall& call) const;

    std::string m_minClientVersion;
    std::map<std::string, OnlineRoute> m_online;
    std::map<std::string, GetRoute> m_get;
};
