// The documents of the content the game fetches: the news feed (an XML
// property list), its articles, the cross-promotion answer and pages and the
// more-games page. The texts are this server's own; addresses in them start
// with the server's base address (the news feed's are paths on it). No state: the same input, the same bytes.
// News, articles and the more-games page come in English, French or German:
// the language a request asks ("lang"), English when it asks none or another.
//
//     const char* lang = ZovContentPages::Language(query["lang"]);  // "fr"
//     std::string plist = ZovContentPages::NewsFeed(lang);
//     int id = ZovContentPages::NextPromotion(lastId);
#pragma once

#include <string>

namespace ZovContentPages {

// "en", "fr" or "de" for an asked language ("fr", "FR", "fr-CA", "de_AT");
// "en" for anything else, an empty one included.
const char* Language(const std::string& asked);

int NewsCount();
int PromotionCount();

// The feed: "language" and "items" with title, description, date, image, url
// and apps. The items' links are paths on this server (relative to the
// feed's address) and carry the language unless it is English.
std::string NewsFeed(const std::string& language = "en");
// The glyph drawn on news item n's banner (1..NewsCount()); "" outside.
std::string NewsGlyph(int n);
// The article page of news item n; "" outside 1..NewsCount().
std::string NewsPage(const std::string& base, int n, const std::string& language = "en");

// The promotion after lastId in the rotation (1..PromotionCount()): the one
// after the last the player closed, so that each visit shows another.
int NextPromotion(int lastId);
std::string PromotionPage(const std::string& base, int id);
// The studio's games but the asking one (its short code), each with its
// store link: the server's "/itunes/<code>", which redirects to the game's
// page on the store (StorePage).
std::string MoreGamesPage(const std::string& base, const std::string& askingGame,
                          const std::string& language = "en");
// The store page of the studio's game of that short code on the store's web
// host ("https://<host>/app/<code>"); "" for a code that is no game of the
// studio's.
std::string StorePage(const std::string& storeHost, const std::string& code);

}  // namespace ZovContentPages
