-- The makers' popup (ui/popup_upsell.xml): after a few games the main menu
-- asks the player to like or follow the game's makers, or to look at their
-- other games and the publisher's. The profile counts the games since it was
-- last shown and keeps how many games to wait; "not now" doubles the wait
-- (up to kUpsellLongestDelay games).

ZovUpsell = { gamesSeen = nil }

local kUpsellLongestDelay = 24

-- Counts the games finished since the menu last opened (from the profile's
-- games played; the first menu of a start only takes note).
function ZovUpsellCountGames()
    local played = GAGetProfileInt("games_played")
    if ZovUpsell.gamesSeen ~= nil and played > ZovUpsell.gamesSeen then
        SetGamesSinceUpsellShown(GetGamesSinceUpsellShown() + played - ZovUpsell.gamesSeen)
    end
    ZovUpsell.gamesSeen = played
end

-- On the main menu's opening, with no other popup queued: queues the popup
-- once enough games were played. True when it was queued.
function ZovUpsellQueue()
    if GetGamesSinceUpsellShown() < GetUpsellGameDelayCount() then return false end
    SetGamesSinceUpsellShown(0)
    GASaveProfile()
    -- A game has ended since the start, so the makers' promotion page may
    -- show: it waits until the popup is answered.
    GAPauseCrossPromo()
    UIQueueForegroundWindow("PopupUpsell")
    return true
end

function ZovUpsellEnter(node, values)
    UIAutosizeTextNodeRecursive(node)
end

-- Each answer closes the popup before its page or sheet opens over the menu.
local function ZovUpsellDone()
    GAPopupCloseSound()
    UIClearForegroundWindow()
    GAResumeCrossPromo()
end

function ZovUpsellLike(node, values)
    ZovUpsellDone()
    QuenloFBLike()
end

function ZovUpsellFollow(node, values)
    ZovUpsellDone()
    TWFollowQuenlo()
end

function ZovUpsellMoreGames(node, values)
    ZovUpsellDone()
    GAOpenQuenloMoreGames()
end

function ZovUpsellPublisher(node, values)
    ZovUpsellDone()
    GAOpenHux()
end

function ZovUpsellClose(node, values)
    SetUpsellGameDelayCount(math.min(GetUpsellGameDelayCount() * 2, kUpsellLongestDelay))
    GASaveProfile()
    ZovUpsellDone()
end
