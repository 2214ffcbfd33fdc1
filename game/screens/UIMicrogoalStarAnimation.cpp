#include "UIMicrogoalStarAnimation.h"

#include <algorithm>

#include "NuvLog.h"
#include "NuvUINode.h"
#include "QirAudio.h"
#include "QirUIParticleAnimation.h"
#include "UIAnimationSequenceStep.h"

namespace {
// The sound table's entry for a star reaching its counter.
constexpr int kStarSound = 23;

// Where the star stands over a node: the node's centre on the screen, as
// the star's anchor in the star's parent (the window, which spans the safe
// zone rather than the whole screen); z is the node's own.
NuvVector3 AnchorOver(NuvUINode* star, NuvUINode* node) {
    if (!star || !node) return NuvVector3{};
    const NuvMatrix4 world = node->GetWorldTransform();
    const NuvVector3& size = node->GetDimensions();
    NuvVector3 centre;
    NuvMatrix4::TransformPoint(centre, world, NuvVector3{size.x * 0.5f, size.y * 0.5f, 0.0f});
    NuvVector3 anchor = star->AnchorAtScreenPoint(NuvVector2{centre.x, centre.y});
    anchor.z = world.m[14];
    return anchor;
}
}  // namespace

UIMicrogoalStarAnimation::UIMicrogoalStarAnimation(QirGameWorld* gameWorld, NuvUINode* sourceNode,
                                                   NuvUINode* targetNode)
    : m_world(gameWorld),
      m_source(NuvUIAnimationElementRef::Of(sourceNode)),
      m_target(NuvUIAnimationElementRef::Of(targetNode)) {}

UIMicrogoalStarAnimation::~UIMicrogoalStarAnimation() = default;

void UIMicrogoalStarAnimation::Start(UIAnimationSequenceStep* step) {
    UICustomAnimation::Start(step);
    NuvUINode* source = m_source.Resolve<NuvUINode>();
    NuvUINode* target = m_target.Resolve<NuvUINode>();
    NuvUINode* star = step ? step->GetNode() : nullptr;
    m_sourceAnchor = AnchorOver(star, source);
    m_targetAnchor = AnchorOver(star, target);
    if (source) source->SetVisible(false);
    if (star) {
        star->SetAnchor(m_sourceAnchor);
        star->SetVisible(true);
    }
    if (!m_particles)
        m_particles = std::make_unique<QirUIParticleAnimation>("coin_trail", m_world, "coin_effect_trail",
                                                               step ? step->m_duration : 0.0f);
    m_particles->Start(source, target);
    NuvLog(LOGCHANNEL_UI, LOGTYPE_INFO, "UIMicrogoalStarAnimation: a star flies from %.2f,%.2f to %.2f,%.2f",
           double(m_sourceAnchor.x), double(m_sourceAnchor.y), double(m_targetAnchor.x),
           double(m_targetAnchor.y));
    if (QirAudio* audio = QirAudio::Get()) audio->PlayEvent(QirAudio::GetSoundEventPath(kStarSound).c_str());
}

void UIMicrogoalStarAnimation::Update(float deltaSeconds) {
    if (!m_step) return;
    const float t =
        m_step->m_duration > 0.0f ? std::clamp(m_step->m_elapsed / m_step->m_duration, 0.0f, 1.0f) : 1.0f;
    if (NuvUINode* star = m_step->GetNode())
        star->SetAnchor(NuvVector3{m_sourceAnchor.x + (m_targetAnchor.x - m_sourceAnchor.x) * t,
                                   m_sourceAnchor.y + (m_targetAnchor.y - m_sourceAnchor.y) * t,
                                   m_sourceAnchor.z + (m_targetAnchor.z - m_sourceAnchor.z) * t});
    if (m_particles) m_particles->Update(deltaSeconds);
}

bool UIMicrogoalStarAnimation::IsFinished() {
    if (!UICustomAnimation::IsFinished()) return false;
    // Update runs before the step's time grows, so the last frame drew the
    // star one frame short: it ends on the target.
    if (NuvUINode* star = m_step ? m_step->GetNode() : nullptr) {
        star->SetAnchor(m_targetAnchor);
        star->SetVisible(false);
    }
    return true;
}
