#pragma once
// The store screens' few platform services on this platform: whether the
// network is reachable (the machine's default route and resolver, read as the
// reachability helper reads them), the activity spinner (an overlay state of
// the window system, logged) and the store's connection-error alert.
//
//     if (!QirIsNetworkReachable()) { ... "popup_store_offline" ... }
//     ShowActivityIndicator(true, 0.55f);

#include <functional>

// True when the machine has a default route (a resolver is not required).
bool QirIsNetworkReachable();
// Replaces the machine reading (tests); an empty function restores it.
void QirSetNetworkReachableSource(std::function<bool()> source);

// The spinner: shown or stopped; when shown, centred at (middle x,
// fraction x height) of the screen.
void ShowActivityIndicator(bool show, float heightFraction);
bool IsActivityIndicatorShown();
float GetActivityIndicatorFraction();

// A one-button alert with the translated connection-error title and message
// ("OK"); replaces an earlier one that is still up.
void ShowStoreConnectionErrorAlert();
