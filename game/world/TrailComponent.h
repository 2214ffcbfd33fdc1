#pragma once
// The ribbon the unicorn drags behind it: a point 1.5 above the owner each
// update (or every few updates), the newest `points` kept, drawn as a strip
// that fades in at both ends. Disabled at creation; disabling empties it.
//
//     TrailParameters ribbon;
//     auto* trail = QirCreateComponent<TrailComponent>(unicornObject, ribbon);
//     trail->SetEnabled(true);               // when play starts
//
// World units; emission is counted in updates, not seconds.

#include <array>
#include <cstdint>
#include <vector>

#include "QirGameObject.h"
#include "TrailParameters.h"
#include "TrailRibbon.h"

class GryRenderInterface;
class GryRenderQueue;

struct TrailPoint {
    NuvVector3 position;
    // Distance from the previous point, the unit direction from it, and the
    // length of the ribbon from the oldest point.
    float length;
    NuvVector3 direction;
    float cumulative;
};

class TrailComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(TrailComponent, QirGameObjectComponent)
public:
    // How far above the owner's feet the ribbon runs (world units).
    static constexpr float kRibbonHeight = 1.5f;

    TrailComponent(QirGameObject* owner, const TrailParameters& parameters);

    void Release() override { QirReturnToPool(this, m_owner); }

    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }
    // 1 or more: a point every update; below 1 the steps add up to 1 first.
    void SetEmitInterval(float step) { m_emitStep = step; }

    static void Update(TrailComponent* component, QirGameWorldContext* context, float dt);
    void Update(float dt);
    static void Submit(TrailComponent* component, GryRenderQueue* queue, GryRenderInterface* renderInterface);

    const std::vector<TrailPoint>& GetPoints() const { return m_points; }
    // 2 x capacity vertices of the last build.
    const std::vector<NuvVector3>& GetVertices() const { return m_vertices; }
    const std::vector<std::array<uint8_t, 4>>& GetColours() const { return m_colours; }
    const std::vector<std::array<uint8_t, 2>>& GetTexCoords() const { return m_texCoords; }

    QirGameObject* m_owner;

private:
    void AddPoint(const NuvVector3& position);
    void BuildVertices();

    bool m_enabled = false;
    float m_width;
    int m_capacity;
    bool m_evenTexture;
    bool m_noEmission;
    float m_emitStep = 1.0f;
    float m_emitAccumulator = 0.0f;
    std::vector<TrailPoint> m_points;
    std::vector<NuvVector3> m_vertices;
    std::vector<std::array<uint8_t, 4>> m_colours;
    std::vector<std::array<uint8_t, 2>> m_texCoords;
    TrailRibbon m_ribbon;
};
