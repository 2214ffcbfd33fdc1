#pragma once
// A component that the unicorn can dash into and that answers for itself:
// the giants. The unicorn finds it among the hit object's components.
//
//     if (IUnicornDashTarget* giant = IUnicornDashTarget::Find(hit)) giant->OnDashed(point);

class QirGameObject;
struct NuvVector3;

class IUnicornDashTarget {
public:
    virtual ~IUnicornDashTarget() = default;
    // The dashing unicorn met it at the point.
    virtual void OnDashed(const NuvVector3& hitPoint) = 0;
    // Its object kind (3 small, 4 medium, 5 large giant).
    virtual int GetObjectKind() const = 0;

    // The first component of the object that is one, or null.
    static IUnicornDashTarget* Find(const QirGameObject* object);
};
