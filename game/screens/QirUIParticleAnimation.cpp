/*
 * Carries a game-world effect object from the centre of one UI node to that of another. Start
 * projects both centres onto the plane z = 0 through the world's main camera and builds the
 * object; Update then moves it in a straight line and, once the duration has passed, reports the
 * end and destroys it. m_elapsed doubles as the state: negative means idle, so Update has no
 * effect until Start has run.
 */
#include "QirUIParticleAnimation.h"

#include <algorithm>

#include "GryCamera.h"
#include "GryModel.h"
#include "GryRenderable.h"
#include "INuvUIAnimationEventHandler.h"
#include "NuvApplicationParameters.h"
#include "NuvUIAnimationManager.h"
#include "NuvUINode.h"
#include "QirDaxonAnimationComponent.h"
#include "QirDaxonRenderableComponent.h"
#include "QirGameWorld.h"
#include "QirWindowSystem.h"

namespace {
// Sort layer of the effect's renderables: above the world, below the UI.
constexpr int32_t kEffectSortOrder = 32;

// Falls back to 640 x 480 while there are no global parameters, so ScreenPointToPlaneZ0 still has
// a size to divide by.
void ScreenSize(float* width, float* height) {
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    *width = float(parameters ? parameters->m_framebufferWidth : 640);
    *height = float(parameters ? parameters->m_framebufferHeight : 480);
}
}  // namespace

QirUIParticleAnimation::QirUIParticleAnimation(const char* animationName, QirGameWorld* gameWorld,
                                               const char* effectName, float duration)
    : m_animationName(animationName ? animationName : ""),
      m_world(gameWorld),
      m_effectName(effectName ? effectName : ""),
      m_duration(duration) {}

// Unprojects the pixel at both depth limits and follows the line through the two points to z = 0.
// Without a camera the pixel coordinates come back unchanged, with z = 0.
NuvVector3 QirUIParticleAnimation::ScreenPointToPlaneZ0(const GryCamera* camera, float x, float y) {
    if (!camera) return NuvVector3{x, y, 0.0f};
    float width = 0.0f, height = 0.0f;
    ScreenSize(&width, &height);
    // Normalised device coordinates, y up, on the near and far planes.
    const float ndcX = 2.0f * x / width - 1.0f;
    // On a 640 x 480 screen the pixel (480, 120) gives (0.5, 0.5).
    const float ndcY = 1.0f - 2.0f * y / height;
    NuvMatrix4 inverse;
    NuvMatrix4::Inverse(inverse, camera->GetViewProjection());
    NuvVector4 nearPoint, farPoint;
    NuvMatrix4::TransformPoint(nearPoint, inverse, NuvVector3{ndcX, ndcY, -1.0f});
    NuvMatrix4::TransformPoint(farPoint, inverse, NuvVector3{ndcX, ndcY, 1.0f});
    // The perspective divide below needs a nonzero w at both ends.
    if (nearPoint.w == 0.0f || farPoint.w == 0.0f) return NuvVector3{};
    const NuvVector3 origin{nearPoint.x / nearPoint.w, nearPoint.y / nearPoint.w, nearPoint.z / nearPoint.w};
    const NuvVector3 through{farPoint.x / farPoint.w, farPoint.y / farPoint.w, farPoint.z / farPoint.w};
    const NuvVector3 direction{through.x - origin.x, through.y - origin.y, through.z - origin.z};
    // A line parallel to the plane has no single crossing, so the near point's x and y are used
    // instead of dividing by zero.
    if (direction.z == 0.0f) return NuvVector3{origin.x, origin.y, 0.0f};
    // Solves origin.z + direction.z * t = 0: from z = 10 with direction.z = -40, t is 0.25.
    const float t = -origin.z / direction.z;
    return NuvVector3{origin.x + direction.x * t, origin.y + direction.y * t, 0.0f};
}

