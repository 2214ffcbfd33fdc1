#pragma once
// Steps shared by the level objects' components: taking a component off its
// object, the static sensor body of obstacles and pickups, and ending an
// object with its hit animation.
//
//     RemoveAndReleaseComponent<QirBox2DPhysicsComponent>(object);

#include <box2d/box2d.h>

#include "QirGameObject.h"

// Takes the object's first component of class T off it and releases it;
// nothing when the object has none.
template <class T>
void RemoveAndReleaseComponent(QirGameObject* object) {
    T* component = object ? object->GetComponent<T>() : nullptr;
    if (!component) return;
    object->RemoveComponent(T::GetStaticTypeToken());
    component->Release();
}

// A static body at the object's (x, y) with the shapes as sensors: friction
// 0.2, restitution 0, density 0, the category bits, mask 0xFFFF, group 0.
void CreateSensorBody(QirGameObject* object, int tag, uint16_t category, const b2Shape* const* shapes,
                      int shapeCount);

class UnicornComponent;

// The running game's unicorn component; null outside a game or without one.
UnicornComponent* GetGameplayUnicorn(const QirGameWorldContext* context);

// Plays clipName once from "<modelName>_defanim" on the object's animation
// component (blend 0) and adds a component that ends the object when the
// clip has finished. False (nothing done) when the object has no animation
// component or the clip cannot be played.
bool PlayHitAnimationAndEnd(QirGameObject* object, const char* modelName, const char* clipName);
