#pragma once
// An eruptor (kind 19): a geyser that charges when the unicorn comes up on it
// from the left and then erupts once, killing a vulnerable unicorn in its
// column. A protected (dashing) unicorn passes through and is counted once
// the eruption ends. The eruptor has no body: the unicorn meets it only
// through its boxes. Its pool and class name are those of the obstacles.
//
//     QirCreateComponent<EruptorComponent>(object);   // terrain manager
//
// Times in seconds, world units relative to the eruptor.

#include "QirGameObject.h"

class UnicornComponent;

class EruptorComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE_NAMED(EruptorComponent, QirGameObjectComponent, "ObstacleComponent")
public:
    enum State { STATE_IDLE = 1, STATE_CHARGING = 2, STATE_ERUPTING = 3, STATE_SPENT = 4 };
    static constexpr float kEruptionPeriod = 1.5f;

    explicit EruptorComponent(QirGameObject* owner);

    // Releases the geyser, then returns to the pool.
    void Release() override;

    static void Update(EruptorComponent* component, QirGameWorldContext* context, float dt);
    void Update(float dt);

    // Unicorn up to 30 to the left and 30 above or below.
    bool InTriggerBounds(const NuvVector3& unicorn) const;
    // The geyser's column.
    bool InKillZone(const NuvVector3& unicorn) const;

    int GetState() const { return m_eruptorState; }
    float GetTimer() const { return m_timer; }
    QirGameObject* GetEruption() const { return m_eruption.Get(); }

    QirGameObject* m_owner;

private:
    void SetState(int state);
    void CreateEruption(bool firing);
    void ReleaseEruption();

    QirGameObjectHandle m_eruption;
    int m_eruptorState = STATE_IDLE;
    float m_timer = 0.0f;
    const float m_triggerLeft = -30.0f, m_triggerRight = 0.0f, m_triggerTop = 30.0f, m_triggerBottom = -30.0f;
    const float m_killHeight = 30.0f, m_killHalfWidth = 1.0f;
    const float m_chargePeriod = 0.5f;
    bool m_dashedThrough = false;
};
