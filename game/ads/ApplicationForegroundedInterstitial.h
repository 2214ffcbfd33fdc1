#pragma once
// An interstitial each time the game comes back to the foreground (once the
// main game has been entered), and a preload of the next one after it ends.
//
//     ApplicationForegroundedInterstitial foreground(&manager, hub);
//     foreground.Update();   // every late update
//
// Main thread only.

class QirAdvertisingManager;
class QirEventsManager;

class ApplicationForegroundedInterstitial {
public:
    ApplicationForegroundedInterstitial(QirAdvertisingManager* manager, QirEventsManager* hub);
    ~ApplicationForegroundedInterstitial();
    ApplicationForegroundedInterstitial(const ApplicationForegroundedInterstitial&) = delete;
    ApplicationForegroundedInterstitial& operator=(const ApplicationForegroundedInterstitial&) = delete;

    void OnForeground();
    void OnDone();
    void Update();
    bool IsPreloadPending() const { return m_preloadPending; }

private:
    QirAdvertisingManager* m_manager;
    QirEventsManager* m_hub;
    bool m_preloadPending = false;
};
