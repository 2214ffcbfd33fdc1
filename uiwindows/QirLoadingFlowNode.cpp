/*
 * Runs a loading screen as a flow node: OnEnter puts up the window and resets the progress, Update
 * does the loading over many frames, and OnExit takes down the spinner and the splash's own set.
 * The first working Update asks the phase manager for the phase, which fills a list of set names;
 * later ones walk that list through a pair of indices, set and resource within it, where -1 in
 * both means nothing is left to load. Once the list is done and the minimum time has passed,
 * completion is announced once. The hooks and the profile access are shared by all loading nodes,
 * while the services belong to each node.
 */
#include "QirLoadingFlowNode.h"

#include <cstring>

#include "NuvFlowControlManager.h"
#include "NuvLog.h"
#include "QirActivityIndicator.h"
#include "NuvNamedValueList.h"
#include "NuvResourceSet.h"
#include "QirApplication.h"
#include "QirResourcePhaseManager.h"
#include "QirResourceSetLoader.h"
#include "QirUIForegroundWindowQueue.h"
#include "QirWindowSystem.h"

namespace {
// Shared by every loading node and set through the static setters; each use tests for null first,
// so a missing handler or hook is just skipped.
int (*g_systemEventHandler)(const NuvNamedValueList&) = nullptr;
QirLoadingProfileAccess g_profile;
void (*g_enterHook)() = nullptr;
void (*g_menuMusicHook)() = nullptr;

const char* const kSplashSetPath = "resourcesets/qirsplash.xml";
const char* const kMainSetPath = "resourcesets/zov2main.xml";
const char* const kCampEffects = "resourcesets/qireffects_camp.xml";
const char* const kMetalEffects = "resourcesets/qireffects_metal.xml";

// These two nodes alone get the effect, environment and menu sets chosen from the profile, and
// load the main set on completion. The match is exact and case-sensitive.
bool IsMainLoadingNode(const char* name) {
    return name && (std::strcmp(name, "MainLoadingFlowNode") == 0 ||
                    std::strcmp(name, "MainFromBootLoadingFlowNode") == 0);
}

// Accepts a null or empty path, so a world without a set of its own needs no test by the caller.
void RemoveIfPending(QirResourcePhaseManager* manager, const char* phase, const char* path) {
    if (path && path[0] && manager->HasResourceSet(phase, path)) manager->RemoveResourceSet(phase, path);
}
}  // namespace

QirLoadingFlowNode::QirLoadingFlowNode(const char* name, int mode, const char* phaseName, const char* target,
                                       const char* windowName, float minimumTime)
    : NuvFlowNode(name),
      m_phaseName(phaseName),
      m_target(target),
      m_mode(mode),
      m_minimumTime(minimumTime == -1.0f ? 2.0f : minimumTime),
      m_windowName(windowName) {}

QirLoadingFlowNode::~QirLoadingFlowNode() {}

void QirLoadingFlowNode::SetServices(QirResourcePhaseManager* phases, QirResourceSetLoader* loader,
                                     NuvFlowControlManager* flowControl) {
    m_phases = phases;
    m_loader = loader;
    m_flowControl = flowControl;
}

void QirLoadingFlowNode::SetSystemEventHandler(int (*handler)(const NuvNamedValueList&)) {
    g_systemEventHandler = handler;
}

void QirLoadingFlowNode::SetProfileAccess(const QirLoadingProfileAccess& access) {
    // The struct is copied, so a world count changed later by the caller has no effect until this
    // is called again.
    g_profile = access;
}

void QirLoadingFlowNode::SetEnterHook(void (*hook)()) {
    g_enterHook = hook;
}

void QirLoadingFlowNode::SetMenuMusicHook(void (*hook)()) {
    g_menuMusicHook = hook;
}

// The node's own service wins; otherwise the application is asked on each call, not once, so a
// manager created after this node is still found. The result may be null, and callers test it.
// Loader and FlowControl follow the same pattern.
QirResourcePhaseManager* QirLoadingFlowNode::Phases() const {
    if (m_phases) return m_phases;
    QirApplication* application = QirApplication::Get();
    return application ? application->m_resourcePhaseManager : nullptr;
}

QirResourceSetLoader* QirLoadingFlowNode::Loader() const {
    if (m_loader) return m_loader;
    QirApplication* application = QirApplication::Get();
    return application ? application->m_resourceSetLoader : nullptr;
}

NuvFlowControlManager* QirLoadingFlowNode::FlowControl() const {
    if (m_flowControl) return m_flowControl;
    QirApplication* application = QirApplication::Get();
    return application ? application->m_flowControlManager : nullptr;
}

