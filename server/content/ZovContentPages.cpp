/*
 * Builds the news feed, the article, promotion and more-games pages and the store addresses as
 * strings from constant tables. Items are numbered from 1 by their place in a table, and a number
 * or code that is not in it gives an empty string, which the caller has to treat as not found. The
 * language goes through Language first; the other functions take its result, pick the matching
 * text and carry it on in their links. Text passes through Element or Html, which escape it, so
 * the tables hold plain text without markup.
 */
#include "ZovContentPages.h"

#include <cctype>
#include <vector>

#include "NuvString.h"

namespace {

// One text in each of the languages the content is written in.
struct Words {
    const char* en;
    const char* fr;
    const char* de;
};

// Any language other than "fr" and "de" falls back to English, so a text is always found. A
// further language needs a field in Words, a line here and one in Language.
const char* In(const Words& words, const std::string& language) {
    if (language == "fr") return words.fr;
    if (language == "de") return words.de;
    return words.en;
}

struct Article {
    Words title;
    Words description;
    Words date;
    // The banner draws the first letter or digit in this text. It must not be empty, since an
    // empty glyph is also the sign that no such article exists and its banner would not be served.
    const char* glyph;
};

// Newest first, as the feed lists them.
constexpr Article kNews[] = {
    {{"Friends on the board", "Tes amis au classement", "Freunde in der Bestenliste"},
     {"Connect on the leaderboard's Friends tab and see how your friends' best runs stand against yours. "
      "Their pictures come along.",
      "Connecte-toi dans l'onglet Amis du classement et compare tes meilleures courses à celles de tes amis.",
      "Verbinde dich im Tab Freunde der Bestenliste und vergleiche deine besten Läufe mit denen deiner "
      "Freunde."},
     {"12 March", "12 mars", "12. März"},
     "F"},
    {{"A goal for everybody", "Un objectif pour tous", "Ein Ziel für alle"},
     {"The daily goal asks something of you alone; the community goal counts what every runner does "
      "together. "
      "The main menu shows how close it is.",
      "L'objectif du jour ne dépend que de toi ; l'objectif commun compte ce que font tous les coureurs "
      "ensemble.",
      "Das Tagesziel gilt nur dir; das Gemeinschaftsziel zählt, was alle Läufer zusammen schaffen."},
     {"5 March", "5 mars", "5. März"},
     "G"},
    {{"Two teams, one day", "Deux équipes, un jour", "Zwei Teams, ein Tag"},
     {"Pick a team and every run of the daily level adds to its total. When the day ends, everyone who took "
      "part is rewarded.",
      "Choisis une équipe : chaque course du niveau du jour s'ajoute à son total. À la fin, chaque "
      "participant est récompensé.",
      "Wähle ein Team: Jeder Lauf im Tageslevel zählt zu seiner Summe. Am Ende bekommen alle Teilnehmer eine "
      "Belohnung."},
     {"26 February", "26 février", "26. Februar"},
     "T"},
    {{"A new level every day", "Un nouveau niveau chaque jour", "Jeden Tag ein neues Level"},
     {"Each day brings a level of its own, the same for every runner. Learn it, beat your best and climb the "
      "board before midnight.",
      "Chaque jour, un niveau à lui, le même pour tous. Apprends-le, bats ton record et grimpe au classement "
      "avant minuit.",
      "Jeden Tag ein eigenes Level, für alle gleich. Lerne es, schlag deinen Rekord und klettere vor "
      "Mitternacht nach oben."},
     {"19 February", "19 février", "19. Februar"},
     "D"},
};

// Written in English only, unlike the news. linkPath starts with a slash and is appended to the
// server's base address.
struct Promotion {
    const char* title;
    const char* text;
    const char* linkText;
    const char* linkPath;
};

// The paths name articles by their place in kNews: "/news/4" is the fourth entry, the one about
// daily levels. Putting a new article at the top of kNews moves the others down by one, so these
// paths have to be moved along with it.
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
    // Compared exactly, case included. It names the game in "/itunes/<code>", in the store address
    // and as the asking game, so it must be unique in the table and fit in a path as it is.
    const char* code;
    const char* name;
    Words text;
};

