/*
 * Turns game events into one pending context number, m_pending, and runs the share prompt built
 * from it. The handlers of qualifying events check Open() and then store an index into kContexts,
 * from which the texts, the image and the analytics name are looked up. A post adds listeners to
 * Facebook or Twitter and disables the prompt's buttons; the answer removes the listeners and
 * enables the buttons again. m_rewardArmed carries the right to coins from a showing or a finished
 * game to the first tweet sent. HidePopup ends the cycle by dropping the context, the play count
 * and the stored texts.
 */
#include "QirViralityManager.h"

#include "GameProfile.h"
#include "StatusBarRefresh.h"
#include "QirLocaliseCurrency.h"
#include "NuvAny.h"
#include "NuvLog.h"
#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvTranslationManager.h"
#include "NuvTypeRegistry.h"
#include "NuvUINode.h"
#include "QirAnalytics.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirFacebook.h"
#include "QirProfileStore.h"
#include "QirTwitter.h"
#include "QirUIForegroundWindowQueue.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "SocialShareSupport.h"
#include "TranslatedFormat.h"
#include "ViralityShareLinks.h"

namespace {
// Saved profiles hold the count under this key, so renaming it would lose the stored counts.
constexpr const char* kCounterKey = "virality_counter";

NuvString Translate(const NuvString& id) {
    return TranslateShareText(id);
}

// Null while the window system has no such window.
NuvUINode* PopupNode() {
    QirWindow* window = QirWindowSystem::FindWindow("RootForegroundMenuWindow/virality_contextual");
    return window ? window->GetRootNode() : nullptr;
}
}  // namespace

// m_pending indexes this table and the event handlers write the numbers directly, so the row order
// is fixed: rows 0 to 4 match the death causes of OnDeathCause, 6 and 7 the unlocked worlds, 8 to
// 11 the team changes, 12 and 13 the team wins. The name is put into translation keys and sent to
// analytics, so a renamed row needs new translations too.
const QirViralityManager::Context QirViralityManager::kContexts[kContextCount] = {
    {"HIGHSCORE_PLATFORM", "virality_image_death_platform"},
    {"HIGHSCORE_BOTTOM", "virality_image_death_clouds"},
    {"HIGHSCORE_STAR", "virality_image_death_star"},
    {"HIGHSCORE_GIANT", "virality_image_giant"},
    {"HIGHSCORE_BEAM", "virality_image_death_laser"},
    {"RANKUP", ""},
    {"ICEWORLD", "virality_image_ice_world"},
    {"LAVAWORLD", "virality_image_lava_world"},
    {"CHANGETOINFERNO", "virality_image_inferno"},
    {"CHANGETORAINBOW", "virality_image_rainbow"},
    {"TEAMSELECTINFERNO", "virality_image_inferno"},
    {"TEAMSELECTRAINBOW", "virality_image_rainbow"},
    {"TEAMINFERNOWON", "virality_image_inferno"},
    {"TEAMRAINBOWWON", "virality_image_rainbow"},
};

QirViralityManager::QirViralityManager(QirEventsManager* hub, QirFacebook* facebook, QirTwitter* twitter,
                                       QirProfileStore* store, GameProfile* profile)
    : m_hub(hub), m_facebook(facebook), m_twitter(twitter), m_store(store), m_profile(profile) {
    // The hub is resolved once, here, unlike the other collaborators: the subscription needs it
    // now, and the destructor must unsubscribe from the same hub. With no hub, no game event
    // reaches this object.
    if (!m_hub) {
        QirApplication* app = QirApplication::Get();
        m_hub = app ? app->m_eventsManager : nullptr;
    }
    Subscribe(true);
}

QirViralityManager::~QirViralityManager() {
    Subscribe(false);
    // A post or login may still be unanswered, and its event would otherwise call into a destroyed
    // object.
    if (QirFacebook* facebook = Facebook()) {
        facebook->SessionStateChanged.RemoveMethod(this, &QirViralityManager::OnFacebookSessionState);
        facebook->PostCompleted.RemoveMethod(this, &QirViralityManager::OnFacebookPostResult);
    }
    if (QirTwitter* twitter = Twitter()) {
        twitter->TweetSent.RemoveMethod(this, &QirViralityManager::OnTweetSent);
        twitter->TweetCancelled.RemoveMethod(this, &QirViralityManager::OnTweetCancelled);
    }
}

