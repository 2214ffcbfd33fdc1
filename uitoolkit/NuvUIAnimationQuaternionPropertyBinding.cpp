/*
 * Adds normalisation to the shared per-component evaluation and maps component indices to names
 * and fields.
 */
#include "NuvUIAnimationQuaternionPropertyBinding.h"

// Components are animated separately, so their length can drift from 1: (0, 0, 0.5, 0.5) has
// length 0.707 and becomes (0, 0, 0.707, 0.707).
void NuvUIAnimationQuaternionPropertyBinding::Compute(NuvEVDSInstance* instance, NuvQuaternion& value) {
    NuvUIAnimationComponentPropertyBinding::Compute(instance, value);
    NuvQuaternion::Normalise(value);
}

const char* NuvUIAnimationQuaternionPropertyBinding::ComponentName(int index) const {
    static const char* const kNames[] = {"x", "y", "z", "w"};
    return kNames[index];
}

float& NuvUIAnimationQuaternionPropertyBinding::Component(NuvQuaternion& value, int index) const {
    switch (index) {
        case 0:
            return value.x;
        case 1:
            return value.y;
        case 2:
            return value.z;
        default:
            return value.w;
    }
}
