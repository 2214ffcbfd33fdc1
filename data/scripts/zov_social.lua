-- The outside pages and social buttons: the main menu's news, more-games,
-- like and follow buttons (ui/main_menu.xml), the web page over the game
-- (ui/web_page.xml) and the news page (ui/news_feed.xml).

function ZovMenuNews(node, values)
    GAOpenHuxNewsFeed()
end

function ZovMenuMoreGames(node, values)
    GADisplayMoreGames()
end

function ZovMenuLike(node, values)
    FBLike()
end

function ZovMenuFollow(node, values)
    TWFollowHux()
end

function ZovWebPageClose(node, values)
    QirWebViewClose()
end

function ZovWebPageLink0(node, values)
    QirWebViewOpenLink(0)
end

function ZovWebPageLink1(node, values)
    QirWebViewOpenLink(1)
end

function ZovWebPageLink2(node, values)
    QirWebViewOpenLink(2)
end

function ZovNewsClose(node, values)
    HuxNewsFeedClose()
end

function ZovNewsLearnMore(node, values)
    HuxNewsFeedOpenItem(UINodeGetPropertyInt(node, "index"))
end
