#pragma once
// The texture reference that images and nine-grids hold: lookup by resource
// name and the swap that moves the node's one reference.

#include "NuvString.h"

class NuvTextureResource;

// The texture resource registered globally under the name; null for an empty
// name, an unknown one or a resource of another kind.
NuvTextureResource* NuvUIFindTextureResource(const NuvString& name);

// Moves the reference held in slot to next: false (nothing done) when slot
// already holds next, else releases the old resource, stores next and
// references it (which loads it).
bool NuvUISwapTextureResource(NuvTextureResource*& slot, NuvTextureResource* next);
