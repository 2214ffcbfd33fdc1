#pragma once
// The "UI" script functions the menu scripts call (nodes by path, node
// properties, window slots, popups, timers, focus, render layers, text
// autosizing), the registration of every script function group of the game,
// and the registration of the framework's UI node classes.
//
//     RegisterUIClasses(windowSystem, registry);   // once, by the window system
//     RegisterLuaFunctionGroups();                  // then the script functions
//
// Every function is a thin adapter over the process's window system; nil
// nodes make them do nothing (or answer nil, 0, false or "none").

#include <cstdint>

class NuvObject;
class NuvString;
class NuvTypeRegistry;
class NuvUINode;
class QirWindowSystem;

// A new 50-slot UI object factory (owned by the window system) with the
// engine's and the framework's UI classes, added to the registry's factories.
void RegisterUIClasses(QirWindowSystem* windowSystem, NuvTypeRegistry* registry);
// The script function groups in their fixed order; a name registered twice
// keeps its first registration.
void RegisterLuaFunctionGroups();
// The "UI" group alone.
void RegisterUILuaFunctions();
// Hands the register function of a script function group of the layers
// above (the game's "GA", "store", ...) to RegisterLuaFunctionGroups, which
// calls it at the group's place in the fixed order; a name outside the order,
// or of a group this layer fills itself, is ignored. Null takes it back.
void SetLuaFunctionGroup(const char* name, void (*registerFunctions)());
// Hands over the registration of the game's credits node class (its type
// record and its instancer in the window system's factory); RegisterUIClasses
// calls it at the class's place among the framework's classes. Null takes it back.
void SetCreditsClassRegistrar(void (*registrar)(QirWindowSystem* windowSystem, NuvTypeRegistry* registry));
// What "UIOpenWebBrowser" hands its address to (the game's URL opener, set at
// start-up); without one the call does nothing.
void SetWebBrowserOpener(bool (*opener)(const NuvString& address));

// The node a script's "UIGetNode" finds: a path below the current window's
// root, else a full path from a root window; null without a window system.
NuvUINode* FindUINode(const char* path);
// The node at a path below the root window "RootMenuWindow", found as above.
NuvUINode* FindMenuNode(const char* path);

// Makes the menu window of that name current with transitions (a name
// without a window clears the current window), as "UISetCurrentWindow" does.
void SetCurrentMenuWindow(const char* name);

// The user value that carries a text to a populator
// ("UIRefreshPopulatedNodeWithUserdata"), and the text of such a value (null
// for 0 or a value no text was given).
uint32_t PopulatorUserTextValue(const char* text);
const char* PopulatorUserText(uint32_t value);

// Shared with the game screens.
void DismissCurrentPopUp();
// Sets or clears the visible flag of every direct child (nothing queued).
void SetChildrenVisible(NuvUINode* node, bool visible);
void ApplyChildrenVisible(NuvUINode* node, bool visible);
// "UILaunchPopUpByName": the game's popup-open sound ("GAPopupOpenSound",
// once registered), then the popup; its node, or null.
NuvObject* UILaunchPopUpByName(const char* name);
