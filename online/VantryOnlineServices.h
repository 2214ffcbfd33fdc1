// The root of the online client: configuration, the encrypted key-value
// storage, the request signer, the server and its transfer engine, the
// registry of services, one worker thread and two closure queues.
//
//     VantryOnlineServices client(configuration);
//     client.Start();                       // worker: services' Start, then ticks
//     ... every frame, main thread: client.Pump();
//     auto users = client.GetService<VantryUserService>();   // empty when disabled
//
// The worker ticks the transfers, the storage's timed write and its closure
// queue every kTickMilliseconds; Pump delivers finished requests and runs the
// main-thread queue. Destruction stops the services and the worker first, so no
// callback runs afterwards.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <vector>

#include "NuvAlertView.h"
#include "NuvClosure.h"
#include "NuvEvent.h"
#include "NuvKeyValueStorage.h"
#include "NuvMutex.h"
#include "NuvThread.h"
#include "VantryConfiguration.h"
#include "VantryKeyValueStorage.h"
#include "VantryNetworkStateService.h"
#include "VantryOnlineService.h"
#include "VantrySecureDigest.h"
#include "VantryServer.h"
#include "VantryStorage.h"

class VantryOnlineServices {
public:
    static constexpr unsigned kTickMilliseconds = 200;
    static constexpr size_t kWorkerStackBytes = 512 * 1024;
    static constexpr int64_t kUpgradeRequired = 1150;

    explicit VantryOnlineServices(const VantryConfiguration& configuration);
    ~VantryOnlineServices();
    VantryOnlineServices(const VantryOnlineServices&) = delete;
    VantryOnlineServices& operator=(const VantryOnlineServices&) = delete;

    void Start();
    // Main thread, once per frame.
    void Pump();

    // The first registered service of class T (or derived from it), or empty.
    template <class T>
    std::shared_ptr<T> GetService() const {
        for (const std::shared_ptr<VantryOnlineService>& service : m_services) {
            if (service->IsA(T::GetStaticTypeToken())) return std::static_pointer_cast<T>(service);
        }
        return nullptr;
    }
    const std::vector<std::shared_ptr<VantryOnlineService>>& GetServices() const { return m_services; }

    // Take the closure; it runs once on that thread and is deleted.
    void PostToMainThread(NuvClosureBase* closure);
    void PostToWorkerThread(NuvClosureBase* closure);

    const std::shared_ptr<VantryServer>& GetServer() const { return m_server; }
    const std::shared_ptr<VantryRequestManager>& GetRequestManager() const { return m_requestManager; }
    const std::shared_ptr<VantryStorage>& GetStorage() const { return m_storage; }
    const std::shared_ptr<VantryKeyValueStorage>& GetKeyValueStorage() const { return m_keyValueStorage; }
    const std::shared_ptr<VantrySecureDigest>& GetSecureDigest() const { return m_signer; }
    const std::shared_ptr<NuvKeyValueStorage>& GetDatabase() const { return m_database; }
    const VantryConfiguration& GetConfiguration() const { return m_configuration; }
    const NuvNamedValueList& GetApplicationParameters() const {
        return m_configuration.applicationParameters;
    }
    bool IsOnline() const { return m_online; }
    NuvAlertView& GetAlertView() { return m_alertView; }

    NuvEvent<> UpgradeRequired;
    NuvEvent<> Refresh;

    // The request-signing key text made from 16 bytes of key source.
    static NuvString BuildSigningKey(const uint8_t* source);
    // "vantry_storage_<game id>.db".
    NuvString GetStorageFileName() const;
    // Opens the system's handler for an address (percent-escaped); replaceable by tests.
    typedef void (*OpenURLFunction)(const NuvString& address);
    static void SetOpenURLFunction(OpenURLFunction function);

private:
    class Queue {
    public:
        ~Queue();
        void Post(NuvClosureBase* closure);
        void Drain();
        void Drop();

    private:
        NuvMutex m_lock;
        std::list<NuvClosureBase*> m_closures;
    };

    void Register(VantryOnlineService* service);
    void OnNetworkState(VantryNetworkStateService::NetworkState state);
    void OnUpgradeRequired(int64_t code, std::shared_ptr<VantryRequest> request);
    static void WorkerEntry(void* root);
    void WorkerLoop();

    VantryConfiguration m_configuration;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_online{false};
    NuvThread m_worker;
    std::shared_ptr<VantryStorage> m_storage;
    std::shared_ptr<VantryRequestManager> m_requestManager;
    std::shared_ptr<VantryServer> m_server;
    std::shared_ptr<VantryKeyValueStorage> m_keyValueStorage;
    std::shared_ptr<VantrySecureDigest> m_signer;
    std::shared_ptr<NuvKeyValueStorage> m_database;
    std::shared_ptr<VantryNetworkStateService> m_networkState;
    std::vector<std::shared_ptr<VantryOnlineService>> m_services;
    Queue m_mainQueue;
    Queue m_workerQueue;
    NuvAlertView m_alertView;
};
