// The community screens: the main menu's panel in its three views, the
// team-change popup's cost, the reward popup's tags and dates, and the
// loading tips.

#include <gtest/gtest.h>

#include "CommunityFixture.h"
#include "CommunityStatusMenu.h"
#include "DailyLevelService.h"
#include "GameScriptFunctions.h"
#include "LoadingTips.h"
#include "NuvAny.h"
#include "NuvUITextLine.h"
#include "PopupChangeTeamsPopulator.h"
#include "QirLinuxReachability.h"
#include "QirReachabilityObserver.h"

using namespace commtest;

namespace {

// Name and tag get the same text because both are used to find nodes: Find goes by the tag, while
// the loading tips' pictures are read back by name. The child is returned so that calls can be
// nested, and text makes it a line that TextOf can read.
NuvUINode* Add(NuvUINode* parent, const char* tag, bool text = false) {
    NuvUINode* child = text ? new NuvUITextLine() : new NuvUINode();
    child->SetNodeName(NuvString(tag));
    child->SetTag(NuvString(tag));
    parent->AddChild(child);
    return child;
}

// The search goes below the direct children: text_description is found from the panel's root
// although it sits under OfflineNode.
NuvUINode* Find(NuvUINode* root, const char* tag) {
    return root->GetFirstChildWithTag(NuvString(tag));
}

// Gives "(none)" for a node that is missing or holds no text, which keeps it apart from a text
// line that is empty.
std::string TextOf(NuvUINode* root, const char* tag) {
    auto* text = dynamic_cast<NuvUITextInterface*>(Find(root, tag));
    return text ? text->GetText().c_str() : "(none)";
}

bool Shown(NuvUINode* root, const char* tag) {
    // A missing node counts as hidden, so a check that something is not shown also passes when the
    // tag is misspelt.
    NuvUINode* node = Find(root, tag);
    return node && node->IsVisible();
}

// Reads a property only if it holds a NuvString. No node, no such property and a value of another
// type all give "(none)", whereas an empty string stays empty.
std::string Property(NuvUINode* node, const char* name) {
    NuvAny* value = node ? node->GetProperty(name) : nullptr;
    const NuvString* text = value ? value->Get<NuvString>() : nullptr;
    return text ? text->c_str() : "(none)";
}

// The panel as ui/main_menu.xml lays it out.
struct Panel {
    NuvUINode root;
    // The nodes that the tests read as text are text lines; the others are only shown, hidden,
    // moved or scaled.
    Panel() {
        Add(Add(&root, "OfflineNode"), "text_description", true);
        NuvUINode* online = Add(&root, "OnlineNode");
        NuvUINode* bar = Add(online, "ResultsBar");
        for (const char* tag : {"ResultsLine", "ResultsBarCamp", "ResultsBarMetal", "JoinTeamCampButton",
                                "JoinTeamMetalButton", "YourTeamCamp", "YourTeamMetal"})
            Add(bar, tag);
        Add(bar, "ScoreCamp", true);
        Add(bar, "ScoreMetal", true);
        NuvUINode* info = Add(online, "Info");
        Add(info, "DailyLevel", true);
        Add(info, "RewardText", true);
    }
};

class CommunityScreensTest : public CommunityTest {
protected:
    void TearDown() override {
        // The observer goes before the override, and both before the game that owns the hub is
        // closed.
        QirReleaseReachabilityObserver();
        QirLinuxReachability::ClearMachineOverride();
        CommunityTest::TearDown();
    }
    void SetReachable(bool reachable) {
        // The flags are changed first and the observer is then made anew, so that it starts out
        // with the new state.
        QirLinuxReachability::OverrideMachineFlags(reachable ? QirLinuxReachability::kReachable : 0);
        QirReleaseReachabilityObserver();
        QirCreateReachabilityObserver(m_hub.get());
    }
    DailyLevelService& Daily() { return *Services().GetDailyLevelService(); }
    // The temporary Json lives until the end of the whole expression, so its tree is valid for as
    // long as HandleResponse runs.
    bool Answer(const std::string& json) { return Daily().HandleResponse(Json(json).tree); }
    // Extra goes in front of the closing braces, inside the response object, so it must begin with
    // a comma when it is not empty.
    static std::string Day(const char* id, int rainbow, int metal, const std::string& extra = "") {
        return std::string("{\"ResponseObject\":{\"seed\":1,\"id\":\"") + id +
               "\",\"date\":\"2026-12-13\",\"rainbow_score\":" + std::to_string(rainbow) +
               ",\"metal_score\":" + std::to_string(metal) +
               ",\"rainbow_total\":1,\"metal_total\":1,\"reward\":500,\"remaining_time\":60" + extra + "}}";
    }
};

}  // namespace

