#pragma once
// Where the store meets the rest of the running game: its list populators in
// the window system, the store manager's hooks (the status bar, a change of
// world), the not-enough-coins window and the preview world's builders. The
// menus open and leave the store through "GASetFlowNode".
//
//     StoreGameLinks::RegisterPopulators(populatorManager);   // by the window system
//     StoreGameLinks::Install(storeManager);    // after the store manager exists
//
// Main thread only.

class QirStoreManager;
class QirUIPopulatorManager;

class StoreGameLinks {
public:
    // "store_main_item_populator", "customisation_list_populator",
    // "store_consumables_list_populator" and "store_music_list_populator", in
    // that order; the manager owns them.
    static void RegisterPopulators(QirUIPopulatorManager* populators);
    // The store manager's hooks (borrowed; null: none) and the store node's
    // preview builders.
    static void Install(QirStoreManager* store);

    // Every descendant tagged "status_coins" (or "status_premium") of the
    // shown windows gets the player's coins (premium currency).
    static void UpdateStatusBar();
    // The world becomes the profile's, which is saved, and the main menu is
    // loaded again for it.
    static void ChangeLevel(int world);
    // "PopupNotEnoughCoins" at the notification level.
    static void RaiseNotEnoughCurrencyPopup();
};
