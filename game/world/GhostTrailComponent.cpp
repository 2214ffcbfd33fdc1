/*
 * Turns a path of points into a textured ribbon that begins at the middle of the view and runs to
 * its right edge. Update fetches the view's edges from the gameplay host and hands them to Build,
 * which picks the window of path points in view, writes four vertices per point and passes the
 * arrays to the ribbon. Submit queues that ribbon only if Build found it visible. The vertex
 * arrays keep the size set in the constructor, so Build always fills them to the end.
 */
#include "GhostTrailComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "GameplayHost.h"

namespace {
const float kGhostAlpha = 0.6f;

// The middle of the Catmull-Rom segment from p1 to p2 (t = 0.5).
NuvVector3 CatmullRomMiddle(const NuvVector3& p0, const NuvVector3& p1, const NuvVector3& p2,
                            const NuvVector3& p3) {
    // At t = 0.5 this comes to (-a + 9b + 9c - d) / 16. For 0, 10, 10, 0 it gives 11.25, so the
    // curve bulges past its two inner points.
    auto mid = [](float a, float b, float c, float d) {
        const float t = 0.5f;
        return 0.5f * (2.0f * b + (c - a) * t + (2.0f * a - 5.0f * b + 4.0f * c - d) * t * t +
                       (-a + 3.0f * b - 3.0f * c + d) * t * t * t);
    };
    return {mid(p0.x, p1.x, p2.x, p3.x), mid(p0.y, p1.y, p2.y, p3.y), mid(p0.z, p1.z, p2.z, p3.z)};
}

// Clamping comes first because a float outside the byte's range has no defined conversion; the
// fraction is cut off, so 0.5 becomes 127.
uint8_t ColourByte(float value) {
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}
}  // namespace

// The capacity is at least 2 points, and each point owns four vertices: 50 points make 200. All
// vertices start with alpha 0.
GhostTrailComponent::GhostTrailComponent(QirGameObject* owner, const TrailParameters& parameters)
    : m_owner(owner),
      m_width(parameters.width),
      m_capacity(parameters.points > 1 ? parameters.points : 2),
      m_evenTexture(parameters.evenTexture),
      m_flag2(parameters.flag2),
      m_reserved(parameters.reserved) {
    for (int i = 0; i < 4; ++i) m_colour[i] = parameters.colour[i];
    const size_t vertices = size_t(4 * m_capacity);
    m_vertices.assign(vertices, NuvVector3{});
    m_colours.assign(vertices, {255, 255, 255, 0});
    m_texCoords.assign(vertices, {0, 0});
    m_ribbon.Create(parameters.texture.c_str(), int(vertices), int(vertices) - 4, parameters.additive);
}

void GhostTrailComponent::Update(GhostTrailComponent* component, QirGameWorldContext*, float dt) {
    component->Update(dt);
}

void GhostTrailComponent::Update(float dt) {
    // Returning early keeps the last ribbon and its visibility as they were.
    if (dt <= 0.0f || m_path.size() < 2) return;
    const QirGameWorldContext* context = m_owner->GetContext();
    const GameplayHost* host = context ? context->gameplay : nullptr;
    if (!host) return;
    float left, right, top, bottom;
    host->GetViewExtents(left, right, top, bottom);
    // The middle is never left of x = 0: edges of -60 and 40 average to -10, which becomes 0.
    Build(std::max(0.0f, (left + right) * 0.5f), right);
}

