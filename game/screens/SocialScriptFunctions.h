#pragma once
// The menu scripts' social and outside-page functions: invites, likes and
// follows with their one-time rewards, the more-games page, the publisher's
// pages and news feed (each only with a network; otherwise the popup
// "popup_feature_offline"), pausing the cross-promotion, and sharing a
// screenshot of the menu.
//
//     RegisterSocialScriptFunctions();   // with the GA group
//     -- Lua: FBLike()  GADisplayMoreGames()  GAPauseCrossPromo()

class GameProfile;
class NuvObject;

void RegisterSocialScriptFunctions();
// The record the rewards and the Is... functions read: the application's
// unless one is set here (null: the application's again).
void SetSocialRewardProfile(GameProfile* profile);

// One-time social rewards: nothing when the profile's flag is set; otherwise
// the flag is set, the coins are paid, and the status bar and the social
// reward nodes are refreshed. The invite reward logs "facebook_invite" on
// every call, paid or not.
void GrantFacebookLikeReward();
void GrantMakerFacebookLikeReward();
void GrantFacebookInviteReward();
void GrantTwitterFollowReward();
void GrantMakerTwitterFollowReward();
// The currency popup's contents again, and the leaderboard popup's invite
// reward hidden.
void RefreshSocialRewardNodes();

// The functions, callable from code as the scripts call them.
int GAGetVantryConnectReward();
void GADisplayMoreGames();
void GAOpenHux();
void GAOpenHuxNewsFeed();
void FBInviteFriend();
void FBInviteSpecificFriend(const char* friendId);
void FBLike();
void QuenloFBLike();
void TWFollowHux();
void TWFollowQuenlo();
bool IsFacebookLiked();
bool IsFacebookInvited();
bool IsTwitterLiked();
void GAPauseCrossPromo();
void GAResumeCrossPromo();
void GATakeSocialScreenshot(NuvObject* button);
void GAFlashAnimFinished();