TEST_F(CommunityScreensTest, ThePanelShowsOfflineRetrievingOrTheTwoTeams) {
    Panel panel;
    SetReachable(false);
    CommunityStatusMenuPopulator::Fill(&panel.root, CommunityStatusMenu::STATE_NONE, &Services(), 2, 0);
    EXPECT_TRUE(Shown(&panel.root, "OfflineNode"));
    EXPECT_FALSE(Shown(&panel.root, "OnlineNode"));
    EXPECT_EQ(TextOf(&panel.root, "text_description"), "[ID_COMMUNITY_MENU_OFFLINE]");

    SetReachable(true);
    // Loading has no view of its own: it is the offline node with another text.
    CommunityStatusMenuPopulator::Fill(&panel.root, CommunityStatusMenu::STATE_LOADING, &Services(), 2, 0);
    EXPECT_TRUE(Shown(&panel.root, "OfflineNode"));
    EXPECT_EQ(TextOf(&panel.root, "text_description"), "[ID_COMMUNITY_MENU_RETRIEVING_DATA]");
    // The network is reachable here, so the offline text comes from the failed state alone.
    CommunityStatusMenuPopulator::Fill(&panel.root, CommunityStatusMenu::STATE_FAILED, &Services(), 2, 0);
    EXPECT_EQ(TextOf(&panel.root, "text_description"), "[ID_COMMUNITY_MENU_OFFLINE]");

    ASSERT_TRUE(Answer(Day("7", 0, 0)));
    // With no points on either side the bar is split in the middle, 0.5 each, where a plain share
    // would divide by zero.
    CommunityStatusMenuPopulator::Fill(&panel.root, CommunityStatusMenu::STATE_UPDATED, &Services(), 0, 0);
    EXPECT_FALSE(Shown(&panel.root, "OfflineNode"));
    EXPECT_TRUE(Shown(&panel.root, "OnlineNode"));
    EXPECT_FLOAT_EQ(Find(&panel.root, "ResultsLine")->GetAnchor().x, 0.5f);
    EXPECT_FLOAT_EQ(Find(&panel.root, "ResultsBarCamp")->GetScale().x, 0.5f);
    EXPECT_FLOAT_EQ(Find(&panel.root, "ResultsBarMetal")->GetScale().x, 0.5f);
    EXPECT_EQ(TextOf(&panel.root, "ScoreCamp"), "0");
    // Team 0 is Camp, so only Metal can still be joined, and the mark for the player's own team is
    // at Camp.
    EXPECT_FALSE(Shown(&panel.root, "JoinTeamCampButton"));
    EXPECT_TRUE(Shown(&panel.root, "JoinTeamMetalButton"));
    EXPECT_TRUE(Shown(&panel.root, "YourTeamCamp"));
    EXPECT_FALSE(Shown(&panel.root, "YourTeamMetal"));
    EXPECT_EQ(TextOf(&panel.root, "DailyLevel"), "[ID_SKY_LEVEL_NAME_0] [ID_SKY_LEVEL_NAME_8]");

    // Scores beyond 32 bits show their low 32 bits.
    ASSERT_TRUE(
        Answer(Day("7", 0, 0, "")
                   .replace(Day("7", 0, 0).find("\"metal_score\":0"), 15, "\"metal_score\":4294967297")));
    // 4294967297 is 2^32 + 1, which leaves 1 in the low 32 bits. Rainbow has 0, so metal's share
    // is the whole bar.
    CommunityStatusMenuPopulator::Fill(&panel.root, CommunityStatusMenu::STATE_UPDATED, &Services(), 1, 0);
    EXPECT_EQ(TextOf(&panel.root, "ScoreMetal"), "1");
    EXPECT_FLOAT_EQ(Find(&panel.root, "ResultsBarMetal")->GetScale().x, 1.0f);
}

