-- The developer's debug menu (ui/debug_menu.xml), shown over the main menu
-- when the game starts with --debug-menu. Each button runs one of the debug
-- functions or sets a profile value; the status bar shows the new coins at
-- once, and the line under the cheats what the last press did.

-- What the last press of the buttons below did, under the cheats line.
local function ZovDebugSay(text)
    local root = UIGetCurrentForegroundWindow()
    local status = root and root:GetFirstChildWithTag("DebugStatus")
    if status then
        status.text_string = text
        UIAutosizeTextNodeRecursive(status)
    end
end

-- One of two texts on a line, by a switch's state.
local function ZovDebugShowState(line, on, onText, offText)
    if line then
        if on then
            line.text_string = onText
        else
            line.text_string = offText
        end
    end
end

function ZovDebugMenuEnter(node, values)
    ZovDebugSay("")
    ZovDebugShowState(node:GetChildByContext("frame/btn_free_fly/bg/label"), IsDebugFreeFlyCameraOn(),
        "[ID_DEBUG_FREE_FLY_OFF]", "[ID_DEBUG_FREE_FLY_ON]")
    ZovDebugShowState(node:GetFirstChildWithTag("CheatsText"), IsCheatingEnabled(),
        "[ID_DEBUG_CHEATS_ON]", "[ID_DEBUG_CHEATS_OFF]")
end

function ZovDebugAddCurrency(node, values)
    DebugAddCurrency()
    GAUpdateStatusBar()
end

function ZovDebugAddPremiumCurrency(node, values)
    DebugAddPremiumCurrency()
    GAUpdateStatusBar()
end

-- Single steps for trying a price's edge (a boost, a skip, a continue),
-- which the thousands above jump over.
function ZovDebugCoinStep(node, values)
    GAIncreaseCurrency(10)
    GASaveProfile()
    GAUpdateStatusBar()
    ZovDebugSay("[ID_DEBUG_COIN_STEP_DONE]")
end

function ZovDebugGemStep(node, values)
    GAIncreasePremiumCurrency(1)
    GASaveProfile()
    GAUpdateStatusBar()
    ZovDebugSay("[ID_DEBUG_GEM_STEP_DONE]")
end

-- The rate prompt comes at every fourth game that beats every high score
-- and never again once answered: the count goes to one short of the next
-- fourth and the answer is forgotten.
function ZovDebugRatePrompt(node, values)
    local count = GAGetProfileInt("new_high_scores_count")
    GASetProfileInt("new_high_scores_count", count - count % 4 + 3)
    GASetProfileBool("rate_popup_hide", false)
    GASaveProfile()
    ZovDebugSay("[ID_DEBUG_RATE_PROMPT_DONE]")
end

-- Forgets the language picked in the settings: from the next start the
-- texts follow the device's language again.
function ZovDebugDeviceLanguage(node, values)
    GASetProfileString("language", "")
    GASaveProfile()
    ZovDebugSay("[ID_DEBUG_DEVICE_LANGUAGE_DONE]")
end

function ZovDebugResetProfile(node, values)
    DebugResetProfile()
    GAUpdateStatusBar()
end

function ZovDebugResetHighscores(node, values)
    DebugResetHighscores()
end

-- Everything is unlocked at once; the main menu under the debug menu shows
-- it (the store's marks, the community panel), the world select as it opens.
function ZovDebugUnlockAll(node, values)
    DebugUnlockAll()
    GAUpdateStatusBar()
    local menu = UIGetCurrentWindow()
    if menu and menu:GetChildByContext("ResultsCommunity") then
        ZovMenuStoreMarks(menu)
        ZovCommunityPanelShown(menu)
    end
    ZovDebugSay("[ID_DEBUG_UNLOCK_ALL_DONE]")
end

function ZovDebugForceKill(node, values)
    DebugForceKill()
end

function ZovDebugConsume(node, values)
    DebugConsumeButton()
end

-- The button's own text says what the next press does.
function ZovDebugVirality(node, values)
    DebugEnableVirality(node)
end

-- The world is drawn from a camera that drags steer (one finger or the
-- mouse turns it, two fingers pinch and pan) until a second press; the
-- button's own text says what the next press does.
function ZovDebugFreeFly(node, values)
    if DebugFreeFlyCamera(node) then
        ZovDebugSay("[ID_DEBUG_FREE_FLY_ON_DONE]")
    else
        ZovDebugSay("[ID_DEBUG_FREE_FLY_OFF_DONE]")
    end
end

function ZovDebugClose(node, values)
    UIClearForegroundWindow()
end
