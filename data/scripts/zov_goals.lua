-- The goals screen after a game (ui/goals_screen.xml) and the rank-up popups
-- (ui/popup_reward.xml, ui/popup_rank_up.xml, ui/popup_rank_up_info.xml).

-- The cards and the rank box show the record as it is now; then the goals
-- sequence flies the stars of the goals completed in the game.
function ZovGoalsEnter(node, values)
    ZovWindowIn(node, values)
    GAUpdateStatusBar()
    UIRefreshPopulatedNode(UIGetNode("RootMenuWindow/GoalsScreen/Goal0"))
    UIRefreshPopulatedNode(UIGetNode("RootMenuWindow/GoalsScreen/Goal1"))
    UIRefreshPopulatedNode(UIGetNode("RootMenuWindow/GoalsScreen/DailyGoal"))
    UIRefreshPopulatedNode(UIGetNode("RootMenuWindow/GoalsScreen/CommunityGoal"))
    UIRefreshPopulatedNode(UIGetNode("RootMenuWindow/GoalsScreen/rank_node"))
    GAStartGoalsSequence()
end

function ZovGoalsNext(node, values)
    GAClearMicrogoalsNewGoalFlag()
    GAExitGame()
end

-- A goal bought off for coins is completed at once: the sequence pays it and
-- brings in the next one.
function ZovGoalSkip(node, values)
    if GACanAffordToSkipGoal(node) then
        GASkipGoal(node)
        GAUpdateStatusBar()
        GAStartGoalsSequence()
    else
        GARaiseNotEnoughCurrencyPopup()
    end
end

-- The reward popup and the rank-up popup go on to the next queued popup;
-- once the last one closes the goals sequence goes on.
function ZovRankUpContinue(node, values)
    UIClearForegroundWindow()
end

function ZovRankUpEnter(node, values)
    UIRefreshPopulatedNode(node)
    -- What the rank unlocked is told about once the popups close.
    if GAGetRankUpInfoUnlock() ~= "" then
        UIQueueForegroundWindow("PopupRankUpInfo")
    end
end

function ZovRankUpBuy(node, values)
    GARankUpBuyButtonOnClick(node)
    GAUpdateStatusBar()
end

function ZovRankUpEquip(node, values)
    GARankUpEquipButtonOnClick(node)
end

function ZovRankUpShareTwitter(node, values)
    QirApplication.SocialShareScore:TwitterShareRankUp()
end

function ZovRankUpShareFacebook(node, values)
    QirApplication.SocialShareScore:FacebookShareRankUp()
end

function ZovRankUpInfoEnter(node, values)
    UIRefreshPopulatedNode(node)
end

function ZovRankUpInfoContinue(node, values)
    GAClearRankUpInfoUnlock()
    UIClearForegroundWindow()
end