TEST_F(CommunityScreensTest, JoiningTheLeadingTeamCostsThreeThousandCoins) {
    struct Case {
        int team, leading, cost;
    };
    // The coins are due only when the player has a team and the other one leads: team 0 pays 3000
    // while 1 leads, and nothing while 0 leads. With no leader (2) or no team yet (2) the change
    // is free.
    for (const Case& c : {Case{0, 1, 3000}, Case{0, 0, 0}, Case{1, 0, 3000}, Case{1, 2, 0}, Case{2, 0, 0}})
        EXPECT_EQ(PopupChangeTeamsPopulator::GetChangeCost(c.team, c.leading), c.cost)
            << c.team << " while " << c.leading << " leads";

    NuvUINode popup;
    for (const char* tag : {"ItemCost", "ItemCostDescription", "ItemCostFree", "Description"})
        Add(&popup, tag, true);
    NuvUINode* button = Add(&popup, "ChangeTeamsButton");
    NuvUINode* images = Add(&popup, "TeamImages");
    Add(images, "Camp");
    Add(images, "Metal");
    // A Camp player while Metal leads: the popup offers the other team, 1, at the full price. The
    // button holds both numbers as text.
    PopupChangeTeamsPopulator::Fill(&popup, 0, 1);
    EXPECT_TRUE(Shown(&popup, "ItemCost"));
    EXPECT_FALSE(Shown(&popup, "ItemCostFree"));
    EXPECT_EQ(TextOf(&popup, "Description"), "[ID_POPUP_CHANGE_TEAMS_TO_METAL]");
    EXPECT_EQ(Property(button, "team"), "1");
    EXPECT_EQ(Property(button, "cost"), "3000");
    EXPECT_TRUE(Shown(&popup, "Metal"));
    EXPECT_FALSE(Shown(&popup, "Camp"));

    // No team yet: free, and nothing else is set.
    NuvUINode fresh;
    // Hidden beforehand, so that finding it shown proves that Fill did it.
    Add(&fresh, "ItemCostFree")->SetVisible(false);
    Add(&fresh, "Description", true);
    // This popup has no button, costs or images, so Fill must manage without them for a player
    // with no team. The description keeps its empty text.
    PopupChangeTeamsPopulator::Fill(&fresh, 2, 1);
    EXPECT_TRUE(Shown(&fresh, "ItemCostFree"));
    EXPECT_EQ(TextOf(&fresh, "Description"), "");
}

TEST_F(CommunityScreensTest, TheRewardPopupShowsTheDaysResultAndDate) {
    Profile().SetTeam(GameProfile::TEAM_METAL);
    ASSERT_TRUE(Answer(Day("300", 0, 0)));
    // The score makes the player a participant of day 300, so that day has to be answered first.
    // The records below carry the same id.
    m_hub->RunCommunityScore.Fire(10);
    struct Case {
        const char* name;
        int rainbow, metal;
        const char* tag;
        const char* activeTag;
    };
    const Case cases[] = {
        {"metal won", 1, 9, "WinnerMetal", "WinnerMetal"},
        {"a tie is a win", 4, 4, "WinnerMetal", "WinnerMetal"},
        {"metal lost", 9, 1, "LoserMetal", ""},
    };
    for (const Case& c : cases) {
        // The two records differ on purpose: only the participation's has a date that can be read,
        // so the date shown tells which of them was used.
        const std::string last =
            ",\"last_participation_data\":{\"id\":300,\"date\":\"2026-12-12\",\"rainbow_score\":" +
            std::to_string(c.rainbow) + ",\"metal_score\":" + std::to_string(c.metal) +
            ",\"reward\":250},\"yesterdays_data\":{\"id\":300,\"date\":\"bad\",\"rainbow_score\":1,"
            "\"metal_score\":1,\"reward\":1}";
        ASSERT_TRUE(Answer(Day("301", 0, 0, last))) << c.name;
        // A new popup for each case, so nothing shown or hidden by the case before can carry over.
        NuvUINode popup;
        NuvUINode* main = Add(&popup, "MainContent");
        // Each of the four results has its own coin nodes under the same tags, and a search from
        // the main node stops at the first one.
        for (const char* tag : {"WinnerCamp", "WinnerMetal", "LoserCamp", "LoserMetal"}) {
            NuvUINode* result = Add(main, tag);
            Add(result, "CoinGraphics");
            Add(result, "ItemCoinValue", true);
        }
        Add(&popup, "ItemDate", true);
        CommunityRewardPopulator::Fill(&popup, Daily());
        std::string shown;
        // The tags of all visible results are strung together, so the comparison also fails if a
        // second one is shown beside the right one.
        for (NuvUINode* child : main->GetChildren())
            if (child->IsVisible()) shown += child->GetTag().c_str();
        EXPECT_EQ(shown, c.tag) << c.name;
        EXPECT_EQ(Property(main, "active_tag"), c.activeTag) << c.name;
        EXPECT_FALSE(Shown(main, "CoinGraphics")) << c.name;
        // (No string tables here: the format stays its key.)
        EXPECT_EQ(TextOf(main, "ItemCoinValue"), "[ID_COMMUNITY_REWARD_TEARS]") << c.name;
        EXPECT_FALSE(Shown(main, "ItemCoinValue")) << c.name;
        // The winner sees the day's date; the loser yesterday's, which is no date here.
        EXPECT_EQ(TextOf(&popup, "ItemDate").empty(), *c.activeTag == '\0') << c.name;
    }
    EXPECT_STREQ(CommunityRewardPopulator::FormatDayDate(NuvString("2026-12-12")).c_str(),
                 FormatLocalisedDate(12, 12, 2026).c_str());
    // A date needs exactly three parts between dashes. One part, as here, or four, as in the next
    // line, gives an empty text and no guess at a date.
    EXPECT_STREQ(CommunityRewardPopulator::FormatDayDate(NuvString("20261212")).c_str(), "");
    EXPECT_STREQ(CommunityRewardPopulator::FormatDayDate(NuvString("1-2-3-4")).c_str(), "");
}

