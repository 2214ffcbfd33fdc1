#pragma once
// The local ad packages' pages on screen: the bundle window "AdPage" at the
// notification level, over whatever the game shows. An interstitial shows the
// "AD" page with its close button and a count-down ("Closes in 3"), and closes
// itself when the count-down ends; a reward popup names its reward ("+50
// coins" by the coin icon), shows a close button after a short wait and
// closes itself after kRewardSeconds (counted down on the page), paying the
// reward either way; a video plays a few seconds of an animated scene and
// closes itself at the end. What a page offers besides itself shows on its
// offer button: an ad's reward to collect or product to buy, a reward
// popup's swarm to join (a page with an offer stays at least kRewardSeconds);
// the button then says what was taken (a product is bought outside the ad,
// which goes). While a page is open it is on top and takes the
// input: a window opened under it, or put in its place, waits until it
// closes; a page that cannot be shown ends as if closed. The scene (stars drifting by,
// a rainbow and a coin on their way across) moves in Update; the rainbow and
// the coin follow the curves of the bundle's spline resource "ad_scene_splines"
// (file "splines/ad_scene.xds", read from its XML twin).
//
//     QirAdPageWindow page;                 // registers itself as the packages' screen
//     page.Update(seconds);                 // every late update (a frame counts at most 0.25 s)
//     // the window's buttons: "GAAdPageClose", "GAAdPageTap", "GAAdPageOffer"
//
// Main thread only.

#include "NuvSandboxAdConfig.h"

class NuvNURBSSpline;
class NuvUINode;
class QirWindow;

class QirAdPageWindow : public NuvSandboxAdScreen {
public:
    static constexpr const char* kWindow = "RootNotificationWindow/AdPage";
    static constexpr const char* kSceneSplines = "ad_scene_splines";
    static constexpr const char* kHopCurve = "coin_hop";
    static constexpr const char* kSwayCurve = "rainbow_sway";
    // How long a reward popup stays before it closes itself.
    static constexpr float kRewardSeconds = 5.0f;

    // The scene's curve of that name, or null while the resource is not loaded.
    static NuvNURBSSpline* SceneCurve(const char* name);

    QirAdPageWindow();
    ~QirAdPageWindow() override;
    QirAdPageWindow(const QirAdPageWindow&) = delete;
    QirAdPageWindow& operator=(const QirAdPageWindow&) = delete;

    static QirAdPageWindow* Get();

    bool Open(const NuvSandboxAdPage& page, Closed closed, void* context) override;
    void Close() override;
    void Update(float seconds);

    bool IsOpen() const { return m_open; }
    const NuvSandboxAdPage& GetPage() const { return m_page; }
    // Whether the close button is up: at once on an interstitial, once the
    // wait has run out on a popup, never on a video.
    bool CanClose() const;
    // The player's close button (tapped false) or a tap on the ad itself.
    void CloseByPlayer(bool tapped);
    // The player took the page's offer (its button); false when there was
    // none to take.
    bool TakeOffer();
    bool IsOfferTaken() const { return m_offerTaken; }
    // The offer button's text as shown; empty when the page offers nothing.
    const NuvString& GetOfferText() const { return m_offerText; }
    // The reward a reward popup names ("+50 coins"); empty on other pages.
    const NuvString& GetRewardText() const { return m_rewardText; }
    // The count-down line as shown ("Closes in 3"); empty when none shows.
    const NuvString& GetCountText() const { return m_countText; }

private:
    NuvUINode* Node(const char* name) const;
    void Refresh();
    // How long the page stays before it closes itself.
    float ShownSeconds() const;
    // Puts the page back on top when another window took its place; false
    // when it cannot be shown.
    bool KeepOnScreen();
    // Keeps the windows under the page from taking input while it is open.
    void HoldInput();
    // Takes the page away and tells its package (tapped: a tap on the ad).
    void Finish(bool tapped);

    NuvSandboxAdPage m_page;
    Closed m_closed = nullptr;
    void* m_context = nullptr;
    bool m_open = false;
    float m_time = 0.0f;
    QirWindow* m_previous = nullptr;
    NuvString m_rewardText;
    NuvString m_countText;
    bool m_offerTaken = false;
    NuvString m_offerText;
};
