#pragma once
// The script functions of the community screens: the GA functions of the
// team, the daily level and the goal timers, "DGHasPendingDailyReward" and
// "DGClaimDailyReward", and the loading-tip functions ("LT" prefix); and the
// registrar of the community and loading-tip populators.
//
//     RegisterCommunityScriptFunctions();   // with the GA group
//     QirWindowSystem::AddPopulatorRegistrar(&RegisterCommunityPopulators);

class NuvObject;
class QirUIPopulatorManager;

void RegisterCommunityScriptFunctions();
void RegisterCommunityPopulators(QirUIPopulatorManager* populators);

bool HasPendingDailyLevelReward();
void ClaimDailyLevelReward();
// The first team (none chosen yet); a chosen team is kept.
void GASetTeam(int team);
// The team-change popup's confirm button: the team and price its populator
// put on it, paid and changed only while the popup is in front (false: no
// change, the popup closed or the coins short).
bool GAChangeTeam(NuvObject* button);
void GALoadTeamAssets(NuvObject* popup, NuvObject* ignored);
void GARefreshCommunityStatus();
// The daily level's last request failed (the main menu asks again).
bool GAHasCommunityStatusFailed();
