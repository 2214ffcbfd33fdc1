// The content the game fetches, all plain GETs:
//   /mobile/tools/feeds/news.plist    the news feed (XML property list)
//   /news/pictures/<n>.png            a news item's banner
//   /news/<n>                         a news item's article page
//   /xpromo/?...&last_id=<id>&...     {"ResponseObject":{"id":"<id>","url":"<page>"}}
//   /xpromo/<id>                      a cross-promotion page
//   /moregames/ios?games[]=<code>     the more-games page
//   /itunes/<code>                    302 to the studio's game's store page
//   /catalogue_6.0/staticProductList.json
//                                     the store's product list
//                                     (ZovProductList.h)
// The feed, the articles and the more-games page take "lang=<code>" (en, fr,
// de; English without it or for another).
// and the social network's local accounts, as the game's social stand-in
// uses them:
//   /social/signin?key=<key>&name=<name>[&signature=<s>]
//                                     {"id","name","access_token"}; 404 for an
//                                     unknown key without a signature; with
//                                     one (the community pair's over
//                                     "key=<key>&name=<name>&create=1") the
//                                     key's account is made, 403 when it does
//                                     not hold, 429 past the hour's new
//                                     accounts (the caller's address's, or
//                                     the whole server's)
//   /social/friends?access_token=<t>  {"data":[{"id","name","picture"}]}
//   /social/friends/add?access_token=<t>&id=<id>
//                                     {"added":"<id>"}: friends once both added
//   /social/<id>/picture              the account's picture (PNG)
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "NuvDataTree.h"
#include "NuvStreamMemory.h"
#include "ZovContentPages.h"
#include "ZovContentPictures.h"
#include "ZovProductList.h"
#include "ZovServer.h"
#include "ZovSocialAccounts.h"