// The two lists must mirror each other: an event added but not removed would keep a pointer to
// this object after its destruction.
void QirViralityManager::Subscribe(bool add) {
    QirEventsManager* h = m_hub;
    if (!h) return;
    typedef QirViralityManager V;
    if (add) {
        h->GameStarted.AddMethod(this, &V::ClearPopup);
        h->RunScore.AddMethod(this, &V::OnGameEnded);
        h->NewHighScore.AddMethod(this, &V::OnNewHighScore);
        h->WishEndedOnPlatform.AddMethod(this, &V::OnDeathPlatform);
        h->WishEndedByFall.AddMethod(this, &V::OnDeathBottom);
        h->WishEndedOnStar.AddMethod(this, &V::OnDeathStar);
        h->WishEndedByGiant.AddMethod(this, &V::OnDeathGiant);
        h->WishEndedByGiantLaser.AddMethod(this, &V::OnDeathBeam);
        h->Unlocked.AddMethod(this, &V::OnUnlock);
        h->TeamChanged.AddMethod(this, &V::OnTeamChanged);
        h->ParticipationRewardCollected.AddMethod(this, &V::OnTeamWon);
        return;
    }
    h->GameStarted.RemoveMethod(this, &V::ClearPopup);
    h->RunScore.RemoveMethod(this, &V::OnGameEnded);
    h->NewHighScore.RemoveMethod(this, &V::OnNewHighScore);
    h->WishEndedOnPlatform.RemoveMethod(this, &V::OnDeathPlatform);
    h->WishEndedByFall.RemoveMethod(this, &V::OnDeathBottom);
    h->WishEndedOnStar.RemoveMethod(this, &V::OnDeathStar);
    h->WishEndedByGiant.RemoveMethod(this, &V::OnDeathGiant);
    h->WishEndedByGiantLaser.RemoveMethod(this, &V::OnDeathBeam);
    h->Unlocked.RemoveMethod(this, &V::OnUnlock);
    h->TeamChanged.RemoveMethod(this, &V::OnTeamChanged);
    h->ParticipationRewardCollected.RemoveMethod(this, &V::OnTeamWon);
}

QirEventsManager* QirViralityManager::Hub() const {
    return m_hub;
}

// Looked up at each call, so the manager may be built before the Facebook object exists. The
// result can be null, and callers test it.
QirFacebook* QirViralityManager::Facebook() const {
    return m_facebook ? m_facebook : QirFacebook::GetInstance();
}

QirTwitter* QirViralityManager::Twitter() const {
    return m_twitter ? m_twitter : QirTwitter::GetInstance();
}

QirProfileStore* QirViralityManager::Store() const {
    if (m_store) return m_store;
    QirApplication* app = QirApplication::Get();
    return app ? app->m_profileStore : nullptr;
}

GameProfile* QirViralityManager::Profile() const {
    if (m_profile) return m_profile;
    QirApplication* app = QirApplication::Get();
    return app ? app->m_gameProfile : nullptr;
}

void QirViralityManager::DeclareProfileValues() {
    if (QirProfileStore* store = Store()) store->RegisterInt(kCounterKey, 0, 4);
}

// Without a store the counter keeps its current value.
void QirViralityManager::LoadFromProfile() {
    if (QirProfileStore* store = Store()) m_playCounter = store->GetInt(kCounterKey);
}

void QirViralityManager::SaveToProfile() {
    if (QirProfileStore* store = Store()) store->SetInt(kCounterKey, m_playCounter);
}

// The amount is localised first and then put into the translated pattern, so zero coins, as for
// Facebook, still gives a full text.
NuvString QirViralityManager::RewardText(int coins) {
    return FormatTranslatedText(Translate("[ID_COMMON_COIN_REWARD]"), {QirLocaliseCurrency(coins)});
}

// Counts the game towards Open(): with the debug switch off, a counter of 5 keeps the prompt
// closed and 6 opens it. The tweet reward is armed here as well as in ShowPopup.
void QirViralityManager::OnGameEnded(int) {
    ++m_playCounter;
    m_rewardArmed = true;
}

void QirViralityManager::OnNewHighScore(int type, int score) {
    if (!Open() || (type != 1 && type != 2)) return;
    m_score = score;
    // The death event has to arrive before the high score, since its cause picks the context:
    // cause 3 makes HIGHSCORE_GIANT pending. The initial value 5 lies outside the range and gives
    // -1, which also drops a context that was pending before.
    m_pending = m_lastDeath >= 0 && m_lastDeath <= 4 ? m_lastDeath : -1;
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO,
           "QirViralityManager: new high score %d (type %d); context %d pending", score, type, m_pending);
}

