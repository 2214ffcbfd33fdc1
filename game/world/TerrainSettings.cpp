/*
 * Ties each tuning field to a named game setting by handing the field's address to the settings
 * object. Bind composes the per-stage names from kStages and sends every field through BindFloat
 * or BindInt, which check the setting before binding it. Unbind later withdraws the same
 * addresses, so this object must stay in place while it is bound and call Unbind before it is
 * destroyed.
 */
#include "TerrainSettings.h"

#include <cstdio>

#include "NuvLog.h"
#include "QirGameSettings.h"

namespace {

void Missing(const char* name) {
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "TerrainSettings - no game setting \"%s\": its default is used",
           name);
}

// A setting of another kind counts as missing too: an int setting under a float's name is logged
// and left unbound.
void BindFloat(QirGameSettings* settings, const char* name, float* value) {
    const QirGameSettings::Setting* setting = settings->FindSetting(name);
    if (!setting || setting->m_kind != QirGameSettings::KIND_FLOAT)
        Missing(name);
    else
        settings->BindFloat(name, value, nullptr);
}

void BindInt(QirGameSettings* settings, const char* name, int* value) {
    const QirGameSettings::Setting* setting = settings->FindSetting(name);
    if (!setting || setting->m_kind != QirGameSettings::KIND_INT)
        Missing(name);
    else
        settings->BindInt(name, value, nullptr);
}

// The order is the index into the spacing and section arrays; the section loop stops before
// "hard", which has no section count.
const char* const kStages[4] = {"intro", "easy", "medium", "hard"};

}  // namespace

void TerrainSettings::Bind(QirGameSettings* settings) {
    // Drops the earlier bindings first, so a repeated Bind does not register an address twice.
    Unbind();
    if (!settings) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "TerrainSettings - no game settings: the defaults are used");
        return;
    }
    m_bound = settings;
    BindFloat(settings, "terrain_initial_x_pos", &initialX);
    BindFloat(settings, "terrain_initial_y_pos", &initialY);
    BindFloat(settings, "terrain_friction", &friction);
    BindFloat(settings, "terrain_restitution", &restitution);
    // Reused for each composed name; the longest, "terrain_sections_medium_min", takes 27
    // characters plus the terminator.
    char name[64];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(name, sizeof name, "terrain_spacing_%s_min", kStages[i]);
        BindFloat(settings, name, &spacingMin[i]);
        std::snprintf(name, sizeof name, "terrain_spacing_%s_max", kStages[i]);
        BindFloat(settings, name, &spacingMax[i]);
    }
    for (int i = 0; i < 3; ++i) {
        std::snprintf(name, sizeof name, "terrain_sections_%s_min", kStages[i]);
        BindInt(settings, name, &sectionsMin[i]);
        std::snprintf(name, sizeof name, "terrain_sections_%s_max", kStages[i]);
        BindInt(settings, name, &sectionsMax[i]);
    }
    BindInt(settings, "terrain_hard_bridge_spacing_min", &hardBridgeMin);
    BindInt(settings, "terrain_hard_bridge_spacing_max", &hardBridgeMax);
    BindInt(settings, "terrain_hard_challenge_spacing_min", &hardChallengeMin);
    BindInt(settings, "terrain_hard_challenge_spacing_max", &hardChallengeMax);
    BindInt(settings, "terrain_hard_bonus_spacing_min", &hardBonusMin);
    BindInt(settings, "terrain_hard_bonus_spacing_max", &hardBonusMax);
    BindFloat(settings, "terrain_challenge_spawn_chance", &challengeChance);
    BindFloat(settings, "boost_vacuum_radius", &vacuumRadius);
    BindFloat(settings, "boost_super_vacuum_radius", &superVacuumRadius);
    BindInt(settings, "pickup_premium_currency_spawn_chance", &premiumChance);
}

void TerrainSettings::Unbind() {
    if (!m_bound) return;
    // Unbind removes one binding of an address from every setting.
    void* fields[] = {&initialX,         &initialY,         &friction,          &restitution,
                      &spacingMin[0],    &spacingMin[1],    &spacingMin[2],     &spacingMin[3],
                      &spacingMax[0],    &spacingMax[1],    &spacingMax[2],     &spacingMax[3],
                      &sectionsMin[0],   &sectionsMin[1],   &sectionsMin[2],    &sectionsMax[0],
                      &sectionsMax[1],   &sectionsMax[2],   &hardBridgeMin,     &hardBridgeMax,
                      &hardChallengeMin, &hardChallengeMax, &hardBonusMin,      &hardBonusMax,
                      &challengeChance,  &vacuumRadius,     &superVacuumRadius, &premiumChance};
    // The bound pointer is only compared until it proves to be the current settings object; if
    // that was replaced or is gone, it is dropped without being dereferenced.
    if (QirGameSettings::Get() == m_bound)
        for (void* field : fields) m_bound->Unbind(field);
    m_bound = nullptr;
}
