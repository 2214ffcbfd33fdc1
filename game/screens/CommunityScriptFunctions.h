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
void GASetTeam(int team);
void GALoadTeamAssets(NuvObject* popup, NuvObject* ignored);
void GARefreshCommunityStatus();
// The daily level's last request failed (the main menu asks again).
bool GAHasCommunityStatusFailed();
