-- The goals screen after a game (ui/goals_screen.xml) and the rank-up popups
-- (ui/popup_reward.xml, ui/popup_rank_up.xml, ui/popup_rank_up_info.xml).

-- The game is over: the menus' common background takes the place of its
-- course (leaving for the main menu builds the menu's world again). The
-- cards and the rank box show the record as it is now; then the goals
-- sequence flies the stars of the goals completed in the game.
function ZovGoalsEnter(node, values)
    GAShowCommonBackground()
    ZovWindowIn(node, values)
    GAUpdateStatusBar()
    UIRefreshPopulatedNode(UIGetNode("RootMenuWindow/ResultsGoals/Goal0"))
    UIRefreshPopulatedNode(UIGetNode("RootMenuWindow/ResultsGoals/Goal1"))
    UIRefreshPopulatedNode(UIGetNode("RootMenuWindow/ResultsGoals/DailyGoal"))
    UIRefreshPopulatedNode(UIGetNode("RootMenuWindow/ResultsGoals/CommunityGoal"))
    UIRefreshPopulatedNode(UIGetNode("RootMenuWindow/ResultsGoals/rank_node"))
    -- The rank skip's price (shown once the sequence has settled the rank).
    local skip = UIGetNode("RootMenuWindow/ResultsGoals/skip_rank")
    if skip then
        local button = skip:GetFirstChildWithTag("SkipRankButton")
        local cost = skip:GetFirstChildWithTag("SkipRankCost")
        if button and cost then
            cost.text_string = GALocaliseCurrency(tonumber(UINodeGetProperty(button, "cost")) or 0)
        end
        UIAutosizeTextNodeRecursive(skip)
    end
    ZovGoalsBindDailyTimers(UIGetNode("RootMenuWindow/ResultsGoals/DailyGoal"))
    GAStartGoalsSequence()
end

-- The daily goal's card counts down: the time left while the goal runs, and
-- the next goal's arrival in place of the expired text. Bound once: the
-- window and its card stay from game to game.
function ZovGoalsBindDailyTimers(card)
    if card == nil or UINodeGetProperty(card, "timers_bound") == "1" then return end
    local timer = card:GetFirstChildWithTag("DailyGoalTimer")
    local expired = card:GetFirstChildWithTag("text_expired")
    if timer then GABindDailyGoalTimerNode(timer) end
    if expired then GABindDailyGoalExpiredNode(expired) end
    UINodeSetProperty(card, "timers_bound", "1")
end

-- A rank reached is a reward moment the game reports to the reward
-- package, which may answer with a reward, and a swarm's game earns one with
-- its score: it shows once the rank's popups have closed (or as the player
-- leaves the goals screen), the swarm's first, and closing it pays its coins
-- (the package's reward, paid by the game once). True when one shows.
ZovRewardSlotSwarm = 65536

function ZovShowWaitingReward()
    if UIGetCurrentForegroundWindow() then return false end
    return GAShowInterstitial("reward_slot", ZovRewardSlotSwarm) or GAShowInterstitial("reward_slot", 0)
end

-- Leaving the goals screen: the new marks of the goals just seen go. A
-- share prompt of the game's moment comes first (closing it goes on); then a
-- reward waiting shows and keeps the player here: closing it plays the next
-- game (QirApplication::OnKiipRewardClosed); with none the game is left.
function ZovGoalsNext(node, values)
    GAClearMicrogoalsNewGoalFlag()
    GAClearCommunityNewGoalFlag()
    if ZovViralityOffer("MainMenu") then return end
    ZovGoalsLeave()
end

function ZovGoalsLeave()
    if ZovShowWaitingReward() then return end
    GAExitGame()
end

-- A goal bought off for coins is completed at once: the sequence pays it and
-- brings in the next one.
function ZovGoalSkip(node, values)
    if not GAIsOffered("goal_skip") then return end
    if GACanAffordToSkipGoal(node) then
        GASkipGoal(node)
        GAUpdateStatusBar()
        GAStartGoalsSequence()
    else
        GARaiseNotEnoughCurrencyPopup()
    end
end

-- What a rank-up brings besides its popups: the team choice when the rank
-- opened the daily level's teams, and the info about the last unlock.
local function ZovAfterRankUp()
    if GAShouldShowRankUpTeamSelectPopup() and GANeedsToChooseTeam() then
        GAShowRankUpTeamSelectPopup()
    end
    if GAGetRankUpInfoUnlock() ~= "" then
        GAShowRankUpInfoPopup()
    end
end

-- A rank bought with gems: the next rank at once, with its coins, its unlocks
-- and what follows a rank-up. The gems are paid only when the rank rose.
function ZovGoalsSkipRank(node, values)
    local cost = tonumber(UINodeGetProperty(node, "cost")) or 0
    if GAGetPremiumCurrency() < cost then
        GARaiseNotEnoughPremiumCurrencyPopup()
        return
    end
    local rank = GAGetRank()
    GASkipRank(node)
    if GAGetRank() <= rank then return end
    GADecreasePremiumCurrency(cost)
    GASaveProfile()
    GAUpdateStatusBar()
    GARefreshRankNode(UIGetNode("RootMenuWindow/ResultsGoals/rank_node"))
    FMODPlaySoundEvent("ZOV2Audio/master/sfx/store/spend_cash")
    ZovAfterRankUp()
    local skip = UIGetNode("RootMenuWindow/ResultsGoals/skip_rank")
    if skip and GAGetRank() > 9998 then skip.visible = false end
end

-- The reward popup and the rank-up popup go on to the next queued popup;
-- once the last one closes the goals sequence goes on.
function ZovRankUpContinue(node, values)
    UIClearForegroundWindow()
    ZovShowWaitingReward()
end

function ZovRankUpEnter(node, values)
    UIRefreshPopulatedNode(node)
    -- What the rank brought is told about once the popups close.
    ZovAfterRankUp()
end

function ZovRankUpBuy(node, values)
    if not GAIsOffered("rank_up_buy") then return end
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
    ZovShowWaitingReward()
end
