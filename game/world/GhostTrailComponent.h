#pragma once
// The path of the previous wish, drawn as a faint ribbon ahead of the unicorn:
// the stretch of the path from the middle of the view to its right edge. The
// main flow puts it on the unicorn for a wish when the ghost-trail boost is
// active and hands it the recorded path.
//
//     TrailParameters ghost;
//     ghost.points = 48;  ghost.additive = false;  ghost.evenTexture = false;
//     auto* trail = QirCreateComponent<GhostTrailComponent>(unicornObject, ghost);
//     trail->SetPath(trails->GetPreviousPath());
//
// The view comes from the world's gameplay host; without one nothing shows.

#include <array>
#include <cstdint>
#include <vector>

#include "QirGameObject.h"
#include "TrailParameters.h"
#include "TrailRibbon.h"

class GryRenderInterface;
class GryRenderQueue;

class GhostTrailComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(GhostTrailComponent, QirGameObjectComponent)
public:
    // Points of the path drawn at most at once.
    static constexpr int kWindowLimit = 64;

    GhostTrailComponent(QirGameObject* owner, const TrailParameters& parameters);

    void Release() override { QirReturnToPool(this, m_owner); }

    void SetPath(const std::vector<NuvVector3>& path) { m_path = path; }

    static void Update(GhostTrailComponent* component, QirGameWorldContext* context, float dt);
    void Update(float dt);
    static void Submit(GhostTrailComponent* component, GryRenderQueue* queue,
                       GryRenderInterface* renderInterface);

    bool IsVisible() const { return m_visible; }
    // First path index and number of points of the last window.
    int GetWindowStart() const { return m_windowStart; }
    int GetWindowCount() const { return m_windowCount; }
    // 4 x capacity vertices of the last build.
    const std::vector<NuvVector3>& GetVertices() const { return m_vertices; }
    const std::vector<std::array<uint8_t, 4>>& GetColours() const { return m_colours; }

    QirGameObject* m_owner;

private:
    void Build(float middle, float right);

    bool m_visible = true;
    float m_width;
    int m_capacity;
    [[maybe_unused]] bool m_evenTexture;
    [[maybe_unused]] bool m_flag2;
    [[maybe_unused]] int m_reserved;
    float m_colour[4];
    std::vector<NuvVector3> m_path;
    int m_windowStart = 0;
    int m_windowCount = 0;
    std::vector<NuvVector3> m_vertices;
    std::vector<std::array<uint8_t, 4>> m_colours;
    std::vector<std::array<uint8_t, 2>> m_texCoords;
    TrailRibbon m_ribbon;
};
