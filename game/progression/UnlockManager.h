#pragma once
// The unlocked and new flags of every unlock id the unlockables resource
// defines, kept in the profile store under "unlock_<id>" and
// "unlock_new_<id>" (bool, merge policy 2: true wins). A first unlock marks
// the id new and is announced on the hub's Unlocked event.
//
//   unlocks->SetUnlocked("iceworld", true);   // also the ice world's music
//   profile->Save();                          // the caller persists
//
// Ids outside the table are refused with a log line: queries answer false,
// setters change nothing. Owned by the game profile; main thread only.

#include <map>

#include "NuvObject.h"
#include "NuvString.h"

class QirEventsManager;
class QirProfileStore;
class UnlockableResource;

class UnlockManager : public NuvObject {
    NUV_RUNTIME_TYPE(UnlockManager, NuvObject)
public:
    // The resource, hub and store are borrowed; any may be null.
    UnlockManager(UnlockableResource* resource, QirEventsManager* hub, QirProfileStore* store);
    ~UnlockManager() override;

    void RegisterProfileKeys();
    void Load();
    void Save();
    // Every id back to its default (new only for default customisation
    // unlocks), the last unlock forgotten, then saved to the store.
    void ResetToDefaults();
    void Reset() { ResetToDefaults(); }

    bool HasUnlock(const NuvString& id) const;
    bool IsUnlocked(const NuvString& id) const;
    bool IsNew(const NuvString& id) const;
    void SetUnlocked(const NuvString& id, bool unlocked);
    void SetNew(const NuvString& id, bool isNew);

    const NuvString& GetLastUnlock() const { return m_lastUnlock; }
    void ClearLastUnlock() { m_lastUnlock.clear(); }
    bool IsLastUnlockCommunity() const { return m_lastUnlock == "community"; }
    // Called by the store when it shows a locked customisation item.
    void OnItemViewed() {}

    UnlockableResource* GetResource() const { return m_resource; }

private:
    struct State {
        bool unlocked = false;
        bool isNew = false;
    };
    struct IdLess {
        bool operator()(const NuvString& a, const NuvString& b) const { return a.view() < b.view(); }
    };
    // The state of a defined id; null (and a log naming the caller) otherwise.
    State* FindState(const NuvString& id, const char* caller);
    const State* FindState(const NuvString& id, const char* caller) const;

    UnlockableResource* m_resource;
    QirEventsManager* m_hub;
    QirProfileStore* m_store;
    std::map<NuvString, State, IdLess> m_states;
    NuvString m_lastUnlock;
};
