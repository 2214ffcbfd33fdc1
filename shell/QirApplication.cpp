#include "QirApplication.h"

#include <type_traits>

#include "DaxonResources.h"
#include "NuvCentralTypeDatabase.h"
#include "NuvCoreTypes.h"
#include "NuvEventLuaBinder.h"
#include "NuvFilePath.h"
#include "NuvLog.h"
#include "NuvLuaInterpreter.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvMem.h"
#include "NuvNURBSSplineResource.h"
#include "NuvObjectFactory.h"
#include "NuvResourceFactory.h"
#include "NuvResourceSet.h"
#include "NuvResourceSetResource.h"
#include "NuvStreamMemoryResource.h"
#include "NuvStringPool.h"
#include "NuvTextureResource.h"
#include "NuvTypeRegistry.h"
#include "NuvUIAnimationLibrary.h"
#include "NuvUITypeRegistration.h"
#include "NuvXDS.h"
#include "QirAppTime.h"
#include "QirAudio.h"
#include "QirAudioResource.h"
#include "QirEventsManager.h"
#include "QirScriptDebuggerChannel.h"
#include "QirSettings.h"
#include "QirFontResourceInstancer.h"
#include "QirInputActionSetResource.h"
#include "QirMenuLua.h"
#include "QirMenuLuaScriptResource.h"
#include "QirProxyResource.h"
#include "QirUILuaLibrary.h"
#include "QirAnalytics.h"
#include "CommunityScriptFunctions.h"
#include "QirFacebook.h"
#include "QirFacebookProvider.h"
#include "LeaderboardPopulator.h"
#include "QirGooglePlay.h"
#include "QirServiceConfig.h"
#include "QirServiceEndpoints.h"
#include "NuviOSDeviceIdentifierTools.h"
#include "QirGameServer.h"
#include "QirCommandLine.h"
#include "QirVantryManager.h"
#include "QirStringTableResource.h"
#include "QirStoreManager.h"
#include "QirUIAnimationResource.h"
#include "QirUIPopupDefinitionResource.h"
#include "StoreFlowNode.h"
#include "QirSocialShareScore.h"
#include "QirViralityManager.h"
#include "StoreGameLinks.h"
#include "StatusBarPopulator.h"
#include "WishScorePopulator.h"
#include "QirStoreProduct.h"
#include "PlatformUtilities.h"
#include "NuvStoreProduct.h"
#include "QirWindowResource.h"
#include "QirWindowSystem.h"
#include "CustomisationResource.h"
#include "CustomisationRibbon.h"
#include "QirGoal.h"
#include "RanksResource.h"
#include "UnlockableResource.h"
#include "QirApplicationShared.h"

using namespace qirapp;

// How the start-up is laid out: Initialise, InitialiseRenderer,
// InitialiseInput and PostInitialise run their steps in one fixed order (later
// steps use what earlier ones made: the file system before the pack mount, the
// registries before the resource types, the hub before anything that
// subscribes to it, every key declarer before the profile's first load):
//   - Initialise: registrations and the managers the others need (online
//     manager after the registry, menu script host before the hub, UI and
//     progression resource types around the framework ones, the class
//     QirSettings between the popup definitions and the ribbon types, the
//     application's own class and its manager attributes last);
//   - InitialiseRenderer: renderer, sort keys, texture loaders;
//   - PostInitialise: window system, store, advertising, game profile, social
//     and cross-promotion objects, the shared resource holder, music;
//   - frame calls: UpdatePhase / LateUpdatePhase / RenderPhase, in the order
//     the phases list;
//   - life-cycle reactions: OnFrameworkMessage, per state;
//   - shutdown: ShutdownApplication, in the documented teardown order (not
//     simply the reverse of creation); the cross promotion and the news
//     wrapper go with the outside pages, the game profile just before the
//     hub it listens to;
//   - each manager's member pointer in QirApplication.h, null until created,
//     checked at every use.
// Identifiers of outside services come from QirServiceConfig.h; the game's
// server, which every outside service the game calls lives on, from
// QirServiceEndpoints (started in-process first when it is the embedded one:
// one process starts and stops with the game, nothing is left running, and it
// is the same code as zovrun2-server).
//
// The files of the class: this one (Initialise), QirApplicationSystems.cpp
// (core, mounts, renderer, input, reachability, screen metrics),
// QirApplicationPostInitialise.cpp (PostInitialise, the game's set-up and
// advertising), QirApplicationFrames.cpp (the per-frame phases) and
// QirApplicationLifecycle.cpp (life-cycle messages and shutdown).

