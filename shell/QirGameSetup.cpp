/*
 * Builds the tables and nodes that carry the game from boot to the main menu and the store,
 * linking them by name. RegisterFlow declares the resource phases and their sets, creates the flow
 * nodes and loads InitPhase; Start then activates the boot node, so it must come second. From
 * there a loading node brings in its phase and names an ad node as target, which in turn names the
 * menu or store node. The hooks given to the loading nodes are free functions and lambdas that
 * look up the profile, windows and music when called, because some of these are created after
 * registration.
 */
#include "QirGameSetup.h"

#include "DebugMenuOpener.h"
#include "FlowReporting.h"
#include "GameMusic.h"
#include "NuvNamedValueList.h"
#include "NuvUIManager.h"
#include "NuvFlowControlManager.h"
#include "NuvLog.h"
#include "GameProfile.h"
#include "QirAppTime.h"
#include "QirApplication.h"
#include "QirCommandLine.h"
#include "MainFlowNode.h"
#include "QirAdFlowNode.h"
#include "QirAdvertisingManager.h"
#include "QirExitFlowNode.h"
#include "QirLoadingFlowNode.h"
#include "StoreFlowNode.h"
#include "WorldEnvironment.h"
#include "QirResourcePhaseManager.h"
#include "QirWindowSystem.h"

