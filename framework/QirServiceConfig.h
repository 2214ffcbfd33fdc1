#pragma once
// Addresses and identifiers of the outside services the game talks to. Every
// host name and service identifier lives here and nowhere else; the managers
// that reach a service take its value from this header. The game's own
// server (the online services, the community backend, cross-promotion, more
// games, the news feed and friends' pictures) is named by the service
// settings instead: QirServiceEndpoints.

// Path of the more-games page on the game's server, filled with the game's
// short code.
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

// Outside pages the menus open: the publisher's mobile games page, its and
// the studio's social pages (a native profile link tried first, then the web
// page), the publisher's news feed document and the host of the platform's
// store pages (a link redirected there leaves the game).
#define QIR_PUBLISHER_GAMES_PAGE "https://publisher.zovrun-services.example/mobile"
#define QIR_PUBLISHER_SOCIAL_PROFILE "fb://profile/118224360957341"
#define QIR_PUBLISHER_SOCIAL_PAGE "https://social.zovrun-services.example/publisher"
#define QIR_STUDIO_SOCIAL_PROFILE "fb://profile/240519887314626"
#define QIR_STUDIO_SOCIAL_PAGE "https://social.zovrun-services.example/studio"
#define QIR_PUBLISHER_SHORT_MESSAGE_PAGE "https://short.zovrun-services.example/publisher"
#define QIR_STUDIO_SHORT_MESSAGE_PAGE "https://short.zovrun-services.example/studio"
#define QIR_NEWS_FEED_ADDRESS "https://publisher.zovrun-services.example/mobile/tools/feeds/news.plist"
// The news feed's path on the game's server.
#define QIR_NEWS_FEED_PATH "/mobile/tools/feeds/news.plist"
// The store's product list on the game's server.
#define QIR_PRODUCT_LIST_PATH "/catalogue_6.0/staticProductList.json"
#define QIR_STORE_WEB_HOST "apps.zovrun-services.example"
