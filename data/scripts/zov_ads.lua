-- The ad page's buttons (ui/ad_page.xml): the close button once its count has
-- run out, and a tap on the ad itself.
function ZovAdClose(node, values)
    GAAdPageClose()
end

function ZovAdTap(node, values)
    GAAdPageTap()
end

-- The game-end interstitial has closed: on to the goals screen.
ResultsCommunity = ResultsCommunity or {}

function ResultsCommunity.OnIntersitialFinished(node, values)
    ZovGoToGoals()
end
