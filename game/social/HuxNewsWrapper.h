#pragma once
// The game's door to the publisher's news feed: made by the application and
// kept for the life of the program. At creation the badge takes the archived
// count of new items and the feed is pulled, which counts the items new
// since the page was last read; the page pulls it again as it opens. The
// badge is drawn again, on the news button's corner, whenever the main menu
// becomes the current window.
//
//     HuxNewsWrapper news(hub);
//     news.ShowNewsFeed();   // GAOpenHuxNewsFeed, with a network

#include "NuvString.h"

class NuvUINode;
class QirEventsManager;

class HuxNewsWrapper {
public:
    // feedUrl: the feed document's address (empty: the publisher's).
    explicit HuxNewsWrapper(QirEventsManager* hub, const NuvString& feedUrl = NuvString());
    virtual ~HuxNewsWrapper();
    HuxNewsWrapper(const HuxNewsWrapper&) = delete;
    HuxNewsWrapper& operator=(const HuxNewsWrapper&) = delete;

    void ShowNewsFeed();
    // The application's wrapper, or null.
    static HuxNewsWrapper* Get();
    // "HuxNewsFeedClose" and "HuxNewsFeedOpenItem" for the page's buttons.
    static void RegisterLuaFunctions();

private:
    void OnCurrentWindowChanged(const NuvUINode* root);

    QirEventsManager* m_hub;
    NuvString m_feedUrl;
};
