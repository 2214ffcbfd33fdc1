#pragma once
// The "IG" script functions of the game screen: the pause menu and the
// settings menu reached from it (window switches with their animations, the
// game paused and resumed through the game's "GAPauseGame" and
// "GAResumeGame" script functions) and the player-services views.
//
//     IGRaisePauseMenu()        -- "GamePause" current, "GamePause_anim", then the game pauses
//     IGRaiseSettingsMenu()     -- pause -> settings with their animations and a sound
//     if IGIsGameCenterAuthenticated() then IGShowLeaderboard("best") end
//
// Outgoing animations start before the switch, incoming ones after the new
// window's enter handlers. The player services come from
// IQirInGameServices; without them nothing is shown and nobody is signed in.

// The "IG" group.
void RegisterIGLuaFunctions();
// The player services can be reached and the local player is signed in.
bool IGIsGameCenterAuthenticated();
