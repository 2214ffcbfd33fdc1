-- The menu buttons of the game: play, open the store, pick a world, watch the
-- credits or follow the banner from the main menu, go on from a wish's results (the next wish,
-- or the end of the game after the third), and answer the continue offer. The
-- buttons name them in their "onclick" property (ui/main_menu.xml,
-- ui/world_select.xml, ui/popup_buy_*_world.xml, ui/results_wish.xml,
-- ui/game_continue.xml); windows name their opening in "onwindowenter".
-- A player's actions in the menus reach analytics under "ui/<window>" with
-- the player's rank (the main menu), the wish in play (the pause menu) or
-- the rank and coins (the buy-coins buttons).

-- The main menu as it opens: its popups first (the world's, the daily
-- reward, else the makers' popup after a few games, scripts/zov_upsell.lua).
-- QUIT is a desktop's button.
function ZovMenuEnter(node, values)
    GAUpdateStatusBar()
    ZovMenuStoreMarks(node)
    -- The newest inbox message's banner, while it is current.
    local banner = node:GetFirstChildWithTag("adbanner_button")
    local image = node:GetFirstChildWithTag("banner_image")
    if banner and image then GAUpdateBannerButton(banner, image) end
    local quit = node:GetChildByContext("btn_quit")
    if quit then quit.visible = IsPC() end
    ZovUpsellCountGames()
    local queued = ZovMenuWorldEnter(node)
    if DRHasPendingReward() then
        UIQueueForegroundWindow("PopupDailyReward")
        queued = true
    end
    if not queued then queued = ZovUpsellQueue() end
    if queued then UIShowForegroundWindowQueueWindow() end
    -- A share prompt waiting since the last game or the menus' last change.
    if not queued then ZovViralityOffer("none") end
end

-- The splash (ui/splash_screen.xml): its star field is made as wide as the
-- screen and as tall as wide.
function ZovSplashEnter(node, values)
    GAResizeSplashScreen(node)
end

-- The worlds' names, by world index + 1.
local kWorldTitles = {"[ID_UI_SKY_WORLD]", "[ID_UI_ICE_WORLD]", "[ID_UI_LAVA_WORLD]"}

-- The menu's world as it opens: the current world's planet grows in at
-- the menu's top corner (ui/main_menu.xml places it). After a change of world the menu
-- names the world just reached. The first menu since the menus loaded (the
-- game's start, a change of world) plays the full intro and, once the
-- player has played a game, announces the music store (once in a profile's
-- life). True when a popup was queued.
function ZovMenuWorldEnter(node)
    GAShowChangeLevelOnAnim()
    local arrival = node:GetChildByContext("world_arrival")
    if GAShouldShowWorldSelect() then
        GASetShouldShowWorldSelect(false)
        if arrival then
            arrival.text_string = kWorldTitles[GAGetCurrentLevel() + 1] or ""
            arrival.visible = true
            UIAutosizeTextNodeRecursive(arrival)
        end
    elseif arrival then
        arrival.visible = false
    end
    if not GAShouldShowFullIntro() then return false end
    GAClearShouldShowFullIntro()
    if not GAGetTutorialComplete() or GAGetProfileInt("games_played") < 1 then return false end
    GAQueueMusicStorePopup(true)
    return true
end

-- The daily reward (ui/popup_daily_reward.xml): its calendar and count-down
-- are filled as it opens; CLAIM pays the day's coins once and keeps them.
function ZovDailyRewardEnter(node, values)
    UIRefreshPopulatedNode(node)
    UINodeDepthFirstSearch(node, "ZovDailyRewardTimer")
end

-- Visits every node of the popup (true: go on into its children).
function ZovDailyRewardTimer(node, values)
    if UINodeGetProperty(node, "daily_reward_timer") == "1" then
        DRBindDailyRewardTimerNode(node)
    end
    return true
end

function ZovDailyRewardClaim(node, values)
    if DRHasPendingReward() then
        DRClaimReward()
        GASaveProfile()
        ZovCoinsToCounter(node)
    end
    GAUpdateStatusBar()
    UIClearForegroundWindow()
    ZovMenuStoreMarks(UIGetCurrentWindow())
end

-- Coins just paid on the main menu burst out where they were won and fly
-- to the menu's coin counter.
function ZovCoinsToCounter(from)
    if not from then return end
    GAAddEffectAtNode(from, "ui_ring_burst_expand")
    local counter = UIGetNode("RootMenuWindow/MainMenu/StatusBar/Currency")
    if counter then UIFXStartCoinTrailAnimation(from, counter) end
end

-- The interface's motion (ui/interface_animations.xml): windows slide in as they open
-- ("onwindowenter"), a pressed button gives and clicks (first in its
-- "onclick"), popups drop in with their opening sound and shrink away with
-- their closing one.
function ZovWindowIn(node, values)
    UIFXNodeRunNamedAnimation(node, "window_in")
end

function ZovPress(node, values)
    UIFXNodeRunNamedAnimation(node, "button_press")
    FMODPlaySoundEvent("ZOV2Audio/master/sfx/ui/button_click")
end

function ZovPopupOpen(node, values)
    GAPopupOpenSound()
    UIFXNodeRunNamedAnimation(node, "popup_open")
end

-- No promotion page over a game: it waits for the game's end, which lets
-- it show again. PLAY starts a game only from the main menu.
function ZovMenuPlay(node, values)
    if not GAIsOffered("start") then return end
    ANALogEventWithRank("ui/main_menu", "play", 1)
    GAPauseCrossPromo()
    GAStartGame()
end

-- The store button's marks (ui/main_menu.xml): NEW while a customisation
-- waits in the store unseen (leaving the store clears them,
-- scripts/zov_store.lua), and "!" while the player can buy a part (as the
-- main flow shows it when the menu opens).
function ZovMenuStoreMarks(node)
    local new = node:GetChildByContext("btn_store/new")
    local notice = node:GetChildByContext("btn_store/main_icon_notification")
    local anyNew = GAAnyNewCustomisations()
    if new then
        new.visible = anyNew
        if anyNew then UIAutosizeTextNodeRecursive(new) end
    end
    if notice then notice.visible = GACanAffordAnyCustomisation() end
end

function ZovMenuStore(node, values)
    ANALogEventWithRank("ui/main_menu", "store", 1)
    GASetFlowNode("StoreLoadingFlowNode")
end

-- The music store's announcement (ui/popup_morvessa.xml): its music button
-- opens the store at the music store (scripts/zov_store.lua), whose back
-- button then returns to the menu.
function ZovMusicStorePopupGo(node, values)
    UIClearForegroundWindow()
    ZovStoreOpenMusic = true
    GASetFlowNode("StoreLoadingFlowNode")
end

-- Leaving the game from the main menu (the application ends through its exit node).
function ZovMenuQuit(node, values)
    GAExitApp()
end

function ZovMenuCredits(node, values)
    ANALogEventWithRank("ui/main_menu", "credits", 1)
    GAStartCreditsSequence()
    UISetCurrentWindow("Credits")
end

-- The credits (ui/credits.xml) scroll from their start each time they open
-- and go back to the main menu when their last line has gone.
-- The credits start again from where the file places them, however far a
-- drag (their NuvUIInteractionPane) had moved them the last time.
ZovCredits = { home = nil }

function ZovCreditsEnter(node, values)
    local credits = UIGetNode("RootMenuWindow/Credits/pane/credits")
    if not credits then return end
    if ZovCredits.home == nil then
        ZovCredits.home = credits.position
    else
        credits.position = ZovCredits.home
    end
    credits:ResetCreditsDisplay()
end

function ZovCreditsEvent(node, values)
    if values.system_event == "credits_end" then
        ZovCreditsLeave(node, values)
        return true
    end
    return false
end

-- A tap on the credits, or Escape, leaves them before their end.
function ZovCreditsLeave(node, values)
    GAEndCreditsSequence()
    UISetCurrentWindow("MainMenu")
end

function ZovCreditsAction(node, values)
    if values.action_event == "ACTION_TYPE_BACK" then
        ZovCreditsLeave(node, values)
        return true
    end
    return false
end

function ZovMenuBanner(node, values)
    GABannerButtonClicked()
end

-- The next wish starts once the wish-start transition has closed over the
-- results (ZovResultsNextWish); a second tap meanwhile does nothing. NEXT
-- stops the results' count first; it goes on only from the results.
function ZovMenuNext(node, values)
    if ZovResults.starting then return end
    GAStopWishTimer()
    if GACanContinueGame() then
        if not GAIsOffered("next_wish") then return end
        ZovResults.starting = true
        GAPlayNextWish()
        GAStartWishStartAnimation()
        UISetTimer("results_next_wish", node, 0.5)
    elseif GAIsOffered("finish_game") and not GAShowInterstitial("game_end_interstitial", 0) then
        ZovGoToGoals()
    end
    -- With the game-end interstitial on screen its end goes on
    -- (ResultsCommunity.OnIntersitialFinished, scripts/zov_ads.lua).
end

-- The results of a wish open with the wish's end transition and start the
-- count-down that commits the wish's scores; going on before it ends
-- commits them at once.
function ZovResultsEnter(node, values)
    ZovResults.starting = false
    GAStartWishEndAnimation()
    ZovResultsSummary(node)
    ZovResultsShareState(node)
    -- A wish that scored sparkles at its score (ZovResultsExit takes the
    -- sparkles away with the window).
    local locator = node:GetFirstChildWithTag("ScoreParticleLocator")
    if locator then
        local wishDone = GAGetActiveWish()
        GAStartUISparkleEffect(locator, 0, wishDone >= 1 and GAGetWishScoreInt(wishDone - 1) > 0)
    end
    local list = UIGetNode("RootMenuWindow/ResultsWish/wish_list")
    UIRefreshPopulatedNode(list)
    -- The ended wish (before the third) can be played again for coins; after
    -- the third, its row's own retry pulses with the count-down.
    local wish = GAGetActiveWish()
    if list and wish >= 1 and wish < 3 then
        local retry = list:GetChildByContext("wish_" .. (wish - 1) .. "/retry")
        if retry then
            retry.visible = true
            GASetRetryWishCost(retry:GetChildByContext("btn_retry/bg/price"))
        end
    end
    if list and wish == 3 then
        GASetRetryWishCost(list:GetChildByContext("wish_2/enabled/graphics/btn/bg/price"))
        GASet4thWishCost(list:GetChildByContext("wish_3/enabled/graphics/btn/bg/price"))
    end
    -- Prices in long languages shrink into their buttons.
    if list then UIAutosizeTextNodeRecursive(list) end
    -- A game that set a new high score may ask for a rating; it is asked
    -- before the count-down commits the game's scores (the count-down holds
    -- while the prompt is up).
    -- The game's end may bring an ad: it is fetched while the game goes on.
    if wish >= 1 and wish < 3 then GAPreloadInterstitial("game_end_interstitial", 0) end
    if wish == 3 and GAShouldShowRatePopup() then
        UIQueueForegroundWindow("popup_rate_game")
        UIShowForegroundWindowQueueWindow()
    end
    GAStartWishTimer()
end

function ZovResultsExit(node, values)
    GAStartUISparkleEffect(nil, 0, false)
    GARemoveAllEffects()
end

-- The game's end after its last wish: its totals go out and the goals
-- screen opens, once, from the last wish's results only.
function ZovGoToGoals()
    if not GAIsOffered("finish_game") then return end
    GAGoToGoalScreen()
    UISetCurrentWindow("ResultsGoals")
end

function ZovResultsNextWish(node, values)
    ZovResults.starting = false
    GAContinueGame()
end

-- The summary beside the wishes (ui/results_wish.xml, "ResultsSummary"): a
-- word of praise for a wish that scored, the game's total so far, its best
-- wish, and the boosts it was played with (tapping them names them). After
-- the game's last wish the store callout shows once in a profile's life.
ZovResults = { starting = false }

function ZovResultsSummary(node)
    local summary = node:GetChildByContext("Carousel/ResultsSummary")
    if not summary then return end
    local wish = GAGetActiveWish()
    local spiel = summary:GetChildByContext("spiel")
    if spiel then
        local scored = wish >= 1 and GAGetWishScoreInt(wish - 1) > 0
        spiel.text_string = scored and GARandomiseResultsSpiel() or ""
    end
    local total = summary:GetChildByContext("total_score")
    if total then total.text_string = GAGetTotalScore() end
    local best = -1
    for i = 0, math.min(wish, GAGetMaxWishes()) - 1 do
        if best < 0 or GAGetWishScoreInt(i) > GAGetWishScoreInt(best) then best = i end
    end
    local bestWish = summary:GetChildByContext("best_wish")
    if bestWish then bestWish.text_string = best >= 0 and ("[ID_RESULTS_WISH_" .. (best + 1) .. "]") or "" end
    local bestScore = summary:GetChildByContext("best_score")
    if bestScore then bestScore.text_string = best >= 0 and GAGetWishScore(best) or "" end
    local icons = summary:GetChildByContext("container_consumableicons")
    if icons then
        UIRefreshPopulatedNode(icons)
        local tooltip = icons:GetChildByContext("consumable_tooltip_0")
        if tooltip then tooltip.visible = false end
    end
    ZovResultsSummaryRows(summary, true)
    UIAutosizeTextNodeRecursive(summary)
    local store = node:GetChildByContext("Buttons_GameOver/popup_store")
    if store then
        store.visible = wish >= 3 and not GAGetProfileBool("store_callout_tooltip_viewed")
        if store.visible then UIAutosizeTextNodeRecursive(store) end
    end
    -- In the store callout's place: the friend the game's total overtook.
    local friend = node:GetChildByContext("friend_beaten")
    if friend then
        friend.visible = wish >= 3 and not (store and store.visible) and GAIsUserScoreImprovedOnFriends(friend)
        if friend.visible then UIAutosizeTextNodeRecursive(friend) end
    end
end

-- The boosts of the game by name in the tooltip over their icons; after the
-- fourth wish the tap offers boosts for the next game instead.
function ZovResultsBoosts(node, values)
    local icons = UIGetNode("RootMenuWindow/ResultsWish/Carousel/ResultsSummary/container_consumableicons")
    local tooltip = icons and icons:GetChildByContext("consumable_tooltip_0")
    if tooltip and not tooltip.visible then
        local any = false
        for slot = 0, 2 do
            local line = tooltip:GetChildByContext("boost_" .. slot)
            local panel = icons:GetChildByContext("ActiveBoost" .. slot)
            local boost = panel and tonumber(UINodeGetProperty(panel, "boost")) or -1
            if line then
                line.text_string = GAGetBoostDescription(boost)
                any = any or line.text_string ~= ""
            end
        end
        local none = tooltip:GetChildByContext("no_boosts")
        if none then none.visible = not any end
        UIAutosizeTextNodeRecursive(tooltip)
    end
    GABoostsTooltip()
    -- The tooltip stands where the total and best wish are: they step aside
    -- while it shows.
    if icons and tooltip then ZovResultsSummaryRows(icons:GetParent(), not tooltip.visible) end
end

function ZovResultsSummaryRows(summary, shown)
    if not summary then return end
    for _, name in ipairs({"total_label", "total_score", "best_label", "best_wish", "best_score"}) do
        local row = summary:GetChildByContext(name)
        if row then row.visible = shown end
    end
end

function ZovResultsStoreCalloutClose(node, values)
    GADismissStorePopup()
    GASetProfileBool("store_callout_tooltip_viewed", true)
    GASaveProfile()
end

-- The rating prompt (ui/popup_rate_game.xml): rating opens the game's page
-- and thanks the player once it opened (else says it could not open); later
-- asks again after a later high score; no thanks never asks again.
function ZovRateGameAnswer(opened)
    UILaunchPopUpByName(opened and "popup_rate_thanks" or "popup_link_failed")
end

function ZovRateGameEnter(node, values)
    UIAutosizeTextNodeRecursive(node)
end

function ZovRateGameYes(node, values)
    ZovRateGameAnswer(GARateGameYes())
end

function ZovRateGameLater(node, values)
    GARateGameLater()
    GASaveProfile()
end

function ZovRateGameNo(node, values)
    GARateGameNo()
    GASaveProfile()
end

-- A retry, the fourth wish and the continue are bought only while they are
-- offered: a press, key or script that outlived its moment buys nothing and
-- opens no shop.
function ZovResultsRetry(node, values)
    if not GAIsOffered("retry") then return end
    if not GACanAffordToRetryWish() then
        GARaiseNotEnoughCurrencyPopup()
        return
    end
    -- The wish's scores are not committed yet: the retry drops them.
    GARetryWish()
end

function ZovResultsFourthWish(node, values)
    -- A reward moment's swarm that began since the list was filled takes
    -- the fourth wish's place: its row goes instead.
    if GAMolloSwarmActive() then
        UIRefreshPopulatedNode(UIGetNode("RootMenuWindow/ResultsWish/wish_list"))
        return
    end
    if not GAIsOffered("fourth_wish") then return end
    if not GACanAfford4thWish() then
        GARaiseNotEnoughCurrencyPopup()
        return
    end
    -- The wish is the product's: owned, it plays free; otherwise its coin
    -- price is taken as it starts. It is bought on its own button
    -- (ZovCurrencyFourthWish), never here.
    GAPlayFourthWish()
    GAStopWishTimer()
    GAContinueGame()
end

function ZovResultsLeaderboards(node, values)
    ZovLeaderboardsOpen("ResultsWish")
end

-- The continue offer (ui/game_continue.xml): its price in gems on the yes
-- button and a five-second count-down that declines the offer when it runs
-- out (the count-down calls GameContinue.ContinueNo itself).
GameContinue = {}

function GameContinue.Enter(node, values)
    GameContinue.shopping = false
    GAPauseContinueTimer(false)
    local cost = UIGetNode("RootForegroundMenuWindow/GameContinue/button_yes/graphics/label")
    GASetContinueButtonCost(cost)
    UIAutosizeTextNodeRecursive(cost)
    GAStartContinueTimer()
end

function GameContinue.ContinueYes(node, values)
    if not GAIsOffered("continue") then return end
    local cost = GAGetContinueButtonCost()
    if GAGetPremiumCurrency() < cost then
        -- Too few gems: the gem shop opens and the offer waits for the
        -- player through it (its purchase sheet and notices too) until the
        -- shop is closed. Offline the shop cannot open (the store's offline
        -- notice says so) and the count-down goes on.
        GAPauseContinueTimer(true)
        GARaiseBuyCurrencyPopup()
        GameContinue.shopping = UIGetCurrentNotificationWindow() ~= nil
        if not GameContinue.shopping then GAPauseContinueTimer(false) end
        return
    end
    GAStopContinueTimer()
    -- The gems go only with the continue given.
    if GAContinueYes() then GADecreasePremiumCurrency(cost) end
end

function GameContinue.ContinueNo(node, values)
    GAStopContinueTimer()
    GAContinueNo()
end

-- World select: the camera pans up to the planets; a world that is open is
-- played next, a locked one offers its unlock popup.
-- The current world's planet shrinks away as the camera pans up.
function ZovMenuWorlds(node, values)
    ANALogEventWithRank("ui/main_menu", "worlds", 1)
    GAShowChangeLevelOffAnim()
    GAShowWorldSelectScreen()
end

-- coins: the world's unlock is sold for coins (the lava world's for money).
-- page: the world's page in the carousel; marker: the name over its planet.
local kWorlds = {
    {page = "sky_world", marker = "marker_sky", name = "sky_world"},
    {page = "ice_world", marker = "marker_ice", name = "ice_world", unlock = "iceworld", coins = true},
    {page = "lava_world", marker = "marker_lava", name = "lava_world", unlock = "lavaworld"},
}