// Ids other than these two leave the pending context as it was.
void QirViralityManager::OnUnlock(const NuvString& id) {
    if (!Open()) return;
    if (id == "iceworld") m_pending = 6;
    if (id == "lavaworld") m_pending = 7;
}

void QirViralityManager::OnTeamChanged(int oldTeam, int newTeam) {
    if (!Open()) return;
    // The old team picks the pair of rows and the new team the row within it. From team 2 to team
    // 1 gives 10 + 0, TEAMSELECTINFERNO; from team 1 to team 0 gives 8 + 1, CHANGETORAINBOW.
    m_pending = (oldTeam == 2 ? 10 : 8) + (newTeam == 1 ? 0 : 1);
}

void QirViralityManager::OnTeamWon(int team) {
    if (!Open()) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO,
               "QirViralityManager: team %d won; no prompt before %d games (%d)", team, kGamesBeforePrompt,
               m_playCounter);
        return;
    }
    // A team number other than 1 or 0 keeps the earlier context.
    if (team == 1) m_pending = 12;
    if (team == 0) m_pending = 13;
    if (m_pending == 12 || m_pending == 13)
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirViralityManager: team %d won; context %d (%s) pending",
               team, m_pending, kContexts[m_pending].name);
}

// The pattern must hold a single %s, which takes the context's name. With context 3,
// "[ID_VIRALITY_%s]" becomes the key "[ID_VIRALITY_HIGHSCORE_GIANT]", which is translated and then
// filled with the localised score. With nothing pending the text is empty.
NuvString QirViralityManager::FormatContextText(const char* pattern) const {
    if (m_pending < 0 || m_pending >= kContextCount) return NuvString();
    const NuvString text = Translate(NuvString(128, pattern, kContexts[m_pending].name));
    // Only the high score contexts, 0 to 4, carry a score; m_score would be stale or zero for the
    // others.
    if (m_pending > 4) return text;
    return FormatTranslatedText(text, {QirLocaliseCurrency(m_score)});
}

NuvString QirViralityManager::GetCurrentPopupText() const {
    return FormatContextText("[ID_VIRALITY_%s]");
}

NuvString QirViralityManager::GetCurrentPopupImage() const {
    return m_pending >= 0 && m_pending < kContextCount ? NuvString(kContexts[m_pending].image) : NuvString();
}

void QirViralityManager::ShowPopup() {
    if (!HasPendingPopup()) return;
    // Each showing can earn the coins again, even if the previous one already paid.
    m_rewardArmed = true;
    QirWindowSystem* windows = QirWindowSystem::Get();
    if (!windows) return;
    windows->GetForegroundWindowQueue()->Push(kPopup);
    // Done only when nothing is in the foreground, so a window already showing is not replaced and
    // the prompt waits in the queue.
    if (!windows->GetForegroundWindow()) windows->SetForegroundWindow(nullptr, 1);
}

void QirViralityManager::SetPopupNextWindow(const char* window) {
    // Without the prompt's window the call does nothing; a null name is stored as an empty string.
    if (NuvUINode* node = PopupNode())
        node->SetProperty("next_window", NuvAny(NuvString(window ? window : "")));
}

void QirViralityManager::HidePopup() {
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->SetForegroundWindow(nullptr, 1);
    m_pending = -1;
    // Zeroed before the profile is saved, so a save that collects this counter writes 0 and not
    // the old count.
    m_playCounter = 0;
    if (GameProfile* profile = Profile()) profile->Save();
    SetPopupNextWindow("none");
    // Clears the whole event, not just this object's handler, so any other listener of
    // PostCompleted is dropped too. TweetSent below is treated the same way.
    if (QirFacebook* facebook = Facebook()) facebook->PostCompleted.Clear();
    m_facebookTitle = m_facebookCaption = m_facebookMessage = m_facebookName = NuvString();
    if (QirTwitter* twitter = Twitter()) twitter->TweetSent.Clear();
    m_tweetText = m_twitterName = NuvString();
}

