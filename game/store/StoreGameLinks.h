#pragma once
// Where the store meets the rest of the running game: its list populators in
// the window system, the store manager's hooks (the status bar, a change of
// world), the not-enough-coins window, the preview world's builders and the
// menu functions that open and leave the store and buy a real-money product.
//
//     StoreGameLinks::RegisterPopulators(populatorManager);   // by the window system
//     StoreGameLinks::Install(storeManager);    // after the store manager exists
//
// Main thread only.

#include "NuvString.h"

class NuvObject;
class QirStoreManager;
class QirUIPopulatorManager;

class StoreGameLinks {
public:
    // "store_main_item_populator", "customisation_list_populator",
    // "store_consumables_list_populator" and "store_music_list_populator", in
    // that order; the manager owns them.
    static void RegisterPopulators(QirUIPopulatorManager* populators);
    // The store manager's hooks (borrowed; null: none), the store node's
    // preview builders and the menu functions "GAOpenStore" (the store's
    // loading node), "GALeaveStore" (back to the main menu) and
    // "GAUpdateStatusBar".
    static void Install(QirStoreManager* store);

    // Every descendant tagged "status_coins" (or "status_premium") of the
    // shown windows gets the player's coins (premium currency).
    static void UpdateStatusBar();
    // The world becomes the profile's, which is saved, and the main menu is
    // loaded again for it.
    static void ChangeLevel(int world);
    // "PopupNotEnoughCoins" at the notification level.
    static void RaiseNotEnoughCurrencyPopup();
    static void OpenStore();
    static void LeaveStore();
    // A real-money purchase of the product named by the button's "product_id"
    // (nothing without one): the connection alert when the store cannot sell,
    // else the contacting popup while the platform's payment runs.
    static void BuyCoinIAP(NuvObject* button);
    static void PurchaseStoreProduct(const NuvString& id);
};
