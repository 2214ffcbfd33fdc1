/*
 * Turns the camera's position into that of one scrolling tile and picks which of its prop nodes is
 * seen. The constructor scans the model once for prop and bound nodes, and later steps work from
 * those indices and the width. Update hands the active game's camera to FollowCamera, which
 * reduces it to three numbers for Place, and Place moves the owner. The owner needs its renderable
 * component before this one is created, as the scan is not repeated.
 */
#include "BGTileComponent.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "GameCamera.h"
#include "GryModel.h"
#include "IGameFlow.h"
#include "ModelUtilities.h"
#include "QirDaxonRenderableComponent.h"

BGTileComponent::BGTileComponent(QirGameObject* owner, const NuvVector3& basePosition,
                                 const NuvVector3& parallax, bool randomProps)
    : m_randomProps(randomProps),
      m_owner(owner),
      m_basePosition(basePosition),
      m_parallax(parallax),
      m_leftBound{FLT_MAX, FLT_MAX, FLT_MAX},
      m_rightBound{-FLT_MAX, -FLT_MAX, -FLT_MAX} {
    auto* renderable = owner->GetComponent<QirDaxonRenderableComponent>();
    const GryModel* model = renderable ? renderable->GetModel().get() : nullptr;
    bool left = false, right = false;
    for (size_t i = 0; model && i < model->GetNodeCount(); ++i) {
        const char* name = GetModelNodeName(*model, int(i));
        if (std::strstr(name, "prop_")) {
            m_props.push_back(int(i));
        } else if (std::strstr(name, "left_bounds")) {
            m_leftBound = GetModelNodeLocalTranslation(*model, int(i));
            left = true;
        } else if (std::strstr(name, "right_bounds")) {
            m_rightBound = GetModelNodeLocalTranslation(*model, int(i));
            right = true;
        }
    }
    // Without both bounds there is no width to leap by: the tile stays put
    // rather than jumping to an infinite position.
    m_hasBounds = left && right;
    m_width = m_hasBounds ? m_rightBound.x - m_leftBound.x : 0.0f;
    ShowRandomProp();
}

void BGTileComponent::SetPropVisible(int node, bool visible) {
    auto* renderable = m_owner->GetComponent<QirDaxonRenderableComponent>();
    if (GryModel* model = renderable ? renderable->GetModel().get() : nullptr)
        SetNodeVisibleRecursive(*model, node, visible);
}

void BGTileComponent::ShowRandomProp() {
    const int count = (int)m_props.size();
    // The count test keeps the modulo from dividing by zero. -1 matches no index, so the loop
    // below then hides every prop.
    m_shownProp = m_randomProps ? (count > 0 ? std::rand() % count : 0) : -1;
    for (int i = 0; i < count; ++i) SetPropVisible(m_props[size_t(i)], i == m_shownProp);
}

void BGTileComponent::SetPropsVisible(bool visible) {
    for (int node : m_props) SetPropVisible(node, visible);
    if (auto* renderable = m_owner->GetComponent<QirDaxonRenderableComponent>())
        renderable->m_visible = visible;
}

void BGTileComponent::Shift(int n) {
    m_owner->GetPositionForWrite().x += float(n) * m_width;
    ShowRandomProp();
}

void BGTileComponent::Update(BGTileComponent* component, QirGameWorldContext*, float) {
    IGameFlow* game = IGameFlow::GetActive();
    if (const GameCamera* camera = game ? game->GetGameCamera() : nullptr) component->FollowCamera(*camera);
}

void BGTileComponent::FollowCamera(const GameCamera& camera) {
    float left = 0.0f, right = 0.0f;
    if (m_hasBounds) camera.GetExtentsAtZ(m_leftBound.z, left, right);
    Place(left, camera.GetTarget().y, camera.GetBaseEyeZ() - camera.GetEye().z);
}

// Leaps at most once per call. With bounds at -200 and 200 the width is 400: a tile at 0 leaps to
// 800 once the left edge passes 200, and its left end then meets the right end, at 600, of the
// partner at 400.
void BGTileComponent::Place(float leftEdge, float lookAtY, float zoomDepth) {
    // Scrolled out on the left: over its partner to the front.
    if (m_hasBounds && leftEdge > m_owner->GetPosition().x + m_rightBound.x) {
        m_owner->GetPositionForWrite().x += 2.0f * m_width;
        ShowRandomProp();
    }
    // Height and depth are worked out anew from the base position, not added up, so no error
    // builds up over time.
    NuvVector3& position = m_owner->GetPositionForWrite();
    position.y = m_basePosition.y + m_parallax.y * lookAtY;
    position.z = m_basePosition.z + zoomDepth * m_parallax.z;
}
