#pragma once
// "bool" attributes: true from a graph value of 1.0 upwards.

#include "NuvUIAnimationScalarPropertyBinding.h"

class NuvUIAnimationBooleanPropertyBinding : public NuvUIAnimationScalarPropertyBinding<bool> {
protected:
    bool Convert(float value) const override { return value >= 1.0f; }
};
