-- The community screens: the main menu's community panel (joining a team,
-- the team-change popup, the reward of the last daily level).

-- The player's first team (0 rainbow, 1 metal): its customisation parts are
-- worn, the team is kept and its effects load behind the loading popup; the
-- status bar shows the team at once. Once a team is chosen, a second or
-- stale press changes nothing: a change of team is paid (GAChangeTeam).
local function ZovChooseTeam(team)
    local current = GAGetTeam()
    if current == 0 or current == 1 then return end
    GAChooseTeam(team == 0 and "rainbow" or "metal")
    GASetTeam(team)
    GASaveProfile()
    GARefreshCommunityStatus()
    GAUpdateStatusBar()
    ZovViralityOffer("none")
end

-- The panel's join buttons: the first team is chosen at once; a change of
-- team asks first (ui/popup_change_teams.xml).
local function ZovCommunityJoin(team)
    local current = GAGetTeam()
    if current ~= 0 and current ~= 1 then
        ZovChooseTeam(team)
    else
        UISetCurrentForegroundWindow("PopupChangeTeams")
    end
end

function ZovCommunityJoinCamp(node, values)
    ZovCommunityJoin(0)
end

function ZovCommunityJoinMetal(node, values)
    ZovCommunityJoin(1)
end

function ZovChangeTeamsEnter(node, values)
    local panel = node:GetFirstChildWithTag("change_teams")
    if panel then UIRefreshPopulatedNode(panel) end
end

-- Paid only while the popup is open: a press or script that outlived it
-- changes nothing (GAChangeTeam pays and changes the team, or closes the
-- popup and says the coins are short).
function ZovChangeTeamsConfirm(node, values)
    if not GAIsOffered("team_change") then return end
    local cost = tonumber(UINodeGetProperty(node, "cost")) or 0
    if cost > GAGetCurrency() then
        UIClearForegroundWindow()
        GARaiseNotEnoughCurrencyPopup()
        return
    end
    if not GAChangeTeam(node) then return end
    GASaveProfile()
    GAUpdateStatusBar()
    GARefreshCommunityStatus()
    ZovViralityOffer("none")
end

-- The team choice offered by a rank-up (ui/team_select.xml).
function ZovTeamSelectEnter(node, values)
    UIAutosizeTextNodeRecursive(node)
end

function ZovTeamSelectRainbow(node, values)
    UIClearForegroundWindow()
    ZovChooseTeam(0)
end

function ZovTeamSelectMetal(node, values)
    UIClearForegroundWindow()
    ZovChooseTeam(1)
end

-- The team-change loading popup runs the loading function the game names in
-- its "start_loading" property once it is on screen; the game turns the
-- spinner under its text from the popup's launch until the loading is done.
function ZovTeamLoadingEnter(node, values)
    UISetTimer("team_loading", node, 0.1)
end

function ZovTeamLoadingStart(node, values)
    local name = UINodeGetProperty(node, "start_loading")
    if name == "GALoadTeamAssets" then
        GALoadTeamAssets(node, nil)
    else
        -- Nothing to load: the wait ends here.
        UIDismissPopUpByName("popup_loading_change_teams")
        GASetActivityIndicatorVisible(false, 0.6)
    end
end

-- The reward of the last daily level the player took part in, offered when
-- the daily level's data arrive (the main menu's "onsystemevent").
function ZovMainMenuSystemEvent(node, values)
    if values.system_event == "on_community_info_updated" and DGHasPendingDailyReward() then
        UISetCurrentForegroundWindow("CommunityReward")
        return true
    end
    return false
end

-- The panel is filled at the interface's next update, after this returns,
-- so a won day's coins are shown a moment later, from what was filled in
-- (read at once, they were those of the day shown before, or none).
function ZovCommunityRewardEnter(node, values)
    local panel = node:GetFirstChildWithTag("community_reward")
    if not panel then return end
    UIRefreshPopulatedNode(panel)
    UINodeSetProperty(panel, "ontimeout", "ZovCommunityRewardShowCoins")
    UISetTimer("community_reward_coins", panel, 0.05)
end

-- A won day shows its coins.
function ZovCommunityRewardShowCoins(node, values)
    local main = node:GetFirstChildWithTag("MainContent")
    local won = main and UINodeGetProperty(main, "active_tag") or ""
    if won ~= "" and won ~= "none" then
        local result = main:GetFirstChildWithTag(won)
        for _, tag in ipairs({"CoinGraphics", "ItemCoinValue"}) do
            local part = result and result:GetFirstChildWithTag(tag)
            if part then part.visible = true end
        end
    end
end

function ZovCommunityRewardCollect(node, values)
    DGClaimDailyReward()
    UIClearForegroundWindow()
    GAUpdateStatusBar()
    ZovViralityOffer("none")
end

-- The daily level is asked for as the main menu opens; after a failed
-- request it is asked again, at most once a minute, while the menu stays
-- open (the menu's timers end with it). The panel keeps its loading view
-- until a request succeeds.
local kCommunityRetrySeconds = 60

local function ZovCommunityArmRetry(panel)
    if panel then UISetTimer("community_retry", panel, kCommunityRetrySeconds) end
end

function ZovCommunityRetry(node, values)
    if GAHasCommunityStatusFailed() then GARefreshCommunityStatus() end
    ZovCommunityArmRetry(node)
end

-- The main menu's community panel as the menu opens: the daily level is
-- asked for, a day's level not yet played is marked new (a game started
-- views it, scripts/zov_events.lua), and the standings' meaning is told over
-- the bar until the player has read it once.
-- The panel offers the teams only once the player may choose one (a day
-- played for a team is paid only then): until that rank the menu has no
-- community panel.
function ZovCommunityPanelShown(menu)
    local panel = menu:GetChildByContext("ResultsCommunity")
    if panel then panel.visible = GAIsUnlockableUnlocked("team_selection") end
end

function ZovCommunityMenuEnter(node, values)
    ZovCommunityPanelShown(node)
    GARefreshCommunityStatus()
    ZovCommunityArmRetry(node:GetChildByContext("ResultsCommunity"))
    local badge = node:GetFirstChildWithTag("DailyLevelNew")
    if badge then
        badge.visible = not GAIsDailyLevelViewed()
        UIAutosizeTextNodeRecursive(badge)
    end
    local tooltip = node:GetFirstChildWithTag("StandingsTooltip")
    if tooltip then
        tooltip.visible = not GAGetProfileBool("daily_standings_tooltip_viewed")
        UIAutosizeTextNodeRecursive(tooltip)
    end
end

function ZovCommunityStandingsTooltipClose(node, values)
    GADailyStandingsTooltipViewed()
    GASaveProfile()
    node.visible = false
end
