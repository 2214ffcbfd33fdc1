#pragma once
// One tile of a background layer. Tiles come in pairs: when a tile has
// scrolled out of the view on the left it leaps two widths ahead, in front of
// its partner, and shows another random prop. Vertically it follows the
// camera's look-at height by its parallax factor, and in depth the camera's
// zoom. The width comes from the model's "left_bounds" and "right_bounds"
// nodes; a model without both has width 0 and never leaps.
//
//     auto* tile = QirCreateComponent<BGTileComponent>(object, base, parallax, true);
//     partner->Shift(1);                      // the second tile of the pair
//
// World units. The camera is the running game's (IGameFlow).

#include <vector>

#include "QirGameObject.h"

class GameCamera;

class BGTileComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(BGTileComponent, QirGameObjectComponent)
public:
    BGTileComponent(QirGameObject* owner, const NuvVector3& basePosition, const NuvVector3& parallax,
                    bool randomProps);

    void Release() override { QirReturnToPool(this, m_owner); }

    static void Update(BGTileComponent* component, QirGameWorldContext* context, float dt);
    // The step from a given camera.
    void FollowCamera(const GameCamera& camera);
    // The step itself: leftEdge is the view's left edge at the tile's depth
    // (its left bound's z), lookAtY the camera's look-at height, zoomDepth
    // how far the camera has moved in from its home depth.
    void Place(float leftEdge, float lookAtY, float zoomDepth);

    // Moves the tile by n widths and picks a new prop.
    void Shift(int n);
    // One random prop node shown with randomProps, else none.
    void ShowRandomProp();
    // Shows or hides every prop node and the tile's model.
    void SetPropsVisible(bool visible);

    float GetWidth() const { return m_width; }
    bool HasBounds() const { return m_hasBounds; }
    const NuvVector3& GetLeftBound() const { return m_leftBound; }
    const NuvVector3& GetRightBound() const { return m_rightBound; }
    int GetPropCount() const { return (int)m_props.size(); }
    // Index of the shown prop, -1 when none.
    int GetShownProp() const { return m_shownProp; }

    bool m_randomProps;
    QirGameObject* m_owner;

private:
    void SetPropVisible(int node, bool visible);

    NuvVector3 m_basePosition;
    NuvVector3 m_parallax;
    NuvVector3 m_leftBound;
    NuvVector3 m_rightBound;
    bool m_hasBounds = false;
    float m_width = 0.0f;
    // Model node indices, in model order.
    std::vector<int> m_props;
    int m_shownProp = -1;
};