void QirLoadingFlowNode::OnEnter() {
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "Loading node %s entered (phase %s, window %s)",
           GetName().c_str(), m_phaseName.c_str(), m_windowName.c_str());
    if (m_windowName == "SplashScreen") {
        // The returned name is kept because OnExit needs it to unload the set. The load comes
        // before the window switch below, so the set has been requested by the time the splash
        // window is made current.
        if (QirResourceSetLoader* loader = Loader()) m_splashSet = loader->Load(0, 2, kSplashSetPath, 1);
        // The music's bank and events come with the init phase, before the
        // splash; the main menu goes on with the same music.
        if (g_menuMusicHook) g_menuMusicHook();
    }
    if (QirWindowSystem* windows = QirWindowSystem::Get()) {
        // Foreground windows still queued are dropped first, so none left from the previous screen
        // stays waiting behind the loading screen.
        if (QirUIForegroundWindowQueue* queue = windows->GetForegroundWindowQueue()) queue->Clear();
        NuvString window;
        NuvString::Format(window, "%s/%s", "RootMenuWindow", m_windowName.c_str());
        windows->SetCurrentWindowByName(window.c_str(), 0);
        windows->SetForegroundWindow(nullptr, 0);
        windows->SetNotificationWindow(nullptr, 0);
        windows->OnWindowContentChanged();
        windows->LateUpdate();
    }
    NuvFlowNode::OnEnter();
    // A node can be entered more than once, so each entry starts the timing and the phase request
    // afresh. Update sets both indices to 0 once it has the phase's sets.
    m_elapsed = 0.0f;
    m_started = false;
    m_finished = false;
    m_setIndex = -1;
    m_resourceIndex = -1;
    // The spinner turns below the splash's title, lower on the other loading
    // screens' middle.
    QirActivityIndicator::Show(true, m_windowName == "SplashScreen" ? 0.9f : 0.66f);
    if (g_enterHook) g_enterHook();
}

void QirLoadingFlowNode::OnExit() {
    NuvFlowNode::OnExit();
    // The name is empty when nothing was loaded on entry; clearing it after the unload keeps a
    // second exit from unloading the set again.
    if (m_windowName == "SplashScreen" && !m_splashSet.empty()) {
        if (QirResourceSetLoader* loader = Loader()) loader->Unload(m_splashSet.c_str());
        m_splashSet.clear();
    }
    QirActivityIndicator::Show(false);
}

// Takes one resource per call to spread the loading over frames. For a set of three, the first two
// calls reference one piece each; the third references the last piece, then the set, and drops the
// three piece references. An empty set is referenced and passed in a single call. Names whose set
// is gone are skipped within the same call.
void QirLoadingFlowNode::LoadOnePiece() {
    while (m_setIndex >= 0 && m_setIndex < (int)m_setNames.size()) {
        const NuvString& setName = m_setNames[(size_t)m_setIndex];
        NuvResourceSet* set = NuvCast<NuvResourceSet>(NuvResourceSet::FindGlobal(setName.c_str()));
        if (!set) {
            // Gone in between: move on to the next name.
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "Loading node %s: resource set %s is gone; skipped",
                   GetName().c_str(), setName.c_str());
            ++m_setIndex;
            m_resourceIndex = 0;
            continue;
        }
        const int count = set->GetCount();
        // The reference taken here holds the piece until the whole set is referenced, so pieces
        // from earlier frames stay loaded meanwhile.
        if (m_resourceIndex < count) {
            if (NuvResourceBase* resource = set->GetResourceByIndex(m_resourceIndex)) {
                resource->AddReference(0);
                NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "Loading node %s: %s piece %d/%d (%s)",
                       GetName().c_str(), setName.c_str(), m_resourceIndex + 1, count, resource->GetName());
            }
            ++m_resourceIndex;
        }
        if (m_resourceIndex >= count) {
            // The set's own reference keeps its members; the per-piece ones go.
            set->AddReference(0);
            // This must follow the set's own reference: dropped earlier, the pieces could fall to
            // no references and be unloaded just after loading.
            for (int i = 0; i < count; ++i) {
                if (NuvResourceBase* resource = set->GetResourceByIndex(i)) resource->RemoveReference();
            }
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "Loading node %s: resource set %s loaded",
                   GetName().c_str(), setName.c_str());
            m_resourceIndex = 0;
            ++m_setIndex;
        }
        break;
    }
    // Reached after the last set, or when the remaining names were all skipped; Update reads the
    // two -1 values as finished loading.
    if (m_setIndex >= (int)m_setNames.size()) {
        m_setIndex = -1;
        m_resourceIndex = -1;
    }
}