constexpr StudioGame kGames[] = {
    {"zov2",
     "Zovrun 2",
     {"Gallop, jump and dash a flying unicorn through three worlds, with a new level every day.",
      "Galope, saute et fonce avec une licorne volante à travers trois mondes, avec un nouveau niveau chaque "
      "jour.",
      "Galoppiere, springe und sprinte mit einem fliegenden Einhorn durch drei Welten, jeden Tag mit einem "
      "neuen Level."}},
    {"zov1",
     "Zovrun",
     {"Where the gallop began: one unicorn, one endless night sky and every star to collect.",
      "Là où tout a commencé, avec une licorne, un ciel nocturne sans fin et toutes les étoiles à attraper.",
      "Hier begann der Galopp, mit einem Einhorn, einem endlosen Nachthimmel und allen Sternen zum "
      "Sammeln."}},
    {"qlm",
     "Quillmere",
     {"Fold paper boats and steer them down the canals of a town drawn in ink.",
      "Plie des bateaux en papier et guide-les sur les canaux d'une ville dessinée à l'encre.",
      "Falte Papierboote und steuere sie durch die Kanäle einer mit Tinte gezeichneten Stadt."}},
    {"twl",
     "Tarnwick Lanterns",
     {"Light the lanterns of a sleepy village before the fog rolls in.",
      "Allume les lanternes d'un village endormi avant l'arrivée du brouillard.",
      "Zünde die Laternen eines verschlafenen Dorfs an, bevor der Nebel aufzieht."}},
};

constexpr Words kMoreGames = {"More games", "Plus de jeux", "Mehr Spiele"};
// Between a game's name and its text.
constexpr Words kNameSeparator = {": ", " : ", ": "};

// Counted from the table itself, so an added entry is served without changing a number elsewhere.
constexpr int kNewsCount = int(sizeof kNews / sizeof kNews[0]);
constexpr int kPromotionCount = int(sizeof kPromotions / sizeof kPromotions[0]);

// Only the text is escaped; name goes into both tags as it stands and has to be a plain tag name
// from the code.
std::string Element(const char* name, const std::string& text) {
    return std::string("<") + name + ">" + NuvEscapeMarkup(text) + "</" + name + ">";
}

// Lays out the title, then all paragraphs, then all links, each in a paragraph of its own. Titles,
// paragraphs, link texts and addresses are escaped here, so callers pass them raw; escaping them
// beforehand would show the escapes on the page. The language is written unescaped and must be one
// of Language's codes.
std::string Html(const std::string& title, const std::vector<std::string>& paragraphs,
                 const std::vector<std::pair<std::string, std::string>>& links,
                 const std::string& language = "en") {
    std::string html = "<!DOCTYPE html>\n<html lang=\"" + language + "\"><head><meta charset=\"utf-8\">" +
                       Element("title", title) + "</head>\n<body>" + Element("h1", title) + "\n";
    for (const std::string& paragraph : paragraphs) html += Element("p", paragraph) + "\n";
    for (const auto& [text, address] : links)
        html += "<p><a href=\"" + NuvEscapeMarkup(address) + "\">" + NuvEscapeMarkup(text) + "</a></p>\n";
    return html + "</body></html>\n";
}

// The query a page's own links carry to stay in its language ("" in English).
std::string LanguageQuery(const std::string& language) {
    return language == "en" ? std::string() : "?lang=" + language;
}

}  // namespace

const char* ZovContentPages::Language(const std::string& asked) {
    // Two letters must stand alone or be followed by '-' or '_': "fr-CA" passes, while "french"
    // and "f" give English. The size is tested first, so asked[2] is read only when it exists.
    if (asked.size() < 2 || (asked.size() > 2 && asked[2] != '-' && asked[2] != '_')) return "en";
    // The casts matter because tolower is undefined for negative values, which a plain char can
    // hold for bytes outside ASCII.
    const std::string code{char(std::tolower((unsigned char)asked[0])),
                           char(std::tolower((unsigned char)asked[1]))};
    // Returns literals and not the local code, so the pointer stays valid for as long as the
    // program runs.
    if (code == "fr") return "fr";
    if (code == "de") return "de";
    return "en";
}

