#pragma once
// The unicorn's Box2D ray-cast callback: keeps the closest fixture whose
// category bits share a bit with the mask and reports it to the unicorn.
// Created and deleted by the unicorn.

#include <box2d/box2d.h>

class UnicornComponent;

class UnicornComponentRayCheck : public b2RayCastCallback {
public:
    explicit UnicornComponentRayCheck(UnicornComponent* owner) : m_owner(owner) {}
    ~UnicornComponentRayCheck() override = default;

    // -1 ignores a fixture outside the mask; otherwise records the hit and
    // returns the fraction, so the cast goes on looking for a closer one.
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                        float fraction) override;

    int m_mask = 0;

private:
    UnicornComponent* m_owner;
};
