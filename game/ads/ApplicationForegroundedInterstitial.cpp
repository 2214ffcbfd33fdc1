/*
 * Turns the hub's foreground event into an interstitial request followed by a deferred preload.
 * OnForeground subscribes OnDone and asks the manager to show; OnDone unsubscribes itself and sets
 * a flag, and the next Update does the preload. The manager and the hub are borrowed and must
 * outlive this object, because its destructor calls both.
 */
#include "ApplicationForegroundedInterstitial.h"

#include "QirAdvertisingManager.h"
#include "QirEventsManager.h"

namespace {
const NuvString kPlacement("goto_mainmenu_initial_load");
}

ApplicationForegroundedInterstitial::ApplicationForegroundedInterstitial(QirAdvertisingManager* manager,
                                                                         QirEventsManager* hub)
    : m_manager(manager), m_hub(hub) {
    if (m_hub)
        m_hub->ApplicationWillEnterForeground.AddMethod(this,
                                                        &ApplicationForegroundedInterstitial::OnForeground);
}

ApplicationForegroundedInterstitial::~ApplicationForegroundedInterstitial() {
    if (m_hub)
        m_hub->ApplicationWillEnterForeground.RemoveMethod(
            this, &ApplicationForegroundedInterstitial::OnForeground);
    // Covers destruction while an ad is still running and OnDone is still subscribed.
    if (m_manager)
        m_manager->InterstitialFinishedEvent.RemoveMethod(this, &ApplicationForegroundedInterstitial::OnDone);
}

void ApplicationForegroundedInterstitial::OnForeground() {
    if (!m_manager || m_manager->IsInitialLoad()) return;
    // Subscribed before the show, so that a finish reported from inside ShowInterstitial is heard
    // too.
    m_manager->InterstitialFinishedEvent.AddMethod(this, &ApplicationForegroundedInterstitial::OnDone);
    m_manager->ShowInterstitial(kPlacement, 0);
}

void ApplicationForegroundedInterstitial::OnDone() {
    // Only noted here, so the preload runs from Update and not inside the manager's event.
    m_preloadPending = true;
    m_manager->InterstitialFinishedEvent.RemoveMethod(this, &ApplicationForegroundedInterstitial::OnDone);
}

void ApplicationForegroundedInterstitial::Update() {
    if (!m_preloadPending) return;
    m_preloadPending = false;
    m_manager->PreloadInterstitial(kPlacement, 0);
}
