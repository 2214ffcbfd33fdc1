#pragma once
// "quaternion" attributes: graphs "x", "y", "z", "w"; the result is
// normalised before it is written.

#include "NuvMath.h"
#include "NuvUIAnimationComponentPropertyBinding.h"

class NuvUIAnimationQuaternionPropertyBinding
    : public NuvUIAnimationComponentPropertyBinding<NuvQuaternion, 4> {
protected:
    void Compute(NuvEVDSInstance* instance, NuvQuaternion& value) override;
    const char* ComponentName(int index) const override;
    float& Component(NuvQuaternion& value, int index) const override;
};
