#pragma once
// The debug menu's script functions: currency grants, resetting the profile
// and the local high scores, and the virality test mode. They are global
// script functions like the game's own (registered with them), for debug
// menus and test scripts; no shipped window calls them.
//
//     DebugAddCurrency()                 -- 1000 coins; leaves the store
//     DebugEnableVirality(button)        -- toggles, relabels "ButtonText"

class NuvObject;

void RegisterDebugScriptFunctions();

bool IsCheatingEnabled();
void DebugAddCurrency();
void DebugAddPremiumCurrency();
void DebugResetProfile();
void DebugUnlockAll();
void DebugForceKill();
void DebugConsumeButton();
void DebugResetHighscores();
void DebugEnableVirality(NuvObject* button);
