#include "UIMicrogoalStarAnimation.h"

#include <algorithm>

#include "NuvApplicationParameters.h"
#include "NuvLog.h"
#include "NuvUINode.h"
#include "QirAudio.h"
#include "QirUIParticleAnimation.h"
#include "UIAnimationSequenceStep.h"

namespace {
// The sound table's entry for a star reaching its counter.
constexpr int kStarSound = 23;

NuvVector3 AnchorOf(NuvUINode* node) {
    if (!node) return NuvVector3{};
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    const float width = float(parameters ? parameters->m_framebufferWidth : 640);
    const float height = float(parameters ? parameters->m_framebufferHeight : 480);
    const NuvMatrix4& world = node->GetWorldTransform();
    return NuvVector3{world.m[12] / width, world.m[13] / height, world.m[14]};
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
    m_sourceAnchor = AnchorOf(source);
    m_targetAnchor = AnchorOf(target);
    if (source) source->SetVisible(false);
    if (NuvUINode* star = step ? step->GetNode() : nullptr) {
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
