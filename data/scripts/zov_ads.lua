-- The ad page's buttons (ui/ad_page.xml): the close button once its count has
-- run out, a tap on the ad itself, and the button of what the page offers
-- (a reward to collect, a product to buy, a swarm to join).
function ZovAdClose(node, values)
    GAAdPageClose()
end

function ZovAdTap(node, values)
    GAAdPageTap()
end

function ZovAdOffer(node, values)
    GAAdPageOffer()
end

-- The game-end interstitial has closed: on to the goals screen.
ResultsCommunity = ResultsCommunity or {}

function ResultsCommunity.OnIntersitialFinished(node, values)
    ZovGoToGoals()
end
