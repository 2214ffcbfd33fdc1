#pragma once
// The numbers that make the unicorn move: speeds in world units per second,
// accelerations in units per second squared, times in seconds. They come
// from the summed stats of the equipped parts, or from the live game
// settings while "use_live_debug_values" is on.

struct UnicornTuning {
    static constexpr int kMaxGears = 5;

    float jumpVelocity = 0.0f;
    float jumpWindow = 0.0f;
    float flightAcceleration = 0.0f;
    float flightCeilingSpeed = 0.0f;
    float dashTime = 0.0f;
    float dashCooldown[3] = {};
    float dashLingerPeriod = 0.0f;
    float gravity = 0.0f;
    float glideGravity = 0.0f;
    float gearPeriod[kMaxGears] = {};
    float gearVelocity[kMaxGears] = {};
    float redline[kMaxGears] = {};
    bool flightAlways = false;
    int gearCount = 1;
    int jumpCount = 1;
};
