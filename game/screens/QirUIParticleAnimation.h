#pragma once
// A particle effect of the game world that flies from the screen position of
// one UI node to another's over a duration: a game object carrying the
// effect's model ("<effect>") and animation data ("<effect>_defanim", clip
// "anim") moves in a straight line on the plane z = 0 under the points of the
// two nodes' centres. When it arrives, or when its object is destroyed
// early, the UI animation event handler hears OnAnimationEnd(source node,
// animation name).
//
//     QirUIParticleAnimation trail("coin_trail", world, "coin_effect_trail", 0.8f);
//     trail.Start(sourceNode, targetNode);
//     trail.Update(dt);                // every frame
//
// The world is borrowed (null: no effect is placed and the end is reported
// at the first update); nodes are held by handle.

#include "NuvMath.h"
#include "NuvString.h"
#include "NuvUIAnimationElementRef.h"
#include "QirGameObject.h"

class NuvUINode;
class QirGameWorld;

class QirUIParticleAnimation {
public:
    QirUIParticleAnimation(const char* animationName, QirGameWorld* gameWorld, const char* effectName,
                           float duration);
    virtual ~QirUIParticleAnimation() = default;
    QirUIParticleAnimation(const QirUIParticleAnimation&) = delete;
    QirUIParticleAnimation& operator=(const QirUIParticleAnimation&) = delete;

    void Start(NuvUINode* sourceNode, NuvUINode* targetNode);
    // Nothing while not running.
    void Update(float deltaSeconds);

    bool IsRunning() const { return m_elapsed >= 0.0f; }
    QirGameObject* GetGameObject() const { return m_object.Get(); }
    const NuvVector3& GetStartPoint() const { return m_start; }
    const NuvVector3& GetEndPoint() const { return m_end; }

    // The point where the ray through the screen point (pixels, y down)
    // meets the plane z = 0 of the camera's world.
    static NuvVector3 ScreenPointToPlaneZ0(const GryCamera* camera, float x, float y);

private:
    NuvVector3 NodeCentrePoint(NuvUINode* node) const;
    void ReportEnd();

    NuvString m_animationName;
    QirGameWorld* m_world;
    NuvUIAnimationElementRef m_source;
    NuvUIAnimationElementRef m_target;
    NuvString m_effectName;
    float m_duration;
    QirGameObjectHandle m_object;
    NuvVector3 m_start;
    NuvVector3 m_end;
    float m_elapsed = -1.0f;
};
