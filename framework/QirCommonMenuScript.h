#pragma once
// The common menu script: the script resource "LuaCommon", run once during
// post-initialisation, after the game's phases are registered and the init
// phase's resource sets are loaded. The window system's menu script host runs
// it in its own script state; until that host is part of the game, it runs in
// the central type database's interpreter, after the library set-up that the
// host would do (the audio layer's script functions).

class QirCommonMenuScript {
public:
    static constexpr const char* kResourceName = "LuaCommon";

    // Registers the script functions of the menu library, then runs
    // "LuaCommon" when a loaded resource set holds it. True when the script
    // ran without error; false when it failed or is not loaded (no bundle is
    // required to carry one).
    static bool Run();
};
