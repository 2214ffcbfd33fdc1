/*
 * Posts the player's score or rank-up to Facebook or Twitter and pays currency for the first tweet
 * after a reset. A share checks the network, builds its translated text, subscribes to the
 * service's answer, notes a context and posts. The result handler unsubscribes and, on success,
 * sets the shared flag, logs the context and offers the done event to the windows. A Facebook
 * score or rank-up share without a session authenticates first and resumes from a session handler.
 * ResetShareState clears flags, contexts and pending answers when a game starts or restarts or the
 * rank rises.
 */
#include "QirSocialShareScore.h"

#include "GameProfile.h"
#include "StatusBarRefresh.h"
#include "QirLocaliseCurrency.h"
#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvTranslationManager.h"
#include "NuvTypeRegistry.h"
#include "NuvUINode.h"
#include "QirAnalytics.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirFacebook.h"
#include "QirReachabilityObserver.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "QirSystemEvents.h"
#include "QirTwitter.h"
#include "QirUILuaLibrary.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "RanksResource.h"
#include "SocialShareSupport.h"
#include "TranslatedFormat.h"
#include "UnlockManager.h"
#include "UnlockableResource.h"
#include "ViralityShareLinks.h"

namespace {
// Marks that no share is waiting to be logged; the result handlers skip the analytics event while
// a context holds this value.
constexpr const char* kNoContext = "NO_CONTEXT";
// Offered to the windows when a share went through: the results' share
// buttons show what this game has shared.
constexpr const char* kShareDoneEvent = "social_share_done";

NuvString Translate(const NuvString& id) {
    return TranslateShareText(id);
}

NuvString TranslateId(const NuvString& id) {
    return Translate(NuvTranslationManager::MakeKey(id));
}

// Null when there is no application; the callers test for it.
GameProfile* Profile() {
    QirApplication* app = QirApplication::Get();
    return app ? app->m_gameProfile : nullptr;
}

// Offline: the offline popup (with its opening sound) instead of the share.
bool Online() {
    if (QirIsNetworkReachable()) return true;
    UILaunchPopUpByName("popup_feature_offline");
    return false;
}

// Finds the unlock's definition through the profile's unlock manager and translates one of two
// names for it. An unknown id, or any missing link on the way to the definition, gives an empty
// text.
NuvString UnlockText(const NuvString& unlockId) {
    GameProfile* profile = Profile();
    UnlockManager* unlocks = profile ? profile->GetUnlockManager() : nullptr;
    UnlockableResource* resource = unlocks ? unlocks->GetResource() : nullptr;
    const UnlockableDefinition* entry = resource ? resource->FindEntry(unlockId) : nullptr;
    if (!entry) return NuvString();
    QirStoreManager* store = QirStoreManager::Get();
    QirStoreProduct* product = store ? store->FindProductByUnlockPrerequisite(unlockId) : nullptr;
    // Boosts and customisation unlocks go by the name of the store product tied to them. Without
    // such a product, and for the other types, the definition's own string is used.
    if ((entry->type == "Boost" || entry->type == "CustomisationUnlock") && product)
        return TranslateId(product->m_nameString);
    return TranslateId(entry->unlockString);
}

// The score goes through QirLocaliseCurrency before it is put into the translated sentence.
NuvString ScoreMessage(const char* id, int score) {
    return FormatTranslatedText(Translate(id), {QirLocaliseCurrency(score)});
}

// The two unlock texts fill the sentence in the order in which the rank lists them; either may be
// empty.
NuvString RankUpMessage(const char* id) {
    NuvString first, second;
    QirSocialShareScore::GetRankUpUnlockTexts(first, second);
    return FormatTranslatedText(Translate(id), {first, second});
}
}  // namespace

