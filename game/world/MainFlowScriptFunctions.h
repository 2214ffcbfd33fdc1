#pragma once
// The script functions through which the menu scripts drive a game: each acts
// on the active flow node when it is the main flow node and does nothing
// otherwise.
//
//     RegisterMainFlowScriptFunctions();   // once, at start-up
//     -- Lua: GAStartGame()

void RegisterMainFlowScriptFunctions();
