#pragma once
// The splash and loading screens: shows the root menu's window of its window
// name ("SplashScreen", "LoadingScreen"; the splash also starts the menu
// music), after two drawn frames requests a resource phase, loads its sets one
// resource per frame, stays up at least its minimum time and then announces
// completion, switching to its target node unless a script takes the
// announcement.

#include "NuvFlowNode.h"
#include "NuvString.h"
#include "NuvVector.h"

class NuvFlowControlManager;
class NuvNamedValueList;
class QirResourcePhaseManager;
class QirResourceSetLoader;

// What the effects callback reads from the player's profile and the world
// table; installed by the game once its profile exists.
struct QirLoadingProfileAccess {
    // The profile's team value.
    int (*getTeam)() = nullptr;
    // The profile's current world, an index into the world table.
    int (*getWorld)() = nullptr;
    // Number of worlds in the table and their environment and menu sets.
    int worldCount = 0;
    const char* (*getEnvironmentSet)(int world) = nullptr;
    const char* (*getMenuSet)(int world) = nullptr;
};

class QirLoadingFlowNode : public NuvFlowNode {
    NUV_RUNTIME_TYPE(QirLoadingFlowNode, NuvFlowNode)

    // A minimum time of exactly -1 means 2 seconds.
    QirLoadingFlowNode(const char* name, int mode, const char* phaseName, const char* target,
                       const char* windowName, float minimumTime);
    ~QirLoadingFlowNode() override;

    void OnEnter() override;
    void OnExit() override;
    int Update(const NuvTimeStep& step) override;

    // The phase-load callback; context is the loading node's name (a C text).
    static void AddEffectResourceSets(QirResourcePhaseManager* manager, const char* phase, void* context);

    // Where the node loads and switches. Without them the application's are used.
    void SetServices(QirResourcePhaseManager* phases, QirResourceSetLoader* loader,
                     NuvFlowControlManager* flowControl);

    // Hands "on_loading_complete" to the UI's system-event handler; the
    // handler answers 0 when nothing took the event. Null: nobody takes it.
    static void SetSystemEventHandler(int (*handler)(const NuvNamedValueList& event));
    static void SetProfileAccess(const QirLoadingProfileAccess& access);
    // What entering any loading node asks of the game: the reward-video
    // offers are requested again. Null: nothing.
    static void SetEnterHook(void (*hook)());
    // Starts the menu music as the splash shows. Null: the splash is silent.
    static void SetMenuMusicHook(void (*hook)());

    const NuvString& GetPhaseName() const { return m_phaseName; }
    const NuvString& GetTarget() const { return m_target; }
    const NuvString& GetWindowName() const { return m_windowName; }
    float GetMinimumTime() const { return m_minimumTime; }
    float GetElapsed() const { return m_elapsed; }
    bool IsStarted() const { return m_started; }
    bool IsFinished() const { return m_finished; }
    int GetSetIndex() const { return m_setIndex; }
    int GetResourceIndex() const { return m_resourceIndex; }
    const NuvVector<NuvString>& GetSetNames() const { return m_setNames; }

private:
    QirResourcePhaseManager* Phases() const;
    QirResourceSetLoader* Loader() const;
    NuvFlowControlManager* FlowControl() const;
    void LoadOnePiece();

    NuvString m_phaseName;
    NuvString m_target;
    [[maybe_unused]] int m_mode;  // stored as given, not read
    float m_minimumTime;
    float m_elapsed = 0.0f;
    bool m_started = false;
    bool m_finished = false;
    NuvString m_windowName;
    NuvString m_splashSet;
    int m_setIndex = -1;
    int m_resourceIndex = -1;
    NuvVector<NuvString> m_setNames;
    QirResourcePhaseManager* m_phases = nullptr;
    QirResourceSetLoader* m_loader = nullptr;
    NuvFlowControlManager* m_flowControl = nullptr;
};