QirSocialShareScore::QirSocialShareScore(QirEventsManager* hub, QirFacebook* facebook, QirTwitter* twitter)
    : QirVirality(NuvString("ShareScore")),
      m_hub(hub),
      m_facebook(facebook),
      m_twitter(twitter),
      m_twitterContext(kNoContext),
      m_facebookContext(kNoContext) {
    if (QirEventsManager* events = Hub()) {
        events->GameStarted.AddMethod(this, &QirSocialShareScore::ResetShareState);
        events->GameRestarted.AddMethod(this, &QirSocialShareScore::ResetShareState);
        events->RankUp.AddMethod(this, &QirSocialShareScore::ResetShareState);
        // The hub found through the application is kept, so the destructor unsubscribes from the
        // same hub without asking the application again.
        m_hub = events;
    }
}

// A login, post or tweet may still be unanswered at this point, so the handlers of all these paths
// are taken off, along with the hub's.
QirSocialShareScore::~QirSocialShareScore() {
    if (QirFacebook* facebook = Facebook()) {
        facebook->PostCompleted.RemoveMethod(this, &QirSocialShareScore::OnFacebookShareResult);
        facebook->PostCompleted.RemoveMethod(this, &QirSocialShareScore::OnFacebookBragResult);
        facebook->SessionStateChanged.RemoveMethod(this, &QirSocialShareScore::OnFacebookSessionForScore);
        facebook->SessionStateChanged.RemoveMethod(this, &QirSocialShareScore::OnFacebookSessionForRankUp);
    }
    if (QirTwitter* twitter = Twitter()) {
        twitter->TweetSent.RemoveMethod(this, &QirSocialShareScore::OnTweetSent);
        twitter->TweetCancelled.RemoveMethod(this, &QirSocialShareScore::OnTweetCancelled);
    }
    if (!m_hub) return;
    m_hub->GameStarted.RemoveMethod(this, &QirSocialShareScore::ResetShareState);
    m_hub->GameRestarted.RemoveMethod(this, &QirSocialShareScore::ResetShareState);
    m_hub->RankUp.RemoveMethod(this, &QirSocialShareScore::ResetShareState);
}

// A hub given to the constructor wins over the application's; Facebook and Twitter below follow
// the same rule with their global instances.
QirEventsManager* QirSocialShareScore::Hub() const {
    if (m_hub) return m_hub;
    QirApplication* app = QirApplication::Get();
    return app ? app->m_eventsManager : nullptr;
}

QirFacebook* QirSocialShareScore::Facebook() const {
    return m_facebook ? m_facebook : QirFacebook::GetInstance();
}

QirTwitter* QirSocialShareScore::Twitter() const {
    return m_twitter ? m_twitter : QirTwitter::GetInstance();
}

// Channel 0 is Facebook and 1 is Twitter; another number hands an empty id to the translation.
NuvString QirSocialShareScore::GetScreenshotShareText(int channel) {
    return Translate(NuvString(channel == 1   ? "[ID_TWITTER_SCREENSHOT_MSG]"
                               : channel == 0 ? "[ID_FACEBOOK_SCREENSHOT_MSG]"
                                              : ""));
}

void QirSocialShareScore::GetRankUpUnlockTexts(NuvString& first, NuvString& second) {
    first = NuvString();
    second = NuvString();
    GameProfile* profile = Profile();
    RanksResource* ranks = profile ? profile->GetRanks() : nullptr;
    // The profile counts ranks from 1 and the table from 0: rank 3 reads entry 2, and rank 0 has
    // no entry, which leaves both texts empty.
    const RankDefinition* rank =
        ranks && profile->GetRank() >= 1 ? ranks->GetRank(profile->GetRank() - 1) : nullptr;
    if (!rank) return;
    // A rank that names fewer than two unlocks shares empty texts for the
    // missing ones.
    first = UnlockText(rank->unlocks[0]);
    second = UnlockText(rank->unlocks[1]);
}

// Without a session the post is put off: the score waits in m_score until
// OnFacebookSessionForScore calls this method again.
void QirSocialShareScore::FacebookShareScore(int score) {
    if (!Online()) return;
    QirFacebook* facebook = Facebook();
    if (!facebook) return;
    if (!facebook->IsAuthenticated()) {
        m_score = score;
        // Added before Authenticate, so an answer that comes during the call is not missed.
        facebook->SessionStateChanged.AddMethod(this, &QirSocialShareScore::OnFacebookSessionForScore);
        facebook->Authenticate(true);
        return;
    }
    PostScoreToFacebook(score);
}

