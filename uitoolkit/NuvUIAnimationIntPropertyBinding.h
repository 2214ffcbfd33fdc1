#pragma once
// "int" attributes: the graph's value rounded half up (floor(v + 0.5)).

#include <cmath>

#include "NuvUIAnimationScalarPropertyBinding.h"

class NuvUIAnimationIntPropertyBinding : public NuvUIAnimationScalarPropertyBinding<int> {
protected:
    int Convert(float value) const override { return (int)std::floor(value + 0.5f); }
};