void QirViralityManager::PostToFacebook() {
    if (!HasPendingPopup()) return;
    const char* name = kContexts[m_pending].name;
    // For ICEWORLD the title key is "[ID_FACEBOOK_ICEWORLD_TITLE]". Only the message goes through
    // FormatContextText, because it alone can contain the score.
    const NuvString title = Translate(NuvString(128, "[ID_FACEBOOK_%s_TITLE]", name));
    const NuvString caption = Translate(NuvString(128, "[ID_FACEBOOK_%s_CAPTION]", name));
    const NuvString message = FormatContextText("[ID_FACEBOOK_%s_MSG]");
    QirFacebook* facebook = Facebook();
    if (!facebook) return;
    // Remembered for the analytics event, because a game start can clear m_pending before the
    // result arrives.
    m_facebookName = name;
    if (facebook->IsAuthenticated()) {
        SubmitFacebookPost(title, caption, message);
        return;
    }
    facebook->SessionStateChanged.AddMethod(this, &QirViralityManager::OnFacebookSessionState);
    facebook->Authenticate(true);
    m_facebookTitle = title;
    m_facebookCaption = caption;
    m_facebookMessage = message;
}

// The handler removes itself whatever the answer, so a later login started elsewhere does not post
// from here. If the session did not open, nothing is posted and the buttons, not yet disabled,
// stay usable.
void QirViralityManager::OnFacebookSessionState(bool open) {
    if (QirFacebook* facebook = Facebook())
        facebook->SessionStateChanged.RemoveMethod(this, &QirViralityManager::OnFacebookSessionState);
    if (open) SubmitFacebookPost(m_facebookTitle, m_facebookCaption, m_facebookMessage);
}

void QirViralityManager::SubmitFacebookPost(const NuvString& title, const NuvString& caption,
                                            const NuvString& message) {
    QirFacebook* facebook = Facebook();
    if (!facebook) return;
    facebook->PostCompleted.AddMethod(this, &QirViralityManager::OnFacebookPostResult);
    facebook->PostToFeed(ViralityShareLinks::kStorePage, ViralityShareLinks::kIconPicture, title, caption,
                         message);
    // Cleared only after PostToFeed: when the call comes from OnFacebookSessionState, the
    // parameters are references to these very members, and clearing them earlier would post empty
    // texts.
    m_facebookTitle = m_facebookCaption = m_facebookMessage = NuvString();
    SetPopupButtonsEnabled(false);
}

void QirViralityManager::OnFacebookPostResult(int result) {
    if (QirFacebook* facebook = Facebook())
        facebook->PostCompleted.RemoveMethod(this, &QirViralityManager::OnFacebookPostResult);
    SetPopupButtonsEnabled(true);
    // Only result 1 counts as posted and is logged, with a reward of 0; other results just give
    // the buttons back.
    if (result != 1) return;
    QirAnalytics::LogEvent("virality/fb_post_to_wall", m_facebookName, 0, 1);
    m_facebookName = NuvString();
}

void QirViralityManager::PostToTwitter() {
    if (!HasPendingPopup()) return;
    QirTwitter* twitter = Twitter();
    if (!twitter) return;
    m_tweetText = FormatContextText("[ID_TWITTER_%s]");
    m_twitterName = kContexts[m_pending].name;
    // Both handlers are added before the post and each removes both, so one answer leaves no
    // listener behind to react to the next tweet.
    twitter->TweetSent.AddMethod(this, &QirViralityManager::OnTweetSent);
    twitter->TweetCancelled.AddMethod(this, &QirViralityManager::OnTweetCancelled);
    twitter->PostToFeed(m_tweetText, ViralityShareLinks::kShortLink);
    SetPopupButtonsEnabled(false);
}

void QirViralityManager::OnTweetSent() {
    if (QirTwitter* twitter = Twitter()) {
        twitter->TweetSent.RemoveMethod(this, &QirViralityManager::OnTweetSent);
        twitter->TweetCancelled.RemoveMethod(this, &QirViralityManager::OnTweetCancelled);
    }
    SetPopupButtonsEnabled(true);
    // Empty text, for example when no translation text was produced, earns no coins and logs
    // nothing.
    if (m_tweetText.empty()) return;
    if (m_rewardArmed) {
        // Disarmed by the first tweet that pays, so a second one in the same showing takes the
        // other branch and is logged with 0 coins.
        m_rewardArmed = false;
        if (GameProfile* profile = Profile()) profile->AddCurrency(kTwitterReward);
        RefreshStatusBars();
        QirAnalytics::LogEvent("virality/twitter_post_to_wall", m_twitterName, kTwitterReward, 1);
        QirWindowSystem* windows = QirWindowSystem::Get();
        QirWindow* top = windows ? windows->GetForegroundWindow() : nullptr;
        NuvUINode* root = top ? top->GetRootNode() : nullptr;
        // Another window may have come to the front by now. Only the prompt itself has its reward
        // label hidden, since a further tweet from it pays nothing.
        if (root && root->GetNodeName() == kPopup) {
            NuvUINode* button = root->GetFirstChildWithTag(NuvString("TwitterButton"));
            if (NuvUINode* reward = button ? button->GetFirstChildWithTag(NuvString("ItemReward")) : nullptr)
                reward->SetVisible(false);
        }
    } else {
        QirAnalytics::LogEvent("virality/twitter_post_to_wall", m_twitterName, 0, 1);
    }
    m_tweetText = m_twitterName = NuvString();
}

