#pragma once
// The debug menu's script functions: currency grants, unlocking everything,
// resetting the profile and the local high scores, the virality test mode
// and the free-fly camera. They are global script functions like the game's
// own (registered with them), for the debug menu (--debug-menu) and test
// scripts.
//
//     DebugAddCurrency()                 -- 1000 coins; leaves the store
//     DebugEnableVirality(button)        -- toggles, relabels "ButtonText"
//     DebugFreeFlyCamera(button)         -- toggles; true when it is on

class NuvObject;

void RegisterDebugScriptFunctions();

bool IsCheatingEnabled();
void DebugAddCurrency();
void DebugAddPremiumCurrency();
void DebugResetProfile();
// Every unlock the unlockables define (worlds, boosts, parts, the community),
// saved; the menus show it as they are next filled.
void DebugUnlockAll();
void DebugForceKill();
void DebugConsumeButton();
void DebugResetHighscores();
void DebugEnableVirality(NuvObject* button);
// Turns the free-fly camera on (from the pose of the world's camera; the
// world is then drawn from its eye, steered by touches and mouse drags) or
// off, and relabels the button's "ButtonText" with what the next press
// does. True when it is on; it stays off without a world to fly over.
bool DebugFreeFlyCamera(NuvObject* button);
bool IsDebugFreeFlyCameraOn();
