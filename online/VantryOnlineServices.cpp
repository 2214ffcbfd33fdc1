/*
 * Builds and tears down the online client and moves work between its two threads. The constructor
 * opens the storage, creates the signer and registers the services; Start then launches the
 * worker, which starts the services and ticks transfers, storage writes and its own queue. Pump
 * does the main thread's share from the frame loop. The service list has no lock: it is filled
 * before the worker starts and emptied after the worker is joined.
 */
#include "VantryOnlineServices.h"

#include <cstring>

#include "NuvLog.h"
#include "NuvURLOpener.h"
#include "NuvTranslationManager.h"
#include "VantryAppVersion.h"
#include "VantryClock.h"
#include "VantryCipher.h"
#include "VantryAuthServiceEmail.h"
#include "VantryAuthServiceFacebook.h"
#include "VantryAuthServiceGUID.h"
#include "VantryAuthServiceGameCenter.h"
#include "VantryAuthServiceGoogle.h"
#include "VantryCodeRedemptionService.h"
#include "VantryCommunityStateService.h"
#include "VantryDebugService.h"
#include "VantryDeviceInformationService.h"
#include "VantryInventoryService.h"
#include "VantryMessagingService.h"
#include "VantryPayloadService.h"
#include "VantryUserService.h"
#include "VantryHex.h"
#include "VantrySigningKey.h"
#include "VantryLeaderboardService.h"
#include "VantryProfileService.h"
#include "VantryPublicUserStateService.h"
#include "VantryPushNotificationsService.h"
#include "VantryRewardsService.h"
#include "VantrySettingsService.h"
#include "VantryUserStateService.h"
#include "VantryWalletService.h"

