/*
 * Chooses between a bound path and the per-component graphs when computing the value.
 */
#include "NuvUIAnimationVector3PropertyBinding.h"

#include "NuvEVDSContainer.h"
#include "NuvEVDSInstance.h"

void NuvUIAnimationVector3PropertyBinding::Compute(NuvEVDSInstance* instance, NuvVector3& value) {
    // The reference is resolved on each call, so once the path is gone the component graphs take
    // over. A null instance reads the path at time 0.
    if (const NuvEVDSPath* path = m_path.Resolve<NuvEVDSPath>()) {
        value = path->GetPosition(instance ? instance->GetTime() : 0.0f);
        return;
    }
    NuvUIAnimationComponentPropertyBinding::Compute(instance, value);
}

const char* NuvUIAnimationVector3PropertyBinding::ComponentName(int index) const {
    static const char* const kNames[] = {"x", "y", "z"};
    return kNames[index];
}

float& NuvUIAnimationVector3PropertyBinding::Component(NuvVector3& value, int index) const {
    return index == 0 ? value.x : index == 1 ? value.y : value.z;
}