namespace {
// One resource set to register under a phase; keepMode holds one of QirResourcePhaseManager's
// KEEP_ values.
struct PhaseSet {
    const char* phase;
    const char* path;
    int keepMode;
};

// Each phase name here must be one that RegisterFlow adds before it walks this table. The store's
// customisation set is absent because it depends on the quality setting.
const PhaseSet kPhaseSets[] = {
    {"InitPhase", "resourcesets/qirglobal_langdep.xml", QirResourcePhaseManager::KEEP_ALWAYS},
    {"InitPhase", "resourcesets/qirglobal.xml", QirResourcePhaseManager::KEEP_ALWAYS},
    {"MainPhase", "resourcesets/qirglobalui.xml", QirResourcePhaseManager::KEEP_ALWAYS},
    {"MainPhase", "resourcesets/zov2maingameglobal.xml", QirResourcePhaseManager::KEEP_WITH_PHASE},
    {"MainPhase", "resourcesets/qireffects.xml", QirResourcePhaseManager::KEEP_WITH_PHASE},
    {"MainPhase", "resourcesets/zov2leaderboards.xml", QirResourcePhaseManager::KEEP_WITH_PHASE},
    {"StorePhase", "resourcesets/qirstore.xml", QirResourcePhaseManager::KEEP_WITH_PHASE},
};

// The target must match a name in kAdNodes and the phase one added in RegisterFlow. These are
// plain strings, so the compiler doesn't catch a mismatch.
struct LoadingNode {
    const char* name;
    const char* phase;
    const char* target;
    const char* window;
    float minimumTime;
};

// Every way into the main menu or the store passes an interstitial once its
// phase has loaded; the boot's is the initial-load placement.
const LoadingNode kLoadingNodes[] = {
    {"MainFromBootLoadingFlowNode", "MainPhase", "goto_mainmenu_initial_load", "SplashScreen", 5.0f},
    {"MainLoadingFlowNode", "MainPhase", "goto_mainmenu_interstitial", "LoadingScreen", -1.0f},
    {"StoreLoadingFlowNode", "StorePhase", "goto_store_interstitial", "LoadingScreen", -1.0f},
};

struct AdNode {
    const char* name;
    const char* window;
    const char* target;
};

// Names match the targets in kLoadingNodes. At boot the path is MainFromBootLoadingFlowNode, then
// goto_mainmenu_initial_load, then MainFlowNode.
const AdNode kAdNodes[] = {
    {"goto_mainmenu_initial_load", "LoadingScreen", "MainFlowNode"},
    {"goto_mainmenu_interstitial", "LoadingScreen", "MainFlowNode"},
    {"goto_store_interstitial", "LoadingScreen", "StoreFlowNode"},
};
// What the main loading nodes read of the player's profile: the side's effects
// and the current world's environment and menu sets.
const GameProfile* Profile() {
    // Read afresh on each call: the application creates its profile after RegisterFlow has run, so
    // a pointer taken at registration would miss it.
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

// Null when the world has no environment entry.
const char* EnvironmentSet(int world) {
    const WorldEnvironment* environment = GetWorldEnvironment(world);
    return environment ? environment->environmentResourceSet : nullptr;
}

const char* MenuSet(int world) {
    const WorldEnvironment* environment = GetWorldEnvironment(world);
    return environment ? environment->menuResourceSet : nullptr;
}

// Without a profile, team and world both read as 0, so a loading node still gets a usable pair of
// values.
QirLoadingProfileAccess MakeProfileAccess() {
    QirLoadingProfileAccess access;
    access.getTeam = [] { return Profile() ? Profile()->GetTeam() : 0; };
    access.getWorld = [] { return Profile() ? Profile()->GetWorld() : 0; };
    access.worldCount = kWorldEnvironmentCount;
    access.getEnvironmentSet = &EnvironmentSet;
    access.getMenuSet = &MenuSet;
    return access;
}

// A loading node's "on_loading_complete" goes to the windows' scripts; 1 when
// one of them took it (and switches when it is ready).
int OfferToWindows(const NuvNamedValueList& event) {
    // The handler takes a non-const list, so it gets a copy and the caller's event stays
    // unchanged.
    QirWindowSystem* windows = QirWindowSystem::Get();
    NuvNamedValueList copy(event);
    return windows && windows->OnSystemEvent(&copy) ? 1 : 0;
}

// Between a phase's unload and its load: what is still loaded joins the UI
// and the loading screen is drawn from it.
void RedrawUI() {
    QirWindowSystem* windows = QirWindowSystem::Get();
    if (NuvUIManager* ui = windows ? windows->GetUIManager() : nullptr) {
        // Update comes first so that the draw lists are built from the interface's current state.
        ui->Update();
        ui->BuildDrawLists();
    }
}
}  // namespace

// Keeps the pointers without taking them over: Shutdown deletes none of them.
QirGameSetup::QirGameSetup(QirAppTime* appTime, QirResourcePhaseManager* phases,
                           NuvFlowControlManager* flowControl, QirResourceSetLoader* loader)
    : m_appTime(appTime), m_phases(phases), m_flowControl(flowControl), m_loader(loader) {}

void QirGameSetup::RegisterFlow(int quality) {
    QirResourcePhaseManager::SetRedrawHook(&RedrawUI);
    if (m_phases) {
        for (const char* phase : {"InitPhase", "MainPhase", "StorePhase"})
            m_phases->AddPhase(phase, "Game Config");
        for (const PhaseSet& set : kPhaseSets) m_phases->AddResourceSet(set.phase, set.path, 0, set.keepMode);
        // Quality 0 picks the low set and 1 the high one. Any other value adds neither, such as
        // the -1 that SetupGame passes when there are no console settings.
        if (quality == 0)
            m_phases->AddResourceSet("StorePhase", "resourcesets/customisations_default_low.xml", 0,
                                     QirResourcePhaseManager::KEEP_ALWAYS);
        else if (quality == 1)
            m_phases->AddResourceSet("StorePhase", "resourcesets/customisations_default_high.xml", 0,
                                     QirResourcePhaseManager::KEEP_ALWAYS);
    }

    if (m_flowControl) {
        // The game's node steps by the clock's first lock-step source, which
        // its pause flags pause.
        MainFlowNode* mainFlow =
            new MainFlowNode(m_appTime, m_appTime ? m_appTime->GetLockStepSource() : nullptr);
        MainFlowNode::Services services;
        services.reporting = FlowReporting::Get();
        mainFlow->SetServices(services);
        m_flowControl->AddNode(mainFlow);
        // This and the three setters below are static, so one call serves every loading node in
        // the table.
        QirLoadingFlowNode::SetProfileAccess(MakeProfileAccess());
        QirLoadingFlowNode::SetEnterHook([] {
            if (QirAdvertisingManager* ads = QirAdvertisingManager::Get()) ads->RequestRewardVideo();
        });
        // The music player is made after registration, hence the lookup at the time of the call.
        QirLoadingFlowNode::SetMenuMusicHook([] {
            if (GameMusic* music = GameMusic::Current()) music->PlayMenuMusic();
        });
        QirLoadingFlowNode::SetSystemEventHandler(&OfferToWindows);
        for (const LoadingNode& node : kLoadingNodes) {
            QirLoadingFlowNode* loading =
                new QirLoadingFlowNode(node.name, 2, node.phase, node.target, node.window, node.minimumTime);
            loading->SetServices(m_phases, m_loader, m_flowControl);
            m_flowControl->AddNode(loading);
        }
        m_flowControl->AddNode(new StoreFlowNode("StoreFlowNode"));
        // Leaving the game (GAExitApp) ends the application.
        m_flowControl->AddNode(new QirExitFlowNode("ExitFlowNode"));
        // Unlike the hooks, these nodes receive the advertising manager's pointer now, so
        // advertising must be started before RegisterFlow.
        for (const AdNode& node : kAdNodes)
            m_flowControl->AddNode(new QirAdFlowNode(node.name, node.window, node.target,
                                                     QirAdvertisingManager::Get(), m_flowControl));
    }

    // Comes after the tables are registered, since the phase needs its sets. MainPhase and
    // StorePhase are left to their loading nodes.
    if (m_phases) m_phases->LoadPhase("InitPhase", nullptr, nullptr, nullptr);
    // The init phase's windows join their roots now, before the first frame.
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->LateUpdate();
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "Game flow registered; InitPhase loaded");
}

void QirGameSetup::Start() {
    QirCommandLine* commandLine = QirCommandLine::Get();
    QirApplication* application = QirApplication::Get();
    // The null check keeps a repeated Start from making a second opener and leaking the first.
    if (!m_debugMenu && commandLine && commandLine->HasOption(DebugMenuOpener::kOption) && application)
        m_debugMenu = new DebugMenuOpener(application->m_eventsManager);
    if (m_flowControl) m_flowControl->SetActiveNode("MainFromBootLoadingFlowNode");
}

void QirGameSetup::Shutdown() {
    delete m_debugMenu;
    // Cleared so that a second Shutdown deletes nothing and a later Start can create the opener
    // again.
    m_debugMenu = nullptr;
}
