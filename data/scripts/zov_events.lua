-- The game's events that the menu scripts follow through the event hub's
-- binders (QirApplication.EventsManager): each names a function here, called
-- with the event's arguments when it fires.

-- A game begins (PLAY, a restart from the pause menu): the day's level is
-- being played, so the main menu's community panel stops marking it new.
function ZovOnGameStarted()
    if not GAIsDailyLevelViewed() then
        GASetDailyLevelViewed(true)
    end
end

-- A product bought (coins, gems, the fourth wish, the coin doubler...): the
-- currency popup's rows show what is owned now, and every status bar on
-- screen the new coins and gems.
function ZovOnProductPurchased(product)
    local popup = UIGetCurrentNotificationWindow()
    if popup and UINodeGetProperty(popup, "populated_by") == "popup_currency_populator" then
        UIRefreshPopulatedNode(popup)
    end
    GAUpdateStatusBar()
end

local events = QirApplication.EventsManager
if events then
    events.GameStarted:Add("ZovOnGameStarted")
    events.ProductPurchased:Add("ZovOnProductPurchased")
end
