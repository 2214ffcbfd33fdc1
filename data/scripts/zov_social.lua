-- The outside pages and social buttons: the main menu's news, more-games,
-- like and follow buttons (ui/main_menu.xml), the web page over the game
-- (ui/web_page.xml) and the news page (ui/news_feed.xml).

function ZovMenuNews(node, values)
    GAOpenHuxNewsFeed()
end

function ZovMenuMoreGames(node, values)
    GADisplayMoreGames()
end

-- The like and follow buttons say when the player has already liked or
-- followed (and been paid for it); a tap opens the page again either way.
function ZovSocialMenuEnter(node, values)
    local like = node:GetFirstChildWithTag("LikeLabel")
    local follow = node:GetFirstChildWithTag("FollowLabel")
    if like then like.text_string = IsFacebookLiked() and "[ID_SOCIAL_LIKED]" or "[ID_SOCIAL_LIKE]" end
    if follow then
        follow.text_string = IsTwitterLiked() and "[ID_SOCIAL_FOLLOWED]" or "[ID_SOCIAL_FOLLOW]"
    end
    if like then UIAutosizeTextNodeRecursive(like) end
    if follow then UIAutosizeTextNodeRecursive(follow) end
end

function ZovMenuLike(node, values)
    FBLike()
    ZovSocialMenuEnter(UIGetCurrentWindow(), values)
end

function ZovMenuFollow(node, values)
    TWFollowHux()
    ZovSocialMenuEnter(UIGetCurrentWindow(), values)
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

-- A news item's page opens in the desktop's browser; the player is told
-- whether it did.
function ZovNewsLearnMore(node, values)
    local opened = HuxNewsFeedOpenItem(UINodeGetPropertyInt(node, "index"))
    UILaunchPopUpByName(opened and "popup_link_opened" or "popup_link_failed")
end

-- The player services' own view (ui/player_services_view.xml): Done, or
-- Escape, closes it.
function ZovPlayerServicesDone(node, values)
    PlayerServicesViewDone()
end
