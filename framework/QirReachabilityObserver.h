#pragma once
// The game's one answer to "is the network reachable?": a shared observer
// over the platform's reachability probe (the same machine state the online
// client's network state reads). Created in the application's reachability
// start-up step and released when the online services shut down; polled on
// the main thread every frame. Each status it receives (the first one, then
// every change) fires the hub's NetworkReachabilityChanged when a hub exists.
//
//     QirCreateReachabilityObserver();
//     ... every frame: QirPollReachabilityObserver();
//     if (!QirIsNetworkReachable()) { ... "popup_store_offline" ... }

class QirEventsManager;

// Builds the shared observer (once; a second call does nothing) and takes the
// first status at once. The hub is looked up at each status: the given one,
// else the application's.
void QirCreateReachabilityObserver(QirEventsManager* hub = nullptr);
void QirReleaseReachabilityObserver();
// Lets the probe report a due status.
void QirPollReachabilityObserver();
// False while no observer exists.
bool QirIsNetworkReachable();
