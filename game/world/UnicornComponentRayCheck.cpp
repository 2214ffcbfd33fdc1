/*
 * Filters Box2D's ray-cast reports by category bits and passes each accepted hit to the unicorn,
 * shortening the ray so that later hits can only be closer.
 */
#include "UnicornComponentRayCheck.h"

#include "QirGameObject.h"
#include "UnicornComponent.h"

float UnicornComponentRayCheck::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                                              float fraction) {
    if ((fixture->GetFilterData().categoryBits & m_mask) == 0) return -1.0f;
    QirGameObject* object = reinterpret_cast<QirGameObject*>(fixture->GetBody()->GetUserData().pointer);
    m_owner->OnRayHit(object, NuvVector3{point.x, point.y, 0.0f}, NuvVector3{normal.x, normal.y, 0.0f});
    return fraction;
}