// m_rewardArmed is left alone, so a cancelled tweet can be tried again for the full reward.
void QirViralityManager::OnTweetCancelled() {
    if (QirTwitter* twitter = Twitter()) {
        twitter->TweetSent.RemoveMethod(this, &QirViralityManager::OnTweetSent);
        twitter->TweetCancelled.RemoveMethod(this, &QirViralityManager::OnTweetCancelled);
    }
    SetPopupButtonsEnabled(true);
}

// The close button belongs to the set because HidePopup clears the events through which a post in
// progress reports back.
void QirViralityManager::SetPopupButtonsEnabled(bool on) {
    QirWindowSystem* windows = QirWindowSystem::Get();
    SetShareButtonsEnabled(
        windows ? windows->GetForegroundWindow() : nullptr, kPopup,
        {{"CloseButton", "Button"}, {"TwitterButton", "btn_twitter"}, {"FacebookButton", "btn_facebook"}},
        on);
}

void QirViralityManager::RegisterLuaMethods(NuvTypeRegistry* registry) {
    typedef QirViralityManager V;
    // The binder is given the addresses of these invokers, so they are static and outlive this
    // call. The type strings passed to AddMethod below have to agree with each invoker's
    // signature.
    static NuvLuaObjectInvoker<V, void> s_show(&V::ShowPopup);
    static NuvLuaObjectInvoker<V, void> s_hide(&V::HidePopup);
    static NuvLuaConstObjectInvoker<V, bool> s_has(&V::HasPendingPopup);
    static NuvLuaObjectInvoker<V, void> s_clear(&V::ClearPopup);
    static NuvLuaObjectInvoker<V, void, const char*> s_next(&V::SetPopupNextWindow);
    static NuvLuaConstObjectInvoker<V, NuvString> s_text(&V::GetCurrentPopupText);
    static NuvLuaConstObjectInvoker<V, NuvString> s_image(&V::GetCurrentPopupImage);
    static NuvLuaConstObjectInvoker<V, NuvString> s_fbReward(&V::GetFacebookRewardText);
    static NuvLuaConstObjectInvoker<V, NuvString> s_inviteReward(&V::GetFacebookInviteFriendsRewardText);
    static NuvLuaConstObjectInvoker<V, NuvString> s_twReward(&V::GetTwitterRewardText);
    static NuvLuaConstObjectInvoker<V, NuvString> s_videoReward(&V::GetVideoRewardText);
    static NuvLuaObjectInvoker<V, void> s_postFacebook(&V::PostToFacebook);
    static NuvLuaObjectInvoker<V, void> s_postTwitter(&V::PostToTwitter);
    NuvLuaTypeDatabase::RegisterAlias("QirViralityManager", "NuvObject");
    NuvLuaClassBinder::Begin<QirViralityManager>(registry, "NuvObject")
        .AddMethod("ShowPopup", "void", "void", &s_show, "")
        .AddMethod("HidePopup", "void", "void", &s_hide, "")
        .AddMethod("HasPendingPopup", "bool", "void", &s_has, "")
        .AddMethod("ClearPopup", "void", "void", &s_clear, "")
        .AddMethod("SetPopupNextWindow", "void", "const char*", &s_next, "")
        .AddMethod("GetCurrentPopupText", "string", "void", &s_text, "")
        .AddMethod("GetCurrentPopupImage", "string", "void", &s_image, "")
        .AddMethod("GetFacebookRewardText", "string", "void", &s_fbReward, "")
        .AddMethod("GetFacebookInviteFriendsRewardText", "string", "void", &s_inviteReward, "")
        .AddMethod("GetTwitterRewardText", "string", "void", &s_twReward, "")
        .AddMethod("GetVideoRewardText", "string", "void", &s_videoReward, "")
        .AddMethod("PostToFacebook", "void", "void", &s_postFacebook, "")
        .AddMethod("PostToTwitter", "void", "void", &s_postTwitter, "");
}
