#pragma once
// Addresses and identifiers of the outside services the game talks to. Every
// host name and service identifier lives here and nowhere else; the managers
// that reach a service take its value from this header.

// Base address of the online-services API server (the online manager's
// requests are made relative to it).
#define QIR_ONLINE_SERVICES_BASE_ADDRESS "https://api.zovrun-services.example"

// Plain-HTTP address of the cross-promotion web server; the more-games page
// is this address followed by QIR_MORE_GAMES_PAGE_PATTERN.
#define QIR_CROSS_PROMO_SERVER_ADDRESS "http://promo.zovrun-services.example"

// Path of the more-games page, filled with the game's short code.
#define QIR_MORE_GAMES_PAGE_PATTERN "/moregames/ios?games[]=%s"

// The social network's application identifier (a 15-digit decimal text).
#define QIR_SOCIAL_APPLICATION_ID "381946205718364"

// The game's short code, which the online services know it by.
#define QIR_SERVICE_SHORT_CODE "zov2"

// The studio's plain-HTTP link host; the game's store page is this address
// followed by "/itunes/" and the short code.
#define QIR_STUDIO_LINK_ADDRESS "http://links.zovrun-services.example"

// The page where players rate the game (opened when they accept the rating
// popup).
#define QIR_RATE_GAME_ADDRESS "https://zovrun-services.example/rate/zov2"