namespace {

// Escapes bytes that cannot stand in an address as they are.
NuvString EscapeAddress(const NuvString& address) {
    static const char kDigits[] = "0123456789ABCDEF";
    NuvString out;
    for (size_t i = 0; i < address.length(); ++i) {
        // Unsigned, so that bytes from 0x80 up give digit indexes between 0 and 15 instead of
        // negative ones.
        const unsigned char c = static_cast<unsigned char>(address[i]);
        // '%' is not in this list, so an address that is escaped already passes unchanged. A
        // space, 0x20, becomes "%20".
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '`') {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// The address is escaped already: the platform's opener records it and hands
// it to the desktop where the game's desktop entry asks for that.
void SystemOpenURL(const NuvString& address) {
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "VantryOnlineServices: opening %s", address.c_str());
    OpenEscapedURL(address);
}

std::atomic<VantryOnlineServices::OpenURLFunction> g_openURL{&SystemOpenURL};

// The upgrade alert's button opens the upgrade address.
class UpgradeAlertCallback : public NuvAlertViewCallback {
public:
    explicit UpgradeAlertCallback(const NuvString& address) : m_address(address) {}
    // The opener is loaded when the button is pressed, so one set while the alert is showing is
    // used.
    void Invoke() override { g_openURL.load()(EscapeAddress(m_address)); }

private:
    NuvString m_address;
};

}  // namespace

// Queues ----------------------------------------------------------------------------------

VantryOnlineServices::Queue::~Queue() {
    Drop();
}

// Takes ownership of the closure; null is ignored. New closures go to the front and Drain takes
// from the back, so they run in the order posted.
void VantryOnlineServices::Queue::Post(NuvClosureBase* closure) {
    if (!closure) return;
    NuvMutexLock guard(m_lock);
    m_closures.push_front(closure);
}

void VantryOnlineServices::Queue::Drain() {
    // Held while the closures run: a closure of this thread that posts here runs
    // in the same drain; other threads wait until it ends.
    NuvMutexLock guard(m_lock);
    // After posting A and then B the list is B, A, and A runs first. If A posts C the list is C,
    // B, A, so removing the back still removes A. The lock has to be recursive for that, and a
    // closure that reposts itself on each run would keep this loop from ending.
    while (!m_closures.empty()) {
        NuvClosureBase* closure = m_closures.back();
        closure->Invoke();
        // The closure may have posted more (to the front); the back is still it.
        m_closures.pop_back();
        delete closure;
    }
}

void VantryOnlineServices::Queue::Drop() {
    NuvMutexLock guard(m_lock);
    // Closures still waiting are deleted without being run.
    for (NuvClosureBase* closure : m_closures) delete closure;
    m_closures.clear();
}

// Root ------------------------------------------------------------------------------------

void VantryOnlineServices::SetOpenURLFunction(OpenURLFunction function) {
    // Null restores the system opener.
    g_openURL.store(function ? function : &SystemOpenURL);
}

NuvString VantryOnlineServices::BuildSigningKey(const uint8_t* source) {
    return VantrySigningKey::FromSource(source);
}

NuvString VantryOnlineServices::GetStorageFileName() const {
    return NuvString(256, "vantry_storage_%s.db", m_configuration.gameId.c_str());
}

VantryOnlineServices::VantryOnlineServices(const VantryConfiguration& configuration)
    : m_configuration(configuration) {
    m_storage = std::make_shared<VantryStorage>();
    m_requestManager = m_configuration.requestManager;
    m_server =
        std::make_shared<VantryServer>(m_requestManager, m_configuration.baseAddress, m_configuration.gameId);

    m_keyValueStorage = std::make_shared<VantryKeyValueStorage>(m_storage);
    m_database = std::make_shared<NuvKeyValueStorage>(NuvString("storage:vantry.storage"), 1);
    VantryAppVersion::Read(m_configuration.applicationParameters);

    // The file is read with the first password that opens it and always
    // rewritten under the configured one.
    const NuvString fileName = GetStorageFileName();
    NuvString readPassword = m_configuration.storagePassword;
    // The earlier passwords are tried before the configured one, which is used when none of them
    // fits. After a change from P1 to P2, the first run reads with P1 and writes with P2; on the
    // next run P1 no longer fits and P2 reads the file.
    for (const NuvString& candidate : m_configuration.previousStoragePasswords) {
        if (VantryKeyValueStorage::TestPassword(fileName, candidate, m_configuration.encryptStorage)) {
            readPassword = candidate;
            break;
        }
    }
    m_keyValueStorage->Open(fileName, readPassword, m_configuration.storagePassword,
                            m_configuration.encryptStorage);

    m_signer = std::make_shared<VantrySecureDigest>(BuildSigningKey(m_configuration.digestKeySource));
    m_configuration.digestKeySource = nullptr;  // read once

    // Constructors look up other services with GetService, as VantryMessagingService does for the
    // user and payload services. A service must therefore be registered after those it looks up,
    // or it finds an empty pointer.
    Register(new VantryNetworkStateService());
    m_networkState = GetService<VantryNetworkStateService>();
    if (m_networkState)
        m_networkState->NetworkStateChanged.AddMethod(this, &VantryOnlineServices::OnNetworkState);
    // The auth services come before the user service, which restores the
    // last user through them.
    Register(new VantryAuthServiceGUID(this));
    Register(new VantryAuthServiceFacebook(this));
    Register(new VantryAuthServiceEmail(this));
    Register(new VantryAuthServiceGameCenter(this));
    Register(new VantryAuthServiceGoogle(this));
    Register(new VantryUserService(this));
    Register(new VantryProfileService(m_keyValueStorage));
    Register(new VantryLeaderboardService(this));
    Register(new VantryPushNotificationsService(this));
    Register(new VantryUserStateService(this));
    Register(new VantryWalletService(m_keyValueStorage));
    Register(new VantrySettingsService(this));
    Register(new VantryDeviceInformationService(this));
    Register(new VantryCommunityStateService());
    Register(new VantryCodeRedemptionService(m_keyValueStorage));
    Register(new VantryInventoryService());
    Register(new VantryPayloadService());
    Register(new VantryPublicUserStateService(this));
    Register(new VantryMessagingService(this));
    Register(new VantryRewardsService(this));
    Register(new VantryDebugService());
    // The owners of user-state sections join the sync on this thread.
    if (std::shared_ptr<VantryUserStateService> userState = GetService<VantryUserStateService>()) {
        if (std::shared_ptr<VantryProfileService> profile = GetService<VantryProfileService>())
            profile->JoinUserState(userState);
        if (std::shared_ptr<VantryWalletService> wallet = GetService<VantryWalletService>())
            wallet->JoinUserState(userState);
    }

    NuvThread::Create(m_worker);
    // The thread is only prepared here; it runs nothing until Start.
    NuvThread::SetStackSize(m_worker, kWorkerStackBytes);
    m_server->AddErrorHandler(kUpgradeRequired,
                              VantryServer::ErrorHandler(this, &VantryOnlineServices::OnUpgradeRequired));
}

VantryOnlineServices::~VantryOnlineServices() {
    m_server->RemoveErrorHandler(kUpgradeRequired,
                                 VantryServer::ErrorHandler(this, &VantryOnlineServices::OnUpgradeRequired));
    // The worker is still ticking while the services stop, so a Stop override must allow for work
    // running beside it.
    for (const std::shared_ptr<VantryOnlineService>& service : m_services) service->Stop(this);
    m_running = false;
    // Waits for the worker to finish its current pass, including the sleep. From here on one
    // thread is left, and what the worker used can be released.
    NuvThread::Join(m_worker);
    NuvThread::Destroy(m_worker);
    // The requests still queued or running go with the client, even when the
    // manager is shared and lives on.
    if (m_requestManager) m_requestManager->DropAll();
    // Someone else may still hold this service, so the client takes its handler out before letting
    // go.
    if (m_networkState)
        m_networkState->NetworkStateChanged.RemoveMethod(this, &VantryOnlineServices::OnNetworkState);
    m_networkState.reset();
    // Services go before the server, storage and database, because their destructors may still use
    // the root; the messaging service's calls Stop with it.
    m_services.clear();
    m_keyValueStorage.reset();
    m_signer.reset();
    m_database.reset();
    // These closures must not run any more: some, such as the payloads' saves, hold a plain
    // pointer to this client.
    m_mainQueue.Drop();
    m_workerQueue.Drop();
    m_server.reset();
    m_requestManager.reset();
    m_configuration.requestManager.reset();
    m_storage.reset();
    UpgradeRequired.Clear();
    Refresh.Clear();
}

// Takes ownership. All of a service's bits must be enabled: for 0x4001 and a mask of 0x4000, the
// expression leaves 0x1 and the service is deleted. Its constructor has run by then, so its
// destructor has to undo whatever that subscribed to.
void VantryOnlineServices::Register(VantryOnlineService* service) {
    if ((service->GetFeatureBits() & ~m_configuration.enabledServices) != 0) {
        delete service;
        return;
    }
    m_services.emplace_back(service);
}

void VantryOnlineServices::Start() {
    // Set before the thread starts, since WorkerLoop would leave at once if it read false.
    m_running = true;
    if (!NuvThread::Start(m_worker, &WorkerEntry, this)) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "VantryOnlineServices::Start() cannot start the worker");
        m_running = false;
    }
}

