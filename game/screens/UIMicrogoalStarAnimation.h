#pragma once
// Flies a star from one UI node to another: the step's node (the star) moves
// its anchor from the source node's place to the target's over the step's
// duration while a coin-trail particle effect follows in the game world; the
// source is hidden at the start and the star when the step ends. The star
// flies between the nodes' centres on the screen, given as anchors in the
// star's parent (z as the nodes' own).
//
//     UIMicrogoalStarAnimation star(world, goalIcon, starCounter);
//     sequence->AddCustomAnimationStep(&star, starNode, 0.8f);
//
// Nodes are held by handle; the world is borrowed and may be null (no trail).

#include <memory>

#include "NuvMath.h"
#include "NuvUIAnimationElementRef.h"
#include "UICustomAnimation.h"

class NuvUINode;
class QirGameWorld;
class QirUIParticleAnimation;

class UIMicrogoalStarAnimation : public UICustomAnimation {
public:
    UIMicrogoalStarAnimation(QirGameWorld* gameWorld, NuvUINode* sourceNode, NuvUINode* targetNode);
    ~UIMicrogoalStarAnimation() override;

    void Start(UIAnimationSequenceStep* step) override;
    void Update(float deltaSeconds) override;
    // Once the step's time is up: puts the star on the target and hides it.
    bool IsFinished() override;

    const NuvVector3& GetSourceAnchor() const { return m_sourceAnchor; }
    const NuvVector3& GetTargetAnchor() const { return m_targetAnchor; }
    QirUIParticleAnimation* GetParticleAnimation() const { return m_particles.get(); }

private:
    QirGameWorld* m_world;
    std::unique_ptr<QirUIParticleAnimation> m_particles;  // made at the first start
    NuvUIAnimationElementRef m_source;
    NuvUIAnimationElementRef m_target;
    NuvVector3 m_sourceAnchor;
    NuvVector3 m_targetAnchor;
};