void QirSocialShareScore::PostScoreToFacebook(int score) {
    QirFacebook* facebook = Facebook();
    if (!facebook) return;
    const NuvString message = ScoreMessage("[ID_SHARE_FACEBOOK_MSG]", score);
    // The handler takes itself off when the result comes, so each post has to add it anew.
    facebook->PostCompleted.AddMethod(this, &QirSocialShareScore::OnFacebookShareResult);
    m_facebookContext = "SHARE_SCORE";
    facebook->PostToFeed(ViralityShareLinks::kStorePage, ViralityShareLinks::kIconPicture,
                         Translate("[ID_SHARE_FACEBOOK_TITLE]"), Translate("[ID_SHARE_FACEBOOK_CAPTION]"),
                         message);
    // The results window's buttons stay off while the post is under way; OnFacebookShareResult
    // turns them on again, whatever the result.
    SetResultsButtonsEnabled(false);
}

// Follows the same login detour as the score share, but has no value to keep: the rank's texts are
// read from the profile when the post is made.
void QirSocialShareScore::FacebookShareRankUp() {
    if (!Online()) return;
    QirFacebook* facebook = Facebook();
    if (!facebook) return;
    if (!facebook->IsAuthenticated()) {
        facebook->SessionStateChanged.AddMethod(this, &QirSocialShareScore::OnFacebookSessionForRankUp);
        facebook->Authenticate(true);
        return;
    }
    PostRankUpToFacebook();
}

void QirSocialShareScore::PostRankUpToFacebook() {
    QirFacebook* facebook = Facebook();
    if (!facebook) return;
    const NuvString message = RankUpMessage("[ID_FACEBOOK_FEATURE_MSG]");
    // Shares the result handler with the score post; the context set next is what tells the two
    // apart in analytics.
    facebook->PostCompleted.AddMethod(this, &QirSocialShareScore::OnFacebookShareResult);
    m_facebookContext = "SHARE_RANK_UP";
    facebook->PostToFeed(ViralityShareLinks::kStorePage, ViralityShareLinks::kIconPicture,
                         Translate("[ID_FACEBOOK_FEATURE_TITLE]"), Translate("[ID_FACEBOOK_FEATURE_CAPTION]"),
                         message);
}

// Runs on the first session change after the login request, whether the session opened or not. A
// session that did not open ends the share without a post.
void QirSocialShareScore::OnFacebookSessionForScore(bool open) {
    if (QirFacebook* facebook = Facebook())
        facebook->SessionStateChanged.RemoveMethod(this, &QirSocialShareScore::OnFacebookSessionForScore);
    // Goes back through the public method, so the network and the session are checked once more
    // before posting.
    if (open) FacebookShareScore(m_score);
}

void QirSocialShareScore::OnFacebookSessionForRankUp(bool open) {
    if (QirFacebook* facebook = Facebook())
        facebook->SessionStateChanged.RemoveMethod(this, &QirSocialShareScore::OnFacebookSessionForRankUp);
    if (open) FacebookShareRankUp();
}

// Combines the score message with the title and caption of the rank-up post. It has its own result
// handler, so a brag sets m_bragShared instead of the Facebook share flag and leaves the results
// buttons alone.
void QirSocialShareScore::FacebookBragScore(int score, const NuvString&) {
    if (!Online()) return;
    QirFacebook* facebook = Facebook();
    if (!facebook) return;
    const NuvString message = ScoreMessage("[ID_SHARE_FACEBOOK_MSG]", score);
    facebook->PostCompleted.AddMethod(this, &QirSocialShareScore::OnFacebookBragResult);
    m_facebookContext = "SHARE_BRAG_N_TAG";
    facebook->PostToFeed(ViralityShareLinks::kStorePage, ViralityShareLinks::kIconPicture,
                         Translate("[ID_FACEBOOK_FEATURE_TITLE]"), Translate("[ID_FACEBOOK_FEATURE_CAPTION]"),
                         message);
}

