#pragma once
// What the three local ad packages answer, read from the bundle's
// "sandbox/ads_config.json" (all values strings):
//
//     { "interstitials": { "load_seconds": "0.5", "close_after_seconds": "3",
//                          "default": "fill",
//                          "placements": { "goto_mainmenu_interstitial": "no_fill" } },
//       "moments": { "rank_up": { "content": "coins", "quantity": "25" } },
//       "swarm": { "moment": "swarm_large_score" },
//       "video": { "offers": "true", "offer_seconds": "0.5", "play_seconds": "4" } }
//
// A placement's interstitial is "fill" (loads and shows), "no_fill" (the
// request ends without content) or "error" (the request fails). A shown
// interstitial counts "close_after_seconds" down and then closes itself; the
// player may close it sooner. A moment
// listed under "moments" is answered with a reward popup of that content and
// quantity; others get no answer. With a "moment" under "swarm" the reward
// package starts a swarm of that moment as the game's session starts (it lasts
// until the game reports its score moment); without one it starts none.
// Without the file every placement fills and videos are offered.

#include <map>
#include <string>

#include "NuvString.h"

class NuvSandboxAdConfig {
public:
    enum Fill { FILL, NO_FILL, FILL_ERROR };
    struct Moment {
        NuvString content;
        int quantity = 0;
    };

    static constexpr const char* kPath = "sandbox/ads_config.json";

    void Load();
    Fill GetFill(const NuvString& placement) const;

    float loadSeconds = 0.5f;
    float closeAfterSeconds = 3.0f;
    Fill defaultFill = FILL;
    std::map<std::string, Fill> placements;
    std::map<std::string, Moment> moments;
    NuvString swarmMoment;  // empty: no swarm is started
    bool videoOffers = true;
    float offerSeconds = 0.5f;
    float playSeconds = 4.0f;
};

// What the packages draw their pages with: a full-screen window of the game
// that the game registers. Without one a page is shown only as state, and
// tests close it through the packages.
struct NuvSandboxAdPage {
    enum Kind { KIND_INTERSTITIAL, KIND_REWARD_POPUP, KIND_VIDEO };
    Kind kind = KIND_INTERSTITIAL;
    NuvString placement;
    // An interstitial's count-down, a popup's wait before its close button
    // appears, or the video's length. Interstitials and videos close
    // themselves when their seconds run out.
    float seconds = 3.0f;
};

class NuvSandboxAdScreen {
public:
    // tapped: the player tapped the ad itself rather than its close button.
    using Closed = void (*)(void* context, bool tapped);

    virtual ~NuvSandboxAdScreen() = default;
    // Puts the page on screen; closed is called once when it goes.
    virtual bool Open(const NuvSandboxAdPage& page, Closed closed, void* context) = 0;
    // Takes the page away without calling closed.
    virtual void Close() = 0;

    static NuvSandboxAdScreen* Get();
    static void Set(NuvSandboxAdScreen* screen);
};
