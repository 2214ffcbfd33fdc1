#pragma once
// The game's script API: the global "GA" functions (and their kin) through
// which the menu scripts start, pause, resume, restart and leave games,
// change and unlock worlds, open the music store and loading popups, read and
// change the two currencies and format every number the player sees. They
// are kept by group: flow (FlowScriptFunctions), wishes and results
// (WishScriptFunctions), settings (SettingsScriptFunctions), currencies and
// the store (CurrencyScriptFunctions). RegisterGameScriptFunctions adds each
// group's once, in a fixed order, and then the other screens' groups, to the
// Lua type database; a name that is already registered keeps its first
// registration.
//
//     RegisterGameScriptFunctions();           // by the window system's script set-up
//     -- Lua: GAChangeLevel(1)  GALocaliseCurrency(1500) --> "1,500"
//
// Every function does nothing (and returns false, 0 or "") when what it needs
// is missing: the main flow node, a game flow node, a world, a node, the
// profile or the store.

#include "NuvString.h"

class NuvObject;
class QirGameFlowNode;

void RegisterGameScriptFunctions();

// The active flow node when it is a game flow node, else null.
QirGameFlowNode* GetActiveGameFlowNode();

// Operations other screens share.
void PurchaseStoreProduct(const char* productId);
NuvString FormatLocalisedDate(int day, int month, int year);

// The functions, callable from code as the scripts call them.
bool GAIsInGame();
void GAStartGame();
bool GARestartGame();
void GASetFlowNode(const char* name);
void GAQueueMusicStorePopup(bool showButton);
int GAGetCurrentLevel();
void GAChangeLevel(int world);
void GAUnlockWorld(const char* worldName);
void GASetWorldRankUnlockText(NuvObject* node, const char* worldName);
void GAShowWorldSelectScreen();
NuvObject* GAShowLoadingPopup(const char* popup, const char* text, const char* startLoading);
void GAContinueGame();
void GAResumeGame();
void GAPauseGame();
// What the handler of that name buys or changes is still offered ("continue",
// "retry", "fourth_wish", "pause_menu", "resume", "restart", "settings",
// "quit", "team_change"); a refusal is logged.
bool GAIsOffered(const char* what);
void GAExitGame();
bool GAIsUnlockableUnlocked(const NuvString& id);
bool GACanAffordWorld(const char* worldName);
void GAShowUnlockWorldPopup(const char* worldName);
void GAWorldSelectFadeIn();
void GAWorldSelectFadeOut();
void GAUpdateStatusBar();
int GAGetCurrency();
void GAIncreaseCurrency(int amount);
void GADecreaseCurrency(int amount);
NuvString GALocaliseCurrency(int amount);
int GAGetPremiumCurrency();
void GAIncreasePremiumCurrency(int amount);
void GADecreasePremiumCurrency(int amount);
void GARaiseNotEnoughCurrencyPopup();
void GARaiseBuyCurrencyPopup();
