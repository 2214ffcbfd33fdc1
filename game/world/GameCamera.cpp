/*
 * Works out the eye, target, zoom and view edges of a game's camera and copies them into the
 * render camera on request. Update refreshes the aspect, takes the pose from the followed object
 * or the animated model, advances the shakes and last derives the edges at z = 0 from the new eye.
 * The pose read by LoadPose serves as an offset from the followed object in both modes, so without
 * such an object the eye and target stay where they were. ApplyTo changes nothing here, so it
 * shows the state of the last Update.
 */
#include "GameCamera.h"

#include <algorithm>
#include <cmath>

#include "CameraProjection.h"
#include "GryCamera.h"
#include "GryModel.h"
#include "ModelCamera.h"
#include "QirDaxonAnimationComponent.h"
#include "QirDaxonRenderableComponent.h"
#include "QirGameSettings.h"
#include "QirGameWorld.h"
#include "UnicornComponent.h"

namespace {

constexpr int kCameraModelHeap = 2;
constexpr int kAnimatedCameraHeap = 3;
constexpr const char* kMenuCameraAnimation = "menu_camera_animation";
constexpr const char* kMenuCameraAnimationData = "menu_camera_animation_defanim";

NuvVector3 Add(const NuvVector3& a, const NuvVector3& b) {
    return NuvVector3{a.x + b.x, a.y + b.y, a.z + b.z};
}

}  // namespace

GameCamera::GameCamera(QirGameWorld* world) : m_world(world) {
    // The settings are given the addresses of these members, so each binding here needs its Unbind
    // in the destructor.
    if (QirGameSettings* settings = QirGameSettings::Get()) {
        settings->BindFloat("camera_zoom_initial", &m_zoomInitial, nullptr);
        settings->BindFloat("camera_zoom_change_per_gear", &m_zoomPerGear, nullptr);
        settings->BindFloat("camera_target_offset_x", &m_targetOffset.x, nullptr);
        settings->BindFloat("camera_target_offset_y", &m_targetOffset.y, nullptr);
        settings->BindFloat("camera_target_offset_z", &m_targetOffset.z, nullptr);
    }
    LoadPose("game_camera");
}

GameCamera::~GameCamera() {
    if (QirGameSettings* settings = QirGameSettings::Get()) {
        settings->Unbind(&m_zoomInitial);
        settings->Unbind(&m_zoomPerGear);
        settings->Unbind(&m_targetOffset.x);
        settings->Unbind(&m_targetOffset.y);
        settings->Unbind(&m_targetOffset.z);
    }
    ReleaseAnimatedObject();
}

// The current values are filled in first, so whatever the reader leaves untouched comes back
// unchanged. When it returns false no member is written. Only the pose offsets change here; m_eye
// and m_target follow at the next update or Reset.
void GameCamera::LoadPose(const char* modelName) {
    ModelCamera pose;
    pose.fieldOfView = m_fieldOfView;
    pose.nearPlane = m_near;
    pose.farPlane = m_far;
    pose.eye = m_poseEye;
    pose.target = m_poseTarget;
    pose.up = m_up;
    if (!ReadModelCamera(modelName, kCameraModelHeap, pose)) return;
    m_fieldOfView = pose.fieldOfView;
    m_near = pose.nearPlane;
    m_far = pose.farPlane;
    m_poseEye = pose.eye;
    m_poseTarget = pose.target;
    m_up = pose.up;
}

void GameCamera::ReleaseAnimatedObject() {
    QirGameObject* object = m_animatedObject.Get();
    if (object && m_world) m_world->ReleaseObject(object, 1);
    m_animatedObject.Reset();
}

// With nothing followed, the closing Update(0) leaves the eye and target at the loaded pose and
// only refreshes the aspect and the extents. The mode is kept, but the animated object is gone
// until SetAnimated makes a new one.
void GameCamera::Reset() {
    m_shakes.clear();
    m_followed.Reset();
    ReleaseAnimatedObject();
    m_eye = m_poseEye;
    m_target = m_poseTarget;
    m_zoom = m_targetZoom = m_zoomInitial;
    Update(0.0f);
}

// Half the height visible at a distance is tan(vertical angle / 2) * distance: at 60 degrees and
// distance 100 it is about 57.7. It depends on m_aspect, which Update therefore sets before
// anything else.
float GameCamera::HalfHeightAt(float distance) const {
    return std::tan(LetterboxVerticalFov(m_fieldOfView, m_aspect) * kDegrees * 0.5f) * distance;
}