namespace qirapp {
bool g_developerLog = false;
OutsidePages g_outsidePages;
}  // namespace qirapp

namespace {
// The script binder of the events hub's "ProductPurchased" over the store's
// product class (none when that class is no engine object).
NuvEventLuaBinder* MakeProductBinder(NuvLuaInterpreter* state, NuvEvent<const NuvStoreProduct*>* event) {
    if constexpr (std::is_base_of_v<NuvRuntimeType, NuvStoreProduct>)
        return new NuvEventLuaBinder(state, event);
    else
        return nullptr;
}

// Hands a resource instancer to the global resource factory under its type
// name. A name the factory already knows (the engine's own registration of
// the same type) keeps its first instancer, and the new one is dropped.
void RegisterResourceInstancer(NuvResourceInstancerBase* instancer) {
    NuvResourceFactory* resources = NuvResourceFactory::Get();
    const char* name = instancer->GetTypeName();
    if (!resources || resources->FindInstancer(name) || !resources->RegisterInstancer(name, instancer))
        delete instancer;
}

// The type id of a manager attribute: its class's token-derived id (the
// attribute is then flagged as a pointer).
template <class C>
uint32_t PointerTypeId() {
    return static_cast<uint32_t>(NuvTypeIdOfToken(C::GetStaticTypeToken()));
}

// A resource class description in the central type database, once.
void RegisterResourceDescription(const char* name, const char* description) {
    NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get();
    if (database && !database->FindType(name))
        database->RegisterType(name, description, "NuvResourceBase", nullptr);
}
}  // namespace

QirApplication::QirApplication() {
    NuvStringPool::CreateGlobal(1024, 0);
}

// ---------------------------------------------------------------------------
// Start-up

int QirApplication::InitialiseApplication() {
    if (IsInitialised()) return 1;
    NuvMemScopedTag tag(TAG_INITIALISE);
    SetApplicationParameters();
    if (NuvFramework::Initialise() != 1) return 0;
    NuvFilePath::InitialisePool(256, 0);
    if (!InitialiseCore()) return 0;
    CreateApplicationClock();
    InitialiseDataStreams();
    NuvLuaBindingInitialise(0);
    NuvLuaRegisterNamedValueListConverter();
    MountPacks();
    CreateTypeRegistry();
    CreateOnlineManager();
    if (MountPaths() != 1) return 0;
    MountCommonPack();
    InitialiseInput();
    // Input action set resources bind to these: "GAME" to the gameplay set.
    QirInputActionSetResourceInstancer::SetActionManagers(m_gameActions, m_menuActions);
    m_audio = new QirAudio();
    QirMenuLua::SetLanguage(GetDeviceLanguageCode());
    QirMenuLua::RegisterTranslatorFunctions();
    RegisterContentResourceTypes();
    CreateObjectFactory();
    RegisterFrameworkResourceTypes();
    RegisterResourceInstancers();
    RegisterUITypes();
    RegisterSubsystemScriptClasses();
    RegisterApplicationClass();
    CreateMenuScriptHost();
    InstallGameServices();
    m_eventsManager = new QirEventsManager(m_menuLua->GetInterpreter());
    CreateFacebook();
    SetInitialised(true);
    return 1;
}

// Names, build data and device information; the screen metrics at their
// defaults until the console settings are known.
void QirApplication::SetApplicationParameters() {
    m_parameters.m_applicationName = "Zovrun 2";
    m_parameters.m_shortCode = QIR_SERVICE_SHORT_CODE;
    m_parameters.m_buildDate = "Jun 16 2015";
    m_parameters.m_buildTime = "16:16:17";
    m_parameters.m_colourDepth = 32;
    m_parameters.m_logFlags = 5;
    m_parameters.FillDeviceInfo();
    m_parameters.m_textNodeValue = 1;
    m_parameters.ResetScreenMetrics();
}

// The application clock at 60 ticks a second, the log's filter, the
// application as a framework observer, and the bounds of the lock-step time
// source (0.1 s each way).
void QirApplication::CreateApplicationClock() {
    m_appTime = new QirAppTime(60.0f, false);
    // Messages stay off unless the developer switch turned the log on.
    if (!g_developerLog) NuvLogSetAllChannels(0);
    AddObserver(this);
    m_appTime->GetLockStepSource()->SetDeltaLimits(0.1f, 0.1f);
}

