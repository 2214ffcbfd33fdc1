#pragma once
// The camera of a game. In follow mode it tracks the unicorn from the side:
// x without lag, y and z eased (time constant 0.1 s), a vertical look-ahead
// of 7 frames of the unicorn's vertical speed (or its predicted landing while
// falling), the view kept between y = -50 and y = 48.5, and a zoom that
// steps out with every gear. In animated mode (the menu) an animated camera
// model drives it. Shakes add offsets on top.
//
//     GameCamera camera(world);      // pose from the model "game_camera"
//     camera.Reset();
//     camera.SetTarget(unicorn);     // snaps on the next update
//     camera.Update(dt);
//     camera.ApplyTo(*world->GetMainCamera());
//
// Its five game settings are bound while it lives.

#include <vector>

#include "CameraBaseInterface.h"
#include "CameraShake.h"
#include "NuvMath.h"
#include "QirGameObject.h"

class GryCamera;
class QirGameWorld;

class GameCamera : public CameraBaseInterface {
public:
    // pi and pi / 180 as the game computes them, in single precision.
    static constexpr float kPi = 3.14159274f;
    static constexpr float kDegrees = 0.0174532924f;
    static constexpr float kBandTop = 48.5f;
    static constexpr float kBandBottom = -50.0f;

    explicit GameCamera(QirGameWorld* world);
    ~GameCamera() override;
    GameCamera(const GameCamera&) = delete;
    GameCamera& operator=(const GameCamera&) = delete;

    // Pose, lens and up from the model's first camera (kept when it has none).
    void LoadPose(const char* modelName);
    void Reset();
    void Update(float dt) override;
    // Perspective, pose plus the shakes' offsets, lens; matrices rebuilt.
    void ApplyTo(GryCamera& camera) const;

    // Follows the object (null: none); a new object snaps on the next update.
    void SetTarget(QirGameObject* object);
    void SetAnimated(bool on, int intro);
    void PlayTransition();
    void PlayMenuPanUp(bool reversed);
    void StepZoom() { m_targetZoom += m_zoomPerGear; }
    void Shake(float magnitude, float scaleX, float scaleY, float damping, float speed);
    void Rumble(float magnitude) { Shake(magnitude, 0.05f, 0.05f, 5.0f, 50.0f); }
    void GetExtentsAtZ(float z, float& left, float& right) const;
    float GetBaseEyeZ() const { return m_poseEye.z; }

    const NuvVector3& GetEye() const { return m_eye; }
    const NuvVector3& GetTarget() const { return m_target; }
    const NuvVector3& GetUp() const { return m_up; }
    float GetZoom() const { return m_zoom; }
    float GetTargetZoom() const { return m_targetZoom; }
    float GetFieldOfView() const { return m_fieldOfView; }
    float GetAspect() const { return m_aspect; }
    // Left, right, top, bottom of the view at z = 0 after the last update.
    const float (&GetExtents() const)[4] { return m_extents; }
    const std::vector<CameraShake>& GetShakes() const { return m_shakes; }
    QirGameObject* GetFollowed() const { return m_followed.Get(); }
    bool IsAnimated() const { return m_animated; }
    QirGameObject* GetAnimatedObject() const { return m_animatedObject.Get(); }

private:
    void UpdateFollow(float dt);
    void UpdateAnimatedPose();
    void ReleaseAnimatedObject();
    float HalfHeightAt(float distance) const;

    QirGameWorld* m_world;
    NuvVector3 m_poseEye, m_poseTarget;
    NuvVector3 m_eye, m_target;
    NuvVector3 m_up{0.0f, 1.0f, 0.0f};
    float m_fieldOfView = 60.0f;
    float m_aspect = 1.0f;
    float m_near = 5.0f;
    float m_far = 100000.0f;
    float m_zoom = 0.0f, m_targetZoom = 0.0f;
    QirGameObjectHandle m_followed;
    QirGameObjectHandle m_animatedObject;
    bool m_snap = false;
    bool m_animated = false;
    float m_extents[4] = {};
    std::vector<CameraShake> m_shakes;
    float m_zoomInitial = 0.0f;
    float m_zoomPerGear = 0.0f;
    NuvVector3 m_targetOffset;
};
