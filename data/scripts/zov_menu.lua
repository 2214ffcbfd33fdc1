-- The menu buttons of the game: play from the main menu, go on from a
-- wish's results (the next wish, or the end of the game after the third),
-- and answer the continue offer.

function ZovMenuPlay(node, values)
    GAStartGame()
end

function ZovMenuNext(node, values)
    if GACanContinueGame() then
        GAContinueGame()
    else
        GAGoToGoalScreen()
        GAExitGame()
    end
end

function ZovMenuContinueYes(node, values)
    GAContinueYes()
end

function ZovMenuContinueNo(node, values)
    GAContinueNo()
end

local function OnClick(path, handler)
    local node = UIGetNode(path)
    if node then
        UINodeSetProperty(node, "onclick", handler)
    else
        Message("zov_menu: no node " .. path)
    end
end

OnClick("RootMenuWindow/MainMenu/btn_play", "ZovMenuPlay")
OnClick("RootMenuWindow/ResultsWish/btn_next", "ZovMenuNext")
OnClick("RootForegroundMenuWindow/GameContinue/btn_yes", "ZovMenuContinueYes")
OnClick("RootForegroundMenuWindow/GameContinue/btn_no", "ZovMenuContinueNo")