local kWorldCarousel = "RootMenuWindow/WorldSelect/worlds"

-- The card at rest in the middle (its context, e.g. ".../worlds/ice_world")
-- lights up its planet's marker.
local function ZovLightPlanetMarker(root, shown)
    for _, world in ipairs(kWorlds) do
        local marker = root:GetChildByContext(world.marker)
        local page = "/" .. world.page
        if marker then marker.alpha = (shown:sub(-#page) == page) and 1.0 or 0.45 end
    end
end

-- The carousel comes to rest on the world played now. On each world's card
-- its status: the world played now, or for a locked world the rank that
-- unlocks it (else "locked"); "!" marks a locked coin world the player's
-- coins can buy. The markers, the carousel and its dots show over the
-- planets once the camera's pan up (one second) has brought them into view.
function ZovWorldSelectEnter(node, values)
    local current = GAGetCurrentLevel()
    for index, world in ipairs(kWorlds) do
        local open = world.unlock == nil or GAIsUnlockableUnlocked(world.unlock)
        local card = "worlds/" .. world.page .. "/card/bg/"
        local status = node:GetChildByContext(card .. "status")
        if status then
            if index - 1 == current then
                status.text_string = "[ID_UI_WORLD_CURRENT]"
            elseif open then
                status.text_string = ""
            else
                status.text_string = "[ID_UI_LOCKED]"
                GASetWorldRankUnlockText(status, world.name)
            end
        end
        local affordable = node:GetChildByContext(card .. "affordable")
        if affordable then affordable.visible = world.coins == true and not open and GACanAffordWorld(world.name) end
    end
    local carousel = node:GetChildByContext("worlds")
    if carousel then
        local shown = carousel:GetChildByIndex(current)
        if shown then carousel:SelectNode(shown, false, false) end
        local selected = carousel:GetSelectedNode()
        if selected then ZovLightPlanetMarker(node, selected:GetContext()) end
    end
    UIAutosizeTextNodeRecursive(node)
    UISetTimer("world_select_pan", node, 1.0)
end

-- A card still moving names none and leaves the markers as they are.
function ZovWorldSelectShown(node, values)
    local shown = values.selected_node
    if shown == nil or shown == "" then return end
    ZovLightPlanetMarker(node:GetParent(), shown)
end

function ZovWorldSelectNext(node, values)
    local carousel = UIGetNode(kWorldCarousel)
    if carousel then carousel:SwipeNext() end
end

function ZovWorldSelectPrevious(node, values)
    local carousel = UIGetNode(kWorldCarousel)
    if carousel then carousel:SwipePrevious() end
end

function ZovWorldSelectPanned(node, values)
    GAWorldSelectFadeIn()
end

function ZovWorldSelectBack(node, values)
    GAWorldSelectFadeOut()
end

-- A change of world: the loading popup answers the tap and, once on
-- screen, starts the change (ZovWorldLoadingStart). The menu that opens
-- after the load names the new world.
local function ZovTravelTo(index)
    GASetShouldShowWorldSelect(true)
    local popup = GAShowLoadingPopup("popup_loading_change_world", "[ID_POPUP_LOADING_CHANGE_WORLD]",
        "GAChangeLevel")
    if popup then
        UINodeSetPropertyInt(popup, "world", index)
    else
        GAChangeLevel(index)
    end
end

-- The world played now goes back to its menu (nothing to load); another
-- open world is travelled to; a locked one offers its unlock popup.
local function ZovPickWorld(name, index, unlockId)
    if index == GAGetCurrentLevel() then
        GAWorldSelectFadeOut()
    elseif unlockId == nil or GAIsUnlockableUnlocked(unlockId) then
        ZovTravelTo(index)
    else
        GAShowUnlockWorldPopup(name)
    end
end

function ZovWorldLoadingEnter(node, values)
    UISetTimer("world_loading", node, 0.1)
end

function ZovWorldLoadingStart(node, values)
    local world = UINodeGetPropertyInt(node, "world")
    local start = UINodeGetProperty(node, "start_loading")
    UIDismissPopUpByName("popup_loading_change_world")
    if start == "GAChangeLevel" then GAChangeLevel(world) end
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

-- A world bought for coins is travelled to at once; the menu that opens
-- there names it as after any change of world.
local function ZovBuyWorld(name, unlockId)
    if not GAIsOffered("world_unlock") then return end
    GASetShouldShowWorldSelect(true)
    GAUnlockWorld(name)
    if not GAIsUnlockableUnlocked(unlockId) then GASetShouldShowWorldSelect(false) end
end

function ZovWorldBuyIce(node, values)
    ZovBuyWorld("ice_world", "iceworld")
end

function ZovWorldBuyLava(node, values)
    ZovBuyWorld("lava_world", "lavaworld")
end

function ZovForegroundClose(node, values)
    GAPopupCloseSound()
    UIClearForegroundWindow()
end

function ZovPopupClose(node, values)
    GAPopupCloseSound()
    UIClearNotificationWindow()
end

function ZovCurrencyPopupClose(node, values)
    GAPopupCloseSound()
    GAHideBuyCurrencyPopup()
    if GameContinue.shopping then
        GameContinue.shopping = false
        GAPauseContinueTimer(false)
    end
end

-- The currency popup (ui/popup_currency.xml): its offers are filled as it
-- opens; each row's button buys its pack.
function ZovCurrencyEnter(node, values)
    UIRefreshPopulatedNode(node)
end

-- A purchase completed while the popup is open refreshes its rows
-- (ZovOnProductPurchased, scripts/zov_events.lua).

function ZovCurrencyBuy(node, values)
    GABuyCoinIAP(node)
end

function ZovCurrencyFourthWish(node, values)
    GABuyFourthWish()
end

function ZovCurrencyCoinDoubler(node, values)
    GABuyCoinDoubler()
end

-- The sponsor's page pays its gems once; the row then shows no reward.
function ZovCurrencySponsor(node, values)
    STShowDDPerk()
    local popup = UIGetCurrentNotificationWindow()
    if popup then
        UIRefreshPopulatedNode(popup)
    end
end

-- The button of a popup built from the definitions file: dismisses the popup
-- on top, which shrinks away before it goes.
function ZovPopupDismiss(node, values)
    local popup = UIGetCurrentActivePopUp()
    if popup then
        GAPopupCloseSound()
        UIFXNodeRunNamedAnimation(popup, "popup_close")
        UIDismissPopUpByName(popup.name)
    end
end

-- The name popup (ui/popup_name_template.xml): the field opens with the
-- player's current name and the keyboard; OK sends what was typed to the
-- online service, whose answer dismisses the popup. An empty name only closes
-- the popup.
function ZovEnterNameOpen(node, values)
    ZovPopupOpen(node, values)
    local field = node:GetChildByContext("panel/name")
    if field then
        field.text_string = VtrGetCurrentUsersAlias()
        -- No blocker behind the box: OK takes a tap while the name is typed.
        field:SetEnableBackgroundBlocker(false)
        field:StartEditingText()
    end
end

function ZovEnterNameConfirm(node, values)
    local popup = UIGetCurrentActivePopUp()
    local field = popup and popup:GetChildByContext("panel/name")
    if not field then return end
    if field:IsEditingText() then field:StopEditingText() end
    local name = field.text_string
    if name == nil or name == "" then
        ZovPopupDismiss(node, values)
    else
        VtrChangeCurrentUsersAlias(name)
    end
end

-- Key navigation in a menu (its NuvUIMultidirectionalNode "nav"): the
-- arrow keys move the selection between the nav's buttons and sliders,
-- Return presses the selected button; its "sel" child shows which one is.
local function ZovNavShow(nav)
    local selected = nav:GetSelectedNode()
    local name = selected and selected.name or ""
    for i = 0, nav:GetNumChildren() - 1 do
        local child = nav:GetChildByIndex(i)
        local mark = child and child:GetChildByContext("sel")
        if mark then mark.visible = (child.name == name) end
    end
end

function ZovNavSelect(node, values)
    ZovNavShow(node)
end

-- A menu opens with its first button or slider selected.
local function ZovNavReset(nav)
    if not nav then return end
    nav:SelectNodeByIndex(0, true)
    ZovNavShow(nav)
end

-- The HUD's pause button and the pause menu (ui/game_window.xml,
-- ui/game_pause.xml): resume runs the count-down, restart plays the game
-- again from its first wish, quit goes back to the main menu.
-- Each acts only in its moment: the pause menu in play, the rest while
-- the run is paused (a press, key or script that outlived it does nothing).
function ZovHudPause(node, values)
    if GAIsOffered("pause_menu") then IGRaisePauseMenu() end
end

-- A micro-goal completed while the game's window was not shown marks the
-- window ("show_microgoal" "1"); its notice shows as the window comes back.
function ZovGameWindowEnter(node, values)
    if UINodeGetProperty(node, "show_microgoal") ~= "1" then return end
    UINodeSetProperty(node, "show_microgoal", "0")
    local notice = node:GetFirstChildWithTag("Microgoals")
    if not notice then return end
    notice.visible = true
    UIFXNodeRunNamedAnimation(notice, "game_goalcomplete")
    FMODPlaySoundEvent("ZOV2Audio/master/sfx/goal_screen/microgoal_appear")
end

function ZovPauseEnter(node, values)
    ZovNavReset(node:GetChildByContext("panel/nav"))
end

function ZovPauseResume(node, values)
    if not GAIsOffered("resume") then return end
    ANALogEventWithWish("ui/pause_menu", "resume", 1)
    IGDismissPauseMenu()
end

-- A restart is a new game: its boosts are paid again; one that cannot be
-- paid is dropped and the buy-coins popup shows over the pause menu.
function ZovPauseRestart(node, values)
    if not GAIsOffered("restart") then return end
    ANALogEventWithWish("ui/pause_menu", "restart", 1)
    if GARestartGame() then
        IGDismissPauseMenu()
    end
end

function ZovPauseSettings(node, values)
    if not GAIsOffered("settings") then return end
    ANALogEventWithWish("ui/pause_menu", "settings", 1)
    IGRaiseSettingsMenu()
end

function ZovPauseQuit(node, values)
    if not GAIsOffered("quit") then return end
    ANALogEventWithWish("ui/pause_menu", "quit", 1)
    GAExitGame()
end

-- The settings reached from the pause menu (ui/game_settings.xml): the
-- sliders show (in steps and in per cent) and set the profile's volumes, the buttons the language, and
-- the rate button opens the game's page.

ZovSettings = { startLanguage = nil }

-- The language the texts load in at the next start: the profile's
-- "language" once one was picked (English by the game's code "uk"), else the
-- device's, which the loaded locale names.
local function ZovChosenLanguage()
    local chosen = GAGetProfileString("language")
    if chosen == "" then return GAGetSelectedLanguagePrefix() end
    if chosen == "en" then return "uk" end
    return chosen
end

-- Under the language buttons: the language the texts are in, or, once
-- another one is picked, that it shows from the next start.
local function ZovShowLanguage()
    local note = UIGetNode("RootMenuWindow/GameSettings/panel/txt_language_note")
    if not note then return end
    local shown = GAHasLanguageSelected()
    note.visible = shown
    if not shown then return end
    if ZovChosenLanguage() ~= ZovSettings.startLanguage then
        note.text_string = "[ID_UI_LANGUAGE_NEXT_START]"
    else
        note.text_string = GAGetCurrentLanguageName()
    end
end

-- A volume slider's value beside it, in per cent.
local function ZovShowVolume(slider)
    local value = slider and slider:GetChildByContext("value")
    if value then value.text_string = string.format("%d%%", math.floor(slider.slider_value * 100 + 0.5)) end
end

function ZovSettingsEnter(node, values)
    local music = UIGetNode("RootMenuWindow/GameSettings/panel/nav/slider_music")
    if music then music:SetSliderValue(GAGetProfileFloat("volume_music"), true) end
    ZovShowVolume(music)
    local effects = UIGetNode("RootMenuWindow/GameSettings/panel/nav/slider_effects")
    if effects then effects:SetSliderValue(GAGetProfileFloat("volume_sfx"), true) end
    ZovShowVolume(effects)
    ZovNavReset(node:GetChildByContext("panel/nav"))
    -- Only these settings pick a language: when they first open, the texts
    -- are in the one chosen then.
    if ZovSettings.startLanguage == nil and GAHasLanguageSelected() then
        ZovSettings.startLanguage = ZovChosenLanguage()
    end
    ZovShowLanguage()
    ZovShowControls()
    UIAutosizeTextNodeRecursive(node)
end

-- The controls line: which side of the screen jumps and which dashes (a
-- phone's player taps, a desktop's clicks); a press swaps them, and a game
-- under the pause menu takes the new sides at once.
function ZovShowControls()
    local label = UIGetNode("RootMenuWindow/GameSettings/panel/nav/btn_controls/bg/label")
    if not label then return end
    local swapped = not GAGetProfileBool("input_scheme_regular")
    local key = swapped and "[ID_UI_CONTROLS_SWAPPED" or "[ID_UI_CONTROLS_REGULAR"
    if IsIPhone() or IsAndroid() then key = key .. "_TOUCH" end
    label.text_string = key .. "]"
    UIAutosizeTextNodeRecursive(label)
end

function ZovSettingsControls(node, values)
    GASetProfileBool("input_scheme_regular", not GAGetProfileBool("input_scheme_regular"))
    GASaveProfile()
    if GAIsInGame() then GARefreshInputScheme() end
    ZovShowControls()
end

function ZovSettingsRateGame(node, values)
    local opened = GARateGame()
    GASaveProfile()
    ZovRateGameAnswer(opened)
end

local function ZovSetVolume(key, node, values)
    ZovShowVolume(node)
    GASetProfileFloat(key, values.slider_value)
    GAUpdateAudioSettings()
    GASaveProfile()
end

function ZovSettingsMusic(node, values)
    ZovSetVolume("volume_music", node, values)
end

function ZovSettingsEffects(node, values)
    ZovSetVolume("volume_sfx", node, values)
end

function ZovSettingsLanguageEn(node, values)
    GASetLanguage("en")
    GASaveProfile()
    ZovShowLanguage()
end

function ZovSettingsLanguageFr(node, values)
    GASetLanguage("fr")
    GASaveProfile()
    ZovShowLanguage()
end

function ZovSettingsLanguageDe(node, values)
    GASetLanguage("de")
    GASaveProfile()
    ZovShowLanguage()
end

-- Back to the pause menu only from over a paused run.
function ZovSettingsBack(node, values)
    if GAIsOffered("settings") then IGDismissSettingsMenu() end
end

-- The boosts screen (ui/game_boosts.xml): on opening, the boosts still
-- equipped from the last game are paid for again (or dropped); touching a
-- boost equips or unequips it, touching a slot empties it; the run starts
-- with the boosts equipped.
function ZovBoostsEnter(node, values)
    GABoostsClearSelection()
    GABoostsChargeForActiveBoosts()
    GABoostSetDefaultDescription()
    UIRefreshPopulatedNodeRecursive(node)
end

function ZovBoostsItem(node, values)
    GABoostsOnClickBoost(node)
end

function ZovBoostsSlot0(node, values)
    GABoostsOnClickActiveBoostSlot(0)
end

function ZovBoostsSlot1(node, values)
    GABoostsOnClickActiveBoostSlot(1)
end

function ZovBoostsSlot2(node, values)
    GABoostsOnClickActiveBoostSlot(2)
end

-- The buy-coins popup of the boosts (ui/popup_buy_coins_boosts.xml): the
-- store's coin offers, or close (its button or Escape, its "onback").
function ZovBoostsBuyCoins(node, values)
    ANALogEvent("ui/buy_coins", "boosts", 1, "ANALYTICS_RANK,ANALYTICS_CURRENCY")
    UIClearForegroundWindow()
    GARaiseBuyCurrencyPopup()
end

-- "NOT ENOUGH COINS" (ui/popup_not_enough_coins.xml) offers the store's coins.
function ZovNotEnoughCoinsBuy(node, values)
    ANALogEvent("ui/buy_coins", "not_enough_coins", 1, "ANALYTICS_RANK,ANALYTICS_CURRENCY")
    UIClearNotificationWindow()
    GARaiseBuyCurrencyPopup()
end

function ZovBoostsGo(node, values)
    GABoostsContinue()
end

-- The status bar's buy button (every window's "StatusBar").
function ZovStatusBuyCoins(node, values)
    ANALogEvent("ui/buy_coins", "status_bar", 1, "ANALYTICS_RANK,ANALYTICS_CURRENCY")
    GARaiseBuyCurrencyPopup()
end

-- The main menu's picture share: the button asks for a screenshot; the flash
-- that follows it hands the picture to the share sheet, whose buttons report
-- the channel chosen.
function ZovMenuScreenshot(node, values)
    GATakeSocialScreenshot(node)
end

function ZovMenuFlashDone(node, values)
    GAFlashAnimFinished()
end

function ZovShareSheetPostToTwitter(node, values) ShareSheetChoose("post_to_twitter") end
function ZovShareSheetPostToFacebook(node, values) ShareSheetChoose("post_to_facebook") end
function ZovShareSheetPostToWeibo(node, values) ShareSheetChoose("post_to_weibo") end
function ZovShareSheetMessage(node, values) ShareSheetChoose("message") end
function ZovShareSheetMail(node, values) ShareSheetChoose("mail") end
function ZovShareSheetSaveToCameraRoll(node, values) ShareSheetChoose("save_to_camera_roll") end
function ZovShareSheetCancel(node, values) ShareSheetChoose("") end

-- The platform's purchase sheet (popup_payment_sheet): the answer goes to
-- the payment waiting for it.
function ZovPaymentSheetBuy(node, values)
    PaymentSheetAnswer(true)
end

function ZovPaymentSheetCancel(node, values)
    PaymentSheetAnswer(false)
end

-- The game's score shared from the results of the last wish.
function ZovResultsTweet(node, values)
    QirApplication.SocialShareScore:TwitterShareScore(GAGetTotalScoreInt())
end

function ZovResultsFacebook(node, values)
    QirApplication.SocialShareScore:FacebookShareScore(GAGetTotalScoreInt())
end

-- A brag to Facebook about the friend the game's total overtook (the
-- overtaken-friend panel names the friend).
function ZovResultsBrag(node, values)
    local name = UIGetNode("RootMenuWindow/ResultsWish/friend_beaten/rival/PlayerRival/name")
    QirApplication.SocialShareScore:FacebookBragScore(GAGetTotalScoreInt(), name and name.text_string or "")
