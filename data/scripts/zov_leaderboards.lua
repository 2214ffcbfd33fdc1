-- The leaderboard popup (ui/popup_leaderboards.xml): the results screen's
-- leaderboards button opens it in place of the current menu window, and
-- closing it goes back there. The tabs pick the board (everyone, the player
-- services, the player and friends), the score type (one, three or four
-- wishes) and the period (today, this week, all time); each pick refreshes
-- the list.

ZovLeaderboards = { returnTo = "MainMenu" }

local kWindow = "RootMenuWindow/popup_leaderboards"

function ZovLeaderboardsOpen(from)
    ZovLeaderboards.returnTo = from or "MainMenu"
    UISetCurrentWindow("popup_leaderboards")
end

-- Marks button as the picked one of its group.
local function Pick(group, button)
    GAResetLeaderboardButtons(group)
    if button == nil then return end
    local selected = button:GetFirstChildWithTag("SelectedNode")
    local deselected = button:GetFirstChildWithTag("DeselectedNode")
    if selected then selected.visible = true end
    if deselected then deselected.visible = false end
end

local function PickCurrent()
    local root = UIGetNode(kWindow)
    if root == nil then return end
    Pick("context_buttons", root:GetChildByContext("context_buttons/context_" .. GAGetLeaderboardContext()))
    Pick("type_buttons", root:GetChildByContext("type_buttons/type_" .. GAGetLeaderboardType()))
    Pick("period_buttons", root:GetChildByContext("period_buttons/period_" .. GAGetLeaderboardWhen()))
end

-- What asking friends in brings: the coins of the first Facebook sign-in
-- while they are still to be paid, and a hint on the invite button until
-- the player has invited a friend once.
local function ShowSocialRewards(root)
    local reward = root:GetFirstChildWithTag("ConnectReward")
    if reward then
        reward.visible = not GAGetProfileBool("quenlo_vantry_fb_authed")
        reward.text_string = "[ID_LEADERBOARDS_CONNECT_REWARD] " ..
            GALocaliseCurrency(GAGetVantryConnectReward()) .. " [ID_UI_COINS]"
    end
    local hint = root:GetFirstChildWithTag("FacebookInviteReward")
    if hint then hint.visible = not IsFacebookInvited() end
    UIAutosizeTextNodeRecursive(root)
end

function ZovLeaderboardsEnter(node, values)
    ShowSocialRewards(node)
    PickCurrent()
    GARefreshLeaderboard()
end

-- A Facebook sign-in (or the online account's login that follows it) while
-- the boards are open: the friends' board and the rewards shown follow at
-- once, without the player switching tabs.
function ZovLeaderboardsEvent(node, values)
    local event = values.system_event
    if event ~= "facebook_state" and event ~= "vantry_login" then return false end
    local root = UIGetNode(kWindow)
    if root then ShowSocialRewards(root) end
    GARefreshLeaderboard()
    return false
end

function ZovLeaderboardsContext(node, values)
    GASelectLeaderboardContext(UINodeGetPropertyInt(node, "index"))
    PickCurrent()
    GARefreshLeaderboard()
end

function ZovLeaderboardsType(node, values)
    GASelectLeaderboardType(UINodeGetPropertyInt(node, "index"))
    PickCurrent()
    GARefreshLeaderboard()
end

function ZovLeaderboardsPeriod(node, values)
    GASelectLeaderboardWhen(UINodeGetPropertyInt(node, "index"))
    PickCurrent()
    GARefreshLeaderboard()
end

function ZovLeaderboardsConnect(node, values)
    FBAuthenticate()
end

-- Signs in first when needed; the first invite sent hides the hint.
function ZovLeaderboardsInvite(node, values)
    FBInviteFriend()
end

-- A tap on a name of the player services' board: the player picks the name
-- the game's server shows on the boards.
function ZovLeaderboardsRename(node, values)
    UILaunchPopUpByName("PopupEnterVantryName")
end

function ZovLeaderboardsClose(node, values)
    UISetCurrentWindow(ZovLeaderboards.returnTo)
end

-- The player services' own views (ui/player_services_view.xml): the board
-- of the score type picked (the services keep a category for each type, as
-- the game reports its bests there) and the achievements. The services ask
-- the player to sign in when they cannot show them.
local kServicesCategories = {"ZOV2_SingleWish", "ZOV2_ThreeWishes", "ZOV2_FourWishes"}

function ZovLeaderboardsServicesBoard(node, values)
    IGShowLeaderboard(kServicesCategories[GAGetLeaderboardType() + 1] or "")
end

function ZovLeaderboardsAchievements(node, values)
    IGShowAchievements()
end

-- A friend's row: the invite goes to that friend alone (signed out, the
-- sign-in comes first and then invites any friend).
function ZovLeaderboardsInviteFriend(node, values)
    local friend = UINodeGetProperty(node, "friend_id")
    if friend ~= "" then FBInviteSpecificFriend(friend) end
end
