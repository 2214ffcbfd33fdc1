#pragma once
// Places its owner from the game camera's eye and target with per-axis
// factors: position = base + factor x eye (or target) on each axis whose
// factor is not zero; target-driven axes win; zero axes keep their value.
//
//     QirCreateComponent<CameraFollowComponent>(layer, base, NuvVector3{1, 0, 0}, NuvVector3{0, 0.5f, 0});

#include "NuvMath.h"
#include "QirGameObject.h"

class GameCamera;

class CameraFollowComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(CameraFollowComponent, QirGameObjectComponent)
public:
    CameraFollowComponent(QirGameObject* owner, const NuvVector3& base, const NuvVector3& eyeFactors,
                          const NuvVector3& targetFactors);
    ~CameraFollowComponent() override = default;

    void Release() override;
    // The running game's camera; nothing without one.
    static void Update(CameraFollowComponent* component, QirGameWorldContext* context, float dt);
    // The same from a given camera.
    void FollowCamera(const GameCamera& camera);

private:
    QirGameObject* m_owner;
    NuvVector3 m_base;
    NuvVector3 m_eyeFactors;
    NuvVector3 m_targetFactors;
};
