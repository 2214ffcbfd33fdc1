#pragma once
// The settings screens' functions of the "GA" group: the language choice,
// reading and writing keys of the profile store, saving the profile, and the
// audio settings and popup sounds.
//
//     RegisterSettingsScriptFunctions();   // by RegisterGameScriptFunctions
//     -- Lua: GASetProfileBool("store_callout_tooltip_viewed", true)  GASaveProfile()

void RegisterSettingsScriptFunctions();