end

-- The share buttons as this game's shares left them: the tweet's coins are
-- offered until a tweet went through, and each network that has the game's
-- score says so under its button.
function ZovResultsShareState(node)
    local share = QirApplication.SocialShareScore
    local twitter = node:GetFirstChildWithTag("TwitterButton")
    if twitter then
        local reward = twitter:GetFirstChildWithTag("value")
        local shared = twitter:GetFirstChildWithTag("SharedMark")
        if reward then reward.visible = not share.TwitterAlreadyShared end
        if shared then shared.visible = share.TwitterAlreadyShared end
    end
    local facebook = node:GetFirstChildWithTag("FacebookButton")
    local posted = facebook and facebook:GetFirstChildWithTag("SharedMark")
    if posted then posted.visible = share.FacebookAlreadyShared end
end

function ZovResultsEvent(node, values)
    if values.system_event == "social_share_done" then ZovResultsShareState(node) end
    return false
end

-- The contextual share prompt (ui/virality_contextual.xml): the moment's
-- words and picture, and the coins a tweet of it brings.
local kViralityPrompt = "RootForegroundMenuWindow/virality_contextual"

function ZovViralityEnter(node, values)
    local virality = QirApplication.Virality
    local message = UIGetNode(kViralityPrompt .. "/panel/message")
    if message then message.text_string = virality:GetCurrentPopupText() end
    local image = UIGetNode(kViralityPrompt .. "/panel/image")
    if image then
        local picture = virality:GetCurrentPopupImage()
        if picture ~= "" then image.texture_resource = picture end
        image.visible = picture ~= ""
    end
    local reward = UIGetNode(kViralityPrompt .. "/panel/twitter/reward")
    if reward then
        reward.text_string = virality:GetTwitterRewardText()
        reward.visible = true
    end
end

-- A prompt the game has waiting, shown over the window the player is on;
-- nextWindow (or "none") is where closing it goes on to. True when shown.
function ZovViralityOffer(nextWindow)
    local virality = QirApplication.Virality
    if not virality:HasPendingPopup() or UIGetCurrentForegroundWindow() then return false end
    virality:SetPopupNextWindow(nextWindow or "none")
    virality:ShowPopup()
    return true
end

function ZovViralityTweet(node, values)
    QirApplication.Virality:PostToTwitter()
end

function ZovViralityFacebook(node, values)
    QirApplication.Virality:PostToFacebook()
end

-- Where a closed prompt goes on to, by the window its "next_window" names:
-- the main menu is reached by leaving the game (the goals screen's way
-- out); another window is made current.
local kViralityNextWays = {
    MainMenu = function() ZovGoalsLeave() end,
}

function ZovViralityClose(node, values)
    local prompt = UIGetNode(kViralityPrompt)
    local nextWindow = prompt and UINodeGetProperty(prompt, "next_window") or "none"
    QirApplication.Virality:HidePopup()
    if nextWindow == "none" or nextWindow == "" then return end
    local way = kViralityNextWays[nextWindow]
    if way then way() else UISetCurrentWindow(nextWindow) end
end
