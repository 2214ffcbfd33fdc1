/*
 * Publishes the game's script functions by calling each group's own registration in turn, and
 * holds two helpers. One finds the active game flow node; the other fills in the translated date
 * format.
 */
#include "GameScriptFunctions.h"

#include <cstdio>

#include "AdsScriptFunctions.h"
#include "BoostsScriptFunctions.h"
#include "CommunityScriptFunctions.h"
#include "CurrencyScriptFunctions.h"
#include "DailyRewardsPopulator.h"
#include "DebugScriptFunctions.h"
#include "FlowScriptFunctions.h"
#include "GameScriptSupport.h"
#include "LeaderboardUpdater.h"
#include "NuvDateTime.h"
#include "NuvFlowControlManager.h"
#include "ProgressionScriptFunctions.h"
#include "QirGameFlowNode.h"
#include "ScreenNodes.h"
#include "SettingsScriptFunctions.h"
#include "SocialScriptFunctions.h"
#include "WishScriptFunctions.h"

// Null without a flow manager or when the active node is not a game flow node.
QirGameFlowNode* GetActiveGameFlowNode() {
    return gamescript::Flow() ? NuvCast<QirGameFlowNode>(gamescript::Flow()->GetActiveNode()) : nullptr;
}

NuvString FormatLocalisedDate(int day, int month, int year) {
    // Sixteen characters hold any 32-bit int with its sign and terminator, 12 at most. The buffer
    // is reused for the year once the day is in the text.
    char number[16];
    NuvString text = screens::Translate("[ID_DATE_FORMAT]");
    std::snprintf(number, sizeof number, "%d", day);
    // Placeholders are replaced by name, so a translation may order them freely: for day 5,
    // "{day}" becomes "5".
    NuvString::Replace(text, text, "{day}", number);
    NuvString::Replace(text, text, "{month}", NuvDateTime::GetMonthKey(month));
    std::snprintf(number, sizeof number, "%d", year);
    NuvString::Replace(text, text, "{year}", number);
    return text;
}

void RegisterGameScriptFunctions() {
    // Flow, wishes, settings and currencies first, then the other screens' groups.
    RegisterFlowScriptFunctions();
    RegisterWishScriptFunctions();
    RegisterSettingsScriptFunctions();
    RegisterCurrencyScriptFunctions();
    // The leaderboard popup's selection, refresh and high scores.
    LeaderboardUpdater::RegisterLuaFunctions();
    // Boosts screen, progression and daily rewards.
    RegisterBoostsScriptFunctions();
    RegisterProgressionScriptFunctions();
    RegisterDailyRewardsScriptFunctions();
    RegisterAdsScriptFunctions();
    // The debug menu's functions come right after the game's.
    RegisterDebugScriptFunctions();
    RegisterCommunityScriptFunctions();
    RegisterSocialScriptFunctions();
}