// The data-stream layer, with the game's server and the reachability observer
// started between its initialisation and its read modes.
void QirApplication::InitialiseDataStreams() {
    NuvXDS::Initialise(0);
    // The game's server before reachability takes its first status and
    // before the online manager is made.
    QirGameServer::Start(QirCommandLine::Get());
    InitialiseReachability();
    NuvXDS::SetReadMode(1);
    NuvXDS::SetReadMode(3);
}

// The central type database and the type registry, with the core types, the
// resource-set instancers, the script converter of engine objects and the
// first two classes.
void QirApplication::CreateTypeRegistry() {
    NuvRegisterCentralTypes(0, 2, 0, 512);
    m_typeRegistry = new NuvTypeRegistry(1);
    NuvRegisterCoreTypes(m_typeRegistry);
    RegisterResourceInstancer(new NuvResourceSetInstancer(0));
    RegisterResourceInstancer(new NuvResourceSetResourceInstancer(0));
    NuvLuaRegisterObjectConverter(m_typeRegistry);
    NuvEventLuaBinder::RegisterClass(m_typeRegistry);
    QirApplicationParameters::RegisterClass(m_typeRegistry);
}

// The online manager over the game's server, then analytics with its first
// session.
void QirApplication::CreateOnlineManager() {
    m_vantryManager = new QirVantryManager(QirServiceEndpoints::GetBaseAddress(), QIR_SERVICE_SHORT_CODE,
                                           &m_parameters.m_sessionParameters);
    QirAnalytics::Initialise();
    QirAnalytics::StartSession();
}

// The engine's resource descriptions, the renderer's model and animation
// data, and the progression resources (customisation, ranks, unlockables).
void QirApplication::RegisterContentResourceTypes() {
    RegisterResourceDescription("NuvLuaResource", "LuaScript Resource");
    RegisterResourceDescription("NuvStreamMemoryResource", "File Memory buffer Resource");
    RegisterResourceDescription("NuvTextureResourceFile", "Texture Resource");
    RegisterResourceDescription("NuvNURBSSplineResource", "NURBS Spline Resource");
    DaxonModelResource::RegisterResourceType(m_typeRegistry);
    DaxonAnimationDataResource::RegisterResourceType(m_typeRegistry);
    RegisterCustomisationResourceTypes();
    RegisterRanksResourceType();
    RegisterUnlockableResourceType();
}

// The object factory, known to the central type database and the registry.
void QirApplication::CreateObjectFactory() {
    m_objectFactory = new NuvObjectFactory<NuvObject, 40>();
    if (NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get())
        database->AddObjectFactory(m_objectFactory);
    m_typeRegistry->AddObjectFactory(m_objectFactory);
}

// The framework's resource types (windows, UI animations, input action sets,
// string tables, proxies, sounds, fonts, popup definitions, the settings
// class, the customisation ribbons, menu scripts), in this order.
void QirApplication::RegisterFrameworkResourceTypes() {
    QirWindowRegisterResourceType(0, m_typeRegistry);
    QirUIAnimationRegisterResourceType(0, m_typeRegistry);
    QirInputActionSetRegisterResourceType(0);
    QirStringTableRegisterResourceType(0);
    QirProxyRegisterTypes(0, m_objectFactory);
    QirAudioRegisterResourceTypes(0);
    RegisterResourceDescription("NuvFontResource", "Font Resource");
    QirUIPopupDefinitionRegisterResourceType(0);
    QirSettings::RegisterClass(m_typeRegistry);
    RegisterCustomisationRibbonTypes(m_typeRegistry, m_objectFactory);
    QirMenuLuaScriptRegisterResourceType(0);
}

// The instancers of memory buffers, texture files, fonts and NURBS splines.
void QirApplication::RegisterResourceInstancers() {
    RegisterResourceInstancer(new NuvStreamMemoryResourceInstancer(0));
    RegisterResourceInstancer(new NuvTextureResourceFileInstancer(0));
    RegisterResourceInstancer(new QirFontResourceInstancer(0));
    if (NuvResourceFactory* resources = NuvResourceFactory::Get()) {
        if (!resources->FindInstancer("NuvNURBSSplineResource")) NuvRegisterNURBSSplineResource(resources, 0);
    }
}

// UI value types and node classes (images and nine-grids among them), before
// the framework's UI classes. (The list box, buttons, sliders, panes and text
// field are among the node classes; the framework's UI classes register with
// the window system.)
void QirApplication::RegisterUITypes() {
    NuvUIRegisterValueTypes(m_typeRegistry);
    NuvUIRegisterNodeTypes(m_typeRegistry, m_objectFactory);
    NuvUIAnimationLibrary::RegisterType(m_typeRegistry, m_objectFactory);
}

