#pragma once
// "float" attributes: the graph's value as it is.

#include "NuvUIAnimationScalarPropertyBinding.h"

class NuvUIAnimationFloatPropertyBinding : public NuvUIAnimationScalarPropertyBinding<float> {
protected:
    float Convert(float value) const override { return value; }
};
