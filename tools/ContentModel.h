#pragma once
// The building blocks of the content tools (zovscenery, zovunicorn,
// zovprops): vertex-coloured low-poly shapes, the vertex-colour material,
// the model that hangs shapes on nodes with their animatables, and the clips
// laid out on one animation-data file's time line. Everything a tool writes
// with them is deterministic, to the byte.
//
//     content::Shape gem;
//     gem.Ball(0, 0, 0, 1, 1, 1, {0.4f, 0.7f, 1}, {0.1f, 0.2f, 0.6f});
//     content::Model m("prop_gem");
//     const int root = m.Node("root", -1, 0, 0, 0);
//     m.Add(root, gem);
//     m.Animate(root, 2, 1);               // turn about z, animatable id 1
//     m.Write(bundle / "prop_gem");
//     content::Clips c;
//     c.Add("anim", 2.0f, {{1, 0, {{0, 0}, {2, 360}}}});
//     c.Write(bundle / "prop_gem_defanim");
//
// Units are world units and degrees; y is up and models face +z.
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "GryAnimDataWriter.h"
#include "GryContainerWriter.h"

namespace content {

namespace fs = std::filesystem;

constexpr float kPi = 3.14159265f;

struct Rgb {
    float r, g, b;
};

inline Rgb Blend(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// ---------------------------------------------------------------- shapes

// Indexed triangles with positions (float3) and colours (uchar4N).
class Shape {
public:
    int Point(float x, float y, float z, Rgb c) {
        m_vertices.push_back({x, y, z, c});
        return int(m_vertices.size()) - 1;
    }
    void Tri(int a, int b, int c) {
        for (int i : {a, b, c}) m_indices.push_back(uint16_t(i));
    }
    bool Empty() const { return m_indices.empty(); }

    // An axis-aligned block, lighter on top and on the near face (the far
    // face's colour is scaled by farShade).
    void Block(float x0, float y0, float z0, float x1, float y1, float z1, Rgb top, Rgb bottom,
               float farShade = 0.78f) {
        const int first = int(m_vertices.size());
        for (int k = 0; k < 8; ++k) {
            const Rgb c = Blend(top, bottom, k & 2 ? 0.0f : 1.0f);
            const float shade = k & 4 ? 1.0f : farShade;
            Point(k & 1 ? x1 : x0, k & 2 ? y1 : y0, k & 4 ? z1 : z0, {c.r * shade, c.g * shade, c.b * shade});
        }
        const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                 {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (const auto& f : faces) {
            Tri(first + f[0], first + f[1], first + f[2]);
            Tri(first + f[0], first + f[2], first + f[3]);
        }
    }
    // A flat rectangle facing +z, with a vertical gradient.
    void Panel(float x0, float y0, float x1, float y1, float z, Rgb top, Rgb bottom) {
        const int a = Point(x0, y0, z, bottom), b = Point(x1, y0, z, bottom);
        const int c = Point(x1, y1, z, top), d = Point(x0, y1, z, top);
        Tri(a, b, c);
        Tri(a, c, d);
    }
    // A ball, lighter on top.
    void Ball(float cx, float cy, float cz, float rx, float ry, float rz, Rgb top, Rgb bottom,
              int slices = 10, int stacks = 6) {
        const int first = int(m_vertices.size());
        for (int s = 0; s <= stacks; ++s) {
            const float phi = kPi * float(s) / float(stacks);
            for (int i = 0; i < slices; ++i) {
                const float theta = 2.0f * kPi * float(i) / float(slices);
                const float y = std::cos(phi);
                Point(cx + rx * std::sin(phi) * std::cos(theta), cy + ry * y,
                      cz + rz * std::sin(phi) * std::sin(theta), Blend(top, bottom, (1.0f - y) * 0.5f));
            }
        }
        SphereFaces(first, slices, stacks);
    }
    // A ball lighter on top and up to 25% darker towards the far side (-z).
    void Ellipsoid(float cx, float cy, float cz, float rx, float ry, float rz, Rgb top, Rgb bottom,
                   int slices = 10, int stacks = 6) {
        const int first = int(m_vertices.size());
        for (int s = 0; s <= stacks; ++s) {
            const float phi = kPi * float(s) / float(stacks);  // 0 top .. pi bottom
            for (int i = 0; i < slices; ++i) {
                const float theta = 2.0f * kPi * float(i) / float(slices);
                const float x = std::sin(phi) * std::cos(theta), z = std::sin(phi) * std::sin(theta);
                const float y = std::cos(phi);
                Point(cx + rx * x, cy + ry * y, cz + rz * z, Shade(top, bottom, (1.0f - y) * 0.5f, z));
            }
        }
        SphereFaces(first, slices, stacks);
    }
    // A cone from a base centre along a direction (unit, in the x-y plane),
    // coloured base to tip.
    void Cone(float bx, float by, float bz, float dx, float dy, float length, float radius, Rgb base, Rgb tip,
              int slices = 8) {
        const int first = int(m_vertices.size());
        // The base circle is in the plane across (dx, dy, 0) and z.
        const float px = -dy, py = dx;
        for (int i = 0; i < slices; ++i) {
            const float a = 2.0f * kPi * float(i) / float(slices);
            const float u = std::cos(a) * radius, w = std::sin(a) * radius;
            Point(bx + px * u, by + py * u, bz + w, Shade(base, base, 0.0f, std::sin(a)));
        }
        const int apex = Point(bx + dx * length, by + dy * length, bz, tip);
        const int centre = Point(bx, by, bz, base);
        for (int i = 0; i < slices; ++i) {
            Tri(first + i, first + (i + 1) % slices, apex);
            Tri(first + (i + 1) % slices, first + i, centre);
        }
    }
    // A flat fan of triangles in the x-y plane at depth z from the origin:
    // points given as (x, y) pairs around it, coloured root to rim.
    void Fan(const std::vector<std::pair<float, float>>& rim, float z, Rgb root, Rgb edge) {
        const int centre = Point(0.0f, 0.0f, z, root);
        const int first = int(m_vertices.size());
        for (size_t i = 0; i < rim.size(); ++i)
            Point(rim[i].first, rim[i].second, z, Blend(root, edge, 0.6f + 0.4f * float(i % 2)));
        for (size_t i = 0; i + 1 < rim.size(); ++i) Tri(centre, first + int(i), first + int(i) + 1);
    }
    // A silhouette facing +z: the outline's points (x, y) above a flat base
    // at baseY, coloured from the outline down to the base.
    void Ridge(const std::vector<std::pair<float, float>>& outline, float baseY, float z, Rgb top,
               Rgb bottom) {
        for (size_t i = 0; i + 1 < outline.size(); ++i) {
            const auto [xa, ya] = outline[i];
            const auto [xb, yb] = outline[i + 1];
            const int a = Point(xa, ya, z, top), b = Point(xb, yb, z, top);
            const int c = Point(xb, baseY, z, bottom), d = Point(xa, baseY, z, bottom);
            Tri(d, c, b);
            Tri(d, b, a);
        }
    }

    // A flat outline around (cx, cy) given as points (x, y) relative to it,
    // every one seen from the centre (a star, a disc, a gem's face),
    // extruded from z0 to z1: the front (z1) is coloured from the centre to
    // the rim, the back and the sides take the rim's colour darkened.
    void Prism(float cx, float cy, const std::vector<std::pair<float, float>>& outline, float z0, float z1,
               Rgb centre, Rgb rim) {
        const Rgb side = Blend(rim, {0, 0, 0}, 0.3f);
        const int front = Point(cx, cy, z1, centre), back = Point(cx, cy, z0, side);
        const size_t n = outline.size();
        const int first = int(m_vertices.size());
        for (size_t i = 0; i < n; ++i) {
            Point(cx + outline[i].first, cy + outline[i].second, z1, rim);
            Point(cx + outline[i].first, cy + outline[i].second, z0, side);
        }
        // Back, sides, then front: drawn in that order it also reads right
        // from the front without a depth test.
        for (size_t i = 0; i < n; ++i) {
            const int a = first + int(i) * 2, b = first + int((i + 1) % n) * 2;
            Tri(back, b + 1, a + 1);
        }
        for (size_t i = 0; i < n; ++i) {
            const int a = first + int(i) * 2, b = first + int((i + 1) % n) * 2;
            Tri(a, a + 1, b + 1);
            Tri(a, b + 1, b);
        }
        for (size_t i = 0; i < n; ++i) {
            const int a = first + int(i) * 2, b = first + int((i + 1) % n) * 2;
            Tri(front, a, b);
        }
    }
    // A ring around (cx, cy, cz) in the x-y plane turned about y by yaw
    // degrees: radius to the middle of its tube, the tube's radius; lighter
    // on the outside top.
    void Ring(float cx, float cy, float cz, float radius, float tube, Rgb light, Rgb dark, float yaw = 0.0f,
              int segments = 24, int sides = 6) {
        const float yc = std::cos(yaw * kPi / 180.0f), ys = std::sin(yaw * kPi / 180.0f);
        const int first = int(m_vertices.size());
        for (int i = 0; i < segments; ++i) {
            const float a = 2.0f * kPi * float(i) / float(segments);
            for (int k = 0; k < sides; ++k) {
                const float b = 2.0f * kPi * float(k) / float(sides);
                const float r = radius + tube * std::cos(b);
                const float shade = 0.5f + 0.5f * std::cos(b - 0.8f);
                const float x = r * std::cos(a), z = tube * std::sin(b);
                Point(cx + x * yc + z * ys, cy + r * std::sin(a), cz - x * ys + z * yc,
                      Blend(dark, light, shade));
            }
        }
        for (int i = 0; i < segments; ++i)
            for (int k = 0; k < sides; ++k) {
                const int a = first + i * sides + k, b = first + i * sides + (k + 1) % sides;
                const int c = first + ((i + 1) % segments) * sides + k;
                const int d = first + ((i + 1) % segments) * sides + (k + 1) % sides;
                Tri(a, c, d);
                Tri(a, d, b);
            }
    }
    // A cut gem standing on its point: a crown above the girdle at (cx, cy,
    // cz) and a pavilion below, every facet flat and alternately light and
    // dark.
    void Gem(float cx, float cy, float cz, float radius, float crown, float pavilion, Rgb light, Rgb dark,
             int sides = 6) {
        const float table = radius * 0.55f;
        for (int i = 0; i < sides; ++i) {
            const float a0 = 2.0f * kPi * float(i) / float(sides),
                        a1 = 2.0f * kPi * float(i + 1) / float(sides);
            const Rgb c = i % 2 ? light : Blend(light, dark, 0.45f);
            const Rgb d = i % 2 ? Blend(dark, light, 0.3f) : dark;
            const float x0 = std::cos(a0), z0 = std::sin(a0), x1 = std::cos(a1), z1 = std::sin(a1);
            // Crown: girdle edge up to the table's edge.
            const int g0 = Point(cx + radius * x0, cy, cz + radius * z0, c);
            const int g1 = Point(cx + radius * x1, cy, cz + radius * z1, c);
            const int t0 = Point(cx + table * x0, cy + crown, cz + table * z0, Blend(c, {1, 1, 1}, 0.35f));
            const int t1 = Point(cx + table * x1, cy + crown, cz + table * z1, Blend(c, {1, 1, 1}, 0.35f));
            Tri(g0, t1, g1);
            Tri(g0, t0, t1);
            // Table.
            const int top = Point(cx, cy + crown, cz, Blend(light, {1, 1, 1}, 0.5f));
            const int u0 = Point(cx + table * x0, cy + crown, cz + table * z0, Blend(light, {1, 1, 1}, 0.5f));
            const int u1 = Point(cx + table * x1, cy + crown, cz + table * z1, Blend(light, {1, 1, 1}, 0.5f));
            Tri(top, u1, u0);
            // Pavilion.
            const int p0 = Point(cx + radius * x0, cy, cz + radius * z0, d);
            const int p1 = Point(cx + radius * x1, cy, cz + radius * z1, d);
            const int tip = Point(cx, cy - pavilion, cz, Blend(d, {0, 0, 0}, 0.3f));
            Tri(p0, p1, tip);
        }
    }

    // From now on the mesh is written with the bounds the shape has now,
    // whatever is cut from it later. The renderer orders draws that are not
    // depth-tested by their bounding sphere's centre, so a cut shape that
    // must stay behind others drawn over it keeps its whole bounds.
    void KeepBounds() {
        m_keptBounds = true;
        Bounds(m_keptLow, m_keptHigh);
    }

    // Leaves out what lies below y: a triangle across it keeps the part
    // above, its new corners placed and coloured along its edges, so what
    // remains draws as before. Points kept keep their order (a shape wholly
    // above stays as it was, to the byte); points shared by triangles stay
    // shared.
    void CutBelow(float y) {
        auto above = [&](int i) { return m_vertices[size_t(i)].y >= y; };
        auto shows = [&](size_t t) {
            for (size_t k = 0; k < 3; ++k)
                if (m_vertices[m_indices[t + k]].y > y) return true;
            return false;
        };
        std::vector<int> kept(m_vertices.size(), -1);
        for (size_t t = 0; t + 2 < m_indices.size(); t += 3)
            if (shows(t))
                for (size_t k = 0; k < 3; ++k)
                    if (above(m_indices[t + k])) kept[m_indices[t + k]] = 0;
        std::vector<Vertex> vertices;
        for (size_t i = 0; i < m_vertices.size(); ++i)
            if (kept[i] == 0) {
                kept[i] = int(vertices.size());
                vertices.push_back(m_vertices[i]);
            }
        std::map<std::pair<int, int>, int> crossings;
        auto cross = [&](int a, int b) {
            // From the lower index, so both triangles on an edge get the
            // same point to the bit.
            if (a > b) std::swap(a, b);
            const auto found = crossings.find({a, b});
            if (found != crossings.end()) return found->second;
            const Vertex& va = m_vertices[size_t(a)];
            const Vertex& vb = m_vertices[size_t(b)];
            const float t = (y - va.y) / (vb.y - va.y);
            vertices.push_back(
                {va.x + (vb.x - va.x) * t, y, va.z + (vb.z - va.z) * t, Blend(va.colour, vb.colour, t)});
            crossings[{a, b}] = int(vertices.size()) - 1;
            return int(vertices.size()) - 1;
        };
        std::vector<uint16_t> indices;
        for (size_t t = 0; t + 2 < m_indices.size(); t += 3) {
            if (!shows(t)) continue;
            std::vector<int> polygon;
            for (size_t k = 0; k < 3; ++k) {
                const int a = m_indices[t + k], b = m_indices[t + (k + 1) % 3];
                if (above(a)) polygon.push_back(kept[size_t(a)]);
                if (above(a) != above(b)) polygon.push_back(cross(a, b));
            }
            for (size_t k = 1; k + 1 < polygon.size(); ++k)
                for (int i : {polygon[0], polygon[k], polygon[k + 1]}) indices.push_back(uint16_t(i));
        }
        m_vertices.swap(vertices);
        m_indices.swap(indices);
    }

    GryContainerWriter::MeshDesc Build(const std::string& name) const {
        GryContainerWriter::MeshDesc mesh;
        mesh.name = name;
        mesh.vertexCount = uint32_t(m_vertices.size());
        mesh.vertexData.resize(m_vertices.size() * 16);
        for (size_t v = 0; v < m_vertices.size(); ++v) {
            const Vertex& p = m_vertices[v];
            const float xyz[3] = {p.x, p.y, p.z};
            std::memcpy(&mesh.vertexData[v * 16], xyz, 12);
            const Rgb c = p.colour;
            const uint8_t rgba[4] = {Byte(c.r), Byte(c.g), Byte(c.b), 255};
            std::memcpy(&mesh.vertexData[v * 16 + 12], rgba, 4);
        }
        float lo[3], hi[3];
        if (m_keptBounds) {
            std::memcpy(lo, m_keptLow, sizeof lo);
            std::memcpy(hi, m_keptHigh, sizeof hi);
        } else {
            Bounds(lo, hi);
        }
        mesh.streams.push_back({0, 2, 0, 0, 16});    // position, float3
        mesh.streams.push_back({1, 47, 0, 12, 16});  // colour, uchar4N
        mesh.indices = m_indices;
        mesh.primitiveCount = uint32_t(m_indices.size() / 3);
        float squared = 0.0f;
        for (int k = 0; k < 3; ++k) {
            mesh.sphere[k] = (lo[k] + hi[k]) * 0.5f;
            squared += (hi[k] - lo[k]) * (hi[k] - lo[k]) * 0.25f;
        }
        mesh.sphere[3] = std::sqrt(squared);
        return mesh;
    }

private:
    struct Vertex {
        float x, y, z;
        Rgb colour;
    };
    // Joins the rings of a sphere's points, from first on: stacks + 1 rings
    // from the top down, slices points each.
    void SphereFaces(int first, int slices, int stacks) {
        for (int s = 0; s < stacks; ++s)
            for (int i = 0; i < slices; ++i) {
                const int a = first + s * slices + i, b = first + s * slices + (i + 1) % slices;
                Tri(a, a + slices, b);
                Tri(b, a + slices, b + slices);
            }
    }
    // Top to bottom by t (0 top), and up to 25% darker on the far side
    // (depth -1) than on the near one (depth 1).
    static Rgb Shade(Rgb top, Rgb bottom, float t, float depth) {
        const Rgb c = Blend(top, bottom, std::fmin(std::fmax(t, 0.0f), 1.0f));
        const float k = 0.875f + 0.125f * depth;
        return {c.r * k, c.g * k, c.b * k};
    }
    static uint8_t Byte(float v) {
        return uint8_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
    }

    void Bounds(float lo[3], float hi[3]) const {
        for (int k = 0; k < 3; ++k) lo[k] = 1e9f, hi[k] = -1e9f;
        for (const Vertex& p : m_vertices) {
            const float xyz[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::fmin(lo[k], xyz[k]);
                hi[k] = std::fmax(hi[k], xyz[k]);
            }
        }
    }

    std::vector<Vertex> m_vertices;
    std::vector<uint16_t> m_indices;
    bool m_keptBounds = false;
    float m_keptLow[3] = {}, m_keptHigh[3] = {};
};

// ---------------------------------------------------------------- materials

inline std::vector<uint8_t> FloatBytes(std::initializer_list<float> values) {
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

// Value-initialised over zeroed memory: the render states go into the file
// byte for byte, padding too, and every run must write the same bytes.
template <class State>
void ZeroState(State& state) {
    std::memset(static_cast<void*>(&state), 0, sizeof state);
    ::new (static_cast<void*>(&state)) State();
}

// The default shaders coloured by the vertices, both faces drawn; a
// depth-tested material hides what lies behind it, an untested one draws in
// the order it is given.
inline GryContainerWriter::MaterialDesc VertexColourMaterial(const std::string& name,
                                                             bool depthTested = false) {
    GryContainerWriter::MaterialDesc m;
    ZeroState(m.blend);
    ZeroState(m.depthStencil);
    ZeroState(m.rasterizer);
    m.name = name;
    m.vertexPath = "shaders/daxonshaders/default_vertex.vert";
    m.fragmentPath = "shaders/daxonshaders/default_fragment.frag";
    m.defines = "#define ENABLE_VERTEXCOLOUR";
    GryContainerWriter::ParameterDesc colour;
    colour.name = "colour";
    colour.value = FloatBytes({1, 1, 1, 1});
    m.parameters.push_back(colour);
    GryContainerWriter::ParameterDesc alpha;
    alpha.name = "AlphaMaterialScalar";
    alpha.typeId = 0;  // float
    alpha.value = FloatBytes({1});
    m.parameters.push_back(alpha);
    m.rasterizer.SetCullMode(GRY_FACE_NONE);
    if (depthTested) m.depthStencil.SetDepthFunc(GRY_COMPARE_LESS_EQUAL);
    return m;
}

// A burst or a stream of glowing sparks: a particle system named
// <stem>_sparks fed by one point emitter on a node. The sparks are
// camera-facing squares blended over the picture, coloured from `from` to
// `to` over their life while they fade and shrink.
struct Sparks {
    int count = 24;         // a burst's particles (looping: capacity)
    float rate = 0.0f;      // particles a second of a looping stream; 0: one burst
    float life = 0.6f;      // seconds
    float speed = 6.0f;     // world units a second
    float size = 0.35f;     // world units
    float gravity = -6.0f;  // along y
    float polar = 1.5708f;  // direction from +z; pi/2 keeps it in the x-y plane
    float polarRange = 0.3f;
    float azimuth = 0.0f;  // from +y towards +x
    float azimuthRange = kPi;
    Rgb from{1, 1, 1}, to{1, 1, 1};
};

inline void AddSparks(GryContainerWriter& w, const std::string& stem, int node, const Sparks& s) {
    // The system takes its vertex layout and material from a part that is
    // never drawn itself.
    Shape layout;
    layout.Panel(-0.5f, -0.5f, 0.5f, 0.5f, 0, {1, 1, 1}, {1, 1, 1});
    GryContainerWriter::MaterialDesc glow = VertexColourMaterial(stem + "_sparks_glow");
    glow.defines = "#define ENABLE_VERTEXCOLOUR\n#define ENABLE_BLENDING";
    glow.blend.SetAlphaBlending();
    const int part = w.AddPart(stem + "_sparks_layout", w.AddMesh(layout.Build(stem + "_sparks_layout")),
                               w.AddMaterial(glow), node);
    w.SetPartSkipped(part, true);

    GryContainerWriter::ParticleSystemDesc system;
    system.name = stem + "_sparks";
    system.part = part;
    system.counts[0] = s.rate > 0.0f ? int32_t(std::ceil(s.rate * s.life * 1.5f)) + 1 : s.count * 3;
    system.rotationSignMode = 1;
    system.lifetime = s.life;
    system.lifetimeVariance = 0.3f;
    system.speed = s.speed;
    system.speedVariance = 0.6f;
    system.sizeScale = s.size;
    system.sizeVariance = 0.3f;
    system.baseRotation = kPi / 4;
    system.rotationVariance = kPi / 2;
    system.acceleration[1] = s.gravity;
    system.damping[0] = system.damping[1] = system.damping[2] = 1.5f;
    system.alpha = {{0, 1}, {0.6f, 0.9f}, {1, 0}};
    system.size = {{0, 0.6f}, {0.15f, 1.0f}, {1, 0.2f}};
    system.rotation = {{0, 0}, {1, 3}};
    system.colour = {{0, s.from.r, s.from.g, s.from.b}, {1, s.to.r, s.to.g, s.to.b}};
    w.AddParticleSystem(system);

    GryContainerWriter::EmitterDesc emitter;
    emitter.name = stem + "_sparks_emitter";
    emitter.system = system.name;
    emitter.node = node;
    emitter.angles[0] = s.polar;
    emitter.angles[1] = s.polarRange;
    emitter.angles[2] = s.azimuth;
    emitter.angles[3] = s.azimuthRange;
    if (s.rate > 0.0f) {
        emitter.looping = 1;
        emitter.rate = s.rate;
        emitter.perCycle = 1000;
    } else {
        // A burst spread over a tenth of a second.
        emitter.perCycle = s.count;
        emitter.duration = 0.1f;
        emitter.rate = float(s.count) * 10.0f;
    }
    w.AddEmitter(emitter);
}

// The vertex-colour material that adds a light of its own: colour
// "GlobalAmbientLightColour" times "IndexedLightBrightness" (both 0 until a
// material animation writes them).
inline GryContainerWriter::MaterialDesc GlowMaterial(const std::string& name, bool depthTested) {
    GryContainerWriter::MaterialDesc m = VertexColourMaterial(name, depthTested);
    m.defines = "#define ENABLE_VERTEXCOLOUR\n#define ENABLE_GLOW";
    GryContainerWriter::ParameterDesc brightness;
    brightness.name = "IndexedLightBrightness";
    brightness.typeId = 0;  // float
    brightness.value = FloatBytes({0});
    m.parameters.push_back(brightness);
    GryContainerWriter::ParameterDesc light;
    light.name = "GlobalAmbientLightColour";
    light.typeId = 2;  // float3
    light.value = FloatBytes({0, 0, 0});
    m.parameters.push_back(light);
    return m;
}

// Writes the file with its folder; a failure is reported once, here.
template <class Writer>
bool WriteWith(Writer& writer, const fs::path& path) {
    fs::create_directories(path.parent_path());
    if (writer.WriteFile(path.string())) return true;
    std::fprintf(stderr, "%s: cannot write %s\n", program_invocation_short_name, path.string().c_str());
    return false;
}

// ---------------------------------------------------------------- models

// A model under construction: nodes, their shapes and animatables.
class Model {
public:
    // A depth-tested model hides its own far side, seen from anywhere; one
    // that is not is drawn in the order its triangles were given.
    explicit Model(const std::string& stem, bool depthTested = false)
        : m_stem(stem),
          m_material(m_writer.AddMaterial(VertexColourMaterial(stem + "_colour", depthTested))) {}
    Model(const std::string& stem, const GryContainerWriter::MaterialDesc& material)
        : m_stem(stem), m_material(m_writer.AddMaterial(material)) {}
    // A node at (x, y, z) from its parent, turned about y by yaw degrees.
    int Node(const std::string& name, int parent, float x, float y, float z, float yaw = 0.0f) {
        float local[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
        if (yaw != 0.0f) {
            const float c = std::cos(yaw * kPi / 180.0f), s = std::sin(yaw * kPi / 180.0f);
            local[0] = local[10] = c;
            local[2] = -s;
            local[8] = s;
        }
        m_rest.push_back({x, y, z});
        return m_writer.AddNode(name, parent, local);
    }
    void Add(int node, const Shape& shape) {
        if (shape.Empty()) return;
        const std::string name = m_stem + "_part" + std::to_string(m_parts++);
        m_writer.AddPart(name, m_writer.AddMesh(shape.Build(name)), m_material, node);
    }
    // A part under a name of its own (code finds parts by what their names
    // hold).
    void Add(int node, const Shape& shape, const std::string& partName) {
        if (shape.Empty()) return;
        const std::string name = m_stem + "_" + partName;
        m_writer.AddPart(name, m_writer.AddMesh(shape.Build(name)), m_material, node);
    }
    // Animatable ids: a node's move (type 0), turn in degrees (type 2:
    // component 0 about z, 1 about y, 2 about x), scale (type 4) and
    // visibility (type 7, shown from 0.5; rest is its resting value). A
    // node's animatables are added one after another: move, turn, scale.
    void Animate(int node, uint32_t type, uint32_t id, float restAngle = 0.0f) {
        GryContainerWriter::AnimatableDesc a;
        a.type = type;
        a.name = m_stem + "_anim" + std::to_string(id);
        a.id = id;
        a.indices = {int16_t(node)};
        if (type == 0) {
            a.rest[0] = m_rest[size_t(node)][0];
            a.rest[1] = m_rest[size_t(node)][1];
            a.rest[2] = m_rest[size_t(node)][2];
        } else if (type == 4) {
            a.rest[0] = a.rest[1] = a.rest[2] = 1.0f;
        } else {
            a.rest[0] = restAngle;
        }
        m_writer.AddAnimatable(a);
    }
    // The material's glow (GlowMaterial): brightness in component 4 of a
    // material animatable, over a constant colour in components 5 to 7.
    void AnimateGlow(uint32_t id, Rgb colour) {
        GryContainerWriter::AnimatableDesc a;
        a.type = 8;
        a.name = m_stem + "_glow";
        a.id = id;
        a.indices = {int16_t(m_material)};
        a.rest[2] = 1.0f;
        a.rest[5] = colour.r;
        a.rest[6] = colour.g;
        a.rest[7] = colour.b;
        a.componentMask = 0x10 | 0xE0;
        m_writer.AddAnimatable(a);
    }
    void AddSparks(int node, const Sparks& sparks) { content::AddSparks(m_writer, m_stem, node, sparks); }
    bool Write(const fs::path& path) { return WriteWith(m_writer, path); }

private:
    std::string m_stem;
    GryContainerWriter m_writer;
    int m_material = 0;
    int m_parts = 0;
    std::vector<std::array<float, 3>> m_rest;
};

// Clips laid one after another on a file's time line.
class Clips {
public:
    // keys: (time within the clip, value) of one component of an animatable.
    struct Track {
        uint32_t id;
        int8_t component;
        std::vector<std::pair<float, float>> keys;
    };
    void Add(const char* name, float length, const std::vector<Track>& tracks) {
        std::vector<int> channels;
        for (const Track& t : tracks) {
            GryAnimDataWriter::KeyedDesc k;
            k.id = t.id;
            k.component = t.component;
            for (auto [at, value] : t.keys) {
                k.times.push_back(m_cursor + at);
                k.values.push_back(value);
            }
            channels.push_back(m_writer.AddKeyed(k));
        }
        m_writer.AddClip(name, m_cursor, m_cursor + length, channels);
        m_cursor += length + 0.5f;
    }
    bool Write(const fs::path& path) { return WriteWith(m_writer, path); }

private:
    GryAnimDataWriter m_writer;
    float m_cursor = 0.0f;
};

}  // namespace content
