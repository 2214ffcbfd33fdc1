#pragma once
// "vector3" attributes: graphs "x", "y", "z", or a path whose position at the
// instance time replaces the whole value while it lives.

#include "NuvMath.h"
#include "NuvUIAnimationComponentPropertyBinding.h"

class NuvUIAnimationVector3PropertyBinding : public NuvUIAnimationComponentPropertyBinding<NuvVector3, 3> {
public:
    bool BindPath(const NuvUIAnimationElementRef& path) override {
        m_path = path;
        return true;
    }

protected:
    void Compute(NuvEVDSInstance* instance, NuvVector3& value) override;
    const char* ComponentName(int index) const override;
    float& Component(NuvVector3& value, int index) const override;

private:
    NuvUIAnimationElementRef m_path;
};