int QirLoadingFlowNode::Update(const NuvTimeStep& step) {
    // The first updates do no loading, so the window gets on screen before the work starts; they
    // do not count towards the minimum time either.
    if (GetUpdateCount() < 2) return NuvFlowNode::Update(step);

    if (!m_started) {
        m_setNames.clear();
        m_setIndex = 0;
        m_resourceIndex = 0;
        // The earlier main and game sets are let go before the phase is requested, so their
        // references do not overlap the new loading.
        if (QirResourceSetLoader* loader = Loader()) {
            for (const char* name : {"ZOV2MainResourceSet", "ZOV2GameResourceSet"})
                loader->UnloadIfReferenced(name);
        }
        // The node's name travels as the callback's context; the const_cast is harmless because
        // the callback only reads it.
        if (QirResourcePhaseManager* phases = Phases())
            phases->LoadPhase(m_phaseName.c_str(), &QirLoadingFlowNode::AddEffectResourceSets,
                              const_cast<char*>(GetName().c_str()), &m_setNames);
        m_started = true;
        // A phase without sets counts as loaded at once, leaving only the minimum time to wait
        // for.
        if (m_setNames.empty()) m_setIndex = m_resourceIndex = -1;
    }

    if (m_setIndex >= 0 && m_resourceIndex >= 0 && !m_setNames.empty()) LoadOnePiece();

    m_elapsed += step.delta.ToSeconds();

    // Both conditions must hold: with a 2 second minimum, sets done after 0.5 s still wait until
    // the elapsed time exceeds 2, while sets that take 5 s complete as soon as they are done. The
    // finished flag keeps later updates from announcing again.
    if (m_started && m_setIndex == -1 && m_resourceIndex == -1 && !m_finished && m_elapsed > m_minimumTime) {
        QirResourceSetLoader* loader = Loader();
        // Fonts gathered while the sets loaded get their scale here, before the target node can
        // show any text.
        if (loader) loader->FlushPendingFonts();
        m_finished = true;
        if (IsMainLoadingNode(GetName().c_str()) && loader) loader->Load(0, 2, kMainSetPath, 1);
        NuvNamedValueList event(2, 2);
        event.SetValue("system_event", "on_loading_complete");
        event.SetValue("flownode_to_change_to", m_target.c_str());
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "Loading node %s complete after %.2f s; target %s",
               GetName().c_str(), m_elapsed, m_target.c_str());
        const int taken = g_systemEventHandler ? g_systemEventHandler(event) : 0;
        // A nonzero answer means the handler took the event and the switch is left to it; without
        // a handler the node switches by itself.
        if (taken == 0) {
            NuvFlowControlManager* flowControl = FlowControl();
            if (flowControl) flowControl->SetActiveNode(m_target.c_str());
        }
    }
    return NuvFlowNode::Update(step);
}

void QirLoadingFlowNode::AddEffectResourceSets(QirResourcePhaseManager* manager, const char* phase,
                                               void* context) {
    const char* node = static_cast<const char*>(context);
    // Other nodes and phases pass through unchanged, so the callback can be given with every phase
    // load.
    if (!manager || !IsMainLoadingNode(node) || !phase || std::strcmp(phase, "MainPhase") != 0) return;
    RemoveIfPending(manager, phase, kCampEffects);
    RemoveIfPending(manager, phase, kMetalEffects);
    // Clearing bit 2 leaves 0 for teams 0 and 2, which get the camp effects; 1 and 3, for
    // instance, leave 1 and get the metal ones. Without profile access the team is 0, so camp.
    const int team = g_profile.getTeam ? g_profile.getTeam() : 0;
    manager->AddResourceSet(phase, (team & ~2) != 0 ? kMetalEffects : kCampEffects, 0,
                            QirResourcePhaseManager::KEEP_FORGET);
    if (!g_profile.getEnvironmentSet || !g_profile.getMenuSet) return;
    // Sets pending for any world are removed before the current world's are added, so a world
    // chosen earlier leaves nothing behind and repeated calls add no duplicates.
    for (int world = 0; world < g_profile.worldCount; ++world) {
        RemoveIfPending(manager, phase, g_profile.getEnvironmentSet(world));
        RemoveIfPending(manager, phase, g_profile.getMenuSet(world));
    }
    if (!g_profile.getWorld) return;
    const int current = g_profile.getWorld();
    const char* environment = g_profile.getEnvironmentSet(current);
    const char* menu = g_profile.getMenuSet(current);
    if (environment && environment[0])
        manager->AddResourceSet(phase, environment, 0, QirResourcePhaseManager::KEEP_FORGET);
    if (menu && menu[0]) manager->AddResourceSet(phase, menu, 0, QirResourcePhaseManager::KEEP_FORGET);
}