void GameCamera::Update(float dt) {
    // The screen's shape, which a resize of the window changes.
    const ScreenMetrics screen = GetScreenMetrics();
    m_aspect = screen.height > 0.0f ? screen.width / screen.height : 1.0f;
    if (m_animated)
        UpdateAnimatedPose();
    else
        UpdateFollow(dt);
    // A shake whose Update returns true is over and is erased. The index then stays put, because
    // the next shake has moved into its place.
    for (size_t i = 0; i < m_shakes.size();) {
        if (m_shakes[i].Update(dt))
            m_shakes.erase(m_shakes.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    // The distance to the plane z = 0 is the eye's z. With a half height of 50, an aspect of 2 and
    // the eye at x = 10, left is -90 and right 110. Shake offsets are not included, so the edges
    // don't tremble.
    const float half = HalfHeightAt(m_eye.z);
    m_extents[0] = m_eye.x - m_aspect * half;
    m_extents[1] = m_eye.x + m_aspect * half;
    m_extents[2] = m_eye.y + half;
    m_extents[3] = m_eye.y - half;
}

void GameCamera::UpdateFollow(float dt) {
    QirGameObject* followed = m_followed.Get();
    if (!followed) return;
    // The zoom falls by 10 units a second but rises by only 2, and max and min stop it at the
    // target instead of letting it swing past. Falling from 5 to 0 with dt 0.1, it first reaches
    // 4.
    if (m_zoom > m_targetZoom)
        m_zoom = std::max(m_targetZoom, m_zoom - 10.0f * dt);
    else if (m_zoom < m_targetZoom)
        m_zoom = std::min(m_targetZoom, m_zoom + 2.0f * dt);

    const NuvVector3 p = followed->GetPosition();
    const UnicornComponent* unicorn = followed->GetComponent<UnicornComponent>();
    const NuvVector3 base = Add(p, m_targetOffset);
    NuvVector3 focus = base;
    if (unicorn) {
        const int state = unicorn->GetState();
        const bool grounded =
            state == UnicornComponent::STATE_IDLE || state == UnicornComponent::STATE_IDLE_ALT ||
            state == UnicornComponent::STATE_INTRO || state == UnicornComponent::STATE_RUNNING ||
            state == UnicornComponent::STATE_GROUND_DASH;
        // On the ground the focus ignores vertical speed. In the air it leads by 7 frames of
        // movement: at -60 units a second and dt 1/60 it drops 7 units. A predicted landing above
        // that point takes over, so the view doesn't dive below the ground to come.
        if (!(grounded && unicorn->GetGroundObject())) {
            focus.y = base.y + 7.0f * unicorn->GetVelocity().y * dt;
            if (unicorn->HasPredictedLanding() && unicorn->GetPredictedLanding().y > focus.y)
                focus.y = unicorn->GetPredictedLanding().y;
        }
    }

    // The height uses the eye's z from the previous update, since the new eye depends on the focus
    // being settled here. With focus.y 20 and half 40 the top would be 60, so the focus drops 11.5
    // to 8.5. A view taller than the whole band is held at the top edge only, because the top is
    // tested first.
    const float half = HalfHeightAt(m_eye.z - focus.z);
    const float top = focus.y + half, bottom = focus.y - half;
    if (top > kBandTop)
        focus.y -= top - kBandTop;
    else if (bottom < kBandBottom)
        focus.y -= bottom - kBandBottom;

    // Direction from the followed object to the unzoomed eye, flattened to y = 0, so zooming moves
    // the eye away without raising it. The target isn't zoomed.
    NuvVector3 d{focus.x + m_poseEye.x - p.x, 0.0f, focus.z + m_poseEye.z - p.z};
    // A near-zero vector can't be normalised, so it is left as it is and the zoom has practically
    // no effect.
    if (NuvVector3::Length(d) >= 1e-6f) NuvMathNormalise(d, d);
    const NuvVector3 eyeBase = Add(focus, m_poseEye);
    const NuvVector3 newEye{eyeBase.x + m_zoom * d.x, eyeBase.y + m_zoom * d.y, eyeBase.z + m_zoom * d.z};
    const NuvVector3 newTarget = Add(focus, m_poseTarget);
    // The first follow update after SetTarget jumps straight to the new pose; easing would sweep
    // the view over from the old one.
    if (m_snap) {
        m_eye = newEye;
        m_target = newTarget;
        m_snap = false;
        return;
    }
    // The share of the remaining distance covered in this update: about 0.167 at dt 1/60. The cap
    // at 1 keeps a frame longer than 0.1 s from overshooting. x is copied outright, so the object
    // never drifts sideways in the view.
    const float k = std::min(1.0f, 10.0f * dt);
    m_eye.x = newEye.x;
    m_target.x = newTarget.x;
    m_eye.y = k * newEye.y + (1.0f - k) * m_eye.y;
    m_eye.z = k * newEye.z + (1.0f - k) * m_eye.z;
    m_target.y = k * newTarget.y + (1.0f - k) * m_target.y;
    m_target.z = k * newTarget.z + (1.0f - k) * m_target.z;
}

// Node 0 of the model acts as the camera: its translation is the eye offset and its local -z axis
// the viewing direction, so the target lies one step along it. Both are added to the pose and the
// followed object's position. Without a usable model the offsets keep their initial value.
void GameCamera::UpdateAnimatedPose() {
    NuvVector3 eyeOffset, targetOffset;
    if (QirGameObject* object = m_animatedObject.Get()) {
        auto* renderable = object->GetComponent<QirDaxonRenderableComponent>();
        const GryModel* model = renderable ? renderable->GetModel().get() : nullptr;
        if (model && model->GetNodeCount() > 0) {
            NuvMatrix4 m;
            model->GetNodeWorldTransform(0, m);
            NuvVector3 forward;
            NuvMatrix4::TransformDirection(forward, m, NuvVector3{0.0f, 0.0f, -1.0f});
            eyeOffset = NuvVector3{m.m[12], m.m[13], m.m[14]};
            targetOffset = Add(eyeOffset, forward);
        }
    }
    QirGameObject* followed = m_followed.Get();
    if (!followed) return;
    const NuvVector3& p = followed->GetPosition();
    m_eye = Add(Add(m_poseEye, p), eyeOffset);
    m_target = Add(Add(m_poseTarget, p), targetOffset);
}

void GameCamera::ApplyTo(GryCamera& camera) const {
    NuvVector3 s;
    // Eye and target get the same summed offset, so a shake shifts the view without turning it,
    // and the stored pose stays free of it.
    for (const CameraShake& shake : m_shakes) s = Add(s, shake.GetOffset());
    camera.SetOrthographic(GryCamera::PROJECTION_PERSPECTIVE);
    camera.m_up = m_up;
    camera.m_eye = Add(m_eye, s);
    camera.m_target = Add(m_target, s);
    camera.m_dirty = 1;
    camera.SetPerspective(m_near, m_far, m_fieldOfView, LetterboxVerticalFov(m_fieldOfView, m_aspect),
                          m_aspect);
    camera.Update();
}

// Setting null doesn't ask for a snap. A snap requested in animated mode stays pending until
// follow mode runs, as only UpdateFollow clears it.
void GameCamera::SetTarget(QirGameObject* object) {
    m_followed.Set(object);
    if (m_followed.Get()) m_snap = true;
}

// The old object is released in either case, so calling this again while animated starts over with
// a new one. If no object can be made the mode stays animated and the plain menu pose is used.
void GameCamera::SetAnimated(bool on, int intro) {
    m_animated = on;
    ReleaseAnimatedObject();
    if (!on) {
        LoadPose("game_camera");
        return;
    }
    LoadPose("menu_camera");
    QirGameObject* object = m_world ? QirCreateObject(m_world->GetContext(), kAnimatedCameraHeap) : nullptr;
    if (!object) return;
    QirCreateComponent<QirDaxonRenderableComponent>(object, kMenuCameraAnimation, NuvVector3{}, 0);
    auto* animation = QirEmplaceComponent<QirDaxonAnimationComponent>(object, kAnimatedCameraHeap, object, 2);
    if (animation) {
        animation->LoadAnimationData(kMenuCameraAnimationData);
        animation->PlayAnimationOnLayer(kMenuCameraAnimationData, intro == 1 ? "intro" : "anim", 0, 0.0f,
                                        false, false);
    }
    m_animatedObject.Set(object);
}

// Does nothing unless SetAnimated(true) has left a live object with an animation.
void GameCamera::PlayTransition() {
    QirGameObject* object = m_animatedObject.Get();
    auto* animation = object ? object->GetComponent<QirDaxonAnimationComponent>() : nullptr;
    if (animation)
        animation->PlayAnimationOnLayer(kMenuCameraAnimationData, "transition", 0, 0.0f, false, false);
}

void GameCamera::PlayMenuPanUp(bool reversed) {
    QirGameObject* object = m_animatedObject.Get();
    auto* animation = object ? object->GetComponent<QirDaxonAnimationComponent>() : nullptr;
    if (animation)
        animation->PlayAnimationOnLayer(kMenuCameraAnimationData, "menu_camera_pan_up", 0, 0.0f, false,
                                        reversed);
}

// Every call adds a shake of its own, so overlapping ones sum up in ApplyTo until Update removes
// each.
void GameCamera::Shake(float magnitude, float scaleX, float scaleY, float damping, float speed) {
    CameraShake shake;
    shake.Init(scaleX, scaleY, damping, 0.1f, speed);
    shake.Start(magnitude);
    m_shakes.push_back(shake);
}

// Expects z to be below the eye's z; for a plane behind the eye the half height turns negative and
// left comes out greater than right.
void GameCamera::GetExtentsAtZ(float z, float& left, float& right) const {
    const float half = HalfHeightAt(m_eye.z - z);
    left = m_eye.x - m_aspect * half;
    right = m_eye.x + m_aspect * half;
}
