/*
 * Passes the platform's application states on as plain events and exposes six game events to Lua.
 * Construction first makes a script binder for each published event, given an interpreter, and
 * then starts observing the framework. The binders hold the addresses of event members in this
 * object, so they must not outlive it. RegisterClass describes the binder members to the script
 * type system and works without a hub instance.
 */
#include "QirEventsManager.h"

#include "NuvEventLuaBinder.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvTypeRegistry.h"
#include "QirApplication.h"

namespace {
// Shared by all hubs and read only while binders are being made, so it has to be set before a hub
// is constructed to have an effect on it.
QirEventsManager::ProductBinderFactory s_productBinderFactory = nullptr;
}  // namespace

QirEventsManager::QirEventsManager() : QirEventsManager(static_cast<NuvLuaInterpreter*>(nullptr)) {
    // The script state comes from the application's menu script host; the
    // host joins with the window system and hands its interpreter over here.
}

QirEventsManager::QirEventsManager(NuvLuaInterpreter* scriptState) : m_scriptState(scriptState) {
    CreateBinders();
    if (NuvFramework* framework = NuvFramework::GetGlobal()) framework->AddObserver(this);
}

QirEventsManager::~QirEventsManager() {
    // Observing ends first, so no framework message reaches a hub that is being taken down.
    if (NuvFramework* framework = NuvFramework::GetGlobal()) framework->RemoveObserver(this);
    // The event members are destroyed after this body, so the binders go while their events still
    // exist. Deleting a null binder does nothing.
    delete m_productPurchasedBinder;
    delete m_microGoalCompletedBinder;
    delete m_gameEndedBinder;
    delete m_gameRestartedBinder;
    delete m_gameExitedBinder;
    delete m_gameStartedBinder;
}

void QirEventsManager::CreateBinders() {
    // Without an interpreter all six binders stay null, while the events themselves still work for
    // C++ listeners.
    if (!m_scriptState) return;
    m_gameStartedBinder = new NuvEventLuaBinder(m_scriptState, &GameStarted);
    m_gameExitedBinder = new NuvEventLuaBinder(m_scriptState, &GameExited);
    m_gameRestartedBinder = new NuvEventLuaBinder(m_scriptState, &GameRestarted);
    m_gameEndedBinder = new NuvEventLuaBinder(m_scriptState, &GameEnded);
    m_microGoalCompletedBinder = new NuvEventLuaBinder(m_scriptState, &MicroGoalCompleted);
    if (s_productBinderFactory)
        m_productPurchasedBinder = s_productBinderFactory(m_scriptState, &ProductPurchased);
}

int QirEventsManager::OnFrameworkMessage(NuvObservable<NUV_FRAMEWORK_MESSAGE>*,
                                         const NUV_FRAMEWORK_MESSAGE& message) {
    // The data pointer is read as an int below, which holds only for application-state messages,
    // so other types and null data leave here.
    if (message.type != NUV_FRAMEWORK_MESSAGE_APPSTATE || !message.data) return 0;
    switch (*static_cast<const int*>(message.data)) {
        case NUV_APPSTATE_WILL_ENTER_FOREGROUND:
            ApplicationWillEnterForeground.Fire();
            break;
        case NUV_APPSTATE_DID_ENTER_BACKGROUND:
            ApplicationDidEnterBackground.Fire();
            break;
        case NUV_APPSTATE_WILL_RESIGN_ACTIVE:
            ApplicationWillResignActive.Fire();
            break;
        case NUV_APPSTATE_DID_BECOME_ACTIVE:
            ApplicationDidBecomeActive.Fire();
            break;
        // States without an event of their own are ignored.
        default:
            break;
    }
    return 0;
}

void QirEventsManager::SetProductBinderFactory(ProductBinderFactory factory) {
    s_productBinderFactory = factory;
}

void QirEventsManager::RegisterClass(NuvTypeRegistry* registry) {
    // The alias is registered even when there is no registry for the attributes.
    NuvLuaTypeDatabase::RegisterAlias("QirEventsManager", "NuvObject");
    if (!registry) return;
    NuvLuaClassBinder binder = NuvLuaClassBinder::Begin<QirEventsManager>(registry, "NuvObject");
    // All six attributes hold the same binder class, so one type id and one name serve them all.
    const uint32_t id = static_cast<uint32_t>(NuvTypeIdOfToken(NuvEventLuaBinder::GetStaticTypeToken()));
    const char* name = NuvEventLuaBinder::GetStaticClassName();
    binder.AddVariable("GameStarted", &QirEventsManager::m_gameStartedBinder, id, name)
        .AddVariable("GameExited", &QirEventsManager::m_gameExitedBinder, id, name)
        .AddVariable("GameRestarted", &QirEventsManager::m_gameRestartedBinder, id, name)
        .AddVariable("GameEnded", &QirEventsManager::m_gameEndedBinder, id, name)
        .AddVariable("MicroGoalCompleted", &QirEventsManager::m_microGoalCompletedBinder, id, name)
        .AddVariable("ProductPurchased", &QirEventsManager::m_productPurchasedBinder, id, name);
    if (NuvTypeRecord* record = binder.GetRecord()) {
        for (const char* attribute : {"GameStarted", "GameExited", "GameRestarted", "GameEnded",
                                      "MicroGoalCompleted", "ProductPurchased"}) {
            // The members are pointers to binders rather than binders, and each attribute is
            // marked accordingly. Names the record does not hold are passed over.
            if (NuvTypeAttribute* a = record->FindAttribute(attribute)) a->pointer = 1;
        }
    }
}
