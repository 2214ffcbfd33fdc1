#pragma once
// The unicorn's soft shadow: a strip of six vertices in three columns (3
// units behind the ground point, at it, 2 units ahead), tilted with the
// ground and cut off at the ends of the ground piece, rebuilt every step
// while the unicorn idles, makes its entrance, runs or ground-dashes on a
// piece. The ground
// contact comes from the world's gameplay host.
//
//     QirCreateComponent<ShadowComponent>(unicornObject);
//     shadow->SetEnabled(false);           // hidden, still updated
//
// Without a renderer (tests) the positions are still computed; nothing is
// drawn. The mesh and its buffers are made once and overwritten in place.

#include <memory>

#include "NuvMath.h"
#include "QirGameObject.h"

class GryMaterial;
class GryMesh;
class GryRenderInterface;
class GryRenderQueue;
class GryRenderable;

class ShadowComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(ShadowComponent, QirGameObjectComponent)
public:
    static constexpr int kVertexCount = 6;

    explicit ShadowComponent(QirGameObject* owner);
    // Deletes the renderable, drops the mesh and material.
    ~ShadowComponent() override;

    void Release() override { QirReturnToPool(this, m_owner); }
    static void Update(ShadowComponent* component, QirGameWorldContext* context, float dt);
    static void Submit(ShadowComponent* component, GryRenderQueue* queue,
                       GryRenderInterface* renderInterface);

    // The unicorn's movement states (UnicornComponent::State) in which the
    // shadow is placed: idle, idle alternative, intro, running, ground dash.
    static bool IsGroundState(int unicornState);

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    bool IsVisible() const { return m_visible; }
    // Left top, left bottom, middle top, middle bottom, right top, right bottom.
    const NuvVector3* GetPositions() const { return m_positions; }
    GryRenderable* GetRenderable() const { return m_renderable; }

private:
    void CreateRenderData(int worldIndex);
    void WriteBuffers();

    QirGameObject* m_owner;
    bool m_visible = false;
    bool m_enabled = true;
    GryRenderable* m_renderable = nullptr;
    std::shared_ptr<GryMesh> m_mesh;
    std::shared_ptr<GryMaterial> m_material;
    NuvVector3 m_positions[kVertexCount];
};
