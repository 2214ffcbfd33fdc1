-- The menu buttons of the game: play, open the store, pick a world or follow
-- the banner from the main menu, go on from a wish's results (the next wish,
-- or the end of the game after the third), and answer the continue offer. The
-- buttons name them in their "onclick" property (ui/main_menu.xml,
-- ui/world_select.xml, ui/popup_buy_*_world.xml, ui/results_wish.xml,
-- ui/game_continue.xml); windows name their opening in "onwindowenter".

-- The interface's motion (ui/game_animations.xml): windows slide in as they open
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
    GAStopWishTimer()
    if GACanContinueGame() then
        GAContinueGame()
    else
        GAGoToGoalScreen()
        GAExitGame()
    end
end

-- The results of a wish open with the wish's end transition and start the
-- count-down that commits the wish's scores; going on before it ends
-- commits them at once.
function ZovResultsEnter(node, values)
    GAStartWishEndAnimation()
    GAStartWishTimer()
end

function ZovResultsLeaderboards(node, values)
    IGShowLeaderboard("ZOV2_ThreeWishes")
end

-- The continue offer (ui/game_continue.xml): its price in gems on the yes
-- button and a five-second count-down that declines the offer when it runs
-- out (the count-down calls GameContinue.ContinueNo itself).
GameContinue = {}

function GameContinue.Enter(node, values)
    GASetContinueButtonCost(UIGetNode("RootForegroundMenuWindow/GameContinue/button_yes/graphics/label"))
    GAStartContinueTimer()
end

function GameContinue.ContinueYes(node, values)
    local cost = GAGetContinueButtonCost()
    if GAGetPremiumCurrency() < cost then
        GARaiseNotEnoughPremiumCurrencyPopup()
        return
    end
    GAStopContinueTimer()
    GADecreasePremiumCurrency(cost)
    GAContinueYes()
end

function GameContinue.ContinueNo(node, values)
    GAStopContinueTimer()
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

-- The HUD's pause button and the pause menu (ui/game_window.xml,
-- ui/game_pause.xml): resume runs the count-down, restart plays the game
-- again from its first wish, quit goes back to the main menu.
function ZovHudPause(node, values)
    IGRaisePauseMenu()
end

function ZovPauseResume(node, values)
    IGDismissPauseMenu()
end

function ZovPauseRestart(node, values)
    GARestartGame()
    IGDismissPauseMenu()
end

function ZovPauseSettings(node, values)
    IGRaiseSettingsMenu()
end

function ZovPauseQuit(node, values)
    GAExitGame()
end

-- The settings reached from the pause menu (ui/game_settings.xml): the
-- sliders show and set the profile's volumes, the buttons the language.
function ZovSettingsEnter(node, values)
    local music = UIGetNode("RootMenuWindow/GameSettings/panel/slider_music")
    if music then music:SetSliderValue(GAGetProfileFloat("volume_music"), true) end
    local effects = UIGetNode("RootMenuWindow/GameSettings/panel/slider_effects")
    if effects then effects:SetSliderValue(GAGetProfileFloat("volume_sfx"), true) end
end

local function ZovSetVolume(key, values)
    GASetProfileFloat(key, values.slider_value)
    GAUpdateAudioSettings()
    GASaveProfile()
end

function ZovSettingsMusic(node, values)
    ZovSetVolume("volume_music", values)
end

function ZovSettingsEffects(node, values)
    ZovSetVolume("volume_sfx", values)
end

function ZovSettingsLanguageEn(node, values)
    GASetLanguage("en")
    GASaveProfile()
end

function ZovSettingsLanguageFr(node, values)
    GASetLanguage("fr")
    GASaveProfile()
end

function ZovSettingsLanguageDe(node, values)
    GASetLanguage("de")
    GASaveProfile()
end

function ZovSettingsBack(node, values)
    IGDismissSettingsMenu()
end

-- The boosts screen (ui/game_boosts.xml): the run starts with the boosts bought.
function ZovBoostsGo(node, values)
    GABoostsContinue()
end
