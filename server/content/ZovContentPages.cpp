#include "ZovContentPages.h"

#include <vector>

#include "NuvString.h"

namespace {

struct Article {
    const char* title;
    const char* description;
    const char* date;
    const char* glyph;
};

// Newest first, as the feed lists them.
constexpr Article kNews[] = {
    {"Friends on the board",
     "Connect on the leaderboard's Friends tab and see how your friends' best runs stand against yours. "
     "Their pictures come along.",
     "12 March", "F"},
    {"A goal for everybody",
     "The daily goal asks something of you alone; the community goal counts what every runner does together. "
     "The main menu shows how close it is.",
     "5 March", "G"},
    {"Two teams, one day",
     "Pick a team and every run of the daily level adds to its total. When the day ends the winners are "
     "named, and everyone who took part collects a reward.",
     "26 February", "T"},
    {"A new level every day",
     "Each day brings a level of its own, the same for every runner. Learn it, beat your best and climb the "
     "board before midnight.",
     "19 February", "D"},
};

struct Promotion {
    const char* title;
    const char* text;
    const char* linkText;
    const char* linkPath;
};

constexpr Promotion kPromotions[] = {
    {"Today's level is waiting", "A new daily level is up. Your team needs your score before the day ends.",
     "Read about daily levels", "/news/4"},
    {"Bring your friends",
     "Runs are better with rivals you know. Connect on the Friends tab and invite them along.",
     "Read about friends", "/news/1"},
    {"The community goal",
     "Everybody's runs count towards the community goal. Every coin and every metre helps.",
     "Read about goals", "/news/2"},
};

// The studio's games the more-games page lists (the asking game left out);
// each links to its store page by its short code.
struct StudioGame {
    const char* code;
    const char* name;
    const char* text;
};

constexpr StudioGame kGames[] = {
    {"zov2", "Zovrun 2",
     "Gallop, jump and dash a flying unicorn through three worlds, with a new level every day."},
    {"zov1", "Zovrun",
     "Where the gallop began: one unicorn, one endless night sky and every star to collect."},
    {"qlm", "Quillmere", "Fold paper boats and steer them down the canals of a town drawn in ink."},
    {"twl", "Tarnwick Lanterns", "Light the lanterns of a sleepy village before the fog rolls in."},
};

constexpr int kNewsCount = int(sizeof kNews / sizeof kNews[0]);
constexpr int kPromotionCount = int(sizeof kPromotions / sizeof kPromotions[0]);

std::string Element(const char* name, const std::string& text) {
    return std::string("<") + name + ">" + NuvEscapeMarkup(text) + "</" + name + ">";
}

std::string Html(const std::string& title, const std::vector<std::string>& paragraphs,
                 const std::vector<std::pair<std::string, std::string>>& links) {
    std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">" + Element("title", title) +
                       "</head>\n<body>" + Element("h1", title) + "\n";
    for (const std::string& paragraph : paragraphs) html += Element("p", paragraph) + "\n";
    for (const auto& [text, address] : links)
        html += "<p><a href=\"" + NuvEscapeMarkup(address) + "\">" + NuvEscapeMarkup(text) + "</a></p>\n";
    return html + "</body></html>\n";
}

}  // namespace

int ZovContentPages::NewsCount() {
    return kNewsCount;
}

int ZovContentPages::PromotionCount() {
    return kPromotionCount;
}

std::string ZovContentPages::NewsFeed(const std::string& base) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n<dict>\n<key>items</key>\n<array>\n";
    for (int n = 1; n <= kNewsCount; ++n) {
        const Article& article = kNews[n - 1];
        xml += "<dict>";
        xml += Element("key", "title") + Element("string", article.title);
        xml += Element("key", "description") + Element("string", article.description);
        xml += Element("key", "date") + Element("string", article.date);
        xml += Element("key", "image") +
               Element("string", base + "/news/pictures/" + std::to_string(n) + ".png");
        xml += Element("key", "url") + Element("string", base + "/news/" + std::to_string(n));
        xml += Element("key", "apps") + Element("string", "zov2");
        xml += "</dict>\n";
    }
    return xml + "</array>\n</dict>\n</plist>\n";
}

std::string ZovContentPages::NewsGlyph(int n) {
    return n >= 1 && n <= kNewsCount ? kNews[n - 1].glyph : "";
}

std::string ZovContentPages::NewsPage(const std::string& base, int n) {
    if (n < 1 || n > kNewsCount) return std::string();
    const Article& article = kNews[n - 1];
    return Html(article.title, {article.date, article.description},
                {{"More games", base + "/moregames/ios"}});
}

int ZovContentPages::NextPromotion(int lastId) {
    if (lastId < 0) lastId = 0;
    return lastId % kPromotionCount + 1;
}

std::string ZovContentPages::PromotionPage(const std::string& base, int id) {
    if (id < 1 || id > kPromotionCount) return std::string();
    const Promotion& promotion = kPromotions[id - 1];
    return Html(promotion.title, {promotion.text}, {{promotion.linkText, base + promotion.linkPath}});
}

std::string ZovContentPages::MoreGamesPage(const std::string& base, const std::string& askingGame) {
    std::vector<std::string> paragraphs;
    std::vector<std::pair<std::string, std::string>> links;
    for (const StudioGame& game : kGames) {
        if (askingGame == game.code) continue;
        paragraphs.push_back(std::string(game.name) + ": " + game.text);
        links.emplace_back(game.name, base + "/itunes/" + game.code);
    }
    return Html("More games", paragraphs, links);
}
