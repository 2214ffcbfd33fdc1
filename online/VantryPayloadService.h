// The catalogue of payloads the client knows, one per id, kept in its own
// database ("cache:payloads/payloads.storage", one "p:p:<id>" record each).
// Messages hand their payloads to AddPayload, which refreshes a known payload
// from the announcement and fetches it when its local copy is stale or missing.
//
//     auto payloads = client.GetService<VantryPayloadService>();
//     payloads->AddPayload(payload, nullptr, done);   // main thread
//
// Start loads the catalogue on the worker (records marked for deletion are
// deleted then); AddPayload, RemovePayload and SavePayload run on the main
// thread.
#pragma once

#include <map>
#include <memory>

#include "NuvClosure.h"
#include "NuvKeyValueStorage.h"
#include "NuvMutex.h"
#include "VantryOnlineService.h"
#include "VantryPayload.h"

class VantryRequestManager;

class VantryPayloadService : public VantryOnlineService {
    NUV_RUNTIME_TYPE(VantryPayloadService, VantryOnlineService)
public:
    static constexpr const char* kDatabasePath = "cache:payloads/payloads.storage";

    // Creates "cache:payloads" when missing and opens the database.
    VantryPayloadService();
    ~VantryPayloadService() override;

    void Start(VantryOnlineServices* root) override;

    // payload: the catalogue's object for its id afterwards. progress may be
    // empty; done runs on the main thread when the transfer this call started
    // or joined is delivered (not at all when nothing is fetched).
    void AddPayload(std::shared_ptr<VantryPayload>& payload, const std::shared_ptr<NuvClosureBase>& progress,
                    const std::shared_ptr<NuvClosureBase>& done);
    // False when the id is unknown. A busy payload is deleted once its transfer ends.
    bool RemovePayload(const NuvString& id);
    // Stores the record of a payload that is still in the catalogue, and flushes.
    void SavePayload(const std::shared_ptr<VantryPayload>& payload);

    std::shared_ptr<VantryPayload> Find(const NuvString& id);
    size_t GetCount();
    NuvKeyValueStorage& GetDatabase() { return *m_database; }

private:
    void LoadCatalogue();

    VantryOnlineServices* m_root = nullptr;
    std::shared_ptr<VantryRequestManager> m_requestManager;
    std::unique_ptr<NuvKeyValueStorage> m_database;
    // The worker fills it at start; the main thread uses it afterwards.
    NuvMutex m_catalogueLock;
    std::map<NuvString, std::shared_ptr<VantryPayload>> m_catalogue;
};
