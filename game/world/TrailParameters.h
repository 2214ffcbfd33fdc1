#pragma once
// What a ribbon trail looks like: given to the unicorn's trail and to the
// ghost trail when they are made.
//
//     TrailParameters ribbon;               // the unicorn's defaults
//     ribbon.points = wide ? 26 : 20;
//     QirCreateComponent<TrailComponent>(unicornObject, ribbon);

#include "NuvString.h"

struct TrailParameters {
    // Texture file name; the equipped trail part's, else this default.
    NuvString texture{"trail_ribbon_01"};
    // Half width of the ribbon, world units.
    float width = 1.0f;
    // Points the ribbon keeps.
    int points = 20;
    // Added onto the picture rather than blended over it.
    bool additive = true;
    // Texture spread evenly over the points, else by the ribbon's length.
    bool evenTexture = true;
    // Kept with the parameters; no trail reads them.
    bool flag2 = true;
    int reserved = 0;
    // r, g, b, a (the ghost trail's); the unicorn's trail is white.
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The unicorn's part emits nothing.
    bool noEmission = false;
};