void QirSocialShareScore::OnFacebookShareResult(int result) {
    if (QirFacebook* facebook = Facebook())
        facebook->PostCompleted.RemoveMethod(this, &QirSocialShareScore::OnFacebookShareResult);
    // A result of 1 is the success case. With another value the flag stays as it was and nothing
    // is logged, but the buttons still come back.
    if (result == 1) {
        m_facebookAlreadyShared = true;
        if (m_facebookContext != kNoContext)
            QirAnalytics::LogEvent("virality/fb_post_to_wall", m_facebookContext, 0, 1);
        RefreshStatusBars();
        // Reset after the log call, which needs the context; the next post sets its own.
        m_facebookContext = kNoContext;
        QirSystemEvents::Offer(kShareDoneEvent);
    }
    SetResultsButtonsEnabled(true);
}

void QirSocialShareScore::OnFacebookBragResult(int result) {
    if (QirFacebook* facebook = Facebook())
        facebook->PostCompleted.RemoveMethod(this, &QirSocialShareScore::OnFacebookBragResult);
    // Since a brag switched no buttons off, there is nothing to restore when it fails.
    if (result != 1) return;
    m_bragShared = true;
    if (m_facebookContext != kNoContext)
        QirAnalytics::LogEvent("virality/fb_post_to_wall", m_facebookContext, 0, 1);
    RefreshStatusBars();
    m_facebookContext = kNoContext;
    QirSystemEvents::Offer(kShareDoneEvent);
}

void QirSocialShareScore::TwitterShareScore(int score) {
    if (!Online()) return;
    QirTwitter* twitter = Twitter();
    if (!twitter) return;
    const NuvString text = ScoreMessage("[ID_SHARE_TWITTER_MSG]", score);
    // Both outcomes are listened for, since either one has to turn the results buttons back on.
    twitter->TweetSent.AddMethod(this, &QirSocialShareScore::OnTweetSent);
    twitter->TweetCancelled.AddMethod(this, &QirSocialShareScore::OnTweetCancelled);
    m_twitterContext = "SHARE_SCORE";
    twitter->PostToFeed(text, ViralityShareLinks::kShortLink);
    SetResultsButtonsEnabled(false);
}

// Needs no score and leaves the results buttons as they are; the text comes from the unlocks of
// the current rank.
void QirSocialShareScore::TwitterShareRankUp() {
    if (!Online()) return;
    QirTwitter* twitter = Twitter();
    if (!twitter) return;
    const NuvString text = RankUpMessage("[ID_TWITTER_FEATURE]");
    twitter->TweetSent.AddMethod(this, &QirSocialShareScore::OnTweetSent);
    m_twitterContext = "SHARE_RANK_UP";
    twitter->PostToFeed(text, ViralityShareLinks::kShortLink);
}

// Ends either kind of tweet and gives the reward once per reset: two tweets in one game log
// kTwitterReward for the first and 0 for the second.
void QirSocialShareScore::OnTweetSent() {
    if (QirTwitter* twitter = Twitter()) {
        twitter->TweetSent.RemoveMethod(this, &QirSocialShareScore::OnTweetSent);
        twitter->TweetCancelled.RemoveMethod(this, &QirSocialShareScore::OnTweetCancelled);
    }
    // Decides just the logging; the reward and the event below do not depend on a context.
    const bool context = m_twitterContext != kNoContext;
    if (!m_twitterAlreadyShared) {
        // Set before the currency is added and the event fires, so a listener that looks at the
        // flag already finds the tweet counted.
        m_twitterAlreadyShared = true;
        // A profile set on this object takes precedence over the application's.
        if (GameProfile* profile = m_profile ? m_profile : Profile()) profile->AddCurrency(kTwitterReward);
        if (QirEventsManager* events = Hub()) events->TwitterScoreShared.Fire();
        if (context)
            QirAnalytics::LogEvent("virality/twitter_post_to_wall", m_twitterContext, kTwitterReward, 1);
    } else if (context) {
        QirAnalytics::LogEvent("virality/twitter_post_to_wall", m_twitterContext, 0, 1);
    }
    RefreshStatusBars();
    m_twitterContext = kNoContext;
    SetResultsButtonsEnabled(true);
    QirSystemEvents::Offer(kShareDoneEvent);
}

