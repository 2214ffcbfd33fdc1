/*
 * Recomputes the owner's position from the running game's camera, with no state carried from step
 * to step except the owner's own position. Update finds the camera and hands it to FollowCamera,
 * which works on a local copy, applies the eye and then the target, and writes the result back
 * once.
 */
#include "CameraFollowComponent.h"

#include "GameCamera.h"
#include "IGameFlow.h"

namespace {

bool AllZero(const NuvVector3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

void Apply(NuvVector3& position, const NuvVector3& base, const NuvVector3& factors,
           const NuvVector3& source) {
    // A zero factor skips the axis instead of setting it to the base: with base 5 and source 20,
    // factor 0.5 gives 15, while factor 0 keeps the old value.
    if (factors.x != 0.0f) position.x = base.x + factors.x * source.x;
    if (factors.y != 0.0f) position.y = base.y + factors.y * source.y;
    if (factors.z != 0.0f) position.z = base.z + factors.z * source.z;
}

}  // namespace

CameraFollowComponent::CameraFollowComponent(QirGameObject* owner, const NuvVector3& base,
                                             const NuvVector3& eyeFactors, const NuvVector3& targetFactors)
    : m_owner(owner), m_base(base), m_eyeFactors(eyeFactors), m_targetFactors(targetFactors) {}

void CameraFollowComponent::Release() {
    QirReturnToPool(this, m_owner);
}

void CameraFollowComponent::FollowCamera(const GameCamera& camera) {
    const bool eye = !AllZero(m_eyeFactors), target = !AllZero(m_targetFactors);
    // With both factor sets zero the position is not even opened for writing.
    if (!eye && !target) return;
    NuvVector3 position = m_owner->GetPosition();
    if (eye) Apply(position, m_base, m_eyeFactors, camera.GetEye());
    if (target) Apply(position, m_base, m_targetFactors, camera.GetTarget());
    m_owner->GetPositionForWrite() = position;
}

void CameraFollowComponent::Update(CameraFollowComponent* component, QirGameWorldContext*, float) {
    IGameFlow* game = IGameFlow::GetActive();
    GameCamera* camera = game ? game->GetGameCamera() : nullptr;
    if (camera) component->FollowCamera(*camera);
}
