/*
 * Serves the menu scripts' social actions: likes, follows, Facebook invites, publisher pages,
 * cross promotion and screenshots. Rewards pass through Grant, which uses a flag in the game
 * profile to pay once. Likes and follows reach it from LikeOrFollow right after the page is
 * opened, while an invite reaches it from Facebook's completion event, after a sign-in if one was
 * needed. RegisterSocialScriptFunctions must run before scripts can call any of this by name.
 */
#include "SocialScriptFunctions.h"

#include "GameProfile.h"
#include "GameScriptFunctions.h"
#include "HuxNewsWrapper.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvLuaInterpreter.h"
#include "NuvTranslationManager.h"
#include "NuvUINode.h"
#include "NuvURLOpener.h"
#include "QirAnalytics.h"
#include "QirApplication.h"
#include "QirCrossPromo.h"
#include "QirFacebook.h"
#include "QirLocaliseCurrency.h"
#include "QirMenuLua.h"
#include "QirMoreGames.h"
#include "QirPlatformNotice.h"
#include "QirReachabilityObserver.h"
#include "QirServiceConfig.h"
#include "QirUILuaLibrary.h"
#include "QirUIPopulatorManager.h"
#include "QirWebView.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "ScreenNodes.h"
#include "SocialScreenshot.h"
#include "TranslatedFormat.h"

