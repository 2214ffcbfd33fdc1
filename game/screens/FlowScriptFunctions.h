#pragma once
// The menu scripts' game-flow functions of the "GA" group: starting,
// pausing, resuming, restarting and leaving games, the world select screen
// and the worlds' unlocks, the music store and its popup, loading popups,
// the intro, change-world and credits sequences, and leaving the
// application. The ones other code calls are declared in
// GameScriptFunctions.h.
//
//     RegisterFlowScriptFunctions();   // by RegisterGameScriptFunctions
//     -- Lua: GAChangeLevel(1)  GAShowWorldSelectScreen()  GAExitGame()

void RegisterFlowScriptFunctions();
