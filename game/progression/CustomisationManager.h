#pragma once
// The unicorn's five parts, twice: the chosen parts (the player's equipped
// choice, saved under "mane_asset", "body_asset", "wings_asset",
// "horn_asset", "trail_asset" and "is_ribbon") and the displayed parts (what
// the model shows; the store displays a tapped part before it is chosen).
// The 26 stats are summed over the chosen parts; the unicorn reads them with
// GetStat when a game starts.
//
//   manager->EquipPart("horn_metal");                      // chosen and displayed
//   float jump = manager->GetStat(STAT_JUMP_VELOCITY_Y);
//
// Owned by the game profile; main thread only.

#include <functional>
#include <vector>

#include "CustomisationResource.h"
#include "NuvObject.h"

class QirEventsManager;
class QirProfileStore;

class CustomisationManager : public NuvObject {
    NUV_RUNTIME_TYPE(CustomisationManager, NuvObject)
public:
    // The hub, resource and store are borrowed; any may be null. Binds the
    // stat bounds from the game settings when they exist.
    CustomisationManager(QirEventsManager* hub, CustomisationResource* resource, QirProfileStore* store);
    ~CustomisationManager() override;

    void RegisterProfileKeys();
    void Load();
    void Save();
    void ResetToDefaults();

    const CustomisationPart* FindPart(const NuvString& productId) const;
    void SetSelectedCategory(int slot) { m_selectedCategory = slot; }
    int GetSelectedCategory() const { return m_selectedCategory; }
    // How the store lists parts: 0, the part list, which entering the store
    // sets again.
    void SetListMode(int mode) { m_listMode = mode; }
    int GetListMode() const { return m_listMode; }
    void GetPartsOfSelectedCategory(std::vector<const CustomisationPart*>& parts) const;
    void GetPartsOfCategory(std::vector<const CustomisationPart*>& parts, int slot) const;

    // Chosen slot of the part's type = part; stats recomputed.
    void ChoosePart(const CustomisationPart* part);
    // Displayed slot of the part's type = part; stats unchanged.
    void DisplayPart(const CustomisationPart* part);
    // Both slots; false (nothing changed) for an unknown id.
    bool EquipPart(const NuvString& productId);
    void DisplayChosenParts();
    // Body, mane, horn and trail of the team ("camp" or "metal") into both
    // sets, each part's product granted, the stats summed anew; the wings
    // unchanged.
    void EquipTeamParts(const NuvString& team);
    bool IsPartEquipped(const NuvString& productId) const;
    bool HasWings() const;

    // The summed stat; stats with bounds (1 and 7..20) are held within them
    // when the settings give a maximum above the minimum, and the gear count
    // within 1..5.
    float GetStat(int index) const;
    // The unclamped sum.
    float GetStatSum(int index) const { return index >= 0 && index < STAT_COUNT ? m_stats[index] : 0.0f; }
    NuvString GetTrailParticlesName() const;
    // The model of the companion that follows the unicorn: the first chosen
    // part (body, horn, trail, mane, wings) whose "companion_model" names
    // one; empty when none does.
    NuvString GetCompanionModel() const;
    void RecomputeStats();

    const CustomisationPart* GetChosenPart(int slot) const {
        return ValidSlot(slot) ? m_chosen[slot] : nullptr;
    }
    // The chosen part's model asset; empty when the slot has none.
    NuvString GetChosenAsset(int slot) const {
        const CustomisationPart* part = GetChosenPart(slot);
        return part ? part->asset : NuvString();
    }
    const CustomisationPart* GetDisplayedPart(int slot) const {
        return ValidSlot(slot) ? m_displayed[slot] : nullptr;
    }
    bool IsChosenRibbon() const { return m_chosenRibbon; }
    bool IsDisplayedRibbon() const { return m_displayedRibbon; }
    CustomisationResource* GetResource() const { return m_resource; }

    // Grants a part's store product so that it counts as owned (the game
    // profile routes it to the store's unlocks); none: nothing granted.
    void SetProductGrant(std::function<void(const NuvString&)> grant) { m_grant = std::move(grant); }

private:
    static bool ValidSlot(int slot) { return slot >= 0 && slot < kCustomisationSlotCount; }
    // Reads the five parts and the ribbon flag through get (stored values or
    // defaults) into both sets.
    void ApplyStored(const std::function<NuvString(const char*)>& get, bool ribbon);
    void BindBounds();

    [[maybe_unused]] QirEventsManager* m_hub;  // stored as given, not read
    CustomisationResource* m_resource;
    QirProfileStore* m_store;
    int m_selectedCategory = 0;
    int m_listMode = 0;
    const CustomisationPart* m_displayed[kCustomisationSlotCount] = {};
    bool m_displayedRibbon = false;
    const CustomisationPart* m_chosen[kCustomisationSlotCount] = {};
    bool m_chosenRibbon = false;
    float m_stats[STAT_COUNT] = {};
    float m_statMinimum[STAT_COUNT] = {};
    float m_statMaximum[STAT_COUNT] = {};
    bool m_boundsBound = false;
    std::function<void(const NuvString&)> m_grant;
};
