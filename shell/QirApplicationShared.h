#pragma once
// What the application's start-up, frame, life-cycle and shutdown files share:
// the memory layer's phase tags, the developer log switch and the outside
// pages.

#include <memory>

#include "HuxNewsWrapper.h"
#include "QirCrossPromo.h"
#include "QirMoreGames.h"
#include "QirPlayerServicesView.h"

namespace qirapp {

// Phase tags of the memory layer's scoped value.
enum {
    TAG_INITIALISE = 13,
    TAG_POST_INITIALISE = 14,
    TAG_INITIALISE_RENDERER = 15,
    TAG_INITIALISE_INPUT = 16,
    TAG_INITIALISE_REACHABILITY = 17,
    TAG_SETUP_GAME = 18,
    TAG_TWITTER = 19,
    TAG_UPDATE = 20,
    TAG_TICK = 21,
    TAG_RENDER = 22,
    TAG_LATE_UPDATE = 23,
};

// Whether the developer switch opened the log.
extern bool g_developerLog;

// The outside pages: news, more games, cross-promotion, and the player
// services' own views (post-initialisation to shutdown).
struct OutsidePages {
    std::unique_ptr<HuxNewsWrapper> news;
    std::unique_ptr<QirMoreGames> moreGames;
    std::unique_ptr<QirCrossPromo> crossPromo;
    std::unique_ptr<QirPlayerServicesView> playerServicesView;
};
extern OutsidePages g_outsidePages;

}  // namespace qirapp
