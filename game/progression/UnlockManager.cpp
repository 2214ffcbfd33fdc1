/*
 * Keeps the unlock flags in a map filled from the resource's entries and copies them to and from
 * the profile store. Load builds the map and Save writes it back; SetUnlocked and SetNew change
 * only the map, so a change reaches the store at the next Save. Queries and setters find nothing
 * until Load or ResetToDefaults has filled the map. An unlock also fires the hub's event, and two
 * world ids carry on to their music.
 */
#include "UnlockManager.h"

#include "MusicTrackIds.h"
#include "NuvLog.h"
#include "QirEventsManager.h"
#include "QirProfileStore.h"
#include "UnlockableResource.h"

namespace {
NuvString UnlockKey(const NuvString& id) {
    NuvString key;
    NuvString::Format(key, "unlock_%s", id.c_str());
    return key;
}

NuvString NewKey(const NuvString& id) {
    NuvString key;
    NuvString::Format(key, "unlock_new_%s", id.c_str());
    return key;
}

// The music track of a world row and the purchase id that owns it.
void UnlockWorldMusic(UnlockManager& manager, int row) {
    // Both ids go through SetUnlocked, so each gets its own new flag and event, and one missing
    // from the table is only logged.
    const NuvString track(kMusicTrackIds[row]);
    manager.SetUnlocked(track, true);
    NuvString purchased;
    NuvString::Format(purchased, "purchased_%s", track.c_str());
    manager.SetUnlocked(purchased, true);
}
}  // namespace

UnlockManager::UnlockManager(UnlockableResource* resource, QirEventsManager* hub, QirProfileStore* store)
    : m_resource(resource), m_hub(hub), m_store(store) {}

UnlockManager::~UnlockManager() = default;

void UnlockManager::RegisterProfileKeys() {
    if (!m_resource || !m_store) return;
    for (int i = 0; i < m_resource->GetCount(); ++i) {
        const UnlockableDefinition* entry = m_resource->GetEntry(i);
        m_store->RegisterBool(UnlockKey(entry->unlockId), entry->unlockedByDefault, 2);
        m_store->RegisterBool(NewKey(entry->unlockId), false, 2);
    }
}

void UnlockManager::Load() {
    m_states.clear();
    if (!m_resource) return;
    for (int i = 0; i < m_resource->GetCount(); ++i) {
        const UnlockableDefinition* entry = m_resource->GetEntry(i);
        State& state = m_states[entry->unlockId];
        if (m_store) {
            state.unlocked = m_store->GetBool(UnlockKey(entry->unlockId));
            state.isNew = m_store->GetBool(NewKey(entry->unlockId));
        }
        // A default unlock wins over a stored false, so an entry made a default later also opens
        // for existing profiles.
        if (entry->unlockedByDefault) state.unlocked = true;
    }
}

void UnlockManager::Save() {
    if (!m_resource || !m_store) return;
    for (int i = 0; i < m_resource->GetCount(); ++i) {
        const UnlockableDefinition* entry = m_resource->GetEntry(i);
        // The [] lookup adds a locked state, not new, for an id the map lacks, so saving before
        // Load would write false for it.
        const State& state = m_states[entry->unlockId];
        m_store->SetBool(UnlockKey(entry->unlockId), state.unlocked);
        m_store->SetBool(NewKey(entry->unlockId), state.isNew);
    }
}

void UnlockManager::ResetToDefaults() {
    m_lastUnlock.clear();
    m_states.clear();
    if (!m_resource) return;
    for (int i = 0; i < m_resource->GetCount(); ++i) {
        const UnlockableDefinition* entry = m_resource->GetEntry(i);
        State& state = m_states[entry->unlockId];
        state.unlocked = entry->unlockedByDefault;
        state.isNew = entry->unlockedByDefault && entry->type == "CustomisationUnlock";
    }
    Save();
}

UnlockManager::State* UnlockManager::FindState(const NuvString& id, const char* caller) {
    auto found = m_states.find(id);
    if (found != m_states.end()) return &found->second;
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "UnlockManager::%s() unknown unlock id '%s'", caller, id.c_str());
    return nullptr;
}

const UnlockManager::State* UnlockManager::FindState(const NuvString& id, const char* caller) const {
    // The cast lets both overloads share one body, which only looks up and logs and so leaves the
    // object unchanged.
    return const_cast<UnlockManager*>(this)->FindState(id, caller);
}

bool UnlockManager::HasUnlock(const NuvString& id) const {
    return m_states.find(id) != m_states.end();
}

bool UnlockManager::IsUnlocked(const NuvString& id) const {
    const State* state = FindState(id, "IsUnlocked");
    return state && state->unlocked;
}

bool UnlockManager::IsNew(const NuvString& id) const {
    const State* state = FindState(id, "IsNew");
    return state && state->isNew;
}

void UnlockManager::SetNew(const NuvString& id, bool isNew) {
    if (State* state = FindState(id, "SetNew")) state->isNew = isNew;
}

void UnlockManager::SetUnlocked(const NuvString& id, bool unlocked) {
    if (State* state = FindState(id, "SetUnlocked")) {
        // Only the step from locked to unlocked marks the id new. Unlocking it again after
        // SetNew(id, false) does not bring the flag back.
        if (unlocked && !state->unlocked) {
            state->isNew = true;
            const UnlockableDefinition* entry = m_resource ? m_resource->FindEntry(id) : nullptr;
            if (entry && entry->showRankUpInfo) m_lastUnlock = id;
        }
        // Stored before the event fires, so a listener that asks IsUnlocked reads the new value.
        state->unlocked = unlocked;
        if (state->isNew && m_hub) m_hub->Unlocked.Fire(id);
    }
    // A world brings its music track, whatever the argument.
    if (id == "iceworld")
        UnlockWorldMusic(*this, kIceWorldMusicRow);
    else if (id == "lavaworld")
        UnlockWorldMusic(*this, kLavaWorldMusicRow);
}
