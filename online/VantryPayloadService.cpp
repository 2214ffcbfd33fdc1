/*
 * Keeps one shared object per payload id in a locked map and mirrors it in a key-value database,
 * so known payloads survive a restart. Start fills the map from the stored records; announcements
 * then either add an object or refresh the one already there, and start a transfer when needed.
 * Removal of a busy payload is only marked, and is carried out later. Store and DeleteFiles leave
 * the flush to the methods here.
 */
#include "VantryPayloadService.h"

#include "NuvFileSystem.h"
#include "NuvKeyValue.h"
#include "NuvLog.h"
#include "VantryOnlineServices.h"

VantryPayloadService::VantryPayloadService() : VantryOnlineService("payload", 0x2001) {
    // The folder has to exist before the database is opened, since the database file lies inside
    // it.
    if (!NuvFileSystem::DirectoryExists("cache:payloads")) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "VantryPayloadService:CTOR(): Creating payloads directory");
        NuvFileSystem::MakeDirectory("cache:payloads", false);
    }
    m_database = std::make_unique<NuvKeyValueStorage>(NuvString(kDatabasePath), 1);
}

VantryPayloadService::~VantryPayloadService() = default;

void VantryPayloadService::Start(VantryOnlineServices* root) {
    {
        // Held only for the two pointers: LoadCatalogue takes the same lock itself.
        NuvMutexLock guard(m_catalogueLock);
        m_root = root;
        m_requestManager = root->GetRequestManager();
    }
    LoadCatalogue();
}

void VantryPayloadService::LoadCatalogue() {
    NuvKeyValuePtrList values;
    m_database->GetKeysWithPrefix(VantryPayload::kRecordPrefix, values);
    NuvMutexLock guard(m_catalogueLock);
    for (const NuvKeyValuePtr& value : values) {
        if (!value->IsA(NuvKeyHashMapValue::GetStaticTypeToken())) continue;
        std::shared_ptr<VantryPayload> payload =
            VantryPayload::FromRecord(*std::static_pointer_cast<NuvKeyHashMapValue>(value));
        if (!payload) continue;
        // Marked by RemovePayload during a transfer that never got to finish the removal, for
        // example because the client was closed; the files and record go now.
        if (payload->IsDeleteLater()) {
            payload->DeleteFiles(*m_database);
            continue;
        }
        // The first record of an id wins.
        m_catalogue.emplace(payload->GetId(), payload);
    }
    m_database->Flush();
}

void VantryPayloadService::AddPayload(std::shared_ptr<VantryPayload>& payload,
                                      const std::shared_ptr<NuvClosureBase>& progress,
                                      const std::shared_ptr<NuvClosureBase>& done) {
    if (!payload) return;
    VantryOnlineServices* root = nullptr;
    std::shared_ptr<VantryRequestManager> manager;
    {
        // The root and manager are copied under the lock so that Fetch can run after it is
        // released.
        NuvMutexLock guard(m_catalogueLock);
        root = m_root;
        manager = m_requestManager;
        const NuvString id = payload->GetId();
        auto found = m_catalogue.find(id);
        if (found == m_catalogue.end()) {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO,
                   "VantryPayloadService::AddPayload() Payload not in catalogue, adding and downloading: %s",
                   id.c_str());
            m_catalogue.emplace(id, payload);
        } else {
            // Update also takes over the announced texts and flags. When it returns false the
            // local copy is current: the caller still gets the catalogue's object, but nothing is
            // stored and done never runs.
            const bool fetch = found->second->Update(*payload);
            payload = found->second;
            if (!fetch) return;
        }
    }
    payload->Store(*m_database);
    m_database->Flush();
    // Without the FETCH flag the payload is only recorded, and done is not called.
    if (payload->GetFlags() & VantryPayload::FETCH) payload->Fetch(root, manager, progress, done);
}

bool VantryPayloadService::RemovePayload(const NuvString& id) {
    std::shared_ptr<VantryPayload> payload;
    {
        NuvMutexLock guard(m_catalogueLock);
        auto found = m_catalogue.find(id);
        if (found == m_catalogue.end()) return false;
        payload = found->second;
        // Set before the busy check, so a transfer ending on the worker just afterwards already
        // sees the request.
        payload->SetDeleteLater(true);
        if (payload->IsBusy()) {
            NuvLog(
                LOGCHANNEL_NETWORK, LOGTYPE_INFO,
                "VantryPayloadService: Deleting payload whilst uploading, scheduling for deletion later %s",
                id.c_str());
            // Stores the mark, so the removal still happens at the next start if the client closes
            // first.
            payload->Store(*m_database);
        } else {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "VantryPayloadService: Deleting payload %s", id.c_str());
            payload->DeleteFiles(*m_database);
            m_catalogue.erase(found);
        }
    }
    m_database->Flush();
    return true;
}

void VantryPayloadService::SavePayload(const std::shared_ptr<VantryPayload>& payload) {
    if (!payload) return;
    {
        NuvMutexLock guard(m_catalogueLock);
        // A payload removed meanwhile keeps no record.
        auto found = m_catalogue.find(payload->GetId());
        // Compares the object, not just the id: if "p1" was removed and announced again, a late
        // save from the old object must not overwrite the new one's record.
        if (found == m_catalogue.end() || found->second != payload) return;
    }
    payload->Store(*m_database);
    m_database->Flush();
}

std::shared_ptr<VantryPayload> VantryPayloadService::Find(const NuvString& id) {
    NuvMutexLock guard(m_catalogueLock);
    auto found = m_catalogue.find(id);
    return found == m_catalogue.end() ? nullptr : found->second;
}

size_t VantryPayloadService::GetCount() {
    NuvMutexLock guard(m_catalogueLock);
    return m_catalogue.size();
}
