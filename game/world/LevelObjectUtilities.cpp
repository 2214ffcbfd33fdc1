/*
 * Holds steps that level objects share: building a static sensor body, finding the unicorn through
 * the world's gameplay host, and starting a hit clip whose end removes the object. The body is
 * placed from the object's position at the time of the call, so the position must be set first;
 * the hit clip needs an animation component already on the object.
 */
#include "LevelObjectUtilities.h"

#include <string>

#include "DestroyOnAnimationEndComponent.h"
#include "GameplayHost.h"
#include "QirBox2DPhysicsComponent.h"
#include "QirDaxonAnimationComponent.h"
#include "UnicornComponent.h"

void CreateSensorBody(QirGameObject* object, int tag, uint16_t category, const b2Shape* const* shapes,
                      int shapeCount) {
    b2BodyDef body;
    body.type = b2_staticBody;
    body.position.Set(object->GetPosition().x, object->GetPosition().y);
    body.allowSleep = true;
    body.awake = false;
    body.enabled = true;
    body.gravityScale = 1.0f;
    b2FixtureDef fixtures[4];
    // There is room for four fixtures; shapes beyond the fourth are left out.
    const int count = shapeCount < 4 ? shapeCount : 4;
    for (int i = 0; i < count; ++i) {
        fixtures[i].shape = shapes[i];
        fixtures[i].isSensor = true;
        fixtures[i].friction = 0.2f;
        fixtures[i].restitution = 0.0f;
        fixtures[i].density = 0.0f;
        fixtures[i].filter.categoryBits = category;
        fixtures[i].filter.maskBits = 0xFFFF;
        fixtures[i].filter.groupIndex = 0;
    }
    QirCreateComponent<QirBox2DPhysicsComponent>(object, body, fixtures, count, tag);
}

UnicornComponent* GetGameplayUnicorn(const QirGameWorldContext* context) {
    QirGameObject* unicorn = context && context->gameplay ? context->gameplay->GetUnicornObject() : nullptr;
    return unicorn ? unicorn->GetComponent<UnicornComponent>() : nullptr;
}

bool PlayHitAnimationAndEnd(QirGameObject* object, const char* modelName, const char* clipName) {
    auto* animation = object->GetComponent<QirDaxonAnimationComponent>();
    // The names are tested before the set name is built, since a std::string cannot be made from a
    // null pointer.
    if (!animation || !modelName || !clipName) return false;
    const std::string set = std::string(modelName) + "_defanim";
    animation->LoadAnimationData(set.c_str());
    animation->PlayAnimation(set.c_str(), clipName, 0.0f, false);
    return QirCreateComponent<DestroyOnAnimationEndComponent>(object, -1) != nullptr;
}