void VantryOnlineServices::WorkerEntry(void* root) {
    static_cast<VantryOnlineServices*>(root)->WorkerLoop();
}

void VantryOnlineServices::WorkerLoop() {
    if (m_requestManager) m_requestManager->SetRoot(this);
    m_server->Bind(this);
    // Runs on the worker and walks the list without a lock, so nothing may be registered after
    // Start.
    for (const std::shared_ptr<VantryOnlineService>& service : m_services) service->Start(this);
    while (m_running) {
        if (m_requestManager) m_requestManager->Tick();
        m_keyValueStorage->FlushIfDue();
        m_workerQueue.Drain();
        // A closure posted just after the drain waits out this sleep and the next pass's transfers
        // and storage write.
        VantryClock::Sleep(kTickMilliseconds);
    }
}

void VantryOnlineServices::Pump() {
    // This platform's reachability reports come through the frame loop.
    if (m_networkState) m_networkState->Poll();
    // Delivered before the queue is drained, so what a completion posts to the main thread runs in
    // the same frame.
    if (m_requestManager) m_requestManager->Deliver();
    m_mainQueue.Drain();
}

void VantryOnlineServices::PostToMainThread(NuvClosureBase* closure) {
    m_mainQueue.Post(closure);
}

void VantryOnlineServices::PostToWorkerThread(NuvClosureBase* closure) {
    m_workerQueue.Post(closure);
}

void VantryOnlineServices::OnNetworkState(VantryNetworkStateService::NetworkState state) {
    // Cellular counts as online. The flag starts false, which agrees with the network service's
    // initial state, so the client is offline until the first change is reported.
    m_online = state != VantryNetworkStateService::NOT_REACHABLE;
    m_server->SetOnline(m_online);
}

void VantryOnlineServices::OnUpgradeRequired(int64_t, std::shared_ptr<VantryRequest>) {
    UpgradeRequired.Fire();
    // The event fires for each refused request, but several refusals in a row share the one alert
    // on screen.
    if (m_alertView.IsShowing()) return;
    NuvString title, message, button;
    NuvTranslationManager::Translate(title, nullptr, m_configuration.upgradeAlertTitle);
    NuvTranslationManager::Translate(message, nullptr, m_configuration.upgradeAlertMessage);
    NuvTranslationManager::Translate(button, nullptr, m_configuration.upgradeAlertButton);
    m_alertView.Show(title.c_str(), message.c_str(), button.c_str(),
                     new UpgradeAlertCallback(m_configuration.upgradeAddress));
}
