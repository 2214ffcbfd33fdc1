/*
 * Turns the table of profile values into one text for an upload and a received section back into
 * values, with each entry's own type name steering the decoding.
 */
#include "VantryProfileService.h"

#include "VantryKeyValueStorage.h"
#include "VantryUserStateService.h"

VantryProfileService::VantryProfileService(std::shared_ptr<VantryKeyValueStorage> storage)
    : VantryOnlineService("profile", 0x4), m_storage(std::move(storage)) {}

VantryProfileService::~VantryProfileService() {
    if (m_userState) m_userState->RemoveOwner(this);
}

void VantryProfileService::JoinUserState(std::shared_ptr<VantryUserStateService> userState) {
    // Joins once: a second AddOwner would have no matching RemoveOwner in the destructor.
    if (m_userState || !userState) return;
    m_userState = std::move(userState);
    m_userState->AddOwner(this);
}

void VantryProfileService::OnQueryDirty(bool& dirty) {
    // The flag may arrive already set by another owner, so this one can raise it but never clears
    // it.
    if (!dirty) dirty = m_storage->GetByte(kDirtyKey, 0) != 0;
}

void VantryProfileService::OnCollect(VantryUserState& state) {
    std::map<NuvString, NuvAny> values;
    for (const auto& [name, value] : m_values) values[name] = value->GetValue();
    state.Add(kSection, m_storage->GetStorage()->ToText(values));
    m_storage->SetByte(kDirtyKey, 0);
}

void VantryProfileService::OnApply(const NuvDataTree& user) {
    const NuvDataTree& profile = user.FindChild(kSection);
    if (!profile.IsValid()) return;
    for (size_t i = 0; i < profile.GetChildCount(); ++i) {
        const NuvDataTree& child = profile.GetChild(i);
        auto entry = m_values.find(child.GetName());
        // The table decides what is accepted: a received name that it lacks is skipped.
        if (entry == m_values.end()) continue;
        std::unique_ptr<NuvAny> decoded(
            m_storage->GetStorage()->FromText(entry->second->GetTypeName(), child.GetValue()));
        // A text that does not decode leaves the current value as it was.
        if (decoded) entry->second->SetValue(*decoded);
    }
}
