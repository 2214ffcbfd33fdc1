/*
 * Keeps two sets of part pointers, chosen and displayed, and derives the stats from the chosen
 * one. RegisterProfileKeys gives the store its keys and defaults, Load or ResetToDefaults fills
 * both sets from it, and Save writes the chosen set back. In between, the equip and choose methods
 * change slots and call RecomputeStats, while DisplayPart changes only the look. GetStat applies
 * the bounds at reading time, so m_stats holds plain sums. The parts are found through the
 * borrowed resource, which must outlive the pointers kept here.
 */
#include "CustomisationManager.h"

#include <algorithm>

#include "NuvLog.h"
#include "QirGameSettings.h"
#include "QirProfileStore.h"

namespace {
// The stored keys, in declaration order, with their slots.
struct AssetKey {
    const char* key;
    int slot;
};
// RegisterProfileKeys, ApplyStored and Save all walk this table, so a key added here is
// registered, loaded and saved together.
const AssetKey kAssetKeys[] = {
    {"mane_asset", SLOT_MANE}, {"body_asset", SLOT_BODY},   {"wings_asset", SLOT_WINGS},
    {"horn_asset", SLOT_HORN}, {"trail_asset", SLOT_TRAIL},
};
const char* const kRibbonKey = "is_ribbon";

bool HasBounds(int index) {
    return index == STAT_DASH_LENGTH_TIME || (index >= STAT_GEAR_0_PERIOD && index <= STAT_NUM_JUMPS);
}
}  // namespace

CustomisationManager::CustomisationManager(QirEventsManager* hub, CustomisationResource* resource,
                                           QirProfileStore* store)
    : m_hub(hub), m_resource(resource), m_store(store) {
    BindBounds();
}

// The settings were given the addresses of this object's bound arrays, so these must be withdrawn
// before the memory goes. The settings are looked up afresh because they may no longer exist.
CustomisationManager::~CustomisationManager() {
    if (!m_boundsBound) return;
    if (QirGameSettings* settings = QirGameSettings::Get()) {
        for (int i = 0; i < STAT_COUNT; ++i) {
            if (!HasBounds(i)) continue;
            settings->Unbind(&m_statMinimum[i]);
            settings->Unbind(&m_statMaximum[i]);
        }
    }
}

void CustomisationManager::BindBounds() {
    QirGameSettings* settings = QirGameSettings::Get();
    if (!settings) return;
    for (int i = 0; i < STAT_COUNT; ++i) {
        if (!HasBounds(i)) continue;
        NuvString name;
        // Each bounded stat has two settings: a stat named "speed" would read "speed_min" and
        // "speed_max".
        NuvString::Format(name, "%s_min", kCustomisationStatNames[i]);
        settings->BindFloat(name.c_str(), &m_statMinimum[i], nullptr);
        NuvString::Format(name, "%s_max", kCustomisationStatNames[i]);
        settings->BindFloat(name.c_str(), &m_statMaximum[i], nullptr);
    }
    m_boundsBound = true;
}

void CustomisationManager::RegisterProfileKeys() {
    if (!m_store) return;
    for (const AssetKey& asset : kAssetKeys) {
        const CustomisationPart* part = nullptr;
        if (m_resource) {
            // Wings default to the first wings part in the resource, the other four slots to the
            // "camp" team's parts. Without a resource or a matching part the default is an empty
            // id, which loads as an empty slot.
            part = asset.slot == SLOT_WINGS ? m_resource->FindFirstPartOfType(SLOT_WINGS)
                                            : m_resource->FindTeamPart(asset.slot, "camp");
        }
        m_store->RegisterString(asset.key, part ? part->productId : NuvString(), 4);
    }
    m_store->RegisterBool(kRibbonKey, false, 4);
}

void CustomisationManager::ApplyStored(const std::function<NuvString(const char*)>& get, bool ribbon) {
    for (const AssetKey& asset : kAssetKeys) {
        const NuvString id = get(asset.key);
        // An id the resource does not know empties the slot and is logged; an empty id empties it
        // silently, being the stored form of "no part".
        m_displayed[asset.slot] = m_resource ? m_resource->FindPart(id) : nullptr;
        if (!m_displayed[asset.slot] && !id.empty())
            NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "CustomisationManager: no part '%s' for %s", id.c_str(),
                   asset.key);
    }
    m_displayedRibbon = ribbon;
    std::copy(std::begin(m_displayed), std::end(m_displayed), std::begin(m_chosen));
    m_chosenRibbon = m_displayedRibbon;
    RecomputeStats();
}

void CustomisationManager::Load() {
    if (!m_store) return;
    ApplyStored([this](const char* key) { return m_store->GetString(key); }, m_store->GetBool(kRibbonKey));
}

// Changes only the parts held in memory; the stored values stay until Save is called.
void CustomisationManager::ResetToDefaults() {
    if (!m_store) return;
    ApplyStored([this](const char* key) { return m_store->GetDefaultString(key); },
                m_store->GetDefaultBool(kRibbonKey));
}

