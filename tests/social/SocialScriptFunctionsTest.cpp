// The social script functions: likes and follows open their page and pay
// their one-time reward once, and an invite asked for while signed out signs
// in first and then invites any friend, paying when the invite was sent.

#include <gtest/gtest.h>

#include <string>

#include "GameProfile.h"
#include "NuvAnalyticsSink.h"
#include "NuvURLOpener.h"
#include "QirFacebook.h"
#include "QirFacebookProvider.h"
#include "SocialScriptFunctions.h"

namespace {

int CountEvents(const char* name) {
    int count = 0;
    for (const NuvAnalyticsRecord& r : NuvAnalyticsSink::GetRecords())
        if (r.kind == "event" && r.name == name) ++count;
    return count;
}

class SocialScriptFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        NuvAnalyticsSink::SetRecording(true);
        ClearOpenedURLs();
        SetSocialRewardProfile(&m_profile);
    }
    void TearDown() override {
        SetSocialRewardProfile(nullptr);
        ClearOpenedURLs();
        NuvAnalyticsSink::SetRecording(false);
    }
    GameProfile m_profile{nullptr, nullptr};
};

TEST_F(SocialScriptFunctionsTest, LikesAndFollowsPayTheirRewardOnce) {
    struct Case {
        void (*call)();
        bool (GameProfile::*flag)() const;
        const char* event;
        int coins;
        const char* opened;  // the start of the page's address
    };
    const Case cases[] = {
        {&FBLike, &GameProfile::IsFacebookLiked, "facebook_like", 0, "fb://profile/"},
        {&QuenloFBLike, &GameProfile::IsMakerFacebookLiked, "facebook_like_quenlo", 0, "fb://profile/"},
        {&TWFollowHux, &GameProfile::IsTwitterLiked, "twitter_follow", 80, "https://"},
        {&TWFollowQuenlo, &GameProfile::IsMakerTwitterLiked, "twitter_follow_quenlo", 80, "https://"},
    };
    for (const Case& c : cases) {
        ClearOpenedURLs();
        const int before = m_profile.GetCurrency();
        c.call();
        c.call();
        EXPECT_TRUE((m_profile.*c.flag)()) << c.event;
        EXPECT_EQ(m_profile.GetCurrency() - before, c.coins) << c.event;
        EXPECT_EQ(CountEvents(c.event), 2) << c.event;  // every call is logged
        ASSERT_EQ(GetOpenedURLs().size(), 2u) << c.event;
        EXPECT_EQ(std::string(GetOpenedURLs()[0].c_str()).rfind(c.opened, 0), 0u) << c.event;
    }
    EXPECT_TRUE(IsFacebookLiked());
    EXPECT_TRUE(IsTwitterLiked());
    EXPECT_FALSE(IsFacebookInvited());
    EXPECT_EQ(GAGetVantryConnectReward(), 200);
}

TEST_F(SocialScriptFunctionsTest, InviteWhileSignedOutSignsInAndInvitesAnyFriend) {
    QirFacebookProvider provider;
    QirFacebook facebook("381946205718364", &provider, nullptr);
    auto recipients = [&] {
        for (const auto& [key, value] : provider.GetLastDialogParameters())
            if (key == "to") return std::string(value.c_str());
        return std::string("(any)");
    };

    // A failed sign-in leaves nothing pending.
    FBInviteSpecificFriend("42");
    provider.Pump();
    EXPECT_EQ(provider.GetLastDialogKind(), "");

    // Signed out: the sign-in comes first, then the invite goes to any friend.
    provider.GetScript().login = QirFacebookProvider::LOGIN_OPENS;
    provider.GetScript().userId = "100001";
    provider.GetScript().requestsDialog = QirFacebookProvider::DIALOG_NOT_COMPLETED;
    FBInviteSpecificFriend("42");
    provider.Pump();
    provider.Pump();
    ASSERT_TRUE(facebook.IsAuthenticated());
    EXPECT_EQ(recipients(), "(any)");
    EXPECT_FALSE(m_profile.IsFacebookInvited());
    EXPECT_EQ(CountEvents("facebook_invite"), 0);

    // Signed in: the friend asked for; a sent invite pays once and its
    // delegate is gone afterwards.
    provider.GetScript().requestsDialog = QirFacebookProvider::DIALOG_COMPLETED;
    FBInviteSpecificFriend("42");
    provider.Pump();
    EXPECT_EQ(recipients(), "42");
    EXPECT_TRUE(m_profile.IsFacebookInvited());
    EXPECT_EQ(CountEvents("facebook_invite"), 1);
    FBInviteFriend();
    provider.Pump();
    EXPECT_EQ(CountEvents("facebook_invite"), 2);
    facebook.AppRequestCompleted.Fire(1);  // no delegate is left waiting
    EXPECT_EQ(CountEvents("facebook_invite"), 2);
}

}  // namespace
