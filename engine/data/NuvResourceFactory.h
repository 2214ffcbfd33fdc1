#pragma once

#include "NuvObjectFactory.h"
#include "NuvResourceBase.h"

// The one factory of resource instancers (40 entries, 39 usable), reached
// through a global pointer.
class NuvResourceFactory : public NuvObjectFactory<NuvResourceBase, 40> {
public:
    NuvResourceFactory() {}
    virtual ~NuvResourceFactory() {}

    // Creates the factory and publishes it; returns it.
    static NuvResourceFactory* Create(int heap);
    static NuvResourceFactory* Get();
    static void Destroy();
};
