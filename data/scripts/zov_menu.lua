-- The menu buttons of the game: play, open the store, pick a world or follow
-- the banner from the main menu, go on from a wish's results (the next wish,
-- or the end of the game after the third), and answer the continue offer. The
-- buttons name them in their "onclick" property (ui/main_menu.xml,
-- ui/world_select.xml, ui/popup_buy_*_world.xml, ui/results_wish.xml,
-- ui/game_continue.xml); windows name their opening in "onwindowenter".

function ZovMenuPlay(node, values)
    GAStartGame()
end

function ZovMenuStore(node, values)
    GASetFlowNode("StoreLoadingFlowNode")
end

function ZovMenuBanner(node, values)
    GABannerButtonClicked()
end

function ZovMenuNext(node, values)
    if GACanContinueGame() then
        GAContinueGame()
    else
        GAGoToGoalScreen()
        GAExitGame()
    end
end

-- The results of a wish open with the wish's end transition.
function ZovResultsEnter(node, values)
    GAStartWishEndAnimation()
end

function ZovMenuContinueYes(node, values)
    GAContinueYes()
end

function ZovMenuContinueNo(node, values)
    GAContinueNo()
end

-- World select: the camera pans up to the planets; a world that is open is
-- played next, a locked one offers its unlock popup.
function ZovMenuWorlds(node, values)
    GAShowWorldSelectScreen()
end

-- The world buttons show over their planets once the camera's pan up (one
-- second) has brought the planets into view.
function ZovWorldSelectEnter(node, values)
    UISetTimer("world_select_pan", node, 1.0)
end

function ZovWorldSelectPanned(node, values)
    GAWorldSelectFadeIn()
end

function ZovWorldSelectBack(node, values)
    GAWorldSelectFadeOut()
end

local function ZovPickWorld(name, index, unlockId)
    if unlockId == nil or GAIsUnlockableUnlocked(unlockId) then
        GAChangeLevel(index)
    else
        GAShowUnlockWorldPopup(name)
    end
end

function ZovWorldSky(node, values)
    ZovPickWorld("sky_world", 0, nil)
end

function ZovWorldIce(node, values)
    ZovPickWorld("ice_world", 1, "iceworld")
end

function ZovWorldLava(node, values)
    ZovPickWorld("lava_world", 2, "lavaworld")
end

function ZovWorldBuyIce(node, values)
    GAUnlockWorld("ice_world")
end

function ZovWorldBuyLava(node, values)
    GAUnlockWorld("lava_world")
end

function ZovForegroundClose(node, values)
    UIClearForegroundWindow()
end

function ZovPopupClose(node, values)
    UIClearNotificationWindow()
end

function ZovCurrencyPopupClose(node, values)
    GAHideBuyCurrencyPopup()
end

-- The button of a popup built from the definitions file: dismisses the popup
-- on top.
function ZovPopupDismiss(node, values)
    local popup = UIGetCurrentActivePopUp()
    if popup then
        UIDismissPopUpByName(popup.name)
    end
end
