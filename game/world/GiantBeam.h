#pragma once
// The beam a giant fires and the geyser an eruptor throws up share one pair
// of models: a warning beam and a firing beam, each with its looping clip.
// The beam model points along +y from its origin.
//
//     QirGameObject* beam = CreateGiantBeam(context, origin, true);   // firing
//     ...
//     context->world->ReleaseObject(beam, 0);

#include "QirGameObject.h"

// A new object at the position, unrotated, with the warning or firing beam
// model playing its clip (blend 0, looping); null when no object is free.
QirGameObject* CreateGiantBeam(QirGameWorldContext* context, const NuvVector3& position, bool firing);