namespace {

// The largest number a request may name; it fits in an int, so the narrowing in ReadNumber loses
// nothing.
constexpr int kMaxNumber = 1000000000;

// A whole number in 0..kMaxNumber from a query value; false for anything else.
bool ReadNumber(const std::string& text, int& out) {
    // Ten characters are enough for kMaxNumber itself and keep the value below ten thousand
    // million, so the conversion further down cannot overflow a long long. Without this cap a long
    // run of digits would reach atoll, whose result is undefined when the number does not fit.
    if (text.empty() || text.size() > 10) return false;
    // Digits only, so a sign, a space or a decimal point fails: "-1", "+5" and "3.0" are all
    // refused. Leading zeros pass, and "007" reads as 7.
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const long long value = std::atoll(text.c_str());
    // The length check still lets ten-digit numbers past the limit through: "1000000000" is
    // accepted here and "1000000001" is not. On every failure out keeps what the caller put in it.
    if (value > kMaxNumber) return false;
    out = int(value);
    return true;
}

// A missing parameter and an empty one both come back as "", so the handlers cannot tell them
// apart: "signature=" counts as no signature and "last_id=" as no last_id.
std::string QueryValue(const ZovGetCall& call, const char* name) {
    auto found = call.query.find(name);
    return found == call.query.end() ? std::string() : found->second;
}

// Goes through ZovContentPages::Language, so the page builders only ever get "en", "fr" or "de"
// and never the request's own text.
std::string AskedLanguage(const ZovGetCall& call) {
    return ZovContentPages::Language(QueryValue(call, "lang"));
}

// The part of path between prefix and suffix ("/news/3" -> "3"); false when
// path does not have that shape or the part is empty.
bool Middle(const std::string& path, const std::string& prefix, const std::string& suffix, std::string& out) {
    // Comparing with the two lengths added together rules out an empty part and also a prefix and
    // suffix that overlap in a short path. It has to come first, since the suffix comparison
    // subtracts sizes and would wrap round on a path shorter than the suffix.
    if (path.size() <= prefix.size() + suffix.size() || path.compare(0, prefix.size(), prefix) != 0 ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    out = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    // The part must be a single path segment. "/news/pictures/2.png" asked with the prefix
    // "/news/" leaves "pictures/2.png", which is refused here. By then out has been written, so
    // callers may use it only after a true result.
    return out.find('/') == std::string::npos;
}

// Sets the status to 200 as well, so a handler that wants another status must set it after this
// call.
void Send(ZovRawReply& reply, const char* contentType, std::string body) {
    reply.status = 200;
    reply.contentType = contentType;
    reply.body = std::move(body);
}

// Writes the whole tree to memory before touching the reply, so a tree that cannot be written
// gives a plain 500 and never half an answer.
void SendJson(ZovRawReply& reply, const NuvDataTree& tree) {
    NuvStreamMemory json(1024, -1);
    if (!tree.WriteJSON(&json)) {
        reply.Fail(500, 500, "the answer could not be written");
        return;
    }
    // The text is copied out by its length, as the stream's buffer goes away with json when this
    // function returns.
    Send(reply, "application/json",
         std::string(reinterpret_cast<const char*>(json.GetBuffer()), json.GetLength()));
}

// Pictures are drawn once per process; a drawing is a pure function of its key.
class PictureCache {
public:
    // Gives the picture kept under key, calling draw only when there is none. The key must hold
    // everything the drawing depends on, since a picture found under it is returned without
    // looking at draw. The result is a copy, so it stays valid when the map is emptied later.
    template <typename Draw>
    std::string Get(const std::string& key, Draw draw) {
        // The lock is held while drawing too, so two requests for the same new picture draw it
        // once; the price is that other pictures wait meanwhile. draw must not call Get on the
        // same cache, as the mutex is not recursive.
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_pictures.find(key);
        if (found != m_pictures.end()) return found->second;
        // A full cache is emptied whole instead of tracking which picture was used last. Anything
        // dropped is simply drawn again when next asked for, so this costs time and never changes
        // an answer.
        if (m_pictures.size() >= kMaxPictures) m_pictures.clear();
        return m_pictures[key] = draw();
    }

private:
    // Bounds the memory used, as the keys come from requests and accounts and their number has no
    // limit of its own.
    static constexpr size_t kMaxPictures = 512;
    std::mutex m_lock;
    std::map<std::string, std::string> m_pictures;
};

std::string PicturePath(const std::string& base, const std::string& socialId) {
    return base + "/social/" + socialId + "/picture";
}

// The handlers hold context by reference, so it has to outlive the router's routes; the cache is
// held by shared pointer and needs no such care.
void RegisterNews(ZovServerContext& context, ZovServerRouter& router,
                  const std::shared_ptr<PictureCache>& pictures) {
    router.Read("/mobile/tools/feeds/news.plist", [](const ZovGetCall& call, ZovRawReply& reply) {
        Send(reply, "application/x-plist", ZovContentPages::NewsFeed(AskedLanguage(call)));
    });
    router.Read("/news/*", [&context, pictures](const ZovGetCall& call, ZovRawReply& reply) {
        std::string part;
        int n = 0;
        // The banner is tried first, and an empty glyph is how a number without an article shows.
        // "/news/pictures/9.png" with four articles fails here, then fails the article test below
        // because its part contains a slash, and ends as a 404.
        if (Middle(call.path, "/news/pictures/", ".png", part) && ReadNumber(part, n) &&
            !ZovContentPages::NewsGlyph(n).empty()) {
            Send(reply, "image/png", pictures->Get("news/" + part, [n] {
                return ZovContentPictures::Banner(n, ZovContentPages::NewsGlyph(n));
            }));
            return;
        }
        if (Middle(call.path, "/news/", "", part) && ReadNumber(part, n)) {
            std::string page = ZovContentPages::NewsPage(context.baseAddress, n, AskedLanguage(call));
            // An empty page means n is outside the list, which falls through to the same 404 as a
            // malformed path.
            if (!page.empty()) return Send(reply, "text/html; charset=utf-8", std::move(page));
        }
        reply.Fail(404, 404, "no such news item");
    });
}

void RegisterPromotions(ZovServerContext& context, ZovServerRouter& router) {
    router.Read("/xpromo/", [&context](const ZovGetCall& call, ZovRawReply& reply) {
        int lastId = 0;
        int sessions = 0;
        const std::string last = QueryValue(call, "last_id");
        const std::string count = QueryValue(call, "sessions");
        // Both numbers are optional: left out they stay 0, but one that is present and not a whole
        // number refuses the request.
        if ((!last.empty() && !ReadNumber(last, lastId)) || (!count.empty() && !ReadNumber(count, sessions)))
            return reply.Fail(400, 400, "last_id and sessions are whole numbers");
        // No last_id counts as 0 and starts the rotation at promotion 1. With three promotions,
        // last_id=1 answers 2 and last_id=3 goes back to 1.
        const int id = ZovContentPages::NextPromotion(lastId);
        NuvDataTree answer;
        NuvDataTree& promotion = answer.GetOrAddChild("ResponseObject");
        promotion.GetOrAddChild("id").SetValue(std::to_string(id).c_str());
        promotion.GetOrAddChild("url").SetValue(
            (context.baseAddress + "/xpromo/" + std::to_string(id)).c_str());
        SendJson(reply, answer);
    });
    router.Read("/xpromo/*", [&context](const ZovGetCall& call, ZovRawReply& reply) {
        std::string part;
        int id = 0;
        std::string page;
        // page stays empty when the path has no number or the number no promotion, so one test
        // covers both.
        if (Middle(call.path, "/xpromo/", "", part) && ReadNumber(part, id))
            page = ZovContentPages::PromotionPage(context.baseAddress, id);
        if (page.empty()) return reply.Fail(404, 404, "no such promotion");
        Send(reply, "text/html; charset=utf-8", std::move(page));
    });
    router.Read("/moregames/ios", [&context](const ZovGetCall& call, ZovRawReply& reply) {
        Send(
            reply, "text/html; charset=utf-8",
            ZovContentPages::MoreGamesPage(context.baseAddress, context.options.gameId, AskedLanguage(call)));
    });
    // A game's store link on the more-games page: sent on to its store page.
    router.Read("/itunes/*", [&context](const ZovGetCall& call, ZovRawReply& reply) {
        std::string code, page;
        // The code is looked up in the studio's own list and the host comes from the options, so a
        // request cannot choose where the redirect leads; an unknown code leaves page empty.
        if (Middle(call.path, "/itunes/", "", code))
            page = ZovContentPages::StorePage(context.options.storeWebHost, code);
        if (page.empty()) return reply.Fail(404, 404, "no such game");
        Send(reply, "text/html; charset=utf-8", "<a href=\"" + page + "\">" + page + "</a>");
        // Has to follow Send, which sets 200. The body repeats the address as a link for a client
        // that does not follow redirects.
        reply.status = 302;
        reply.location = page;
    });
}

void RegisterProductList(ZovServerRouter& router) {
    router.Read(ZovProductList::kPath, [](const ZovGetCall&, ZovRawReply& reply) {
        Send(reply, "application/json", ZovProductList::Document());
    });
}

void RegisterSocial(ZovServerContext& context, ZovServerRouter& router,
                    const std::shared_ptr<PictureCache>& pictures) {
    router.Get("/social/signin", [&context](const ZovGetCall& call, ZovRawReply& reply) {
        ZovSocialAccounts accounts(context);
        ZovSocialAccount account;
        // Refuses an explicit request to create without a signature before any account is looked
        // up. Without "create=1" an unsigned sign-in goes on and can still find an existing key.
        if (QueryValue(call, "create") == "1" && QueryValue(call, "signature").empty())
            return reply.Fail(403, 403, "an account is made only by a signed sign-in");
        // For the server's own client the address is passed empty, so SignIn is not told where
        // that call came from. The switch has no default: a new result needs its own case, or it
        // would drop out of the switch and be answered as a successful sign-in.
        switch (accounts.SignIn(QueryValue(call, "key"), QueryValue(call, "name"),
                                QueryValue(call, "signature"),
                                call.ownClient ? std::string() : call.remoteAddress, account)) {
            case ZovSocialAccounts::kSignedIn:
                break;
            case ZovSocialAccounts::kUnknownKey:
                return reply.Fail(404, 404, "no account for this key");
            case ZovSocialAccounts::kBadKey:
                return reply.Fail(400, 400, "the key is 1 to 128 letters, digits, '.', '_' or '-'");
            case ZovSocialAccounts::kNotSigned:
                return reply.Fail(403, 403, "the sign-in's signature does not hold");
            case ZovSocialAccounts::kTooMany:
                return reply.Fail(429, 429, "too many new accounts this hour; sign in again later");
            case ZovSocialAccounts::kFailed:
                return reply.Fail(500, 500, "the account could not be stored");
        }
        NuvDataTree answer;
        answer.GetOrAddChild("id").SetValue(account.socialId.c_str());
        answer.GetOrAddChild("name").SetValue(account.name.c_str());
        answer.GetOrAddChild("access_token").SetValue(account.accessToken.c_str());
        SendJson(reply, answer);
    });
    router.Get("/social/friends", [&context](const ZovGetCall& call, ZovRawReply& reply) {
        ZovSocialAccounts accounts(context);
        ZovSocialAccount me;
        // The access token alone says whose friends are listed; no account id is taken from the
        // request, so me is always the token's holder.
        if (!accounts.FindByToken(QueryValue(call, "access_token"), me))
            return reply.Fail(401, 401, "unknown access token");
        NuvDataTree answer;
        NuvDataTree& data = answer.GetOrAddChild("data");
        for (const ZovSocialAccount& mate : accounts.FriendsOf(me)) {
            NuvDataTree& entry = data.AddArrayElement();
            entry.GetOrAddChild("id").SetValue(mate.socialId.c_str());
            entry.GetOrAddChild("name").SetValue(mate.name.c_str());
            entry.GetOrAddChild("picture").SetValue(PicturePath(context.baseAddress, mate.socialId).c_str());
        }
        SendJson(reply, answer);
    });
    router.Get("/social/friends/add", [&context](const ZovGetCall& call, ZovRawReply& reply) {
        ZovSocialAccounts accounts(context);
        ZovSocialAccount me;
        if (!accounts.FindByToken(QueryValue(call, "access_token"), me))
            return reply.Fail(401, 401, "unknown access token");
        const std::string id = QueryValue(call, "id");
        // As with the sign-in, only kAdded may leave this switch; each other result must return,
        // or the reply would claim the friend was added.
        switch (accounts.AddFriend(me, id)) {
            case ZovSocialAccounts::kAdded:
                break;
            case ZovSocialAccounts::kNoSuchAccount:
                return reply.Fail(404, 404, "no other account has this id");
            case ZovSocialAccounts::kTooManyAdds:
                return reply.Fail(429, 429, "this account has added as many as it may");
            case ZovSocialAccounts::kAddFailed:
                return reply.Fail(500, 500, "the friend could not be stored");
        }
        NuvDataTree answer;
        answer.GetOrAddChild("added").SetValue(id.c_str());
        SendJson(reply, answer);
    });
    router.Read("/social/*", [&context, pictures](const ZovGetCall& call, ZovRawReply& reply) {
        std::string socialId;
        ZovSocialAccount account;
        // The id is whatever stands between prefix and suffix, and FindById decides whether it
        // exists. A malformed path and an unknown id get the same 404.
        if (!Middle(call.path, "/social/", "/picture", socialId) ||
            !ZovSocialAccounts(context).FindById(socialId, account))
            return reply.Fail(404, 404, "no such picture");
        // The name is part of the key because the picture shows its initial: after a rename the
        // key differs and a new picture is drawn. Holding account by reference is fine, as Get
        // calls the lambda before it returns.
        Send(reply, "image/png", pictures->Get("social/" + account.socialId + "/" + account.name, [&account] {
            return ZovContentPictures::Profile(account.socialId, account.name);
        }));
    });
}

}  // namespace

void ZovRegisterContentEndpoints(ZovServerContext& context, ZovServerRouter& router) {
    // One cache per server, alive as long as the routes that hold it.
    auto pictures = std::make_shared<PictureCache>();
    RegisterNews(context, router, pictures);
    RegisterPromotions(context, router);
    RegisterProductList(router);
    RegisterSocial(context, router, pictures);
}
