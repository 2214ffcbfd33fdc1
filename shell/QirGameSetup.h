#pragma once
// Declares the game's resource phases, resource sets, flow nodes and
// transitions at start-up and starts the boot loading node (with the
// developer's debug menu when the command line asks for it).

class DebugMenuOpener;
class NuvFlowControlManager;
class QirAppTime;
class QirResourcePhaseManager;
class QirResourceSetLoader;

class QirGameSetup {
public:
    QirGameSetup(QirAppTime* appTime, QirResourcePhaseManager* phases, NuvFlowControlManager* flowControl,
                 QirResourceSetLoader* loader);

    // quality: the console settings' quality class (0 low, 1 high).
    void RegisterFlow(int quality);
    // Requests "MainFromBootLoadingFlowNode" (entered at the next late update);
    // with --debug-menu the debug menu opens over every main menu.
    void Start();
    // Before the event hub goes.
    void Shutdown();

private:
    QirAppTime* m_appTime;
    QirResourcePhaseManager* m_phases;
    NuvFlowControlManager* m_flowControl;
    QirResourceSetLoader* m_loader;
    DebugMenuOpener* m_debugMenu = nullptr;  // owned
};
