/*
 * Assembles the unicorn's game object from a description: the renderable always, then animation,
 * control and trail as the flags ask. A caller first fills in the part paths from the player's
 * chosen parts, sets the flags, and then creates the object. The same default ribbon name is used
 * when the chosen trail is read and when the trail parameters are built, so a description with no
 * ribbon still gets one.
 */
#include "UnicornFactory.h"

#include "CustomisationManager.h"
#include "CustomisationResource.h"
#include "ModelUtilities.h"
#include "NuvApplicationParameters.h"
#include "QirGameWorld.h"
#include "TrailComponent.h"
#include "UnicornAnimationComponent.h"
#include "UnicornComponent.h"
#include "UnicornRenderableComponent.h"

namespace {

constexpr const char* kDefaultRibbon = "trail_ribbon_01";

// The framebuffer's width over its height; 0 before there is one.
float ScreenAspect() {
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    // The height test also prevents a division by zero. The 0 returned here fails the wide-screen
    // test, so an unknown screen gets the shorter trail.
    if (!parameters || parameters->m_framebufferHeight <= 0) return 0.0f;
    return float(parameters->m_framebufferWidth) / float(parameters->m_framebufferHeight);
}

}  // namespace

QirGameObject* CreateUnicornObject(int heap, QirGameWorld* world, const UnicornDescription& description) {
    QirGameObject* object = world ? QirCreateObject(world->GetContext(), heap) : nullptr;
    if (!object) return nullptr;
    // The position is set before the components are created, so one that reads it on creation
    // finds the starting point.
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
    if (description.withTrail)
        QirCreateComponent<TrailComponent>(object, UnicornTrailParameters(description, ScreenAspect()));
    return object;
}

TrailParameters UnicornTrailParameters(const UnicornDescription& description, float screenAspect) {
    TrailParameters ribbon;
    ribbon.texture = description.trailTexture.empty() ? NuvString(kDefaultRibbon) : description.trailTexture;
    ribbon.width = 1.0f;
    // A 1920 by 1080 screen has a ratio of about 1.78 and gets 26 points; 4:3 is about 1.33 and
    // gets 20, as does exactly 1.5.
    ribbon.points = screenAspect > 1.5f ? 26 : 20;
    ribbon.additive = ribbon.evenTexture = ribbon.flag2 = true;
    ribbon.reserved = 0;
    for (float& channel : ribbon.colour) channel = 1.0f;
    ribbon.noEmission = description.trailSetting != 0;
    return ribbon;
}

// Only these five fields are written; the flags and the trail setting stay as the caller left
// them.
void DescribeChosenUnicorn(const CustomisationManager& parts, UnicornDescription& description) {
    description.bodyPath = parts.GetChosenAsset(SLOT_BODY);
    description.hornPath = parts.GetChosenAsset(SLOT_HORN);
    description.manePath = parts.GetChosenAsset(SLOT_MANE);
    description.wingsPath = parts.GetChosenAsset(SLOT_WINGS);
    description.trailTexture = ChosenTrailRibbon(&parts);
}

NuvString ChosenTrailRibbon(const CustomisationManager* parts) {
    const CustomisationPart* part = parts ? parts->GetChosenPart(SLOT_TRAIL) : nullptr;
    // A chosen part is not enough: its texture file must also be found, otherwise the default
    // ribbon is used, as it is for null parts.
    if (part && !PartTextureFile(part->hiTexture.c_str()).empty()) return part->hiTexture;
    return NuvString(kDefaultRibbon);
}
