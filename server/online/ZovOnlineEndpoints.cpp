// The online services' commands: each handler decodes what the online client
// sends, asks the rules (ZovAccounts, ZovLeaderboards, ZovInbox) and encodes
// the members the client reads. The router has checked the envelope, the JSON
// and the session before a handler runs.
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "NuvDataTree.h"
#include "ZovAccounts.h"
#include "ZovBannerPayload.h"
#include "ZovInbox.h"
#include "ZovLeaderboards.h"
#include "ZovOnlineText.h"
#include "ZovServer.h"

namespace {

// Backend error codes the client reacts to.
constexpr int64_t kFacebookTokenRejected = 1201;  // the client signs the device account in again
// Goes out through call.Error, as the other two codes here do, while the codes of the next group
// go out through call.Fail with an HTTP status.
constexpr int64_t kGoogleTokenRejected = 1210;
constexpr int64_t kSessionExpired = 1100;  // the client signs in again
// Refusal codes of this group (in the JSON error of a 4xx).
constexpr int64_t kBadRequest = 400;
// Paired with status 500, by Refused and by the inbox handler.
constexpr int64_t kStorageError = 500;

// A missing member and an empty one both read as "". A handler that must tell them apart asks Has
// first, as Alias does.
std::string Text(const NuvDataTree& node, const char* name) {
    NuvString value;
    return node.FindChild(name).GetString(value) ? std::string(value.view()) : std::string();
}

// True only for a plain value: an object or an array under the name counts as absent, so Integer
// and Alias refuse it.
bool Has(const NuvDataTree& node, const char* name) {
    return node.FindChild(name).IsValid() && node.FindChild(name).GetKind() != NuvDataTree::KIND_OBJECT &&
           node.FindChild(name).GetKind() != NuvDataTree::KIND_ARRAY;
}

// A decimal integer of at most 18 digits, nothing else.
bool Integer(const NuvDataTree& node, const char* name, int64_t& out) {
    // On every false return out keeps the caller's value.
    if (!Has(node, name)) return false;
    const std::string text = Text(node, name);
    // A leading minus is not counted, and the search below starts after it: "-12" has size 3 and 2
    // digits, so it starts at index 1. A lone "-" leaves 0 digits and is refused, and so is "+5",
    // since '+' is not in the set.
    const size_t digits = text.size() - (text.starts_with('-') ? 1 : 0);
    // Eighteen digits, leading zeros included, stay below the int64_t limit of about 9.2e18, so
    // std::stoll below cannot throw for its range. With 19 digits it could.
    if (digits == 0 || digits > 18 ||
        text.find_first_not_of("0123456789", text.size() - digits) != std::string::npos)
        return false;
    out = std::stoll(text);
    return true;
}

void SetText(NuvDataTree& node, const char* name, const std::string& value) {
    node.GetOrAddChild(name).SetValue(NuvString(value.c_str(), value.size()));
}

// The members of a login or bind answer ("login" or "bind").
void WriteAccount(NuvDataTree& reply, const char* member, const ZovAccount& account) {
    NuvDataTree& node = reply.GetOrAddChild(member);
    node.GetOrAddChild("user_id").SetInt64(account.userId);
    SetText(node, "name", account.name);
    SetText(node, "alias", account.alias);
    SetText(node, "session_id", account.sessionId);
    // Sits beside the "login" or "bind" member, not inside it, and is left out for an account
    // without a social id.
    if (!account.socialId.empty()) SetText(reply.GetOrAddChild("facebook"), "id", account.socialId);
}

// Refuses the call for a result of the rules other than success.
bool Refused(ZovOnlineCall& call, bool invalid, bool failed, const char* what) {
    // Must be tested first: callers pass "result != kOk" as failed, which is also true for an
    // invalid result. Bad input would otherwise be answered as a storage failure with 500.
    if (invalid) {
        call.Fail(400, kBadRequest, std::string("invalid ") + what);
        return true;
    }
    if (failed) {
        call.Fail(500, kStorageError, std::string("could not store ") + what);
        return true;
    }
    return false;
}

// Handles the unknown token before Refused, which would count it as a storage failure because it
// is neither kInvalid nor kOk. The device sign-in presents an id instead of a token and passes 0
// as rejectedCode.
void AnswerSignIn(ZovOnlineCall& call, ZovAccounts::Result result, const char* member,
                  const ZovAccount& account, int64_t rejectedCode) {
    if (result == ZovAccounts::kUnknownToken) {
        call.Error(rejectedCode, "the access token is not known");
        return;
    }
    if (Refused(call, result == ZovAccounts::kInvalid, result != ZovAccounts::kOk, "sign-in")) return;
    WriteAccount(call.Reply(), member, account);
}

// Serves both /user/login and /user/bind. Either way the credentials are read from the message's
// "login" member; bind decides which account call is made and the name of the member in the
// answer.
void Login(ZovServerContext& context, ZovOnlineCall& call, bool bind) {
    const NuvDataTree& login = call.Message().FindChild("login");
    const std::string type = Text(login, "type");
    ZovAccounts accounts(context);
    ZovAccount account;
    // A device id can only sign in. With bind set, "guid" matches no branch and ends in the 400 at
    // the bottom.
    if (type == "guid" && !bind) {
        AnswerSignIn(call, accounts.LoginDevice(Text(login, "id"), account), "login", account, 0);
    } else if (type == "facebook") {
        const std::string token = Text(login, "token");
        // Binding works on the user and session of the call, which its route guarantees. Signing
        // in uses neither, since that route also runs without a session.
        const ZovAccounts::Result result =
            bind ? accounts.BindSocial(call.UserId(), call.SessionId(), token, account)
                 : accounts.LoginSocial(token, account);
        AnswerSignIn(call, result, bind ? "bind" : "login", account, kFacebookTokenRejected);
    } else if (type == "google") {
        // No Google identity provider is reachable from here: no token can be
        // checked, so none is taken (the client signs the device account in).
        call.Error(kGoogleTokenRejected, "Google sign-in is not available");
    } else {
        call.Fail(400, kBadRequest, "unsupported sign-in type");
    }
}

// Gives Login the two-parameter form that the player wrapper takes in ZovRegisterOnlineEndpoints.
void Bind(ZovServerContext& context, ZovOnlineCall& call) {
    Login(context, call, true);
}

void Friends(ZovServerContext& context, ZovOnlineCall& call) {
    // Added before the loop, so the member is there for a player without friends too.
    NuvDataTree& list = call.Reply().GetOrAddChild("friends");
    for (const ZovFriend& entry : ZovAccounts(context).Friends(call.UserId())) {
        NuvDataTree& element = list.AddArrayElement();
        element.GetOrAddChild("user_id").SetInt64(entry.userId);
        SetText(element, "alias", entry.alias);
        NuvDataTree& auth = element.GetOrAddChild("auths").AddArrayElement();
        SetText(auth, "auth_id", entry.socialId);
        SetText(auth, "auth_type", "facebook");
    }
}

void Alias(ZovServerContext& context, ZovOnlineCall& call) {
    std::string stored;
    // A message without a plain "alias" value is invalid before the rules are asked. An empty
    // alias is passed on, and SetAlias decides about it.
    const ZovAccounts::Result result =
        Has(call.Message(), "alias")
            ? ZovAccounts(context).SetAlias(call.UserId(), Text(call.Message(), "alias"), stored)
            : ZovAccounts::kInvalid;
    if (Refused(call, result == ZovAccounts::kInvalid, result != ZovAccounts::kOk, "alias")) return;
    // The answer carries the text SetAlias hands back, not the text that was sent.
    SetText(call.Reply(), "alias", stored);
}

// Members the client left out arrive as empty strings; whether such a report is acceptable is up
// to ReportDevice.
void DeviceReport(ZovServerContext& context, ZovOnlineCall& call) {
    const NuvDataTree& message = call.Message();
    ZovDeviceReport report;
    report.identifier = Text(message, "device_identifier");
    report.identifierType = Text(message, "device_id_type");
    report.deviceType = Text(message, "device_type");
    report.device = Text(message, "device");
    report.osVersion = Text(message, "os_version");
    report.locale = Text(message, "locale");
    report.carrier = Text(message, "carrier");
    report.appVersion = Text(message, "app_version");
    const ZovAccounts::Result result = ZovAccounts(context).ReportDevice(call.UserId(), report);
    if (Refused(call, result == ZovAccounts::kInvalid, result != ZovAccounts::kOk, "device report")) return;
    SetText(call.Reply(), "device", "stored");
}

// banner is null when its archive could not be installed at the start. Both pointers are borrowed
// from the route's handler, which keeps the objects alive.
void Inbox(ZovServerContext& context, const ZovInboxPayload* banner,
           const std::vector<ZovInbox::OperatorMessage>* operatorMessages, ZovOnlineCall& call) {
    std::vector<ZovInboxMessage> messages;
    if (!ZovInbox(context, banner, operatorMessages).Fetch(call.UserId(), messages)) {
        call.Fail(500, kStorageError, "could not read the inbox");
        return;
    }
    NuvDataTree& list = call.Reply().GetOrAddChild("messages");
    for (const ZovInboxMessage& message : messages) {
        NuvDataTree& element = list.AddArrayElement();
        SetText(element, "guid", message.guid);
        element.GetOrAddChild("type").SetInt(message.type);
        // Booleans travel as the texts "true" and "false", here and in the answer to a posted
        // score.
        element.GetOrAddChild("read").SetValue(message.read ? "true" : "false");
        // 0 means the message never expires, and the client then gets no "expires" member at all.
        if (message.expires > 0) element.GetOrAddChild("expires").SetInt64(message.expires);
        // The data is kept as JSON text and parsed into the reply's tree, so the client receives
        // nested members and not one quoted string.
        ZovParseJson(message.dataJson, element.GetOrAddChild("data"));
        if (message.hasPayload) {
            NuvDataTree& payload = element.GetOrAddChild("payload");
            SetText(payload, "guid", message.payload.guid);
            SetText(payload, "alias", message.payload.alias);
            // Must match the route registered for PayloadFile and the prefix that handler cuts
            // off. With game id "g" and file "a.bin" the address ends in "/g/payloads/a.bin".
            SetText(
                payload, "url",
                context.baseAddress + "/" + context.options.gameId + "/payloads/" + message.payload.fileName);
            SetText(payload, "hash", message.payload.hash);
            payload.GetOrAddChild("flags").SetInt(message.payload.flags);
        }
    }
}

void PostScore(ZovServerContext& context, ZovOnlineCall& call) {
    const NuvDataTree& boards = call.Message().FindChild("leaderboards");
    int64_t score = 0;
    ZovScorePosted posted;
    // Integer lets negative numbers through; Post refuses those, as its range starts at 0. Without
    // a readable score Post is not called, so nothing is stored.
    const ZovLeaderboards::Result result =
        Integer(boards, "score", score)
            ? ZovLeaderboards(context).Post(call.UserId(), Text(boards, "name"), score, posted)
            : ZovLeaderboards::kInvalid;
    if (Refused(call, result == ZovLeaderboards::kInvalid, result != ZovLeaderboards::kOk, "score")) return;
    NuvDataTree& detail = call.Reply().GetOrAddChild("score_detail");
    detail.GetOrAddChild("new_best").SetValue(posted.newBest ? "true" : "false");
    detail.GetOrAddChild("best_rank").SetInt64(posted.bestRank);
    detail.GetOrAddChild("best_score").SetInt64(posted.bestScore);
    detail.GetOrAddChild("global_best_score").SetInt64(posted.globalBestScore);
}

void GetBoard(ZovServerContext& context, ZovOnlineCall& call) {
    const NuvDataTree& boards = call.Message().FindChild("leaderboards");
    int64_t maxResults = 0;
    ZovLeaderboards::Kind kind = ZovLeaderboards::kTop;
    ZovBoardPage page;
    // Starts as invalid, so a request that fails one of the checks below is answered with 400
    // without a board being read.
    ZovLeaderboards::Result result = ZovLeaderboards::kInvalid;
    // The range is checked while the number still has 64 bits. Cast to int first, 4294967297 would
    // typically become 1 and pass.
    if (Integer(boards, "max_results", maxResults) &&
        ZovLeaderboards::KindFromText(Text(boards, "type"), kind) && maxResults > 0 &&
        maxResults <= ZovLeaderboards::kMaxResults)
        result =
            ZovLeaderboards(context).Page(call.UserId(), Text(boards, "name"), kind, int(maxResults), page);
    if (Refused(call, result == ZovLeaderboards::kInvalid, result != ZovLeaderboards::kOk,
                "leaderboard query"))
        return;
    NuvDataTree& list = call.Reply().GetOrAddChild("leaderboard");
    for (const ZovBoardRow& row : page.rows) {
        NuvDataTree& element = list.AddArrayElement();
        element.GetOrAddChild("user_id").SetInt64(row.userId);
        element.GetOrAddChild("score").SetInt64(row.score);
        SetText(element, "alias", row.alias);
        element.GetOrAddChild("rank").SetInt64(row.rank);
    }
    // An all-time board never resets, so its answer has no "meta" member.
    if (page.resets) {
        NuvDataTree& meta = call.Reply().GetOrAddChild("meta");
        SetText(meta, "reset_time", page.resetTime);
        meta.GetOrAddChild("reset_seconds").SetInt64(page.resetSeconds);
    }
}

// The files of message payloads, from the data folder's "payloads" folder.
void PayloadFile(ZovServerContext& context, const ZovGetCall& call, ZovRawReply& reply) {
    const std::string prefix = "/" + context.options.gameId + "/payloads/";
    // Cuts by length only; that the path starts with the prefix comes from the route. substr
    // throws when the start lies beyond the end, so the start is limited to the path's size. A
    // shorter path gives an empty name, which the next check refuses.
    const std::string name = call.path.substr(std::min(call.path.size(), prefix.size()));
    // The name has to be one entry directly in the folder: a slash would lead into another one,
    // and the leading dot rules out "..", "." and hidden files. The answer is the same 404 as for
    // a missing file.
    if (!ZovIsIdentityText(name, 128) || name.find('/') != std::string::npos || name.starts_with(".")) {
        reply.Fail(404, 404, "no such payload");
        return;
    }
    // Binary mode keeps the bytes as they are on disk, with no line-ending conversion.
    std::ifstream file(context.options.dataFolder + "/payloads/" + name, std::ios::binary);
    if (!file) {
        reply.Fail(404, 404, "no such payload");
        return;
    }
    std::ostringstream bytes;
    // Holds the whole file in memory. An empty file sets the stream's fail bit, but str() still
    // returns an empty body.
    bytes << file.rdbuf();
    reply.contentType = "application/octet-stream";
    reply.body = bytes.str();
}

}  // namespace

