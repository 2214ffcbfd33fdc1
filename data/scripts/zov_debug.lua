-- The developer's debug menu (ui/debug_menu.xml), shown over the main menu
-- when the game starts with --debug-menu. Each button runs one of the debug
-- functions; the status bar shows the new coins at once.

function ZovDebugMenuEnter(node, values)
    local cheats = node:GetFirstChildWithTag("CheatsText")
    if cheats then
        if IsCheatingEnabled() then
            cheats.text_string = "[ID_DEBUG_CHEATS_ON]"
        else
            cheats.text_string = "[ID_DEBUG_CHEATS_OFF]"
        end
    end
end

function ZovDebugAddCurrency(node, values)
    DebugAddCurrency()
    GAUpdateStatusBar()
end

function ZovDebugAddPremiumCurrency(node, values)
    DebugAddPremiumCurrency()
    GAUpdateStatusBar()
end

function ZovDebugResetProfile(node, values)
    DebugResetProfile()
    GAUpdateStatusBar()
end

function ZovDebugResetHighscores(node, values)
    DebugResetHighscores()
end

function ZovDebugUnlockAll(node, values)
    DebugUnlockAll()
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

function ZovDebugClose(node, values)
    UIClearForegroundWindow()
end
