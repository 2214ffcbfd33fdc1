#pragma once
// A component that the unicorn can dash into and that answers for itself:
// the giants. The unicorn finds it among the hit object's components; the
// object's kind comes from its prop component.
//
//     if (IUnicornDashTarget* giant = IUnicornDashTarget::Find(hit)) giant->OnDashed(point);

class QirGameObject;
struct NuvVector3;

class IUnicornDashTarget {
public:
    virtual ~IUnicornDashTarget() = default;
    // The dashing unicorn met it at the point.
    virtual void OnDashed(const NuvVector3& hitPoint) = 0;

    // The first component of the object that is one, or null.
    static IUnicornDashTarget* Find(const QirGameObject* object);
};