// Adds half the node's size to its world translation: x = 100 with a width of 50 gives 125.
NuvVector3 QirUIParticleAnimation::NodeCentrePoint(NuvUINode* node) const {
    if (!node) return NuvVector3{};
    const NuvMatrix4& world = node->GetWorldTransform();
    const float x = world.m[12] + node->GetDimensions().x * 0.5f;
    const float y = world.m[13] + node->GetDimensions().y * 0.5f;
    return ScreenPointToPlaneZ0(m_world ? m_world->GetMainCamera() : nullptr, x, y);
}

// The end points are taken once, so nodes that move later don't bend the path. Time is zeroed
// before the early returns, which lets the next Update report the end even when no object could be
// made.
void QirUIParticleAnimation::Start(NuvUINode* sourceNode, NuvUINode* targetNode) {
    m_elapsed = 0.0f;
    m_source = NuvUIAnimationElementRef::Of(sourceNode);
    m_target = NuvUIAnimationElementRef::Of(targetNode);
    m_start = NodeCentrePoint(sourceNode);
    m_end = NodeCentrePoint(targetNode);
    m_object.Reset();
    if (!m_world) return;
    QirGameObject* object = QirCreateObject(m_world->GetContext());
    if (!object) return;
    object->GetPositionForWrite() = m_start;
    if (auto* renderable =
            QirCreateComponent<QirDaxonRenderableComponent>(object, m_effectName.c_str(), NuvVector3{}, 1)) {
        renderable->SetCamera(m_world->GetMainCamera());
        if (const std::shared_ptr<GryModel>& model = renderable->GetModel())
            for (const std::shared_ptr<GryRenderable>& part : model->GetParts())
                if (part) GryRenderable::SetSortOrder(kEffectSortOrder, part.get());
    }
    if (auto* animation = QirCreateComponent<QirDaxonAnimationComponent>(object, 1)) {
        // The effect "coin_effect_trail" uses "coin_effect_trail_defanim", both to load the data
        // and to pick it for playing.
        NuvString data;
        NuvString::Format(data, "%s_defanim", m_effectName.c_str());
        animation->LoadAnimationData(data.c_str());
        animation->PlayAnimation(data.c_str(), "anim", 0.0f, true);
    }
    m_object.Set(object);
}

void QirUIParticleAnimation::Update(float deltaSeconds) {
    if (m_elapsed < 0.0f) return;
    QirGameObject* object = m_object.Get();
    if (!object) {
        ReportEnd();
        m_elapsed = -1.0f;
        return;
    }
    m_elapsed += deltaSeconds;
    // A zero or negative duration puts the effect at its end at once. Otherwise 0.2 s of 0.8 s
    // gives t = 0.25, and the clamp stops a long frame from overshooting.
    const float t = m_duration > 0.0f ? std::clamp(m_elapsed / m_duration, 0.0f, 1.0f) : 1.0f;
    object->GetPositionForWrite() =
        NuvVector3{m_start.x + (m_end.x - m_start.x) * t, m_start.y + (m_end.y - m_start.y) * t,
                   m_start.z + (m_end.z - m_start.z) * t};
    // Strictly greater, so a frame that lands exactly on the duration still shows the effect at
    // the end point.
    if (m_elapsed > m_duration) {
        ReportEnd();
        m_elapsed = -1.0f;
        if (m_world) m_world->DestroyObject(object, 1);
        m_object.Reset();
    }
}

// Any missing link on the way to the handler drops the report silently.
void QirUIParticleAnimation::ReportEnd() {
    QirWindowSystem* windowSystem = QirWindowSystem::Get();
    NuvUIAnimationManager* animations = windowSystem ? windowSystem->GetAnimationManager() : nullptr;
    INuvUIAnimationEventHandler* handler = animations ? animations->GetAnimationEventHandler() : nullptr;
    if (handler) handler->OnAnimationEnd(m_source.Resolve<NuvUINode>(), m_animationName.c_str(), nullptr);
}
