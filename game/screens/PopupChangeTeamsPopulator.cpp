/*
 * Fills two popups from the player's profile and the daily level service, finding the nodes to
 * change by their tags. In both, Refresh calls Populate, which looks up the live data and hands it
 * to a static Fill, and then reports the window content as changed. Fill works from its arguments
 * alone, so it can also be run with chosen values. The small helpers here accept a null node and
 * do nothing, so a layout may lack a tagged node without stopping the rest.
 */
#include "PopupChangeTeamsPopulator.h"

#include "CommunityServiceManager.h"
#include "DailyLevelService.h"
#include "GameProfile.h"
#include "GameScriptFunctions.h"
#include "NuvAny.h"
#include "NuvTranslationManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirWindowSystem.h"
#include "TranslatedFormat.h"
#include "ScreenNodes.h"

namespace {

NuvUINode* Tagged(NuvUINode* root, const char* tag) {
    return root ? root->GetFirstChildWithTag(NuvString(tag)) : nullptr;
}

void Show(NuvUINode* node, bool on) {
    if (node) node->SetVisible(on);
}

void SetText(NuvUINode* node, const NuvString& text) {
    if (auto* textNode = dynamic_cast<NuvUITextInterface*>(node)) textNode->SetText(text);
}

NuvString Number(int value) {
    NuvString text;
    NuvString::Format(text, "%d", value);
    return text;
}

GameProfile* Profile() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

DailyLevelService* DailyLevel() {
    GameProfile* profile = Profile();
    CommunityServiceManager* services = profile ? profile->GetCommunityServices() : nullptr;
    return services ? services->GetDailyLevelService() : nullptr;
}

void ContentChanged() {
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->OnWindowContentChanged();
}

// There are two teams, 0 and 1, and the new team is the other one. Any other value means the
// player has no team to leave and gives -1.
int NewTeamFor(int team) {
    if (team == 0) return 1;
    if (team == 1) return 0;
    return -1;
}

}  // namespace

// With team 0 and leader 1 the new team is 1, which leads, so the cost is 3000; with team 1 and
// leader 1 it is 0. An undecided leader, 2, matches neither team, so the change is free. The -1
// test keeps a player without a team from matching a leader of -1.
int PopupChangeTeamsPopulator::GetChangeCost(int team, int leading) {
    const int newTeam = NewTeamFor(team);
    return newTeam != -1 && newTeam == leading ? kChangeToLeaderCost : 0;
}

void PopupChangeTeamsPopulator::Fill(NuvUINode* node, int team, int leading) {
    if (!node) return;
    const int newTeam = NewTeamFor(team);
    const int cost = GetChangeCost(team, leading);
    NuvUINode* costNode = Tagged(node, "ItemCost");
    if (cost > 0) {
        Show(costNode, true);
        SetText(costNode, FormatTranslatedText(screens::Translate("[ID_POPUP_CHANGE_TEAMS_COST]"),
                                               {GALocaliseCurrency(cost)}));
        Show(Tagged(node, "ItemCostDescription"), true);
        Show(Tagged(node, "ItemCostFree"), false);
    } else {
        Show(costNode, false);
        Show(Tagged(node, "ItemCostDescription"), false);
        Show(Tagged(node, "ItemCostFree"), true);
    }
    // Without a team the popup shows the free state, and its description, button and images keep
    // what they had.
    if (newTeam == -1) return;
    SetText(Tagged(node, "Description"),
            NuvString(newTeam == 1 ? "[ID_POPUP_CHANGE_TEAMS_TO_METAL]" : "[ID_POPUP_CHANGE_TEAMS_TO_CAMP]"));
    if (NuvUINode* button = Tagged(node, "ChangeTeamsButton")) {
        // The button carries the new team and the cost as decimal text, so both must be set again
        // whenever either changes.
        button->SetProperty("team", NuvAny(Number(newTeam)));
        button->SetProperty("cost", NuvAny(Number(cost)));
    }
    NuvUINode* images = Tagged(node, "TeamImages");
    Show(Tagged(images, "Camp"), newTeam == 0);
    Show(Tagged(images, "Metal"), newTeam == 1);
}

void PopupChangeTeamsPopulator::Populate(NuvUINode* node, uint32_t) {
    GameProfile* profile = Profile();
    DailyLevelService* daily = DailyLevel();
    // Without the service the leader counts as undecided, which makes the change free.
    Fill(node, profile ? profile->GetTeam() : GameProfile::TEAM_NONE, daily ? daily->GetLeadingTeam() : 2);
}

void PopupChangeTeamsPopulator::Refresh(NuvUINode* node, uint32_t userValue) {
    if (!node) return;
    Populate(node, userValue);
    ContentChanged();
}

// ---------------------------------------------------------------------------

NuvString CommunityRewardPopulator::FormatDayDate(const NuvString& date) {
    NuvVector<NuvString> fields;
    NuvString::Split(fields, date.c_str(), '-');
    if (date.empty() || fields.size() != 3) return NuvString();
    // The fields are passed in the order day, month, year: "2024-03-05" gives 5, 3, 2024.
    return FormatLocalisedDate(atoi(fields[2].c_str()), atoi(fields[1].c_str()), atoi(fields[0].c_str()));
}

void CommunityRewardPopulator::Fill(NuvUINode* node, const DailyLevelService& service) {
    NuvUINode* main = Tagged(node, "MainContent");
    if (!main) return;
    // Everything is hidden first so that a panel from an earlier fill can't stay visible beside
    // the one chosen below.
    for (NuvUINode* child : main->GetChildren()) child->SetVisible(false);
    const int winner = service.GetLastParticipationWinner();
    const int mine = service.GetLastParticipationTeam();
    const bool won = winner == mine;
    NuvString tag;
    // The tag joins the result and the player's own team: a player of team 0 who won gets
    // "WinnerCamp", one of team 1 who lost gets "LoserMetal".
    NuvString::Format(tag, "%s%s", won ? "Winner" : "Loser", mine != 0 ? "Metal" : "Camp");
    Show(Tagged(main, tag.c_str()), true);
    // Only a win leaves a tag here; after a loss the property is an empty string.
    main->SetProperty("active_tag", NuvAny(won ? tag : NuvString()));

    NuvVector<NuvUINode*> found;
    main->GetChildrenWithTag(NuvString("CoinGraphics"), found);
    for (NuvUINode* coins : found) coins->SetVisible(false);
    found.clear();
    main->GetChildrenWithTag(NuvString("ItemCoinValue"), found);
    const NuvString value = FormatTranslatedText(screens::Translate("[ID_COMMUNITY_REWARD_TEARS]"),
                                                 {GALocaliseCurrency(service.GetLastParticipation().reward)});
    // The reward text is written to every panel's value node, but the nodes stay hidden after this
    // fill, like the coin graphics.
    for (NuvUINode* coinValue : found) {
        SetText(coinValue, value);
        coinValue->SetVisible(false);
    }
    // A win is dated by the player's last participation, a loss by the service's yesterday entry.
    const NuvString& date = won ? service.GetLastParticipation().date : service.GetYesterday().date;
    SetText(Tagged(node, "ItemDate"), FormatDayDate(date));
}

void CommunityRewardPopulator::Populate(NuvUINode* node, uint32_t) {
    if (DailyLevelService* daily = DailyLevel()) Fill(node, *daily);
}

void CommunityRewardPopulator::Refresh(NuvUINode* node, uint32_t userValue) {
    if (!node) return;
    Populate(node, userValue);
    ContentChanged();
}
