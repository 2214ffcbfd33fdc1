/*
 * Builds the requests for posting a score and fetching a board, and copies the answers into the
 * caller's result objects. Each call first takes ownership of the result, then checks that it can
 * send, fills the "leaderboards" node of the request body and hands the request to the server.
 * When the request completes, the matching static reader fills the result before OnComplete runs,
 * so the callback sees finished members. The settings kept by RegisterLeaderboard play no part in
 * this.
 */
#include "VantryLeaderboardService.h"

#include "VantryOnlineServices.h"
#include "VantryRequest.h"
#include "VantryServer.h"
#include "VantryUserService.h"

namespace {
bool HasAll(const NuvDataTree& node, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (!node.FindChild(name).IsValid()) return false;
    return true;
}
}  // namespace

// Without a root both pointers stay null, and CanSend then refuses every call.
VantryLeaderboardService::VantryLeaderboardService(VantryOnlineServices* root)
    : VantryOnlineService("leaderboard", 0x9),
      m_server(root ? root->GetServer() : nullptr),
      m_users(root ? root->GetService<VantryUserService>() : nullptr) {}

void VantryLeaderboardService::RegisterLeaderboard(const NuvString& name, int32_t first, int32_t second) {
    m_registered[name] = {first, second};
}

const char* VantryLeaderboardService::TypeText(int32_t type) {
    static const char* const kTexts[] = {"all", "user_and_friends", "all_top"};
    // Indexes outside 0 to 2 must not reach the array: -1 and 3 both give "all".
    return type >= 0 && type < 3 ? kTexts[type] : kTexts[0];
}

bool VantryLeaderboardService::CanSend() const {
    return m_server && m_users && m_users->IsLoggedIn();
}

void VantryLeaderboardService::PostScore(int64_t score, const NuvString& name,
                                         VantryLeaderboardSubmit* result) {
    // Ownership is taken before the CanSend check, so the early return deletes the result instead
    // of leaking it. A null result is allowed: the score is still sent and the completion does
    // nothing.
    std::shared_ptr<VantryLeaderboardSubmit> held(result);
    if (!CanSend()) return;
    auto request = std::make_shared<VantryRequest>(kPostPath, m_users->GetCurrentUser());
    // A score refused for a session the server forgot lands after the new sign-in.
    request->SetFlags(request->GetFlags() | VantryRequest::AFTER_SIGN_IN);
    NuvDataTree& boards = request->GetBody().GetOrAddChild("leaderboards");
    boards.GetOrAddChild("name").SetValue(name);
    // The score travels as decimal text, unlike max_results, which is set as an integer. The cast
    // makes the argument match %lli where int64_t is not long long.
    boards.GetOrAddChild("score").SetValue(NuvString(32, "%lli", static_cast<long long>(score)));
    // The lambda holds a share of the result for as long as the request keeps its completion. It
    // must not give that share up after the first run, since a refused request can complete a
    // second time.
    request->SetCompletion([held](VantryRequest& r) {
        if (!held) return;
        ReadPostResponse(r, *held);
        held->OnComplete();
    });
    m_server->Send(request);
}

void VantryLeaderboardService::GetLeaderboard(int32_t type, const NuvString& name, int32_t maxResults,
                                              VantryLeaderboardResults* results) {
    std::shared_ptr<VantryLeaderboardResults> held(results);
    if (!CanSend()) return;
    auto request = std::make_shared<VantryRequest>(kGetPath, m_users->GetCurrentUser());
    request->SetFlags(request->GetFlags() | VantryRequest::AFTER_SIGN_IN);
    NuvDataTree& boards = request->GetBody().GetOrAddChild("leaderboards");
    boards.GetOrAddChild("name").SetValue(name);
    boards.GetOrAddChild("type").SetValue(TypeText(type));
    boards.GetOrAddChild("max_results").SetInt(maxResults);
    request->SetCompletion([held](VantryRequest& r) {
        if (!held) return;
        ReadGetResponse(r, *held);
        held->OnComplete();
    });
    m_server->Send(request);
}

void VantryLeaderboardService::ReadPostResponse(VantryRequest& request, VantryLeaderboardSubmit& result) {
    // Assigned on success too, so a second completion replaces an earlier 1100 or 1101 with 0.
    result.errorCode = request.GetError();
    if (result.errorCode != 0) return;
    const NuvDataTree& detail = request.GetResponse().FindChild("score_detail");
    // All four members or none: if one is missing, the result keeps its previous values although
    // errorCode is 0.
    if (!HasAll(detail, {"new_best", "best_rank", "best_score", "global_best_score"})) return;
    detail.FindChild("new_best").GetBool(result.newBest);
    detail.FindChild("best_rank").GetInt64(result.bestRank);
    detail.FindChild("best_score").GetInt64(result.bestScore);
    detail.FindChild("global_best_score").GetInt64(result.globalBestScore);
}

void VantryLeaderboardService::ReadGetResponse(VantryRequest& request, VantryLeaderboardResults& results) {
    results.errorCode = request.GetError();
    if (results.errorCode != 0) return;
    const NuvDataTree& response = request.GetResponse();
    const NuvDataTree& board = response.FindChild("leaderboard");
    // Parsed answers hold arrays as nodes with numbered children.
    if (board.GetKind() != NuvDataTree::KIND_VALUE) {
        for (size_t i = 0; i < board.GetChildCount(); ++i) {
            const NuvDataTree& element = board.GetChild(i);
            if (element.GetKind() == NuvDataTree::KIND_VALUE || element.GetChildCount() == 0) continue;
            if (!HasAll(element, {"user_id", "score", "alias", "rank"})) continue;
            VantryLeaderboardEntry entry;
            // An entry without a readable score is dropped, while an unreadable user id or rank
            // only becomes 0 and the entry stays.
            if (!element.FindChild("score").GetInt64(entry.score)) continue;
            if (!element.FindChild("user_id").GetInt64(entry.userId)) entry.userId = 0;
            if (!element.FindChild("rank").GetInt64(entry.rank)) entry.rank = 0;
            element.FindChild("alias").GetString(entry.alias);
            results.entries.push_back(entry);
        }
    }
    const NuvDataTree& meta = response.FindChild("meta");
    // Both members are needed; with only one present, resetSeconds keeps its initial -1 and
    // resetTime is not touched.
    if (HasAll(meta, {"reset_time", "reset_seconds"})) {
        NuvString text;
        if (meta.FindChild("reset_time").GetString(text)) results.resetTime.Parse(text);
        meta.FindChild("reset_seconds").GetInt64(results.resetSeconds);
    }
}
