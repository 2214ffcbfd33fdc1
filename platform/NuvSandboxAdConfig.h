#pragma once
// What the three local ad packages answer, read from the bundle's
// "sandbox/ads_config.json" (all values strings):
//
//     { "interstitials": { "load_seconds": "0.5", "close_after_seconds": "3",
//                          "default": "fill",
//                          "placements": { "goto_mainmenu_interstitial": "no_fill" },
//                          "offers": { "game_end_interstitial": "reward",
//                                      "goto_store_interstitial": "purchase" },
//                          "reward": { "name": "reward_tears", "quantity": "20" },
//                          "purchase": { "product": "coin_pack_1" } },
//       "moments": { "rank_up": { "content": "coins", "quantity": "25" },
//                    "swarm_large_score": { "content": "coins", "quantity": "50" } },
//       "swarm": { "moment": "swarm_large_score", "offered_by": "rank_up" },
//       "video": { "offers": "true", "offer_seconds": "0.5", "play_seconds": "4" } }
//
// A placement's interstitial is "fill" (loads and shows), "no_fill" (the
// request ends without content) or "error" (the request fails). A shown
// interstitial counts "close_after_seconds" down and then closes itself; the
// player may close it sooner. A placement listed under "offers" shows ads
// that offer the player something: "reward" a reward to collect (the
// "reward" entry's name and quantity, granted once per ad), "purchase" a
// product to buy (the "purchase" entry's product id; the game sells it).
// A moment listed under "moments" is answered with a reward popup of that
// content and quantity; others get no answer. The swarm's moment (the
// "moment" under "swarm") is answered only as a running swarm's score report
// (a value above 0), which ends the swarm: reported at any other time it
// earns nothing. With "offered_by" the reward popup of that moment offers
// the player to join a swarm; without it the package starts one as the
// game's session starts (it lasts until the game reports its score moment).
// Without a "moment" under "swarm" no swarm is started.
// Without the file every placement fills, no ad offers anything and videos
// are offered.

#include <map>
#include <string>

#include "NuvString.h"

class NuvSandboxAdConfig {
public:
    enum Fill { FILL, NO_FILL, FILL_ERROR };
    // What an interstitial offers besides itself.
    enum Offer { OFFER_NONE, OFFER_REWARD, OFFER_PURCHASE };
    struct Moment {
        NuvString content;
        int quantity = 0;
    };

    static constexpr const char* kPath = "sandbox/ads_config.json";

    void Load();
    Fill GetFill(const NuvString& placement) const;
    Offer GetOffer(const NuvString& placement) const;
    // Whether the moment is the swarm's own (answered only as its score).
    bool IsSwarmMoment(const NuvString& momentId) const;

    float loadSeconds = 0.5f;
    float closeAfterSeconds = 3.0f;
    Fill defaultFill = FILL;
    std::map<std::string, Fill> placements;
    std::map<std::string, Offer> placementOffers;
    NuvString rewardName;  // an ad's reward ("reward_tears")
    int rewardQuantity = 0;
    NuvString purchaseProduct;  // the product an ad sells
    std::map<std::string, Moment> moments;
    NuvString swarmMoment;  // empty: no swarm is started
    // The moment whose reward popup offers the swarm; empty: the swarm
    // starts with the session.
    NuvString swarmOfferedBy;
    bool videoOffers = true;
    float offerSeconds = 0.5f;
    float playSeconds = 4.0f;
};

// What the packages draw their pages with: a full-screen window of the game
// that the game registers. Without one a page is shown only as state, and
// tests close it through the packages.
struct NuvSandboxAdPage {
    enum Kind { KIND_INTERSTITIAL, KIND_REWARD_POPUP, KIND_VIDEO };
    // What the page offers the player besides itself: an ad's reward to
    // collect or product to buy, or a reward popup's swarm to join.
    enum Offer { OFFER_NONE, OFFER_REWARD, OFFER_PURCHASE, OFFER_SWARM };
    Kind kind = KIND_INTERSTITIAL;
    NuvString placement;
    // An interstitial's count-down, a popup's wait before its close button
    // appears, or the video's length. Interstitials and videos close
    // themselves when their seconds run out.
    float seconds = 3.0f;
    Offer offer = OFFER_NONE;
    // The reward's name, the product's id or the swarm's moment.
    NuvString offerItem;
    // The reward's quantity, or the coins the swarm's score earns.
    int offerQuantity = 0;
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