TEST(LoadingTips, TipsHaveTheirTextAndPicture) {
    struct Case {
        int tip;
        const char* text;
        const char* image;
    };
    // The generic tips start at 10, and their text number is the tip's number less 9: 10 gives
    // MISC_1 and 28 gives MISC_19.
    const Case cases[] = {
        {0, "[ID_LOADING_TIP_TEARS_1]", "loading_tip_tears"},
        {9, "[ID_LOADING_TIP_HOPES_2]", "loading_tip_hopes"},
        {10, "[ID_LOADING_TIP_MISC_1]", "loading_tip_generic"},
        {28, "[ID_LOADING_TIP_MISC_19]", "loading_tip_generic"},
        // A negative number reads as the last generic tip.
        {-3, "[ID_LOADING_TIP_MISC_19]", "loading_tip_generic"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(GetLoadingTipStringId(c.tip).c_str(), c.text) << c.tip;
        EXPECT_STREQ(GetLoadingTipImageNode(c.tip).c_str(), c.image) << c.tip;
    }
    EXPECT_EQ(GetLoadingTipCount(), 29);
    // As an unsigned number a negative tip would be huge, so this one comparison checks both ends
    // of the range 0 to 28.
    for (int i = 0; i < 100; ++i) EXPECT_LT(unsigned(GetRandomLoadingTip()), 29u);
    // These are the names that the backend's queries use as the faction. Team 0 is rainbow here
    // but Camp in the screens' nodes.
    EXPECT_STREQ(GetTeamName(1).c_str(), "metal");
    EXPECT_STREQ(GetTeamName(0).c_str(), "rainbow");

    // The panel shows the tip's text and only its picture.
    NuvUINode panel;
    Add(&panel, "Description", true);
    NuvUINode* images = Add(&panel, "Node_Images");
    for (const char* name :
         {"loading_tip_tears", "loading_tip_hoop", "loading_tip_hopes", "loading_tip_generic"})
        Add(images, name);
    // Tip 7 is the second of the hoop tips. The text key says HOOPS, while the picture's node is
    // named loading_tip_hoop.
    LoadingTipPopulator::ShowTip(&panel, 7);
    EXPECT_EQ(TextOf(&panel, "Description"), "[ID_LOADING_TIP_HOOPS_2]");
    std::string shown;
    // All visible pictures are joined by name, so one left showing from another group would make
    // the text longer and fail the check.
    for (NuvUINode* child : images->GetChildren())
        if (child->IsVisible()) shown += child->GetNodeName().c_str();
    EXPECT_EQ(shown, "loading_tip_hoop");
}
