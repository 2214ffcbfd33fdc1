#include "TerrainSettings.h"

#include <cstdio>
#include <type_traits>

#include "NuvLog.h"
#include "QirGameSettings.h"

namespace {

void Missing(const char* name) {
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "TerrainSettings - no game setting \"%s\": its default is used",
           name);
}

template <class T>
void BindOne(QirGameSettings* settings, const char* name, T* value) {
    constexpr int kind = std::is_same_v<T, float> ? QirGameSettings::KIND_FLOAT : QirGameSettings::KIND_INT;
    const QirGameSettings::Setting* setting = settings->FindSetting(name);
    if (!setting || setting->m_kind != kind)
        Missing(name);
    else if constexpr (std::is_same_v<T, float>)
        settings->BindFloat(name, value, nullptr);
    else
        settings->BindInt(name, value, nullptr);
}

const char* const kStages[4] = {"intro", "easy", "medium", "hard"};

}  // namespace

void TerrainSettings::Bind(QirGameSettings* settings) {
    Unbind();
    if (!settings) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "TerrainSettings - no game settings: the defaults are used");
        return;
    }
    m_bound = settings;
    BindOne(settings, "terrain_initial_x_pos", &initialX);
    BindOne(settings, "terrain_initial_y_pos", &initialY);
    BindOne(settings, "terrain_friction", &friction);
    BindOne(settings, "terrain_restitution", &restitution);
    char name[64];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(name, sizeof name, "terrain_spacing_%s_min", kStages[i]);
        BindOne(settings, name, &spacingMin[i]);
        std::snprintf(name, sizeof name, "terrain_spacing_%s_max", kStages[i]);
        BindOne(settings, name, &spacingMax[i]);
    }
    for (int i = 0; i < 3; ++i) {
        std::snprintf(name, sizeof name, "terrain_sections_%s_min", kStages[i]);
        BindOne(settings, name, &sectionsMin[i]);
        std::snprintf(name, sizeof name, "terrain_sections_%s_max", kStages[i]);
        BindOne(settings, name, &sectionsMax[i]);
    }
    BindOne(settings, "terrain_hard_bridge_spacing_min", &hardBridgeMin);
    BindOne(settings, "terrain_hard_bridge_spacing_max", &hardBridgeMax);
    BindOne(settings, "terrain_hard_challenge_spacing_min", &hardChallengeMin);
    BindOne(settings, "terrain_hard_challenge_spacing_max", &hardChallengeMax);
    BindOne(settings, "terrain_hard_bonus_spacing_min", &hardBonusMin);
    BindOne(settings, "terrain_hard_bonus_spacing_max", &hardBonusMax);
    BindOne(settings, "terrain_challenge_spawn_chance", &challengeChance);
    BindOne(settings, "boost_vacuum_radius", &vacuumRadius);
    BindOne(settings, "boost_super_vacuum_radius", &superVacuumRadius);
    BindOne(settings, "pickup_premium_currency_spawn_chance", &premiumChance);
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
    if (QirGameSettings::Get() == m_bound)
        for (void* field : fields) m_bound->Unbind(field);
    m_bound = nullptr;
}