void CustomisationManager::Save() {
    if (!m_store) return;
    for (const AssetKey& asset : kAssetKeys) {
        // Only chosen parts are written, so a part that was merely displayed is forgotten at the
        // next Load.
        const CustomisationPart* part = m_chosen[asset.slot];
        m_store->SetString(asset.key, part ? part->productId : NuvString());
    }
    const CustomisationPart* mane = m_chosen[SLOT_MANE];
    // The ribbon flag is worked out from the chosen mane here. Choosing or equipping a mane leaves
    // it as it was, so DisplayChosenParts copies the new value only after a Save.
    m_chosenRibbon = mane && mane->mesh == "ribbon";
    m_store->SetBool(kRibbonKey, m_chosenRibbon);
}

const CustomisationPart* CustomisationManager::FindPart(const NuvString& productId) const {
    return m_resource ? m_resource->FindPart(productId) : nullptr;
}

void CustomisationManager::GetPartsOfSelectedCategory(std::vector<const CustomisationPart*>& parts) const {
    GetPartsOfCategory(parts, m_selectedCategory);
}

void CustomisationManager::GetPartsOfCategory(std::vector<const CustomisationPart*>& parts, int slot) const {
    if (m_resource) m_resource->GetPartsOfType(slot, parts);
}

void CustomisationManager::ChoosePart(const CustomisationPart* part) {
    if (!part || !ValidSlot(part->type)) return;
    m_chosen[part->type] = part;
    RecomputeStats();
}

void CustomisationManager::DisplayPart(const CustomisationPart* part) {
    if (!part || !ValidSlot(part->type)) return;
    m_displayed[part->type] = part;
}

bool CustomisationManager::EquipPart(const NuvString& productId) {
    const CustomisationPart* part = FindPart(productId);
    // Refused before either set is touched, so a failed call leaves outfit and stats as they were.
    if (!part || !ValidSlot(part->type)) return false;
    m_displayed[part->type] = part;
    m_chosen[part->type] = part;
    RecomputeStats();
    return true;
}

// Drops parts that were only being tried on by showing the chosen ones again.
void CustomisationManager::DisplayChosenParts() {
    std::copy(std::begin(m_chosen), std::end(m_chosen), std::begin(m_displayed));
    m_displayedRibbon = m_chosenRibbon;
}

void CustomisationManager::EquipTeamParts(const NuvString& team) {
    if (!m_resource) return;
    for (int slot : {SLOT_BODY, SLOT_MANE, SLOT_HORN, SLOT_TRAIL}) {
        const CustomisationPart* part = m_resource->FindTeamPart(slot, team);
        if (!part) {
            NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN,
                   "CustomisationManager::EquipTeamParts() no %s part of slot %d", team.c_str(), slot);
            // A slot without a team part keeps what it wore, and the remaining slots are still
            // dressed.
            continue;
        }
        m_chosen[slot] = part;
        m_displayed[slot] = part;
        if (m_grant) m_grant(part->productId);
    }
    // The unicorn is tuned by what it wears: a team's body jumps as its own.
    RecomputeStats();
}

// Looks at the chosen set, so a part on display in the store does not count as equipped.
bool CustomisationManager::IsPartEquipped(const NuvString& productId) const {
    for (const CustomisationPart* part : m_chosen) {
        if (part && part->productId == productId) return true;
    }
    return false;
}

bool CustomisationManager::HasWings() const {
    const CustomisationPart* wings = m_chosen[SLOT_WINGS];
    // The slot can hold a part that has no model asset; that counts as wingless.
    return wings && !wings->asset.empty();
}

void CustomisationManager::RecomputeStats() {
    for (int i = 0; i < STAT_COUNT; ++i) {
        float sum = 0.0f;
        for (const CustomisationPart* part : m_chosen) {
            if (!part) continue;
            if (part->setBonusOnly) {
                // A set-bonus part counts only while all five parts are of its theme.
                const bool fullSet =
                    std::all_of(std::begin(m_chosen), std::end(m_chosen),
                                [part](auto* other) { return other && other->themePack == part->themePack; });
                if (!fullSet) continue;
            }
            sum += part->stats[i];
        }
        m_stats[i] = sum;
    }
}

float CustomisationManager::GetStat(int index) const {
    if (index < 0 || index >= STAT_COUNT) return 0.0f;
    float value = m_stats[index];
    // Bounds that were never bound are both 0 and fail this test, leaving the sum unclamped. With
    // bounds 2 and 6, a sum of 7.5 reads as 6.
    if (HasBounds(index) && m_statMaximum[index] > m_statMinimum[index])
        value = std::clamp(value, m_statMinimum[index], m_statMaximum[index]);
    // Applied after the settings' bounds, so it has the last word: an outfit summing to 0 gears
    // still reads as 1, and 7 reads as 5.
    if (index == STAT_NUM_GEARS) value = std::clamp(value, 1.0f, 5.0f);
    return value;
}

NuvString CustomisationManager::GetCompanionModel() const {
    for (const CustomisationPart* part : m_chosen) {
        if (!part) continue;
        auto found = part->attributes.find("companion_model");
        // An empty "companion_model" does not end the search; the next chosen part is asked.
        if (found != part->attributes.end() && !found->second.empty()) return found->second;
    }
    return NuvString();
}

NuvString CustomisationManager::GetTrailParticlesName() const {
    // Uses the displayed trail, unlike the stats and the companion, so a trail being tried on
    // shows its own particles.
    const CustomisationPart* trail = m_displayed[SLOT_TRAIL];
    return trail ? trail->particlesName : NuvString();
}
