-- What the menu scripts share, run once at start-up after the menu scripts of
-- the first resource sets have loaded ("LuaCommon", resourcesets/qirglobal.xml).

-- A window the game hides as it opens (the main menu, a wish's results)
-- names this in its "onwindowopened": once it has opened it is shown, and it
-- takes presses unless a window is open in front of it (closing that one
-- gives them back).
function ZovShowOpenedWindow(node, values)
    node.visible = true
    if not UIGetCurrentForegroundWindow() and not UIGetCurrentNotificationWindow() then
        node.enabled = true
    end
end
