/*
 * Loads unlock definitions into a map ordered by id and serves them by position or by id.
 * Positions follow id order, not file order, and shift when ids are added, so they are fit for
 * loops but not for keeping. Returned pointers point into the map and last until the next Allocate
 * or Deallocate.
 */
#include "UnlockableResource.h"

#include <iterator>

#include "ProgressionDataFile.h"

UnlockableResource::UnlockableResource(int heap, const char* name, const char* path)
    : NuvResourceBase(heap, name, false), m_path(path) {}

UnlockableResource::~UnlockableResource() = default;

bool UnlockableResource::Allocate(int, int) {
    // Without this, ids dropped from the file would survive a reload.
    m_entries.clear();
    return ReadProgressionRecords(m_path, "UnlockableResource", [this](const NuvParseTreeNode& node) {
        UnlockableDefinition entry;
        entry.unlockId = node.GetAttributeString("unlock_id");
        entry.type = node.GetAttributeString("type");
        entry.unlockedByDefault = node.GetAttributeString("unlocked_by_default") == "1";
        entry.unlockStringTitle = node.GetAttributeString("unlock_string_title");
        entry.unlockString = node.GetAttributeString("unlock_string");
        entry.imageResourceName = node.GetAttributeString("image_resource_name");
        entry.showRankUpInfo = node.GetAttributeString("show_rank_up_info") == "1";
        m_entries[entry.unlockId] = entry;
    });
}

void UnlockableResource::Deallocate() {
    m_entries.clear();
}

const UnlockableDefinition* UnlockableResource::GetEntry(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    // Map iterators move one step at a time, so this walks index entries from the start. The range
    // check above keeps the walk from reaching the end.
    return &std::next(m_entries.begin(), index)->second;
}

const UnlockableDefinition* UnlockableResource::FindEntry(const NuvString& unlockId) const {
    auto found = m_entries.find(unlockId);
    return found == m_entries.end() ? nullptr : &found->second;
}

void RegisterUnlockableResourceType() {
    RegisterProgressionResourceType(
        "UnlockableResource", "Unlockables resource",
        new ProgressionFileResourceInstancer<UnlockableResource>(
            0, "UnlockableResourceInstancer",
            "name*,String,The internal name of the resource|path*,String,The file path to the customisations "
            "resource"));
}
