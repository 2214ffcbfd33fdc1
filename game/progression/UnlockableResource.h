#pragma once
// The known unlock ids (worlds, parts, boosts, music tracks, features) with
// their texts and defaults, keyed and ordered by id.
//
//   <Unlockables>
//     <Unlockable unlock_id="iceworld" type="WorldUnlock" unlocked_by_default="0"
//                 unlock_string_title="ID_UNLOCK_ICEWORLD_TITLE" show_rank_up_info="1"/>
//   </Unlockables>
//
// Found by the game profile under the global name "unlockables".

#include <map>

#include "NuvFilePath.h"
#include "NuvResourceBase.h"
#include "NuvString.h"

struct UnlockableDefinition {
    NuvString unlockId;
    NuvString type;                  // "CustomisationUnlock" for customisation parts
    bool unlockedByDefault = false;  // the attribute is exactly "1"
    NuvString unlockStringTitle;
    NuvString unlockString;
    NuvString imageResourceName;
    bool showRankUpInfo = false;  // the attribute is exactly "1"
};

class UnlockableResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(UnlockableResource, NuvResourceBase)

    UnlockableResource(int heap, const char* name, const char* path);
    ~UnlockableResource() override;

    // False when the file cannot be read. A repeated id replaces the earlier one.
    bool Allocate(int heap, int flag) override;
    void Deallocate() override;

    int GetCount() const { return int(m_entries.size()); }
    // In id order; null past the end.
    const UnlockableDefinition* GetEntry(int index) const;
    const UnlockableDefinition* FindEntry(const NuvString& unlockId) const;

private:
    struct IdLess {
        bool operator()(const NuvString& a, const NuvString& b) const { return a.view() < b.view(); }
    };
    NuvFilePath m_path;
    std::map<NuvString, UnlockableDefinition, IdLess> m_entries;
};

// Registers "UnlockableResource" ("Unlockables resource") and its instancer.
void RegisterUnlockableResourceType();