// Script-visible classes and fields of the other subsystems.
void QirApplication::RegisterSubsystemScriptClasses() {
    RegisterGoalTypes(m_typeRegistry);
    QirEventsManager::RegisterClass(m_typeRegistry);
    QirViralityManager::RegisterLuaMethods(m_typeRegistry);
    QirSocialShareScore::RegisterLuaMethods(m_typeRegistry);
    QirStoreManager::RegisterScriptFunctions(m_typeRegistry);
    StoreFlowNode::RegisterStoreScriptFunctions();
    QirVantryManager::RegisterLuaMethods(m_typeRegistry);
    NuvStoreProduct::RegisterFields(m_typeRegistry);
    QirStoreProduct::RegisterFields(m_typeRegistry);
    QirGooglePlay::RegisterClass(m_typeRegistry);
}

// The application's own class, with its manager attributes (flagged as
// pointers) and its parameters.
void QirApplication::RegisterApplicationClass() {
    NuvLuaTypeDatabase::RegisterAlias("QirApplication", "NuvObject");
    NuvLuaTypeDatabase::RegisterAlias("QirApplicationParameters", "NuvObject");
    NuvLuaClassBinder::Begin<QirApplication>(m_typeRegistry, "NuvObject")
        .AddVariable("EventsManager", &QirApplication::m_eventsManager, PointerTypeId<QirEventsManager>(),
                     QirEventsManager::GetStaticClassName())
        .AddVariable("Virality", &QirApplication::m_virality, PointerTypeId<QirViralityManager>(),
                     QirViralityManager::GetStaticClassName())
        .AddVariable("SocialShareScore", &QirApplication::m_socialShareScore,
                     PointerTypeId<QirSocialShareScore>(), QirSocialShareScore::GetStaticClassName())
        .AddVariable("GooglePlay", &QirApplication::m_googlePlay, PointerTypeId<QirGooglePlay>(),
                     QirGooglePlay::GetStaticClassName())
        .AddVariable("VantryManager", &QirApplication::m_vantryManager, PointerTypeId<QirVantryManager>(),
                     QirVantryManager::GetStaticClassName())
        .AddVariable("StoreManager", &QirApplication::m_storeManager, PointerTypeId<QirStoreManager>(),
                     QirStoreManager::GetStaticClassName())
        .AddObjectVariable("ApplicationParameters", &QirApplication::m_parameters);
    if (NuvTypeRecord* record = m_typeRegistry->FindType("QirApplication")) {
        for (const char* name : {"EventsManager", "Virality", "SocialShareScore", "GooglePlay",
                                 "VantryManager", "StoreManager"}) {
            if (NuvTypeAttribute* a = record->FindAttribute(name)) a->pointer = 1;
        }
    }
}

// The menu scripts' host, and the developer's remote script debugger when
// the command line asks for it.
void QirApplication::CreateMenuScriptHost() {
    m_menuLua = new QirMenuLua(0);
    m_debugObject = QirScriptDebuggerChannel::Start(QirCommandLine::Get(), m_menuLua->GetInterpreter());
}

// The game's parts of the framework and UI services, before their users: the
// store product's script binder, the window system's populators and the
// opener of web pages.
void QirApplication::InstallGameServices() {
    QirEventsManager::SetProductBinderFactory(&MakeProductBinder);
    QirWindowSystem::AddPopulatorRegistrar(&StoreGameLinks::RegisterPopulators);
    QirWindowSystem::AddPopulatorRegistrar(&LeaderboardPopulator::RegisterWith);
    QirWindowSystem::AddPopulatorRegistrar(&RegisterScreenPopulators);
    QirWindowSystem::AddPopulatorRegistrar(&WishScorePopulator::RegisterPopulators);
    QirWindowSystem::AddPopulatorRegistrar(&RegisterCommunityPopulators);
    SetWebBrowserOpener(&OpenURL);
}

// The Facebook glue over this platform's package. The social network of this
// platform is the game's server's local accounts: this installation signs in
// with an account of its own.
void QirApplication::CreateFacebook() {
    m_facebookProvider = new QirFacebookProvider();
    if (!QirServiceEndpoints::GetBaseAddress().empty())
        m_facebookProvider->SetServer(QirServiceEndpoints::GetBaseAddress(),
                                      QirServiceEndpoints::GetTrustFile(), NuvGetIdentifierForVendor(),
                                      "Player");
    m_facebook = new QirFacebook(QIR_SOCIAL_APPLICATION_ID, m_facebookProvider, m_eventsManager);
    QirFacebook::RegisterLuaFunctions();
}