namespace {

// The coins the online manager grants once when Facebook is first linked.
constexpr int kVantryConnectReward = 200;
// The coins a like and a follow pay once.
constexpr int kLikeReward = 0;
// Used both as the payout and as the value logged with the follow events.
// ResultsWishScreen::kTwitterReward is a separate constant with the same value.
constexpr int kFollowReward = 80;

// Borrowed, and preferred over the application's profile while set. Its owner must clear it with
// SetSocialRewardProfile(nullptr) before deleting the profile, or the next call here reads a dead
// pointer.
GameProfile* g_profile = nullptr;

// Differs from screens::Profile, which knows nothing of g_profile. A using directive for screens
// would make the calls outside this namespace ambiguous, hence the qualified screens:: names.
GameProfile* Profile() {
    if (g_profile) return g_profile;
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

void LaunchOfflinePopup() {
    UILaunchPopUpByName("popup_feature_offline");
}

// The native profile link when the platform takes it, else the web page.
// True when a page was handed to a browser.
bool OpenSocialPage(const char* profileLink, const char* webPage) {
    const NuvString native(profileLink);
    return OpenURL(CanOpenURL(native) ? native : NuvString(webPage));
}

// True when this call set the flag (and paid the coins).
bool Grant(bool (GameProfile::*isSet)() const, void (GameProfile::*set)(bool), int coins) {
    // The two member pointers choose the flag, so one routine serves the different rewards. A
    // first follow sets its flag and adds 80 coins; a second finds the flag set, returns false and
    // changes nothing. A reward of 0 coins still sets its flag. The profile is marked dirty before
    // the status bar and the reward nodes are refreshed from the new state.
    GameProfile* profile = Profile();
    if (!profile || (profile->*isSet)()) return false;
    (profile->*set)(true);
    profile->AddCurrency(coins);
    profile->SetDirty();
    GAUpdateStatusBar();
    RefreshSocialRewardNodes();
    return true;
}

// Declared ahead because Invite registers it and it leads back into Invite through FBInviteFriend.
void OnFacebookSignInForInvite(bool open);

// Takes itself off the event first, so one handler answers one request and a later invite does not
// find it registered twice. A result of 0 or less earns nothing.
void OnFacebookInviteSent(int success) {
    if (QirFacebook* facebook = QirFacebook::GetInstance())
        facebook->AppRequestCompleted.RemoveFunction(&OnFacebookInviteSent);
    if (success > 0) GrantFacebookInviteReward();
}

// Runs in two passes when nobody is signed in: the first only starts the sign-in and returns, and
// the second comes from OnFacebookSignInForInvite. An empty recipient leaves the choice of friend
// open.
void Invite(const NuvString& recipient) {
    QirFacebook* facebook = QirFacebook::GetInstance();
    if (!facebook) return;
    if (!facebook->IsAuthenticated()) {
        // Registered before Authenticate, so a session change raised during that call would still
        // be heard.
        facebook->SessionStateChanged.AddFunction(&OnFacebookSignInForInvite);
        facebook->Authenticate(true);
        return;
    }
    const NuvString title = screens::Translate("[ID_SHARE_FACEBOOK_TITLE]");
    const NuvString message = screens::Translate("[ID_FACEBOOK_FRIEND_REQUEST]");
    // Added before the request goes out for the same reason: an immediate answer must find its
    // handler.
    facebook->AppRequestCompleted.AddFunction(&OnFacebookInviteSent);
    facebook->SendAppRequest(recipient, title, message);
}

void OnFacebookSignInForInvite(bool open) {
    // The invite after a sign-in goes to any friend, also when a specific
    // friend was asked for.
    if (open) FBInviteFriend();
    // Removed whether or not the session opened; a handler left behind would send an unasked
    // invite at some later sign-in.
    if (QirFacebook* facebook = QirFacebook::GetInstance())
        facebook->SessionStateChanged.RemoveFunction(&OnFacebookSignInForInvite);
    // The leaderboard refresh runs after a failed sign-in too. The script tests for the function
    // first, so a menu that has not defined it raises no error.
    if (QirWindowSystem* windows = QirWindowSystem::Get())
        if (QirMenuLua* lua = windows->GetMenuLua())
            lua->RunString("if GARefreshLeaderboard then GARefreshLeaderboard() end");
}

// Opens the page and pays the reward once. A page the browser shows is its
// own answer; the rest is said by the platform notice: the coins earned, and
// a page that could not be opened here.
void LikeOrFollow(const char* profileLink, const char* webPage, bool (GameProfile::*isSet)() const,
                  void (GameProfile::*set)(bool), int coins, const char* event, int value) {
    // A null profileLink means that there is no native form, and the web page is opened directly.
    const bool opened = profileLink ? OpenSocialPage(profileLink, webPage) : OpenURL(NuvString(webPage));
    // Grant must stay on the left of the &&: a like is worth 0 coins, and with the operands
    // swapped its flag would never be set. The grant does not depend on opened.
    const bool paid = Grant(isSet, set, coins) && coins > 0;
    // Logged at each tap, also when the reward was paid long ago.
    QirAnalytics::LogEvent(NuvString("virality"), NuvString(event), value, QirAnalytics::ANALYTICS_RANK);
    // Empty when the page opened, so a paid follow then posts only its coins; if the page failed,
    // the same notice carries both texts. A like pays 0 and therefore posts only on failure.
    const NuvString notOpened = opened ? NuvString() : screens::Translate("[ID_PAGE_NOT_OPENED]");
    if (paid)
        QirPlatformNotice::Get().Post(
            FormatTranslatedText(screens::Translate("[ID_FOLLOW_REWARD]"), {QirLocaliseCurrency(coins)}),
            notOpened);
    else if (!opened)
        QirPlatformNotice::Get().Post(notOpened);
}

}  // namespace

// Passing null returns to the application's own profile.
void SetSocialRewardProfile(GameProfile* profile) {
    g_profile = profile;
}

// Shares its flag with FBLike, so whichever comes first uses up the reward.
void GrantFacebookLikeReward() {
    Grant(&GameProfile::IsFacebookLiked, &GameProfile::SetFacebookLiked, kLikeReward);
}

void GrantMakerFacebookLikeReward() {
    Grant(&GameProfile::IsMakerFacebookLiked, &GameProfile::SetMakerFacebookLiked, kLikeReward);
}

// The event is logged for each call, while the flag is set once and no coins are paid. The flag is
// what IsFacebookInvited answers from.
void GrantFacebookInviteReward() {
    QirAnalytics::LogEvent(NuvString("virality"), NuvString("facebook_invite"), 0,
                           QirAnalytics::ANALYTICS_RANK);
    Grant(&GameProfile::IsFacebookInvited, &GameProfile::SetFacebookInvited, 0);
}

void GrantTwitterFollowReward() {
    Grant(&GameProfile::IsTwitterLiked, &GameProfile::SetTwitterLiked, kFollowReward);
}

void GrantMakerTwitterFollowReward() {
    Grant(&GameProfile::IsMakerTwitterLiked, &GameProfile::SetMakerTwitterLiked, kFollowReward);
}

void RefreshSocialRewardNodes() {
    QirWindowSystem* windows = QirWindowSystem::Get();
    if (!windows) return;
    QirWindow* notification = windows->GetNotificationWindow();
    // Only a popup that is the current notification window is refilled. The null test comes first
    // so that a missing window cannot match a lookup that found nothing.
    if (notification && notification == QirWindowSystem::FindWindow("RootNotificationWindow/PopupCurrency"))
        if (QirUIPopulatorManager* populators = windows->GetPopulatorManager())
            populators->PopulateNode(notification->GetRootNode(), 0);
    QirWindow* current = windows->GetCurrentWindow();
    if (current && current == QirWindowSystem::FindWindow("RootMenuWindow/popup_leaderboards"))
        if (NuvUINode* reward =
                current->GetRootNode()->GetFirstChildWithTag(NuvString("FacebookInviteReward")))
            reward->SetVisible(false);
}

int GAGetVantryConnectReward() {
    return kVantryConnectReward;
}

// The network is tested before the service is touched, so an offline player gets the popup;
// online, a missing service does nothing.
void GADisplayMoreGames() {
    if (!QirIsNetworkReachable()) return LaunchOfflinePopup();
    if (QirMoreGames* moreGames = QirMoreGames::Get()) moreGames->Show();
}

void GAOpenHux() {
    if (!QirIsNetworkReachable()) return LaunchOfflinePopup();
    OpenURL(NuvString(QIR_PUBLISHER_GAMES_PAGE));
}

void GAOpenHuxNewsFeed() {
    if (!QirIsNetworkReachable()) return LaunchOfflinePopup();
    if (HuxNewsWrapper* news = HuxNewsWrapper::Get()) news->ShowNewsFeed();
}

void FBInviteFriend() {
    Invite(NuvString());
}

// A null id from the script becomes an empty recipient, the same request as FBInviteFriend.
void FBInviteSpecificFriend(const char* friendId) {
    Invite(NuvString(friendId ? friendId : ""));
}

void FBLike() {
    LikeOrFollow(QIR_PUBLISHER_SOCIAL_PROFILE, QIR_PUBLISHER_SOCIAL_PAGE, &GameProfile::IsFacebookLiked,
                 &GameProfile::SetFacebookLiked, kLikeReward, "facebook_like", 0);
}

void QuenloFBLike() {
    LikeOrFollow(QIR_STUDIO_SOCIAL_PROFILE, QIR_STUDIO_SOCIAL_PAGE, &GameProfile::IsMakerFacebookLiked,
                 &GameProfile::SetMakerFacebookLiked, kLikeReward, "facebook_like_quenlo", 0);
}

// There is no native profile link here, so the web page is used. The last two arguments are the
// coins paid and the value logged, both 80.
void TWFollowHux() {
    LikeOrFollow(nullptr, QIR_PUBLISHER_SHORT_MESSAGE_PAGE, &GameProfile::IsTwitterLiked,
                 &GameProfile::SetTwitterLiked, kFollowReward, "twitter_follow", kFollowReward);
}

void TWFollowQuenlo() {
    LikeOrFollow(nullptr, QIR_STUDIO_SHORT_MESSAGE_PAGE, &GameProfile::IsMakerTwitterLiked,
                 &GameProfile::SetMakerTwitterLiked, kFollowReward, "twitter_follow_quenlo", kFollowReward);
}

// False without a profile, which a script cannot tell from a like not yet given.
bool IsFacebookLiked() {
    return Profile() && Profile()->IsFacebookLiked();
}

bool IsFacebookInvited() {
    return Profile() && Profile()->IsFacebookInvited();
}

bool IsTwitterLiked() {
    return Profile() && Profile()->IsTwitterLiked();
}

void GAPauseCrossPromo() {
    if (QirCrossPromo* promo = QirCrossPromo::Get()) promo->Pause();
}

void GAResumeCrossPromo() {
    if (QirCrossPromo* promo = QirCrossPromo::Get()) promo->Resume();
}

// First half of a shared screenshot: the request is made here with the pressed button, and the
// sharing waits for GAFlashAnimFinished. An object that is not a UI node is passed on as the
// failed cast's result.
void GATakeSocialScreenshot(NuvObject* button) {
    if (SocialScreenshot* screenshot = SocialScreenshot::GetInstance())
        screenshot->RequestScreenshot(NuvCast<NuvUINode>(button));
}

// Second half, called by the script when the flash animation ends; calling it without an earlier
// request skips the step that names the button.
void GAFlashAnimFinished() {
    if (SocialScreenshot* screenshot = SocialScreenshot::GetInstance()) screenshot->ShareScreenshot();
}

// The strings give the Lua name, return type and argument types, so a changed signature needs its
// strings changed as well. GADisplayMoreGames is bound under two names, and both must stay while
// scripts use either.
void RegisterSocialScriptFunctions() {
    NuvLuaRegisterFunction("GAGetVantryConnectReward", "int", "void", &GAGetVantryConnectReward);
    NuvLuaRegisterFunction("GADisplayMoreGames", "void", "void", &GADisplayMoreGames);
    NuvLuaRegisterFunction("GAOpenQuenloMoreGames", "void", "void", &GADisplayMoreGames);
    NuvLuaRegisterFunction("GAOpenHux", "void", "void", &GAOpenHux);
    NuvLuaRegisterFunction("GAOpenHuxNewsFeed", "void", "void", &GAOpenHuxNewsFeed);
    NuvLuaRegisterFunction("FBInviteFriend", "void", "void", &FBInviteFriend);
    NuvLuaRegisterFunction("FBInviteSpecificFriend", "void", "const char*", &FBInviteSpecificFriend);
    NuvLuaRegisterFunction("FBLike", "void", "void", &FBLike);
    NuvLuaRegisterFunction("QuenloFBLike", "void", "void", &QuenloFBLike);
    NuvLuaRegisterFunction("TWFollowHux", "void", "void", &TWFollowHux);
    NuvLuaRegisterFunction("TWFollowQuenlo", "void", "void", &TWFollowQuenlo);
    NuvLuaRegisterFunction("IsFacebookLiked", "bool", "void", &IsFacebookLiked);
    NuvLuaRegisterFunction("IsFacebookInvited", "bool", "void", &IsFacebookInvited);
    NuvLuaRegisterFunction("IsTwitterLiked", "bool", "void", &IsTwitterLiked);
    NuvLuaRegisterFunction("GAPauseCrossPromo", "void", "void", &GAPauseCrossPromo);
    NuvLuaRegisterFunction("GAResumeCrossPromo", "void", "void", &GAResumeCrossPromo);
    NuvLuaRegisterFunction("GATakeSocialScreenshot", "void", "NuvObject", &GATakeSocialScreenshot);
    NuvLuaRegisterFunction("GAFlashAnimFinished", "void", "void", &GAFlashAnimFinished);
    QirWebView::RegisterLuaFunctions();
    HuxNewsWrapper::RegisterLuaFunctions();
}
