#pragma once
// The developer's switch --debug-menu: each time the main menu becomes the
// current window, the debug menu ("DebugMenu", ui/debug_menu.xml) joins the
// foreground queue over it, and shows unless another foreground window does.
//
//     if (commandLine->HasOption(DebugMenuOpener::kOption))
//         opener = new DebugMenuOpener(hub);   // deleted before the hub
//
// Main thread only.

class NuvUINode;
class QirEventsManager;

class DebugMenuOpener {
public:
    static constexpr const char* kOption = "debug-menu";
    static constexpr const char* kWindow = "DebugMenu";

    // hub is borrowed and must outlive the opener.
    explicit DebugMenuOpener(QirEventsManager* hub);
    ~DebugMenuOpener();
    DebugMenuOpener(const DebugMenuOpener&) = delete;
    DebugMenuOpener& operator=(const DebugMenuOpener&) = delete;

    void OnCurrentWindowChanged(const NuvUINode* root);

private:
    QirEventsManager* m_hub;
};
