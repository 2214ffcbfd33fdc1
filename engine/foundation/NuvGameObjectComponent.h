// Base of the gameplay components that game objects carry.
#pragma once

#include "NuvRuntimeType.h"

class NuvGameObjectComponent : public NuvRuntimeType {
    NUV_RUNTIME_TYPE(NuvGameObjectComponent, NuvRuntimeType)
public:
    NuvGameObjectComponent() = default;
    ~NuvGameObjectComponent() override = default;

    // Destroys the component and gives its storage back (pooled components run
    // their destructor and return their node to their pool).
    virtual void Release() = 0;
};
