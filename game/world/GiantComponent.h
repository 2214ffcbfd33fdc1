#pragma once
// A giant (kinds 3 small, 4 medium, 5 large) that aims a beam at the unicorn:
// idle until the unicorn enters its targetting box, then it charges with a
// warning beam that follows the unicorn, then fires once. The fired beam
// kills a vulnerable unicorn near its line after a short grace time; a
// dashing unicorn passes through it and smashes the giant by dashing into it.
// The kind comes from the object's PropComponent, which must be added first.
//
//     auto* giant = QirCreateComponent<GiantComponent>(object);   // terrain manager
//     ...
//     if (IUnicornDashTarget* target = IUnicornDashTarget::Find(object)) target->OnDashed(point);
//
// Angles in radians, measured from +y towards +x (3pi/2 points left); times
// in seconds; world units. Main thread only.

#include "IUnicornDashTarget.h"
#include "NuvString.h"
#include "QirGameObject.h"

class UnicornComponent;
struct GiantDefinition;

class GiantComponent : public QirGameObjectComponent, public IUnicornDashTarget {
    NUV_RUNTIME_TYPE(GiantComponent, QirGameObjectComponent)
public:
    enum State { STATE_IDLE = 1, STATE_CHARGING = 2, STATE_FIRING = 3, STATE_SPENT = 4 };

    // Limits of the beam's angle: it points left, at most about 30.6 degrees
    // up or down.
    static constexpr float kMinAimAngle = 4.1783185f;
    static constexpr float kMaxAimAngle = 5.24646f;

    // Binds the size's settings and adds the sensor body (head and torso,
    // category 4). An object that is not a giant gets no body (logged).
    explicit GiantComponent(QirGameObject* owner);

    // Fires GiantRemoved with the owner, drops the beam and the settings
    // bindings, and returns to the pool.
    void Release() override;

    static void Update(GiantComponent* component, QirGameWorldContext* context, float dt);
    void Update(float dt);

    // Only a dashing (or protected) unicorn smashes a giant.
    bool IsDashable(bool unicornDashing) const { return unicornDashing; }
    // Hit effect and sound, a head effect when the contact is within
    // head radius + 1 of the beam origin; the beam and the giant end at the
    // next step.
    void OnDashed(const NuvVector3& hitPoint) override;

    NuvVector3 GetBeamOriginWorld() const;

    // True when p lies closer than limit to the infinite line through a and b
    // (x and y only). The cross product is truncated to an integer first, as
    // the game has always measured it; a degenerate line hits nothing.
    static bool BeamHitTest(const NuvVector3& p, float limit, const NuvVector3& a, const NuvVector3& b);

    bool InWarningBounds() const;
    bool InTargettingBounds() const;

    int GetState() const { return m_giantState; }
    float GetTimer() const { return m_timer; }
    float GetAimAngle() const { return m_aimAngle; }
    const NuvVector3& GetDirection() const { return m_direction; }
    const NuvVector3& GetBeamOrigin() const { return m_beamOrigin; }
    const NuvVector3& GetBeamEnd() const { return m_beamEnd; }
    const NuvVector3& GetBeamOriginOffset() const { return m_beamOriginOffset; }
    QirGameObject* GetBeam() const { return m_beam.Get(); }
    const GiantDefinition* GetDefinition() const { return m_definition; }

    QirGameObject* m_owner;

    // Settings of the size (game settings, bound while the component lives).
    float m_beamWidth = 1.0f;
    float m_beamLength = 100.0f;
    float m_chargePeriod = 1.0f;
    float m_attackPeriod = 1.0f;
    float m_gracePeriod = 0.0f;
    float m_targettingSpeed = 1.0f;
    float m_warningLeft = 0.0f, m_warningRight = 0.0f, m_warningTop = 0.0f, m_warningBottom = 0.0f;
    float m_targettingLeft = 0.0f, m_targettingRight = 0.0f, m_targettingTop = 0.0f,
          m_targettingBottom = 0.0f;

private:
    void BindSettings();
    void UnbindSettings();
    void CreateBody();
    void SetState(int state);
    void CreateBeam(bool firing);
    void ReleaseBeam();
    void UpdateBeamTransform();
    void UpdateAim(float dt, bool track);
    UnicornComponent* GetUnicorn() const;
    bool InBox(float left, float right, float top, float bottom) const;
    void PlaySound(const char* path) const;

    const GiantDefinition* m_definition = nullptr;
    NuvString m_animationData;
    int m_beamOriginNode = -1;
    NuvVector3 m_beamOriginOffset;
    float m_aimAngle = 0.0f;
    float m_targetAngle = 0.0f;
    NuvVector3 m_beamOrigin;
    NuvVector3 m_beamEnd;
    NuvVector3 m_direction{-1.0f, 0.0f, 0.0f};
    int m_giantState = STATE_IDLE;
    float m_timer = 0.0f;
    bool m_warningFired = false;
    float m_headRadius = 2.0f;
    QirGameObjectHandle m_beam;
};
