-- The leaderboard popup (ui/popup_leaderboards.xml): the results screen's
-- leaderboards button opens it in place of the current menu window, and
-- closing it goes back there. The tabs pick the board (everyone, the player
-- services, the player and friends) and the score type (one, three or four
-- wishes); each pick refreshes the list.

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
end

function ZovLeaderboardsEnter(node, values)
    PickCurrent()
    GARefreshLeaderboard()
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

function ZovLeaderboardsConnect(node, values)
    FBAuthenticate()
end

function ZovLeaderboardsInvite(node, values)
    FBSendPlayAppRequests("[ID_LEADERBOARDS_INVITE_TITLE]", "[ID_LEADERBOARDS_INVITE_MESSAGE]")
end

-- A tap on a name of the player services' board: the player picks the name
-- the game's server shows on the boards.
function ZovLeaderboardsRename(node, values)
    UILaunchPopUpByName("PopupEnterVantryName")
end

function ZovLeaderboardsClose(node, values)
    UISetCurrentWindow(ZovLeaderboards.returnTo)
end
