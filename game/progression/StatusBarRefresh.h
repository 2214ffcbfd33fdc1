#pragma once
// Asks the screens to show the player's balances anew (the status bars, the
// HUD's and the store's currency texts) after a lower folder of the game
// changed them (an ad's reward, a share's coins). The screens set how at
// start-up; until then a request does nothing.
//
//     SetStatusBarRefresher(&GAUpdateStatusBar);   // the application, once
//     RefreshStatusBars();                          // after a reward

typedef void (*StatusBarRefresher)();

// Null turns the requests off.
void SetStatusBarRefresher(StatusBarRefresher refresher);
void RefreshStatusBars();