void GhostTrailComponent::Build(float middle, float right) {
    const int count = (int)m_path.size();
    // A: the first point at or just after the middle; B: the point nearest
    // the right edge (whole units, the first of equals).
    int a = count;
    float bestAhead = 1000.0f;
    int b = 0;
    float bestEdge = std::fabs(std::trunc(right - m_path[0].x));
    for (int i = 0; i < count; ++i) {
        const float ahead = m_path[size_t(i)].x - middle;
        if (ahead >= 0.0f && ahead < bestAhead) {
            bestAhead = ahead;
            a = i;
        }
        const float edge = std::fabs(std::trunc(right - m_path[size_t(i)].x));
        if (edge < bestEdge) {
            bestEdge = edge;
            b = i;
        }
    }
    m_visible = a != b;
    const int first = std::max(a, 0);
    // The window takes one point beyond B, so the ribbon reaches past the point nearest the edge.
    // With A = 3, B = 8 and 20 points it covers indices 3 to 9, so m is 7. The cap by m_capacity
    // keeps 4 * m within the vertex arrays.
    const int end = std::min(b + 2, count);
    const int m = std::clamp(end - first, 0, std::min(kWindowLimit, m_capacity));
    m_windowStart = first;
    m_windowCount = m;

    // A copy, because its first point is moved below and the path itself must stay as it is.
    std::vector<NuvVector3> window(m_path.begin() + first, m_path.begin() + first + m);
    // Equal x values would divide by zero, so the first point then stays put. Otherwise it slides
    // back along its segment: with middle 10 and points at 12 and 16, f is 0.5 and x becomes 12 -
    // 0.5 * 4 = 10.
    if (m >= 2 && window[1].x != window[0].x) {
        // The ribbon starts exactly at the middle of the view.
        const float f = (window[0].x - middle) / (window[1].x - window[0].x);
        window[0] = {window[0].x - f * (window[1].x - window[0].x),
                     window[0].y - f * (window[1].y - window[0].y),
                     window[0].z - f * (window[1].z - window[0].z)};
    }
    const uint8_t kLow[2] = {0, 0}, kHigh[2] = {255, 255};
    for (int k = 0; k < m; ++k) {
        const int index = first + k;
        const NuvVector3& p = window[size_t(k)];
        NuvVector3 next = p;
        // The curve needs two points after this one. For the last two of the path next stays equal
        // to p, and the quad has no length.
        if (index < count - 2) {
            const NuvVector3& before =
                k > 0 ? window[size_t(k - 1)] : (index > 0 ? m_path[size_t(index - 1)] : p);
            next = CatmullRomMiddle(before, p, m_path[size_t(index + 1)], m_path[size_t(index + 2)]);
        }
        // Opacity grows from left to right and both ends are clear: with m = 7, k = 5 gives 153 *
        // 5 / 7, cut to 109.
        const uint8_t alpha =
            (k == 0 || k == m - 1) ? 0 : uint8_t(255.0f * kGhostAlpha * float(k) / float(m));
        // The quad reaches m_width above and below the path, twice that in all, and is flattened
        // to z = 0.
        const NuvVector3 corners[4] = {{p.x, p.y + m_width, 0.0f},
                                       {p.x, p.y - m_width, 0.0f},
                                       {next.x, next.y + m_width, 0.0f},
                                       {next.x, next.y - m_width, 0.0f}};
        for (int c = 0; c < 4; ++c) {
            const size_t v = size_t(4 * k + c);
            m_vertices[v] = corners[c];
            m_colours[v] = {255, 255, 255, alpha};
            const uint8_t* uv = (c % 2 == 0) ? kLow : kHigh;
            m_texCoords[v] = {uv[0], uv[1]};
        }
    }
    // The rest repeats the last four, transparent; an empty window takes the
    // parameters' colour.
    const std::array<uint8_t, 4> rest =
        m > 0 ? std::array<uint8_t, 4>{255, 255, 255, 0}
              : std::array<uint8_t, 4>{ColourByte(m_colour[0]), ColourByte(m_colour[1]),
                                       ColourByte(m_colour[2]), ColourByte(m_colour[3])};
    for (size_t v = size_t(4 * m); v < m_vertices.size(); ++v) {
        // Here v is at least 4, so v - 4 is a valid index, and going upwards carries the last quad
        // through the whole rest. With an empty window the positions are left alone.
        if (m > 0) {
            m_vertices[v] = m_vertices[v - 4];
            m_texCoords[v] = m_texCoords[v - 4];
        }
        m_colours[v] = rest;
    }
    m_ribbon.Write(m_vertices.data(), reinterpret_cast<const uint8_t(*)[4]>(m_colours.data()),
                   reinterpret_cast<const uint8_t(*)[2]>(m_texCoords.data()));
}

void GhostTrailComponent::Submit(GhostTrailComponent* component, GryRenderQueue* queue,
                                 GryRenderInterface* renderInterface) {
    // The path is checked again because Update returns early on a short path and leaves m_visible
    // at its old value.
    if (component->m_path.size() < 2 || !component->m_visible) return;
    QirGameWorldContext* context = component->m_owner->GetContext();
    component->m_ribbon.Submit(queue, renderInterface, context ? context->mainCamera : nullptr);
}
