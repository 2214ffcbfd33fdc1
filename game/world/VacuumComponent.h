#pragma once
// The vacuum boosts' pull on a collectable pickup: two attraction sensors
// (category 32) of the boost's radius on the pickup's own body. When the
// unicorn first touches one the pickup starts flying towards it, faster and
// faster, and is collected once it is close. The pickup's PickupComponent
// (and its body) must be added first.
//
//     QirCreateComponent<VacuumComponent>(pickup, 6.0f);    // terrain manager
//     vacuum->StartAttract();                               // unicorn contact
//
// Units: world units, seconds; speed in units per second.

#include <vector>

#include "QirGameObject.h"

class b2Fixture;

class VacuumComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(VacuumComponent, QirGameObjectComponent)
public:
    static constexpr float kStartSpeed = 10.0f;
    static constexpr float kAcceleration = 75.0f;

    // An owner without a body gets no sensors (logged).
    VacuumComponent(QirGameObject* owner, float radius);

    // Destroys its sensors on the owner's body, then returns to the pool.
    void Release() override;

    // Starts the pull once; later calls do nothing.
    void StartAttract();

    static void Update(VacuumComponent* component, QirGameWorldContext* context, float dt);
    void Update(float dt);

    bool IsAttracting() const { return m_attracting; }
    float GetSpeed() const { return m_speed; }
    int GetSensorCount() const { return (int)m_fixtures.size(); }
    float GetRadius() const { return m_radius; }

    QirGameObject* m_owner;

private:
    std::vector<b2Fixture*> m_fixtures;
    bool m_attracting = false;
    float m_speed = kStartSpeed;
    float m_radius;  // the sensors' radius as given; GetRadius reads it
};
