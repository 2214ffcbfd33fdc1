#pragma once
// The course's tuning, bound by name from the game settings and following
// their live changes. A setting the game settings do not hold is logged by
// name once and keeps the default written beside it (the starting tuning).
//
//     TerrainSettings settings;
//     settings.Bind(QirGameSettings::Get());
//     ...
//     settings.Unbind();                 // before the settings object goes

class QirGameSettings;

struct TerrainSettings {
    float initialX = 0.0f;                            // "terrain_initial_x_pos"
    float initialY = 0.0f;                            // "terrain_initial_y_pos"
    float friction = 0.0f;                            // "terrain_friction"
    float restitution = 0.0f;                         // "terrain_restitution"
    float spacingMin[4] = {4, 6, 8, 10};              // "terrain_spacing_{intro,easy,medium,hard}_min"
    float spacingMax[4] = {8, 12, 16, 20};            // "terrain_spacing_{intro,easy,medium,hard}_max"
    int sectionsMin[3] = {3, 8, 10};                  // "terrain_sections_{intro,easy,medium}_min"
    int sectionsMax[3] = {5, 12, 16};                 // "terrain_sections_{intro,easy,medium}_max"
    int hardBridgeMin = 8, hardBridgeMax = 14;        // "terrain_hard_bridge_spacing_min/max"
    int hardChallengeMin = 5, hardChallengeMax = 10;  // "terrain_hard_challenge_spacing_min/max"
    int hardBonusMin = 6, hardBonusMax = 12;          // "terrain_hard_bonus_spacing_min/max"
    float challengeChance = 0.5f;                     // "terrain_challenge_spawn_chance"
    float vacuumRadius = 6.0f;                        // "boost_vacuum_radius"
    float superVacuumRadius = 12.0f;                  // "boost_super_vacuum_radius"
    int premiumChance = 50;  // "pickup_premium_currency_spawn_chance" (1 in N; 0 never)

    // Binds every setting; null settings keep the defaults (one line logged).
    void Bind(QirGameSettings* settings);
    void Unbind();

private:
    QirGameSettings* m_bound = nullptr;
};
