/*
 * Turns the owner's movement into a textured ribbon. Each enabled Update with time to pass may
 * append a point above the owner, then rebuilds two vertices per point and hands full-size arrays
 * to the TrailRibbon, which Submit later queues for drawing. Points run from oldest to newest, and
 * that order decides direction, fade and texture coordinate. The vertex arrays never change size:
 * when there are fewer points than the capacity, the unused tail is collapsed onto the last pair.
 */
#include "TrailComponent.h"

#include <cmath>

#include "GryRenderQueue.h"

namespace {
// Scale of the texture along the ribbon: one repeat per this many pixels of
// texture height.
const float kTexelsPerUnit = 640.0f;

// The low byte of the value, as the texture coordinate wraps.
uint8_t WrapToByte(float value) {
    // Converting infinity or NaN to an integer is undefined, so they give 0. A finite value keeps
    // its remainder: 382.5 leaves 126.5 and becomes 126.
    if (!std::isfinite(value)) return 0;
    return uint8_t(int64_t(std::fmod(value, 256.0f)) & 0xFF);
}
}  // namespace

// One segment needs two points, so a smaller capacity is raised to 2. Buffers and mesh are sized
// once from it: 20 points make 40 vertices and 38 strip triangles.
TrailComponent::TrailComponent(QirGameObject* owner, const TrailParameters& parameters)
    : m_owner(owner),
      m_width(parameters.width),
      m_capacity(parameters.points > 1 ? parameters.points : 2),
      m_evenTexture(parameters.evenTexture),
      m_noEmission(parameters.noEmission) {
    m_points.reserve(size_t(m_capacity));
    const size_t vertices = size_t(2 * m_capacity);
    m_vertices.assign(vertices, NuvVector3{});
    m_colours.assign(vertices, {255, 255, 255, 0});
    m_texCoords.assign(vertices, {0, 0});
    m_ribbon.Create(parameters.texture.c_str(), int(vertices), int(vertices) - 2, parameters.additive);
}

void TrailComponent::SetEnabled(bool enabled) {
    m_enabled = enabled;
    // Without this, enabling again would draw a segment from the old place to the new one.
    if (!enabled) m_points.clear();
}

void TrailComponent::Update(TrailComponent* component, QirGameWorldContext*, float dt) {
    component->Update(dt);
}

void TrailComponent::Update(float dt) {
    if (!m_enabled || dt <= 0.0f) return;
    if (!m_noEmission) {
        bool emit = true;
        if (m_emitStep < 1.0f) {
            // With a step of 0.4 the sum goes 0.4, 0.8, 1.2, so every third update emits; the
            // excess 0.2 is dropped.
            m_emitAccumulator += m_emitStep;
            emit = m_emitAccumulator >= 1.0f;
            if (emit) m_emitAccumulator = 0.0f;
        }
        if (emit) {
            const NuvVector3& p = m_owner->GetPosition();
            AddPoint({p.x, p.y + kRibbonHeight, p.z});
        }
    }
    BuildVertices();
}

void TrailComponent::AddPoint(const NuvVector3& position) {
    // The first point has no predecessor, so it takes the x axis as its direction and length 0.
    TrailPoint point{position, 0.0f, {1.0f, 0.0f, 0.0f}, 0.0f};
    if (!m_points.empty()) {
        const NuvVector3& last = m_points.back().position;
        // A point on top of the last one would have no direction, so an owner at rest adds none.
        if (NuvVector3::IsEqual(position, last)) return;
        const NuvVector3 d{position.x - last.x, position.y - last.y, position.z - last.z};
        const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
        point.length = std::sqrt(squared);
        point.direction = squared < 3e-38f
                              ? NuvVector3{}
                              : NuvVector3{d.x / point.length, d.y / point.length, d.z / point.length};
    }
    m_points.push_back(point);
    while ((int)m_points.size() > m_capacity) m_points.erase(m_points.begin());
    // Dropping the oldest point moves the ribbon's start, so the distances are summed afresh; the
    // new first point's own length no longer counts.
    float running = 0.0f;
    for (size_t i = 0; i < m_points.size(); ++i) {
        if (i > 0) running += m_points[i].length;
        m_points[i].cumulative = running;
    }
}

void TrailComponent::BuildVertices() {
    const int n = (int)m_points.size();
    if (n < 2) return;
    const int textureHeight = m_ribbon.GetTextureHeight();
    for (int j = 0; j < n; ++j) {
        const TrailPoint& point = m_points[size_t(j)];
        // The direction turned by 90 degrees in the xy plane, so the ribbon reaches m_width to
        // each side of the point.
        const NuvVector3 perpendicular{-point.direction.y * m_width, point.direction.x * m_width, 0.0f};
        const NuvVector3& p = point.position;
        m_vertices[size_t(2 * j)] = {p.x + perpendicular.x, p.y + perpendicular.y, p.z};
        m_vertices[size_t(2 * j + 1)] = {p.x - perpendicular.x, p.y - perpendicular.y, p.z};
        // Both end points are transparent. Between them alpha falls towards the newest: with 20
        // points, 242 at j = 1 and 25 at j = 18.
        const uint8_t alpha = (j == 0 || j == n - 1) ? 0 : uint8_t(255.0f * (1.0f - float(j) / float(n)));
        // Without a texture height the ribbon's length cannot be mapped: the
        // coordinates stay at the texture's start.
        const float along = m_evenTexture       ? float(j) / float(n - 1)
                            : textureHeight > 0 ? point.cumulative / (float(textureHeight) / kTexelsPerUnit)
                                                : 0.0f;
        const uint8_t u = WrapToByte(255.0f * along);
        m_colours[size_t(2 * j)] = m_colours[size_t(2 * j + 1)] = {255, 255, 255, alpha};
        m_texCoords[size_t(2 * j)] = {u, 0};
        m_texCoords[size_t(2 * j + 1)] = {u, 255};
    }
    // The mesh draws its full vertex count each time. Copies of the last pair make triangles
    // without area, and that pair's alpha is 0.
    for (size_t v = size_t(2 * n); v < m_vertices.size(); ++v) {
        m_vertices[v] = m_vertices[v - 2];
        m_colours[v] = m_colours[v - 2];
        m_texCoords[v] = m_texCoords[v - 2];
    }
    m_ribbon.Write(m_vertices.data(), reinterpret_cast<const uint8_t(*)[4]>(m_colours.data()),
                   reinterpret_cast<const uint8_t(*)[2]>(m_texCoords.data()));
}

void TrailComponent::Submit(TrailComponent* component, GryRenderQueue* queue,
                            GryRenderInterface* renderInterface) {
    if (component->m_points.size() < 2) return;
    QirGameWorldContext* context = component->m_owner->GetContext();
    component->m_ribbon.Submit(queue, renderInterface, context ? context->mainCamera : nullptr);
}
