/*
 * Keeps an object's renderable hidden or uncreated until its bounds reach the view, then shows it
 * and starts its animation. An empty model name selects the existing renderable; any other name
 * delays creation until that moment. Update tests the bounds until Show has run once, and a forced
 * hide suspends that test.
 */
#include "OnscreenVisibilityComponent.h"

#include "GameplayHost.h"
#include "QirDaxonAnimationComponent.h"
#include "QirDaxonRenderableComponent.h"

OnscreenVisibilityComponent::OnscreenVisibilityComponent(QirGameObject* owner, float radius,
                                                         const char* modelName, const char* animationSet,
                                                         const char* clipName)
    : m_owner(owner),
      m_useRadius(true),
      m_radius(radius),
      m_modelName(modelName ? modelName : ""),
      m_animationSet(animationSet ? animationSet : ""),
      m_clipName(clipName ? clipName : "") {
    // In this mode the renderable must already be on the owner, as the constructor can hide only
    // what it finds.
    HideExistingRenderable();
}

OnscreenVisibilityComponent::OnscreenVisibilityComponent(QirGameObject* owner, const OnscreenRect& rect,
                                                         const char* modelName, const char* animationSet,
                                                         const char* clipName)
    : m_owner(owner),
      m_useRadius(false),
      m_rect(rect),
      m_modelName(modelName ? modelName : ""),
      m_animationSet(animationSet ? animationSet : ""),
      m_clipName(clipName ? clipName : "") {
    HideExistingRenderable();
}

void OnscreenVisibilityComponent::HideExistingRenderable() {
    if (!m_modelName.empty()) return;
    SetRenderableVisible(false);
}

void OnscreenVisibilityComponent::Release() {
    SetRenderableVisible(false);
    QirReturnToPool(this, m_owner);
}

void OnscreenVisibilityComponent::SetRenderableVisible(bool visible) {
    auto* renderable = m_owner->GetComponent<QirDaxonRenderableComponent>();
    if (renderable && renderable->m_visible != visible) renderable->m_visible = visible;
}

// Applied at once, because Update no longer acts on a component that has been shown. Clearing the
// flag makes an existing renderable visible without waiting for the bounds test.
void OnscreenVisibilityComponent::SetForcedHidden(bool hidden) {
    m_forcedHidden = hidden;
    SetRenderableVisible(!hidden);
}

bool OnscreenVisibilityComponent::BoundsReachView(const QirGameWorldContext* context) const {
    if (!context->gameplay) return false;
    float left, right, top, bottom;
    context->gameplay->GetViewExtents(left, right, top, bottom);
    const NuvVector3& p = m_owner->GetPosition();
    // A radius of 3.8 at x 42 reaches 38.2, so it passes a right edge of 40 before the centre
    // does.
    if (m_useRadius) return p.x - m_radius < right && p.y - m_radius < top && p.y + m_radius > bottom;
    // The rect values are offsets added to the position, so a left side that extends leftwards is
    // negative.
    return p.x + m_rect.left < right && p.y + m_rect.bottom < top && p.y + m_rect.top > bottom;
}

void OnscreenVisibilityComponent::Show() {
    // Stops Update from coming here again, which would create a second renderable when a model
    // name is given.
    m_shown = true;
    if (!m_modelName.empty())
        QirCreateComponent<QirDaxonRenderableComponent>(m_owner, m_modelName.c_str(),
                                                        NuvVector3{0.0f, 0.0f, 0.0f}, 1);
    else
        SetRenderableVisible(true);
    if (!m_animationSet.empty() && !m_clipName.empty()) {
        if (auto* animation = m_owner->GetComponent<QirDaxonAnimationComponent>())
            animation->PlayAnimation(m_animationSet.c_str(), m_clipName.c_str(), 0.0f, true);
    }
}

void OnscreenVisibilityComponent::Update(OnscreenVisibilityComponent* component, QirGameWorldContext* context,
                                         float) {
    if (!component->m_owner->m_active || component->m_shown) return;
    if (component->m_forcedHidden) {
        // Repeated each step, so a renderable added while the hide is in force is hidden as well.
        component->SetRenderableVisible(false);
        return;
    }
    if (component->BoundsReachView(context)) component->Show();
}
