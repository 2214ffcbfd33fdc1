#pragma once
// The store screens' few platform services on this platform: the activity
// spinner (QirActivityIndicator, drawn by the window system) and the store's
// connection-error alert. Whether the network is reachable comes from the
// shared reachability observer (QirReachabilityObserver.h).
//
//     if (!QirIsNetworkReachable()) { ... "popup_store_offline" ... }
//     ShowActivityIndicator(true, 0.55f);

#include "QirReachabilityObserver.h"

// The spinner: shown or stopped; when shown, centred at (middle x,
// fraction x height) of the screen.
void ShowActivityIndicator(bool show, float heightFraction);
bool IsActivityIndicatorShown();
float GetActivityIndicatorFraction();

// A one-button alert of the translated title (may be empty), message and
// button; its button only closes it. Replaces an earlier one of these that is
// still up.
void ShowOneButtonAlert(const char* title, const char* message, const char* button);
// The one-button alert of the connection-error title and message ("OK").
void ShowStoreConnectionErrorAlert();
