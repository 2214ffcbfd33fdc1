#include "UnicornFactory.h"

#include "QirGameWorld.h"
#include "UnicornAnimationComponent.h"
#include "UnicornComponent.h"
#include "UnicornRenderableComponent.h"

QirGameObject* CreateUnicornObject(int heap, QirGameWorld* world, const UnicornDescription& description) {
    QirGameObject* object = world ? QirCreateObject(world->GetContext(), heap) : nullptr;
    if (!object) return nullptr;
    object->GetPositionForWrite() = NuvVector3{0.0f, 2.0f, 0.0f};
    QirCreateComponent<UnicornRenderableComponent>(object, description, NuvVector3{});
    if (description.withAnimation) {
        auto* animation = QirCreateComponent<UnicornAnimationComponent>(object, heap, 5);
        if (animation) {
            animation->LoadAnimationData(kUnicornAnimationFile);
            animation->SetAnimation(kUnicornAnimationFile, "gallop01", 0, 0.5f, true);
            animation->SetAnimation(kUnicornAnimationFile, "flipbookMane01", 1, 1.0f, true);
            animation->SetAnimation(kUnicornAnimationFile, "maneTail01", 2, 1.0f, true);
            animation->SetAnimation(kUnicornAnimationFile, "animated_special", 4, 1.0f, true);
        }
    }
    if (description.withUnicorn) QirCreateComponent<UnicornComponent>(object);
    // The ribbon trail joins here with the trail component.
    return object;
}