int ZovContentPages::NewsCount() {
    return kNewsCount;
}

int ZovContentPages::PromotionCount() {
    return kPromotionCount;
}

// In a property list's dict each key is followed directly by its value, so every pair is added in
// one go; a key added without its string would shift all that follow.
std::string ZovContentPages::NewsFeed(const std::string& language) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n<dict>\n";
    // An English feed is the document it has always been.
    if (language != "en") xml += Element("key", "language") + Element("string", language) + "\n";
    xml += "<key>items</key>\n<array>\n";
    // n is the public number, from 1, used in the item's links; its entry is one lower in the
    // table.
    for (int n = 1; n <= kNewsCount; ++n) {
        const Article& article = kNews[n - 1];
        xml += "<dict>";
        xml += Element("key", "title") + Element("string", In(article.title, language));
        xml += Element("key", "description") + Element("string", In(article.description, language));
        xml += Element("key", "date") + Element("string", In(article.date, language));
        // Links relative to the feed: the same item whatever address the
        // server answers at (the game's own one takes a free port each start).
        xml += Element("key", "image") + Element("string", "/news/pictures/" + std::to_string(n) + ".png");
        // The second item reads "/news/2" in English and "/news/2?lang=fr" in French, so the
        // article opens in the feed's language.
        xml +=
            Element("key", "url") + Element("string", "/news/" + std::to_string(n) + LanguageQuery(language));
        xml += Element("key", "apps") + Element("string", "zov2");
        xml += "</dict>\n";
    }
    return xml + "</array>\n</dict>\n</plist>\n";
}

std::string ZovContentPages::NewsGlyph(int n) {
    // Tests the range before indexing, and the "" for other numbers doubles as the test for
    // whether an item exists.
    return n >= 1 && n <= kNewsCount ? kNews[n - 1].glyph : "";
}

std::string ZovContentPages::NewsPage(const std::string& base, int n, const std::string& language) {
    if (n < 1 || n > kNewsCount) return std::string();
    const Article& article = kNews[n - 1];
    return Html(In(article.title, language), {In(article.date, language), In(article.description, language)},
                {{In(kMoreGames, language), base + "/moregames/ios" + LanguageQuery(language)}}, language);
}

int ZovContentPages::NextPromotion(int lastId) {
    // A negative lastId would give a negative remainder and an id below 1: -2 % 3 + 1 is -1.
    if (lastId < 0) lastId = 0;
    // The remainder turns any number into a valid id, even one from a time with more promotions:
    // with three of them, 0 gives 1, 2 gives 3, 3 gives 1 and 7 gives 2.
    return lastId % kPromotionCount + 1;
}

std::string ZovContentPages::PromotionPage(const std::string& base, int id) {
    if (id < 1 || id > kPromotionCount) return std::string();
    const Promotion& promotion = kPromotions[id - 1];
    // Leaves the language at its default, "en", to match the promotions' English texts.
    return Html(promotion.title, {promotion.text}, {{promotion.linkText, base + promotion.linkPath}});
}

std::string ZovContentPages::StorePage(const std::string& storeHost, const std::string& code) {
    // The address is built only for a code found in the table, so no other text from a request
    // gets into it.
    for (const StudioGame& game : kGames)
        if (code == game.code) return "https://" + storeHost + "/app/" + code;
    return std::string();
}

std::string ZovContentPages::MoreGamesPage(const std::string& base, const std::string& askingGame,
                                           const std::string& language) {
    std::vector<std::string> paragraphs;
    std::vector<std::pair<std::string, std::string>> links;
    for (const StudioGame& game : kGames) {
        // An asking game that is not in the table leaves nothing out, and all four games are
        // listed; "zov2" leaves three.
        if (askingGame == game.code) continue;
        paragraphs.push_back(std::string(game.name) + In(kNameSeparator, language) + In(game.text, language));
        // Links to this server's redirect and not to the store, so the page needs no store host;
        // StorePage supplies it when the link is followed.
        links.emplace_back(game.name, base + "/itunes/" + game.code);
    }
    return Html(In(kMoreGames, language), paragraphs, links, language);
}
