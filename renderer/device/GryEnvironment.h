#pragma once
// Scene-wide fog and point-light values that every draw context copies. Nothing
// changes them after construction.

struct GryEnvironment {
    // Only the first three reach the shaders ("FogParams" gets 0 as its fourth).
    float fogParams[4] = {1.0f, 3000.0f, 0.001f, 1.0f};
    // Copied by the draw contexts; no uniform reads it.
    float farDistance = 1000.0f;
    float fogColour[4] = {0.8f, 0.8f, 0.8f, 0.0f};
    float pointLightColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Constant attenuation 1, no falloff: with a black light colour nothing
    // shows either way.
    float pointLightParameters[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    float pointLightPosition[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
