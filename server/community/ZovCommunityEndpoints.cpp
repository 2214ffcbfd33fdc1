// The community backend's requests, as the game's community services send
// them: GETs under "/api-v1/ZOV2" whose query, when there is one, is the
// signed text of CommunityRequestSigner. Answers are {"ResponseObject":{...}}.
//
//   /get/day?<signed "last_participation_id=P">                    the day record
//   /get/day?<signed "id=D&faction=F&score=S&last_participation_id=P">
//                                                                  a score post, then the day record
//   /get/goal                                                      the day's goal
//   /get/challenge                                                 the community goal
//   /get/challenge?<signed "id=G&score=S">                         a contribution, then the goal
#include <climits>
#include <cstdint>
#include <map>
#include <string>

#include "CommunityRequestSigner.h"
#include "NuvDataTree.h"
#include "NuvStreamMemory.h"
#include "ZovCommunity.h"
#include "ZovServer.h"

namespace {

constexpr const char* kApiPath = "/api-v1/ZOV2";

using Fields = std::map<std::string, std::string>;

// The signed text of the query, split into its fields; false (with the
// refusal written) when the signature does not hold or the text is not
// "name=value" pairs, each name once.
bool OpenQuery(const ZovServerContext& context, const ZovGetCall& call, Fields& fields, ZovRawReply& reply) {
    NuvString text;
    // The signature is checked before anything is parsed, and the fields come from the text Verify
    // hands back, not from the raw query.
    if (!CommunityRequestSigner::Verify(NuvString(call.rawQuery.c_str()),
                                        context.options.communitySalt.c_str(),
                                        context.options.communityKey.c_str(), text)) {
        reply.Fail(403, 403, "the query's signature does not hold");
        return false;
    }
    const std::string plain(text.data(), text.size());
    size_t start = 0;
    // The comparison includes plain.size() so that an empty text or a trailing '&' still yields
    // one empty pair, which is refused below. For "id=5&score=3" the pairs start at 0 and 5, and
    // start = 13 ends the loop.
    while (start <= plain.size()) {
        size_t end = plain.find('&', start);
        if (end == std::string::npos) end = plain.size();
        const std::string pair = plain.substr(start, end - start);
        const size_t equals = pair.find('=');
        // Splits at the first '=', so a value may be empty or contain '=' itself, but a name may
        // not be empty. emplace reports a name already present, which refuses the query instead of
        // picking one of two values.
        if (equals == std::string::npos || equals == 0 ||
            !fields.emplace(pair.substr(0, equals), pair.substr(equals + 1)).second) {
            reply.Fail(400, 400, "the query is not a list of distinct name=value pairs");
            return false;
        }
        start = end + 1;
    }
    return true;
}

// A decimal integer in [low, high]; false (with the refusal written) otherwise.
bool ReadNumber(const Fields& fields, const char* name, int64_t low, int64_t high, int64_t& out,
                ZovRawReply& reply) {
    const auto found = fields.find(name);
    // Eleven characters are enough for "-2147483648", and they keep the sum below far from
    // overflowing int64_t.
    bool good = found != fields.end() && !found->second.empty() && found->second.size() <= 11;
    int64_t value = 0;
    if (good) {
        const std::string& text = found->second;
        const bool negative = text[0] == '-';
        // A lone "-" has no digits and is refused. A leading '+' or a space fails the digit test
        // in the loop, while leading zeros pass.
        good = text.size() > (negative ? 1u : 0u);
        for (size_t i = negative ? 1 : 0; good && i < text.size(); ++i) {
            good = text[i] >= '0' && text[i] <= '9';
            value = value * 10 + (text[i] - '0');
        }
        if (negative) value = -value;
    }
    if (!good || value < low || value > high) {
        reply.Fail(400, 400, std::string("\"") + name + "\" is missing or out of range");
        return false;
    }
    out = value;
    return true;
}

// Sets the success status only after the JSON is written, so a reply is either a refusal or a
// whole answer.
void Send(const NuvDataTree& answer, ZovRawReply& reply) {
    NuvStreamMemory json(1024, -1);
    if (!answer.WriteJSON(&json)) {
        reply.Fail(500, 500, "the answer could not be written");
        return;
    }
    reply.status = 200;
    reply.contentType = "application/json";
    reply.body.assign(reinterpret_cast<const char*>(json.GetBuffer()), json.GetLength());
}

// Writes the refusal that belongs to the status and returns true when the caller must stop.
// Callers return at once then, so the refusal is not overwritten by an answer.
bool Refused(ZovCommunity::Status status, ZovRawReply& reply) {
    if (status == ZovCommunity::Status::kBadDay) reply.Fail(400, 400, "no such day has begun");
    if (status == ZovCommunity::Status::kBeyondOneGame)
        reply.Fail(400, 400, "\"score\" is beyond what one game adds to this goal");
    if (status == ZovCommunity::Status::kFailed)
        reply.Fail(500, 500, "the community state could not be read");
    return status != ZovCommunity::Status::kOk;
}

// Days go out numbered from the community's first day (2000-01-01 is day 1),
// so that the level names the game makes of them stay short.
constexpr int64_t kFirstDay = 10957;  // days since 1970 of 2000-01-01
// Day 20000 goes out as 9044, and FromDayId turns 9044 back into 20000. Storage and ZovCommunity
// work with days since 1970, so ids are converted only here, at the edge of the request.
int64_t ToDayId(int64_t day) {
    return day - kFirstDay + 1;
}
int64_t FromDayId(int64_t id) {
    return id + kFirstDay - 1;
}

// Shared by today's record and the two nested past ones, so their common fields keep the same
// names and the same day numbering.
void WriteDayFields(NuvDataTree& object, const ZovCommunityDay& day) {
    object.GetOrAddChild("id").SetInt64(ToDayId(day.id));
    object.GetOrAddChild("date").SetValue(day.date.c_str());
    object.GetOrAddChild("rainbow_score").SetInt64(day.scores[ZovCommunityDays::kRainbow]);
    object.GetOrAddChild("metal_score").SetInt64(day.scores[ZovCommunityDays::kMetal]);
    object.GetOrAddChild("reward").SetInt(day.reward);
}

// Reads and checks the whole query before ZovCommunity is called, so a malformed post is refused
// without touching any state. The optional post and the day record are handled in that one call.
void AnswerDay(ZovServerContext& context, const ZovGetCall& call, ZovRawReply& reply) {
    Fields fields;
    if (!OpenQuery(context, call, fields, reply)) return;
    int64_t last = 0;
    if (!ReadNumber(fields, "last_participation_id", INT32_MIN, INT32_MAX, last, reply)) return;
    // Zero and negative values are passed on unchanged. Converting them would turn 0 into 10956, a
    // real day (1999-12-31).
    if (last > 0) last = FromDayId(last);
    ZovCommunityPost post;
    // The faction field alone decides whether this is a post; without it, an id or a score in the
    // query is ignored.
    const bool posting = fields.count("faction") != 0;
    if (posting) {
        const std::string& faction = fields["faction"];
        if (faction != "rainbow" && faction != "metal") {
            reply.Fail(400, 400, "\"faction\" is neither rainbow nor metal");
            return;
        }
        post.team = faction == "metal" ? ZovCommunityDays::kMetal : ZovCommunityDays::kRainbow;
        // The upper limit leaves room for the conversion below: the largest id accepted becomes
        // INT32_MAX - 1 as a day since 1970. The score may reach 216000, one dash for each step of
        // the longest game. games and rivalIndex keep their defaults, which mark the post as one
        // game's.
        if (!ReadNumber(fields, "id", 1, INT32_MAX - kFirstDay, post.day, reply) ||
            !ReadNumber(fields, "score", 0, ZovPlayLimits::kCommunityScore, post.score, reply))
            return;
        post.day = FromDayId(post.day);
        post.query = std::string(call.rawQuery);
    }
    ZovDayAnswer answer;
    if (Refused(ZovCommunity(context).AnswerDay(last, posting ? &post : nullptr, answer), reply)) return;

    NuvDataTree body;
    NuvDataTree& object = body.GetOrAddChild("ResponseObject");
    object.GetOrAddChild("seed").SetInt(answer.today.seed);
    WriteDayFields(object, answer.today);
    // The totals count games played, not points; the points are in rainbow_score and metal_score.
    object.GetOrAddChild("rainbow_total").SetInt64(answer.today.games[ZovCommunityDays::kRainbow]);
    object.GetOrAddChild("metal_total").SetInt64(answer.today.games[ZovCommunityDays::kMetal]);
    object.GetOrAddChild("remaining_time").SetInt64(answer.remainingSeconds);
    // The past days are left out of the answer altogether when there is no record, rather than
    // sent with default values.
    if (answer.hasLastParticipation)
        WriteDayFields(object.GetOrAddChild("last_participation_data"), answer.lastParticipation);
    if (answer.hasYesterday) WriteDayFields(object.GetOrAddChild("yesterdays_data"), answer.yesterday);
    Send(body, reply);
}

// Takes nothing from the query, so no signature is needed. The goal's id is sent as it is, without
// the renumbering that days get from ToDayId.
void AnswerGoal(ZovServerContext& context, ZovRawReply& reply) {
    const ZovDailyGoal goal = ZovCommunity(context).AnswerDailyGoal();
    NuvDataTree body;
    NuvDataTree& object = body.GetOrAddChild("ResponseObject");
    object.GetOrAddChild("id").SetInt64(goal.id);
    object.GetOrAddChild("remaining_time").SetInt64(goal.remainingSeconds);
    object.GetOrAddChild("date").SetValue(goal.date.c_str());
    object.GetOrAddChild("reward_rainbow").SetInt(goal.reward);
    object.GetOrAddChild("type").SetValue(goal.type.c_str());
    object.GetOrAddChild("scope").SetValue(goal.scope.c_str());
    object.GetOrAddChild("target_value").SetInt(goal.targetValue);
    Send(body, reply);
}

void AnswerChallenge(ZovServerContext& context, const ZovGetCall& call, ZovRawReply& reply) {
    ZovGoalContribution contribution;
    // An empty query only asks for the goal; anything else must be a signed contribution.
    const bool contributing = !call.rawQuery.empty();
    if (contributing) {
        Fields fields;
        if (!OpenQuery(context, call, fields, reply) ||
            !ReadNumber(fields, "id", 1, INT32_MAX, contribution.goal, reply) ||
            !ReadNumber(fields, "score", 0, ZovPlayLimits::kGoalShare, contribution.amount, reply))
            return;
        contribution.query = call.rawQuery;
    }
    ZovCommunityGoal goal;
    if (Refused(ZovCommunity(context).AnswerChallenge(contributing ? &contribution : nullptr, goal), reply))
        return;
    NuvDataTree body;
    NuvDataTree& object = body.GetOrAddChild("ResponseObject");
    object.GetOrAddChild("id").SetInt64(goal.id);
    object.GetOrAddChild("community_target").SetInt64(goal.target);
    object.GetOrAddChild("community_score").SetInt64(goal.score);
    object.GetOrAddChild("reward_rainbow").SetInt(goal.reward);
    object.GetOrAddChild("stat_id").SetValue(goal.statId.c_str());
    Send(body, reply);
}

}  // namespace

void ZovRegisterCommunityEndpoints(ZovServerContext& context, ZovServerRouter& router) {
    const std::string base = kApiPath;
    // The handlers hold the context by reference, so it must outlive the router. The goal route is
    // registered with Read, unlike the other two, whose handlers can carry a post or a
    // contribution.
    router.Get(base + "/get/day",
               [&context](const ZovGetCall& call, ZovRawReply& reply) { AnswerDay(context, call, reply); });
    router.Read(base + "/get/goal",
                [&context](const ZovGetCall&, ZovRawReply& reply) { AnswerGoal(context, reply); });
    router.Get(base + "/get/challenge", [&context](const ZovGetCall& call, ZovRawReply& reply) {
        AnswerChallenge(context, call, reply);
    });
}
