-- The menu buttons of the game: play, open the store or follow the banner
-- from the main menu, go on from a wish's results (the next wish, or the end
-- of the game after the third), and answer the continue offer. The buttons
-- name them in their "onclick" property (ui/main_menu.xml, ui/results_wish.xml,
-- ui/game_continue.xml); the results window names its opening in
-- "onwindowenter".

function ZovMenuPlay(node, values)
    GAStartGame()
end

function ZovMenuStore(node, values)
    GAOpenStore()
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
