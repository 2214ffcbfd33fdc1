#pragma once
// Builds the unicorn's game object: the part models, the animation layers
// with their standing clips, and the unicorn's own component.
//
//     UnicornDescription description;
//     description.bodyPath = part->asset;            // one path per part
//     description.withUnicorn = description.withAnimation = true;
//     QirGameObject* unicorn = CreateUnicornObject(4, world, description);

#include "NuvString.h"

class QirGameObject;
class QirGameWorld;

struct UnicornDescription {
    NuvString manePath, hornPath, bodyPath, wingsPath, tailPath;
    bool withTrail = false;
    bool withUnicorn = false;
    bool withAnimation = false;
    // Each part's "BaseMap" switched to its "lge" texture.
    bool largeTextures = false;
    int trailSetting = 0;
};

// At (0, 2, 0); null (logged) when the world has no object pool.
QirGameObject* CreateUnicornObject(int heap, QirGameWorld* world, const UnicornDescription& description);
