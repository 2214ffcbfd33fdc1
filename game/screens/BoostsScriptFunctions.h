#pragma once
// The boosts screen's script functions: touching a boost in the grid or an
// equipped slot, re-charging the equipped boosts when a game starts, and the
// name and description shown for the selected boost.
//
//     RegisterBoostsScriptFunctions();   // with the game's other script functions
//     -- Lua: GABoostsOnClickBoost(node)  GABoostsChargeForActiveBoosts()
//
// Equipping pays a boost's coin cost at once and unequipping refunds it.

#include "NuvString.h"

class GameProfile;
class NuvObject;

void RegisterBoostsScriptFunctions();

void GABoostsOnClickBoost(NuvObject* item);
void GABoostsOnClickActiveBoostSlot(int slot);
void GABoostsChargeForActiveBoosts();
void GABoostsClearSelection();
// A boost bought from a store list: paid in coins and equipped for the next
// game as a touch in the boosts screen's grid does. While it is locked,
// equipped already, with every slot taken or not usable with the boosts
// equipped, nothing is paid: the error sound plays and the notice popup says
// why. Coins that do not cover it open the buy-coins popup. False when the
// product is not a boost.
bool BuyBoostForCoins(const NuvString& productId);

// The charge of a game's boosts. A game about to start is unpaid; with the
// boosts screen to come, the screen charges them (where the player may change
// them); without it they are charged here, and when one cannot be paid it is
// dropped, the buy-coins popup is shown, what was charged goes back and the
// result is false (the game does not start).
bool ChargeBoostsForNewGame(GameProfile* profile, bool boostsScreenFollows);
// GO on the boosts screen: every boost product's unlock loses its "new"
// mark (its NEW badge).
void ClearBoostNewMarks();
// Play begins: boosts still unpaid for this game (whatever way led here) are
// charged now, and the charge becomes final.
void ChargeBoostsBeforePlay(GameProfile* profile);
NuvString GAGetBoostDescription(int boost);
void GABoostSetDefaultDescription();