// Restores the buttons without reward, log entry or flag, so a later tweet can still earn the
// reward. The context is left standing and is overwritten by the next share.
void QirSocialShareScore::OnTweetCancelled() {
    if (QirTwitter* twitter = Twitter()) {
        twitter->TweetSent.RemoveMethod(this, &QirSocialShareScore::OnTweetSent);
        twitter->TweetCancelled.RemoveMethod(this, &QirSocialShareScore::OnTweetCancelled);
    }
    SetResultsButtonsEnabled(true);
}

// Runs for each new game and each rank-up, which makes the tweet reward available again.
void QirSocialShareScore::ResetShareState() {
    m_twitterAlreadyShared = false;
    m_facebookAlreadyShared = false;
    m_bragShared = false;
    // The events are emptied as a whole, not just of this object's handlers. An answer to an
    // earlier share therefore no longer reaches the handlers here, and cannot set the flags that
    // were just cleared.
    if (QirTwitter* twitter = Twitter()) twitter->TweetSent.Clear();
    if (QirFacebook* facebook = Facebook()) facebook->PostCompleted.Clear();
    m_twitterContext = kNoContext;
    m_facebookContext = kNoContext;
}

// Acts on whichever window is current at the time of the call, which may have changed between
// switching off and switching on; without a window system a null window is passed.
void QirSocialShareScore::SetResultsButtonsEnabled(bool on) {
    QirWindowSystem* windows = QirWindowSystem::Get();
    SetShareButtonsEnabled(windows ? windows->GetCurrentWindow() : nullptr, "ResultsWish",
                           {{"ContinueButton", "Button"},
                            {"TwitterButton", "ButtonTwitter"},
                            {"FacebookButton", "ButtonFacebook"}},
                           on);
}

// The invokers are static because the registry is given their addresses, which have to stay valid
// after this method returns. Each signature string must agree with its invoker's template
// arguments: "int,string&" stands beside int and const NuvString&. The two flags are bound as
// values with a getter and a setter, so Lua can write them as well as read them.
void QirSocialShareScore::RegisterLuaMethods(NuvTypeRegistry* registry) {
    typedef QirSocialShareScore S;
    static NuvLuaObjectInvoker<S, void, int> s_facebookShareScore(&S::FacebookShareScore);
    static NuvLuaObjectInvoker<S, void> s_facebookShareRankUp(&S::FacebookShareRankUp);
    static NuvLuaObjectInvoker<S, void, int> s_twitterShareScore(&S::TwitterShareScore);
    static NuvLuaObjectInvoker<S, void> s_twitterShareRankUp(&S::TwitterShareRankUp);
    static NuvLuaObjectInvoker<S, void, int, const NuvString&> s_facebookBragScore(&S::FacebookBragScore);
    NuvLuaTypeDatabase::RegisterAlias("QirSocialShareScore", "NuvObject");
    NuvLuaClassBinder::Begin<QirSocialShareScore>(registry, "NuvObject")
        .AddMethod("FacebookShareScore", "void", "int", &s_facebookShareScore, "")
        .AddMethod("FacebookShareRankUp", "void", "void", &s_facebookShareRankUp, "")
        .AddMethod("TwitterShareScore", "void", "int", &s_twitterShareScore, "")
        .AddMethod("TwitterShareRankUp", "void", "void", &s_twitterShareRankUp, "")
        .AddMethod("FacebookBragScore", "void", "int,string&", &s_facebookBragScore, "")
        .AddMethodValue("TwitterAlreadyShared", &S::GetTwitterAlreadyShared, &S::SetTwitterAlreadyShared,
                        NUV_TYPEID_BOOL, "bool")
        .AddMethodValue("FacebookAlreadyShared", &S::GetFacebookAlreadyShared, &S::SetFacebookAlreadyShared,
                        NUV_TYPEID_BOOL, "bool");
}
