#pragma once
// Builds the unicorn's game object: the part models, the animation layers
// with their standing clips, the unicorn's own component and its ribbon
// trail.
//
//     UnicornDescription description;
//     DescribeChosenUnicorn(*customisation, description);  // the equipped parts
//     description.withUnicorn = description.withAnimation = description.withTrail = true;
//     QirGameObject* unicorn = CreateUnicornObject(4, world, description);

#include "NuvString.h"
#include "TrailParameters.h"

class CustomisationManager;
class QirGameObject;
class QirGameWorld;

struct UnicornDescription {
    NuvString manePath, hornPath, bodyPath, wingsPath, tailPath;
    // The ribbon texture of the equipped trail part; empty: "trail_ribbon_01".
    NuvString trailTexture;
    bool withTrail = false;
    bool withUnicorn = false;
    bool withAnimation = false;
    // Each part's "BaseMap" switched to its "lge" texture.
    bool largeTextures = false;
    // Given to the trail unchanged: non-zero, the trail emits no points.
    int trailSetting = 0;
};

// At (0, 2, 0); null (logged) when the world has no object pool.
QirGameObject* CreateUnicornObject(int heap, QirGameWorld* world, const UnicornDescription& description);

// What the unicorn's trail is made with: the description's ribbon texture (or
// "trail_ribbon_01"), width 1, 20 points (26 on a screen wider than 1.5 times
// its height), additive, evenly textured, white, emitting unless the
// description's trail setting says not to.
TrailParameters UnicornTrailParameters(const UnicornDescription& description, float screenAspect);

// The body, horn, mane and wings models and the trail's ribbon texture of the
// chosen parts (no tail model: a trail part has no model on the unicorn).
void DescribeChosenUnicorn(const CustomisationManager& parts, UnicornDescription& description);

// The ribbon texture of the chosen trail part ("hi_texture") when its file is
// found, else "trail_ribbon_01".
NuvString ChosenTrailRibbon(const CustomisationManager* parts);