void ZovRegisterOnlineEndpoints(ZovServerContext& context, ZovServerRouter& router) {
    using Router = ZovServerRouter;
    // The handlers run long after this function has returned, so they capture this pointer by
    // value. The context must outlive the router's use of them.
    ZovServerContext* server = &context;
    // The client keeps talking to the address it is given here.
    router.Online("/handshake", Router::kSessionOptional, [server](ZovOnlineCall& call) {
        SetText(call.Reply(), "address", server->baseAddress + "/" + server->options.gameId);
    });
    // A sign-in needs no session; one the server forgot is ignored.
    router.Online("/user/login", Router::kSessionOptional,
                  [server](ZovOnlineCall& call) { Login(*server, call, false); });
    // The player's own commands: a live session that has not outlived its
    // lifetime (an old one is answered with the code that signs the client in
    // again).
    const auto player = [server](std::function<void(ZovServerContext&, ZovOnlineCall&)> handler) {
        // The returned handler owns its copy of the wrapped function, because player's parameter
        // is gone by the time a call arrives.
        return [server, handler = std::move(handler)](ZovOnlineCall& call) {
            // Comes before the handler, so a command sent on an expired session changes nothing of
            // the player's.
            if (ZovAccounts(*server).EndIfExpired(call.SessionId())) {
                call.Error(kSessionExpired, "the session has expired");
                return;
            }
            handler(*server, call);
        };
    };
    router.Online("/user/bind", Router::kNeedsUser, player(&Bind));
    router.Online("/user/friends", Router::kNeedsUser, player(&Friends));
    router.Online("/user/alias", Router::kNeedsUser, player(&Alias));
    router.Online("/device/set", Router::kNeedsUser, player(&DeviceReport));
    // The banner's archive goes to the data folder once, here at the start; a
    // folder that cannot take it costs the banner, not the inbox.
    auto banner = std::make_shared<ZovInboxPayload>();
    // After the reset the inbox handler holds an empty pointer and passes null on as the banner.
    if (!ZovBannerPayload::Install(context.options.dataFolder, *banner)) banner.reset();
    // Loaded once here, so later edits to the operator messages take effect only after a restart.
    auto operatorMessages = std::make_shared<const std::vector<ZovInbox::OperatorMessage>>(
        ZovInbox::LoadOperatorMessages(context.options.dataFolder));
    // Shared pointers, because std::function needs a copyable handler and its copies then use the
    // same banner and messages.
    router.Online("/inbox/get", Router::kNeedsUser,
                  player([banner, operatorMessages](ZovServerContext& on, ZovOnlineCall& call) {
                      Inbox(on, banner.get(), operatorMessages.get(), call);
                  }));
    router.Online("/leaderboards/post", Router::kNeedsUser, player(&PostScore));
    router.Online("/leaderboards/get", Router::kNeedsUser, player(&GetBoard));
    router.Read("/" + context.options.gameId + "/payloads/*",
                [server](const ZovGetCall& call, ZovRawReply& reply) { PayloadFile(*server, call, reply); });
}
