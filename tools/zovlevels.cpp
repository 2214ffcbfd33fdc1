// zovlevels: writes the course's level data from one library of platform
// pieces.
//
//   zovlevels <bundle folder>
//
// Writes <bundle>/levels/level_sections.xml (every level section: the six
// named levels and the generated ordinary sections, sorted by file name) and
// <bundle>/environments/env_0N_platforms/<piece>.dae.xml, the collision
// outline and bound locators of each of the 37 pieces in each of the three
// worlds (the worlds share their shapes), and the pieces' models
// <bundle>/environments/env_0N/<piece>_<world>.gry: the same polygons
// extruded 8 units deep, coloured in the world's palette (bright top
// surfaces, a gradient down the faces). data/resourcesets/
// qirenvironment_<world>.xml names the models for the resource system.
//
// Everything is deterministic: a section's layout is drawn from a generator
// seeded by its group's name (so the a, b and c variants of a group share
// their platforms), its objects from one seeded by its file name.
//
// Pieces: a ground piece is a top line over a slab 5 units deep, split into
// trapezoids at most 20 units wide (each convex); a cave piece adds a roof
// slab 16 units above its floor; a wall piece is one upright block. Piece
// origins sit in the middle of the piece at the height of its left end.
//
// Reach: with the starting tuning a ground jump clears about 28 units and
// rises about 8.5. Gaps inside a section stay at or below 15 units, a step up
// from one piece to the next at or below 3 units, and every ordinary section
// starts and ends at height 0, so the joins (spacing up to 20) are flat.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ContentModel.h"
#include "GryContainerWriter.h"
#include "ObjectKindDefinition.h"
#include "PlatformNameTable.h"
#include "WorldEnvironment.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- pieces

enum Shape { kGround, kBump, kCave, kWall };

struct Piece {
    const char* name;
    float width;
    // Height of the right end of the top above the left end (ground), or of
    // the middle (bump).
    float rise;
    Shape shape;
};

// clang-format off
const Piece kPieces[] = {
    {"platform_01", 80, 0, kGround},   {"platform_03", 60, 0, kGround},   {"platform_05", 44, 3, kGround},
    {"platform_06", 18, 0, kGround},   {"platform_09", 36, 0, kGround},   {"platform_11", 50, -4, kGround},
    {"platform_13", 28, 0, kGround},   {"platform_16", 59, 0, kGround},   {"platform_17", 100, 0, kGround},
    {"platform_20", 14, 0, kGround},   {"platform_23", 40, 0, kGround},   {"platform_24", 46, 2, kBump},
    {"platform_28", 64, 0, kGround},   {"platform_29", 32, 0, kGround},   {"platform_30", 12, 0, kGround},
    {"platform_32", 48, 0, kGround},   {"platform_33", 72, 2, kGround},   {"platform_35", 120, 0, kGround},
    {"platform_37", 52, 0, kGround},   {"platform_39", 56, -3, kGround},  {"platform_41", 16, 0, kGround},
    {"platform_49", 90, 0, kGround},   {"platform_53", 24, 1.5f, kGround}, {"platform_59", 34, 0, kGround},
    {"platform_60", 70, 2.5f, kBump},  {"platform_61", 150, 0, kGround},  {"platform_62", 40, 0, kGround},
    {"platform_cave_01", 60, 0, kCave}, {"platform_cave_02", 80, 0, kCave}, {"platform_cave_03", 100, 0, kCave},
    {"platform_cave_01_entrance", 6, 0, kWall}, {"platform_cave_02_entrance", 6, 0, kWall},
    {"platform_cave_03_entrance", 6, 0, kWall}, {"platform_dashable_01", 6, 0, kWall},
    {"platform_menu", 10, 0, kGround}, {"platform_tutorial", 200, 0, kGround},
    {"platform_tutorial_small", 60, 0, kGround},
};
// clang-format on

const float kSlabDepth = 5.0f;
const float kCaveRoof = 16.0f;
const float kMaxSegment = 20.0f;
const float kMaxGap = 15.0f;
const float kMaxStepUp = 3.0f;

const Piece& FindPiece(const std::string& name) {
    for (const Piece& p : kPieces)
        if (name == p.name) return p;
    std::fprintf(stderr, "zovlevels: no piece %s\n", name.c_str());
    std::exit(1);
}

// Top height at u in [0, 1] from the left end.
float TopAt(const Piece& p, float u) {
    if (p.shape == kBump) return p.rise * (1.0f - std::fabs(2.0f * u - 1.0f));
    if (p.shape == kWall) return 20.0f;
    return p.rise * u;
}

struct Point {
    float x, y;
};
typedef std::vector<Point> Polygon;

std::vector<Polygon> PiecePolygons(const Piece& p) {
    std::vector<Polygon> polys;
    const float half = p.width * 0.5f;
    if (p.shape == kWall) {
        polys.push_back({{-half, -4.0f}, {half, -4.0f}, {half, 20.0f}, {-half, 20.0f}});
        return polys;
    }
    // Break points: the bump's peak, then pieces of at most kMaxSegment.
    std::vector<float> cuts{0.0f};
    const int segments = std::max(1, int(std::ceil(p.width / kMaxSegment)));
    for (int i = 1; i < segments; ++i) cuts.push_back(float(i) / segments);
    if (p.shape == kBump) cuts.push_back(0.5f);
    cuts.push_back(1.0f);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(
        std::unique(cuts.begin(), cuts.end(), [](float a, float b) { return std::fabs(a - b) < 1e-4f; }),
        cuts.end());
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const float x0 = -half + cuts[i] * p.width, x1 = -half + cuts[i + 1] * p.width;
        const float y0 = TopAt(p, cuts[i]), y1 = TopAt(p, cuts[i + 1]);
        const float bottom = std::min(y0, y1) - kSlabDepth;
        polys.push_back({{x0, bottom}, {x1, bottom}, {x1, y1}, {x0, y0}});
        if (p.shape == kCave)
            polys.push_back(
                {{x0, kCaveRoof}, {x1, kCaveRoof}, {x1, kCaveRoof + 4.0f}, {x0, kCaveRoof + 4.0f}});
    }
    return polys;
}

std::string Num(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", double(v));
    if (std::strcmp(text, "-0.000") == 0) return "0.000";
    return text;
}

std::string CollisionFile(const Piece& p) {
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<platform name=\"" << p.name
        << "\">\n  <collision>\n";
    for (const Polygon& poly : PiecePolygons(p)) {
        out << "    <poly>\n";
        for (const Point& pt : poly)
            out << "      <point x=\"" << Num(pt.x) << "\" y=\"" << Num(pt.y) << "\"/>\n";
        out << "    </poly>\n";
    }
    const float half = p.width * 0.5f;
    out << "  </collision>\n  <locators>\n";
    out << "    <locator name=\"left_bounds\"><translate x=\"" << Num(-half) << "\" y=\""
        << Num(TopAt(p, 0.0f)) << "\" z=\"0.000\"/></locator>\n";
    out << "    <locator name=\"right_bounds\"><translate x=\"" << Num(half) << "\" y=\""
        << Num(TopAt(p, 1.0f)) << "\" z=\"0.000\"/></locator>\n";
    out << "  </locators>\n</platform>\n";
    return out.str();
}

// ---------------------------------------------------------------- models

struct Palette {
    uint8_t top[3], upper[3], lower[3];
};

// Sky, ice and lava: grass on lavender rock, snow on blue ice, glowing crust
// on dark basalt.
const Palette kPalettes[kWorldEnvironmentCount] = {
    {{120, 222, 108}, {206, 160, 236}, {88, 58, 140}},
    {{238, 250, 255}, {150, 204, 242}, {54, 96, 168}},
    {{255, 142, 40}, {112, 62, 52}, {38, 20, 26}},
};

const float kFrontZ = 3.0f;
const float kBackZ = -5.0f;

void PushVertex(GryContainerWriter::MeshDesc& mesh, float x, float y, float z, const uint8_t rgb[3]) {
    const float xyz[3] = {x, y, z};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(xyz);
    mesh.vertexData.insert(mesh.vertexData.end(), bytes, bytes + 12);
    mesh.vertexData.insert(mesh.vertexData.end(), {rgb[0], rgb[1], rgb[2], 255});
    ++mesh.vertexCount;
}

void Blend(const uint8_t a[3], const uint8_t b[3], float t, uint8_t out[3]) {
    t = std::clamp(t, 0.0f, 1.0f);
    for (int i = 0; i < 3; ++i) out[i] = uint8_t(std::lround(a[i] + (b[i] - a[i]) * t));
}

std::vector<uint8_t> PieceModel(const Piece& p, int world) {
    const Palette& palette = kPalettes[world];
    GryContainerWriter::MeshDesc mesh;
    mesh.name = std::string(p.name) + "_mesh";
    mesh.streams.push_back({0, 2, 0, 0, 16});    // float3 position
    mesh.streams.push_back({1, 47, 0, 12, 16});  // uchar4N colour
    float minY = 1e9f, maxY = -1e9f, minX = 1e9f, maxX = -1e9f;
    const std::vector<Polygon> polys = PiecePolygons(p);
    for (const Polygon& poly : polys)
        for (const Point& pt : poly) {
            minY = std::min(minY, pt.y);
            maxY = std::max(maxY, pt.y);
            minX = std::min(minX, pt.x);
            maxX = std::max(maxX, pt.x);
        }
    auto shade = [&](float y, uint8_t out[3]) {
        Blend(palette.lower, palette.upper, (y - minY) / (maxY - minY), out);
    };
    for (const Polygon& poly : polys) {
        // Front face: a fan over the convex outline.
        const uint16_t base = uint16_t(mesh.vertexCount);
        for (const Point& pt : poly) {
            uint8_t c[3];
            shade(pt.y, c);
            PushVertex(mesh, pt.x, pt.y, kFrontZ, c);
        }
        for (size_t i = 1; i + 1 < poly.size(); ++i)
            mesh.indices.insert(mesh.indices.end(), {base, uint16_t(base + i), uint16_t(base + i + 1)});
        // Sides: each edge swept back; edges facing up are the top surface.
        for (size_t i = 0; i < poly.size(); ++i) {
            const Point& a = poly[i];
            const Point& b = poly[(i + 1) % poly.size()];
            const bool up = b.x < a.x - 0.01f;  // counter-clockwise outline: the top runs right to left
            uint8_t ca[3], cb[3];
            if (up) {
                std::copy(palette.top, palette.top + 3, ca);
                std::copy(palette.top, palette.top + 3, cb);
            } else {
                shade(a.y, ca);
                shade(b.y, cb);
                for (int k = 0; k < 3; ++k) ca[k] = uint8_t(ca[k] * 3 / 4), cb[k] = uint8_t(cb[k] * 3 / 4);
            }
            const uint16_t q = uint16_t(mesh.vertexCount);
            PushVertex(mesh, a.x, a.y, kFrontZ, ca);
            PushVertex(mesh, b.x, b.y, kFrontZ, cb);
            PushVertex(mesh, b.x, b.y, kBackZ, cb);
            PushVertex(mesh, a.x, a.y, kBackZ, ca);
            mesh.indices.insert(mesh.indices.end(),
                                {q, uint16_t(q + 1), uint16_t(q + 2), q, uint16_t(q + 2), uint16_t(q + 3)});
        }
    }
    mesh.primitiveType = 6;
    mesh.primitiveCount = uint32_t(mesh.indices.size() / 3);
    mesh.sphere[0] = (minX + maxX) * 0.5f;
    mesh.sphere[1] = (minY + maxY) * 0.5f;
    mesh.sphere[2] = (kFrontZ + kBackZ) * 0.5f;
    mesh.sphere[3] = std::hypot(maxX - minX, maxY - minY, kFrontZ - kBackZ) * 0.5f;

    GryContainerWriter::MaterialDesc material;
    content::ZeroState(material.blend);
    content::ZeroState(material.depthStencil);
    content::ZeroState(material.rasterizer);
    material.name = std::string(p.name) + "_" + GetWorldEnvironment(world)->shortName;
    material.vertexPath = "shaders/daxonshaders/default_vertex.vert";
    material.fragmentPath = "shaders/daxonshaders/default_fragment.frag";
    material.defines = "#define ENABLE_VERTEXCOLOUR";
    // The shader multiplies the vertex colours by "colour" and takes its alpha
    // from "AlphaMaterialScalar": a parameter left out reads as zero (black).
    auto parameter = [&](const char* name, uint32_t typeId, std::initializer_list<float> values) {
        GryContainerWriter::ParameterDesc value;
        value.name = name;
        value.typeId = typeId;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(std::data(values));
        value.value.assign(bytes, bytes + values.size() * sizeof(float));
        material.parameters.push_back(value);
    };
    parameter("colour", 3, {1, 1, 1, 1});
    parameter("AlphaMaterialScalar", 0, {1});
    material.rasterizer.SetCullMode(GRY_FACE_NONE);

    GryContainerWriter writer;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const int node = writer.AddNode(p.name, -1, identity);
    writer.AddPart(p.name, writer.AddMesh(mesh), writer.AddMaterial(material), node);
    return writer.BuildFile();
}

bool WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "zovlevels: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- random

uint64_t Hash(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

class Rng {
public:
    explicit Rng(const std::string& seed) : m_state(Hash(seed)) {}
    uint32_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return uint32_t((z ^ (z >> 31)) >> 32);
    }
    float Unit() { return float(Next() & 0xFFFFFF) / 16777216.0f; }
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
    int Int(int lo, int hi) { return lo + int(Next() % uint32_t(hi - lo + 1)); }  // inclusive
    // A count around a mean: the whole part, plus one with the fraction's chance.
    int Around(float mean) {
        const int whole = int(mean);
        return whole + (Unit() < mean - whole ? 1 : 0);
    }

private:
    uint64_t m_state;
};

// ---------------------------------------------------------------- sections

struct Placed {
    std::string piece;
    float x, y;  // piece origin
    float left, right, leftY, rightY;
};

struct ObjectEntry {
    int kind;
    float x, y;
};

struct Section {
    std::string file, group;
    int difficulty = -1, variant = 0, world = -1;
    float startX = 0, startY = 0, endX = 0, endY = 0;
    float startPoint[3] = {0, 0, 0};
    std::vector<Placed> platforms;
    std::vector<ObjectEntry> objects;
};

Placed Place(const std::string& name, float left, float leftY) {
    const Piece& p = FindPiece(name);
    Placed placed{name, left + p.width * 0.5f, leftY, left, left + p.width, leftY, leftY + TopAt(p, 1.0f)};
    return placed;
}

Placed PlaceAt(const std::string& name, float x, float y) {
    const Piece& p = FindPiece(name);
    return Placed{name, x, y, x - p.width * 0.5f, x + p.width * 0.5f, y, y + TopAt(p, 1.0f)};
}

float TopOf(const Placed& placed, float x) {
    const Piece& p = FindPiece(placed.piece);
    return placed.y + TopAt(p, std::clamp((x - placed.left) / p.width, 0.0f, 1.0f));
}

// Picks n pieces from the pool whose widths, with n - 1 gaps of about
// `gap`, fill the span; each pick takes the piece nearest the width still
// wanted per slot, rotating among near ties so that pieces vary.
std::vector<std::string> FitPieces(const std::vector<std::string>& pool, int n, float span, float gap,
                                   Rng& rng) {
    std::vector<std::string> picks;
    float left = span - gap * float(n - 1);
    for (int i = 0; i < n; ++i) {
        const float want = left / float(n - i);
        std::vector<const std::string*> near;
        float best = 1e9f;
        for (const std::string& name : pool) best = std::min(best, std::fabs(FindPiece(name).width - want));
        for (const std::string& name : pool)
            if (std::fabs(FindPiece(name).width - want) <= best + std::max(4.0f, want * 0.2f))
                near.push_back(&name);
        const std::string& pick = *near[rng.Next() % near.size()];
        picks.push_back(pick);
        left -= FindPiece(pick).width;
    }
    return picks;
}

// Lays the pieces from `left` with equal gaps so that the last ends at
// `right`; every piece starts at height 0 unless heights are given.
std::vector<Placed> LayChain(const std::vector<std::string>& pieces, float left, float right,
                             const std::vector<float>& heights, const char* what) {
    float widths = 0;
    for (const std::string& p : pieces) widths += FindPiece(p).width;
    const float gap = pieces.size() > 1 ? (right - left - widths) / float(pieces.size() - 1) : 0.0f;
    if (gap < 1.0f || gap > kMaxGap) {
        std::fprintf(stderr, "zovlevels: %s: gap %.2f out of reach\n", what, double(gap));
        std::exit(1);
    }
    std::vector<Placed> chain;
    float x = left;
    for (size_t i = 0; i < pieces.size(); ++i) {
        chain.push_back(Place(pieces[i], x, heights.empty() ? 0.0f : heights[i]));
        x = chain.back().right + gap;
    }
    return chain;
}

// Heights of the left ends: a walk that steps up at most kMaxStepUp and
// down at most 7 from the end of the piece before, stays within +-12 and
// lands the last piece's right end on 0.
std::vector<float> WalkHeights(const std::vector<std::string>& pieces, Rng& rng, bool flat) {
    const size_t n = pieces.size();
    std::vector<float> heights(n, 0.0f);
    if (flat || n < 2) return heights;
    float prevRight = 0.0f;
    for (size_t i = 1; i < n; ++i) {
        const float rise = TopAt(FindPiece(pieces[i]), 1.0f);
        const float remaining = float(n - 1 - i);
        float lo = std::max(prevRight - 7.0f, -12.0f), hi = std::min(prevRight + kMaxStepUp - 0.5f, 12.0f);
        // Still able to come back to 0: each later step rises at most 2.5.
        lo = std::max(lo, -2.5f * remaining - rise);
        hi = std::min(hi, 7.0f * remaining - rise);
        float y = i + 1 == n ? -rise : rng.Range(lo, std::max(lo, hi));
        y = std::round(y * 4.0f) / 4.0f;
        heights[i] = y;
        prevRight = y + rise;
    }
    return heights;
}

const char* kVariantWords[] = {"a", "bridge", "challenge", "bonus"};

struct Mix {
    float crystals, fairies, stars, hoops, giants, hanging, eruptors;
};

Mix MixFor(int difficulty, int variant) {
    if (variant == 1) return {28, 9, 0, 3, 0, 0, 0};
    if (variant == 2) return {10, 4, 12, 3, 2.5f, 1, 1};
    if (variant == 3) return {46, 22, 0, 7, 0, 0, 0};
    switch (difficulty) {
        case 0:
            // A new player rarely runs past the first sections: they bring
            // the first giants and eruptors.
            return {17, 7, 0.5f, 3, 0.6f, 0, 0.6f};
        case 1:
            return {19, 8, 2.7f, 4, 0.4f, 0, 0.5f};
        case 2:
            return {20, 8.5f, 3.6f, 4.3f, 0.7f, 0.4f, 1.0f};
        default:
            return {19, 8.5f, 4.3f, 4.6f, 1.2f, 0.8f, 1.3f};
    }
}

// How many objects of each kind (by kind id) a section places.
typedef std::array<int, kObjectKindCount> Counts;

[[noreturn]] void Fail(const Section& s, const char* what) {
    std::fprintf(stderr, "zovlevels: %s: %s\n", s.file.c_str(), what);
    std::exit(1);
}

// Spawn points: one at the start, the rest spread evenly over the section,
// each on a piece and never on a star.
void PlaceSpawnPoints(Section& s, const std::vector<float>& starX, int count) {
    if (count <= 0) return;
    std::vector<std::pair<const Placed*, float>> spots;
    for (const Placed& p : s.platforms)
        for (float x = p.left + 3.0f; x < p.right - 2.0f; x += 1.0f) {
            bool clear = true;
            for (float sx : starX) clear = clear && std::fabs(sx - x) > 7.0f;
            if (clear) spots.push_back({&p, x});
        }
    if (spots.size() < size_t(count)) Fail(s, "no room for its spawn points");
    const float first = spots.front().second, span = spots.back().second - first;
    size_t next = 0;
    for (int i = 0; i < count; ++i) {
        const float wanted = first + span * float(i) / float(count);
        while (next < spots.size() && spots[next].second < wanted) ++next;
        next = std::min(next, spots.size() - size_t(count - i));
        const Placed& p = *spots[next].first;
        const float x = spots[next].second;
        s.objects.push_back({kKindSpawnPoint, x, TopOf(p, x) + 1.0f});
        ++next;
    }
}

// The section's objects. The mix's means give the counts drawn (written to
// drawn); wanted, when given, holds the counts placed instead, exactly (the
// same draws are made, so a section whose counts are kept comes out as
// drawn). Spawn points are placed only as wanted.
void PlaceObjects(Section& s, const Mix& mix, Rng& rng, const Counts* wanted, Counts& drawn) {
    const size_t n = s.platforms.size();
    drawn.fill(0);
    auto want = [&](int kind) { return wanted ? (*wanted)[kind] : drawn[kind]; };
    std::vector<float> starX;
    // Stars and hanging stars first, on pieces after the first, away from the ends.
    auto platformFor = [&](float margin) -> const Placed* {
        for (int tries = 0; tries < 8; ++tries) {
            const Placed& p = s.platforms[1 + rng.Next() % (n - 1)];
            if (p.right - p.left > 2 * margin + 2) return &p;
        }
        return nullptr;
    };
    drawn[kKindStar] = rng.Around(mix.stars);
    drawn[kKindHangingStar] = rng.Around(mix.hanging);
    int stars = want(kKindStar), hanging = want(kKindHangingStar);
    for (int attempt = 0; stars + hanging > 0; ++attempt) {
        if (attempt > 4000) Fail(s, "no room for its stars");
        // Closer together only where the section has no other room.
        const float spacing = attempt < 400 ? 10.0f : 6.0f;
        const Placed* p = platformFor(8.0f);
        if (!p) continue;
        const float x = rng.Range(p->left + 8.0f, p->right - 8.0f);
        bool clear = true;
        for (float sx : starX) clear = clear && std::fabs(sx - x) > spacing;
        if (!clear) continue;
        starX.push_back(x);
        if (stars > 0) {
            s.objects.push_back({kKindStar, x, TopOf(*p, x)});
            --stars;
        } else {
            s.objects.push_back({kKindHangingStar, x, TopOf(*p, x) + 13.0f});
            --hanging;
        }
    }
    if (wanted) PlaceSpawnPoints(s, starX, want(kKindSpawnPoint));
    // Crystals: lines along pieces and arcs over gaps.
    drawn[kKindCrystal] = rng.Around(mix.crystals);
    int crystals = want(kKindCrystal);
    for (int attempt = 0; crystals > 0; ++attempt) {
        if (attempt > 4000) Fail(s, "no room for its crystals");
        const int line = std::min(crystals, rng.Int(3, 6));
        if (n > 1 && rng.Unit() < 0.35f) {
            const size_t g = rng.Next() % (n - 1);
            const Placed &a = s.platforms[g], &b = s.platforms[g + 1];
            const float base = std::max(a.rightY, b.leftY);
            for (int k = 0; k < line; ++k) {
                const float u = (k + 0.5f) / line;
                const float x = a.right - 2.0f + (b.left - a.right + 4.0f) * u;
                s.objects.push_back(
                    {kKindCrystal, x, base + 2.0f + 5.0f * (1.0f - (2 * u - 1) * (2 * u - 1))});
            }
        } else {
            const Placed& p = s.platforms[rng.Next() % n];
            const float room = p.right - p.left - 6.0f - 3.0f * (line - 1);
            if (room <= 0) continue;
            const float x0 = p.left + 3.0f + rng.Range(0.0f, room);
            const float lift = rng.Unit() < 0.3f ? 6.0f : 2.5f;
            for (int k = 0; k < line; ++k)
                s.objects.push_back({kKindCrystal, x0 + 3.0f * k, TopOf(p, x0 + 3.0f * k) + lift});
        }
        crystals -= line;
    }
    drawn[kKindFairy] = rng.Around(mix.fairies);
    for (int i = 0; i < want(kKindFairy); ++i) {
        const Placed& p = s.platforms[rng.Next() % n];
        const float x = rng.Range(p.left + 2.0f, p.right - 2.0f);
        s.objects.push_back({kKindFairy, x, TopOf(p, x) + rng.Range(4.0f, 7.5f)});
    }
    drawn[kKindHoop] = rng.Around(mix.hoops);
    if (want(kKindHoop) > 0 && n < 2) Fail(s, "no gap for its hoops");
    for (int i = 0; i < want(kKindHoop); ++i) {
        const size_t g = rng.Next() % (n - 1);
        const Placed &a = s.platforms[g], &b = s.platforms[g + 1];
        s.objects.push_back({kKindHoop, (a.right + b.left) * 0.5f, std::max(a.rightY, b.leftY) + 5.5f});
    }
    // Giants: the size rolled, or one still wanted when that size is not.
    const int giantsDrawn = rng.Around(mix.giants);
    const int giants =
        wanted ? want(kKindGiantSmall) + want(kKindGiantMedium) + want(kKindGiantLarge) : giantsDrawn;
    for (int i = 0; i < giants; ++i) {
        const Placed& p = s.platforms[rng.Next() % n];
        const float x = rng.Range(p.left, p.right);
        const uint32_t roll = rng.Next() % 20;
        int kind = roll < 7 ? kKindGiantSmall : roll < 16 ? kKindGiantMedium : kKindGiantLarge;
        if (wanted) {
            int placed = 0;
            for (const ObjectEntry& o : s.objects) placed += o.kind == kind;
            for (int k = kKindGiantSmall; placed >= want(kind) && k <= kKindGiantLarge; ++k) {
                kind = k;
                placed = 0;
                for (const ObjectEntry& o : s.objects) placed += o.kind == kind;
            }
        }
        ++drawn[kind];
        s.objects.push_back({kind, x, TopOf(p, x) + 16.0f});
    }
    drawn[kKindEruptor] = rng.Around(mix.eruptors);
    int eruptors = want(kKindEruptor);
    for (int attempt = 0; eruptors > 0; ++attempt) {
        if (attempt > 4000) Fail(s, "no room for its eruptors");
        const Placed* p = platformFor(6.0f);
        if (!p) continue;
        const float x = rng.Range(p->left + 6.0f, p->right - 6.0f);
        bool clear = true;
        for (float sx : starX) clear = clear && std::fabs(sx - x) > 8.0f;
        if (!clear) continue;
        s.objects.push_back({kKindEruptor, x, TopOf(*p, x)});
        --eruptors;
    }
}

const std::vector<std::string> kGroundPool = {
    "platform_01", "platform_03", "platform_05", "platform_06", "platform_09", "platform_11",
    "platform_13", "platform_16", "platform_20", "platform_23", "platform_24", "platform_28",
    "platform_29", "platform_30", "platform_32", "platform_33", "platform_37", "platform_39",
    "platform_41", "platform_53", "platform_59", "platform_60"};
const std::vector<std::string> kCavePool = {"platform_cave_01", "platform_cave_02"};
const std::vector<std::string> kBridgePool = {"platform_17", "platform_35", "platform_49",
                                              "platform_61", "platform_28", "platform_03"};

// A row's plan: its piece count (0: as drawn) and the objects it places
// (null: as drawn). The counts drawn go to drawn.
struct RowPlan {
    int pieces = 0;
    const Counts* objects = nullptr;
};

Section Ordinary(const std::string& prefix, int difficulty, int number, int variant, const char* word,
                 const RowPlan& plan, Counts& drawn) {
    Section s;
    char base[64];
    std::snprintf(base, sizeof base, "%s_%03d", prefix.c_str(), number);
    s.group = base;
    s.file = s.group + "_" + word + ".xml";
    s.difficulty = difficulty;
    s.variant = variant;
    s.world = prefix.rfind("ice_", 0) == 0 ? 1 : prefix.rfind("lava_", 0) == 0 ? 2 : -1;
    // Plain variants share the group's layout; special ones have their own.
    Rng layout(variant == 0 ? s.group : s.file);
    std::vector<std::string> pieces;
    if (variant == 1) {
        const int drawnPieces = layout.Int(4, 6);
        const int n = plan.pieces > 0 ? plan.pieces : drawnPieces;
        for (int i = 0; i < n; ++i) pieces.push_back(kBridgePool[layout.Next() % kBridgePool.size()]);
    } else {
        std::vector<std::string> pool = kGroundPool;
        if (difficulty >= 2) pool.insert(pool.end(), kCavePool.begin(), kCavePool.end());
        const int drawnPieces = layout.Int(10, variant == 0 ? 14 : 13);
        const int n = plan.pieces > 0 ? plan.pieces : drawnPieces;
        for (int i = 0; i < n; ++i) pieces.push_back(pool[layout.Next() % pool.size()]);
        // The last piece is flat, so the section ends at height 0.
        if (TopAt(FindPiece(pieces.back()), 1.0f) != 0.0f || FindPiece(pieces.back()).shape == kBump)
            pieces.back() = "platform_37";
    }
    const float gapLo[] = {4, 5, 6, 7}, gapHi[] = {8, 11, 13, 15};
    const std::vector<float> heights = WalkHeights(pieces, layout, variant == 1);
    float x = 0.0f;
    for (size_t i = 0; i < pieces.size(); ++i) {
        s.platforms.push_back(Place(pieces[i], x, heights[i]));
        const float gap =
            variant == 1 ? layout.Range(3, 6) : layout.Range(gapLo[difficulty], gapHi[difficulty]);
        x = s.platforms.back().right + gap;
    }
    s.startX = s.platforms.front().left;
    s.startY = s.platforms.front().leftY;
    s.endX = s.platforms.back().right;
    s.endY = s.platforms.back().rightY;
    Rng objects(s.file);
    PlaceObjects(s, MixFor(difficulty, variant), objects, plan.objects, drawn);
    return s;
}

// A named level: count pieces from the pool between fixed ends, the piece
// under the start point raised to it, then a fixed object list.
Section Named(const std::string& file, const std::string& group, int world, float startX, float endX,
              const float startPoint[3], int platformCount, const std::vector<std::string>& pool) {
    Section s;
    s.file = file;
    s.group = group;
    s.world = world;
    s.startX = startX;
    s.endX = endX;
    std::copy(startPoint, startPoint + 3, s.startPoint);
    Rng rng(file);
    const float left = std::min(startX, startPoint[0] - 6.0f);
    const std::vector<std::string> pieces = FitPieces(pool, platformCount, endX - left, 7.0f, rng);
    std::vector<float> heights(pieces.size(), 0.0f);
    s.platforms = LayChain(pieces, left, endX, heights, file.c_str());
    // Start on the piece under the start point (or the first one after it),
    // stepping down from there to 0 by the end.
    size_t first = 0;
    while (first + 1 < s.platforms.size() && s.platforms[first].right < startPoint[0]) ++first;
    const float top = startPoint[1] - 1.5f;
    for (size_t i = 0; i < s.platforms.size(); ++i) {
        float y = 0.0f;
        if (i <= first) {
            y = top;
        } else {
            const size_t after = s.platforms.size() - 1 - first;
            y = top * float(s.platforms.size() - 1 - i) / float(after);
        }
        s.platforms[i] = Place(s.platforms[i].piece, s.platforms[i].left, std::round(y * 4.0f) / 4.0f);
    }
    s.startY = s.platforms.front().leftY;
    s.endY = s.platforms.back().rightY;
    return s;
}

// Spreads count objects of a kind over the named level's pieces from its
// start point on, evenly by distance, at a height above the tops.
void Spread(Section& s, int kind, int count, float lift, float from) {
    std::vector<const Placed*> pieces;
    float total = 0;
    for (const Placed& p : s.platforms)
        if (p.right > from) {
            pieces.push_back(&p);
            total += p.right - std::max(p.left, from) - 6.0f;
        }
    for (int i = 0; i < count; ++i) {
        float at = total * (i + 0.5f) / count;
        for (const Placed* p : pieces) {
            const float length = p->right - std::max(p->left, from) - 6.0f;
            if (at <= length) {
                const float x = std::max(p->left, from) + 3.0f + at;
                s.objects.push_back({kind, x, TopOf(*p, x) + lift});
                break;
            }
            at -= length;
        }
    }
}

Section Menu() {
    Section s;
    s.file = s.group = "menu.xml";
    s.startX = -2.11f;
    s.endX = 2.79f;
    s.startY = s.endY = 1.557f;
    const float sp[3] = {0.933f, 1.687f, 0.0f};
    std::copy(sp, sp + 3, s.startPoint);
    s.platforms.push_back(PlaceAt("platform_menu", -0.01f, 1.557f));
    return s;
}

Section First() {
    Section s;
    s.file = s.group = "first.xml";
    s.startX = -72.694f;
    s.endX = 122.334f;
    s.startY = 8.79f;
    s.endY = 0.53f;
    const float sp[3] = {-68.91f, 9.83f, 0.0f};
    std::copy(sp, sp + 3, s.startPoint);
    const std::pair<const char*, Point> platforms[] = {
        {"platform_16", {-43.12f, 5.954f}},   {"platform_01", {17.175f, 0.5f}},
        {"platform_09", {64.176f, -18.916f}}, {"platform_29", {58.339f, 25.206f}},
        {"platform_37", {96.413f, 0.861f}},   {"platform_41", {20.009f, 16.228f}},
        {"platform_32", {93.917f, -36.5f}},   {"platform_23", {102.148f, 35.46f}}};
    for (const auto& p : platforms) s.platforms.push_back(PlaceAt(p.first, p.second.x, p.second.y));
    const Point fairies[] = {{20.515f, 3.191f}, {-39.993f, 8.047f}, {74.238f, 4.189f},   {11.184f, 18.41f},
                             {47.79f, 24.867f}, {71.44f, -17.171f}, {99.526f, -34.808f}, {87.809f, 34.722f}};
    for (const Point& f : fairies) s.objects.push_back({kKindFairy, f.x, f.y});
    const Point spawns[] = {{-8.3f, 2.388f},  {15.917f, 17.964f}, {52.186f, 26.946f},
                            {92.093f, 35.7f}, {78.904f, 3.979f},  {86.635f, -34.904f}};
    for (const Point& p : spawns) s.objects.push_back({kKindSpawnPoint, p.x, p.y});
    return s;
}

// ---------------------------------------------------------------- tutorial

// Distance a fresh unicorn runs in t seconds from the start point with the
// shipped gears: 22 units a second easing to 27 over 1.5 s, held 8 s, then
// to 32 (1.5 s, held 10 s), then to 37.
float RunDistance(float t) {
    const float velocity[] = {22, 27, 32, 37}, period = 1.5f, redline[] = {8, 10, 12};
    const float dt = 1.0f / 600.0f;
    float x = 0.0f, clock = 0.0f;
    int gear = 0;
    for (float at = 0.0f; at < t; at += dt) {
        float v = velocity[gear];
        if (gear < 3) {
            const float from = velocity[gear], to = velocity[gear + 1];
            v = clock >= period ? to : from + (to - from) * std::sin(clock / period * 1.5707964f);
            clock += dt;
            if (clock >= period + redline[gear]) ++gear, clock = 0.0f;
        }
        x += v * std::min(dt, t - at);
    }
    return x;
}

// The time at which the run reaches that distance.
float RunTime(float distance) {
    float lo = 0.0f, hi = 120.0f;
    for (int i = 0; i < 40; ++i) {
        const float mid = (lo + hi) * 0.5f;
        (RunDistance(mid) < distance ? lo : hi) = mid;
    }
    return lo;
}

// The tutorial: one lesson at a time on otherwise plain ground, each prompt
// (a trigger) a moment before what it teaches and naming what it needs. Its
// popup is readable 0.2 s after the trigger, and a beginner acts about half a
// second after that, 0.7 s after the trigger, the key reaching the game a
// frame or two late on a loaded machine. A press counts at the next step, and
// every lesson works for presses at least four steps (two frames at 30 frames
// a second) either side of 0.7 s: the jump from 0.4 s to 1.2 s after its
// trigger, the glides from 0.2 s to 1.35 s, the dash from 0.55 s to 0.93 s,
// the double jump (its second tap 0.35 s later) from 0.3 s to 1.33 s. The jump
// dash's star wall stands where the run is 1.15 s after its trigger; the
// unicorn, in the air, meets it at 1.22 s. A dash counts for contacts 0.38 s
// from the step that takes it (its half time and linger), so that dash works
// from 0.83 s to 1.22 s: its jump from 0.63 s to 1.02 s with the dash 0.2 s
// later, 0.53 s to 0.92 s with it 0.3 s later and 0.43 s to 0.82 s with it
// 0.4 s later. A tap of the jump carries about 0.8 s of run, an air jump still
// works a moment after the edge and the first gap's far side is lower, so a
// late jump still lands; a glide lasts two seconds. A player who does nothing
// falls or hits a star a second or so after the prompt. Lessons are placed by
// time from the start (the gears speed the unicorn up); a gap is given as its
// near and far edges in seconds after its prompt, with the far side's height
// over the near one.
Section Tutorial() {
    Section s;
    s.file = s.group = "tutorial.xml";
    s.startX = -574.54f;
    s.endX = 406.198f;
    const float sp[3] = {-402.886f, -6.761f, 0.0f};
    std::copy(sp, sp + 3, s.startPoint);
    const float start = sp[0];
    auto at = [start](float t) { return start + RunDistance(t); };

    struct Lesson {
        int kind;
        float time;               // of the prompt (a gap's lesson follows its pieces)
        float nearEdge, farEdge;  // the gap, seconds after the prompt (0, 0: none)
        float rise;               // of the ground after the gap
        float wall;               // a star wall where the run is this long after the prompt (0: none)
        float wallHeight;         // of its lower star over the ground below it
    };
    const Lesson lessons[] = {
        {kKindTutorialJump, 2.5f, 0.95f, 1.25f, -2.0f, 0.0f, 0.0f},
        {kKindTutorialHoldToJump, 5.5f, 1.2f, 1.6f, 3.0f, 0.0f, 0.0f},
        {kKindTutorialHoldToJump, 9.0f, 1.2f, 1.6f, 3.0f, 0.0f, 0.0f},
        {kKindTutorialDash, 13.0f, 0.0f, 0.0f, 0.0f, 0.86f, 0.0f},
        {kKindTutorialDoubleJump, 16.0f, 1.15f, 1.5f, 2.5f, 0.0f, 0.0f},
        {kKindTutorialJumpDash, 19.5f, 0.88f, 1.13f, 1.75f, 1.15f, 2.0f},
    };
    const float collectTime = 22.5f;

    // Ground: a stretch of one or two pieces end to end between the gaps,
    // the ones nearest the length wanted; the gap's lesson moves with them.
    const std::vector<std::string> pool = {"platform_tutorial", "platform_61", "platform_35", "platform_17",
                                           "platform_49",       "platform_01", "platform_28", "platform_03",
                                           "platform_37",       "platform_32", "platform_23", "platform_29"};
    // With cover, the pieces reach at least the length (they overlap after).
    auto lay = [&s, &pool](float left, float length, float y, bool cover = false) {
        std::vector<std::string> best;
        float bestWidth = 0.0f;
        for (const std::string& a : pool)
            for (const std::string& b : pool)
                for (int n = 1; n <= 2; ++n) {
                    const float w = FindPiece(a).width + (n == 2 ? FindPiece(b).width : 0.0f);
                    if (cover && w < length) continue;
                    // One piece where it comes within two units.
                    const float cost = std::fabs(w - length) + (n == 2 ? 2.0f : 0.0f);
                    if (best.empty() ||
                        cost < std::fabs(bestWidth - length) + (best.size() == 2 ? 2.0f : 0.0f)) {
                        best = n == 1 ? std::vector<std::string>{a} : std::vector<std::string>{a, b};
                        bestWidth = w;
                    }
                }
        for (const std::string& name : best) {
            s.platforms.push_back(Place(name, left, y));
            left = s.platforms.back().right;
        }
        return left;
    };
    struct Gap {
        float left, right, y0, y1;
    };
    std::vector<Gap> gaps;
    std::vector<float> times;
    float y = std::round((sp[1] - 1.5f) * 4.0f) / 4.0f;
    float left = 0.0f;
    for (const Lesson& l : lessons) {
        if (l.farEdge <= 0.0f) {
            times.push_back(l.time);
            continue;
        }
        float nearX = at(l.time + l.nearEdge);
        if (s.platforms.empty()) {
            // The first piece ends at the first gap.
            s.platforms.push_back(
                Place("platform_tutorial", nearX - FindPiece("platform_tutorial").width, y));
        } else {
            nearX = lay(left, nearX - left, y);
        }
        const float time = RunTime(nearX - start) - l.nearEdge;
        times.push_back(time);
        left = at(time + l.farEdge);
        gaps.push_back({nearX, left, y, y + l.rise});
        y += l.rise;
    }
    // After the last gap the ground is at the course's height to the end:
    // pieces from the gap to the section's end, the last one ending there.
    if (std::fabs(y) > 0.01f) {
        std::fprintf(stderr, "zovlevels: tutorial ends at height %.2f\n", double(y));
        std::exit(1);
    }
    const size_t first = s.platforms.size();
    lay(left, s.endX - left, 0.0f, true);
    for (size_t i = first; i < s.platforms.size(); ++i) {
        Placed& p = s.platforms[i];
        const float width = p.right - p.left;
        if (p.right > s.endX || i + 1 == s.platforms.size()) p = Place(p.piece, s.endX - width, 0.0f);
        if (p.left < left) {
            std::fprintf(stderr, "zovlevels: tutorial: the last stretch is too short\n");
            std::exit(1);
        }
    }
    // Eleven pieces in all: the rest lie inside the longest ones.
    std::vector<Placed> inner;
    for (size_t i = s.platforms.size(); i < 11; ++i) {
        const Placed* longest = nullptr;
        for (const Placed& p : s.platforms) {
            bool used = false;
            for (const Placed& q : inner) used = used || q.x == p.x;
            if (!used && (!longest || p.right - p.left > longest->right - longest->left)) longest = &p;
        }
        inner.push_back(PlaceAt("platform_28", longest->x, longest->y));
    }
    s.platforms.insert(s.platforms.end(), inner.begin(), inner.end());
    std::sort(s.platforms.begin(), s.platforms.end(), [](const Placed& a, const Placed& b) {
        return a.left < b.left || (a.left == b.left && a.right > b.right);
    });
    s.startY = s.platforms.front().leftY;
    s.endY = 0.0f;
    auto groundAt = [&s](float x) {
        float top = -1e9f;
        for (const Placed& p : s.platforms)
            if (x >= p.left && x <= p.right) top = std::max(top, TopOf(p, x));
        return top;
    };
    // Prompts, and the star walls they announce: a star at the height of the
    // unicorn's path with one above it that no jump clears.
    s.objects.push_back({kKindTutorialStart, start + 3.0f, groundAt(start + 3.0f) + 1.0f});
    std::vector<ObjectEntry> stars;
    std::vector<float> starX;
    for (size_t i = 0; i < std::size(lessons); ++i) {
        const Lesson& l = lessons[i];
        const float x = at(times[i]);
        s.objects.push_back({l.kind, x, groundAt(x) + 1.0f});
        if (l.wall <= 0.0f) continue;
        // A star's sensor reaches 3.3 units in front of it; over a gap the
        // wall stands on the height of its far side.
        const float wallX = at(times[i] + l.wall) + 3.3f;
        float ground = groundAt(wallX);
        for (const Gap& g : gaps)
            if (wallX >= g.left - 1.0f && wallX <= g.right) ground = g.y1;
        stars.push_back({kKindStar, wallX, ground + l.wallHeight});
        stars.push_back({kKindStar, wallX, ground + l.wallHeight + 7.0f});
        starX.push_back(wallX);
    }
    const float collectX = std::max(at(collectTime), left + 20.0f);
    s.objects.push_back({kKindTutorialCollect, collectX, groundAt(collectX) + 1.0f});
    s.objects.push_back({kKindTutorialComplete, s.endX - 10.0f, groundAt(s.endX - 10.0f) + 1.0f});
    s.objects.insert(s.objects.end(), stars.begin(), stars.end());

    // Spawn points every 50 units of ground from the start, none just before
    // a gap or at a wall; fairies in the collecting stretch; gems for the
    // rest: an arc over the first gap (the way the jump goes) and a line to
    // collect.
    for (float x = start + 10.0f; x < s.endX - 10.0f; x += 1.0f) {
        bool clear = groundAt(x) > -1e8f;
        for (const Gap& g : gaps) clear = clear && (x < g.left - 15.0f || x > g.right + 3.0f);
        for (float wall : starX) clear = clear && std::fabs(wall - x) > 7.0f;
        if (!clear) continue;
        s.objects.push_back({kKindSpawnPoint, x, groundAt(x) + 1.0f});
        x += 49.0f;
    }
    for (float x : {collectX + 25.0f, collectX + 55.0f, collectX + 85.0f})
        s.objects.push_back({kKindFairy, x, groundAt(x) + 5.0f});
    const size_t total = 44;
    const Gap& jump = gaps.front();
    for (int k = 0; k < 3; ++k) {
        const float u = (k + 0.5f) / 3.0f;
        const float x = jump.left - 4.0f + (jump.right - jump.left + 8.0f) * u;
        s.objects.push_back({kKindCrystal, x, jump.y0 + 3.0f + 2.0f * (1.0f - (2 * u - 1) * (2 * u - 1))});
    }
    for (float x = collectX + 8.0f; s.objects.size() < total; x += 5.0f)
        s.objects.push_back({kKindCrystal, x, groundAt(x) + 2.5f});
    if (s.platforms.size() != 11 || s.objects.size() != total) {
        std::fprintf(stderr, "zovlevels: tutorial: %zu pieces, %zu objects\n", s.platforms.size(),
                     s.objects.size());
        std::exit(1);
    }
    return s;
}

std::vector<Section> NamedLevels() {
    std::vector<Section> rows{Menu(), First()};
    const std::vector<std::string> wide = {"platform_17", "platform_35", "platform_49", "platform_01",
                                           "platform_03", "platform_28", "platform_33", "platform_37",
                                           "platform_32", "platform_23", "platform_29", "platform_59",
                                           "platform_09", "platform_13"};
    const std::vector<std::string> small = {"platform_06", "platform_20", "platform_30", "platform_41",
                                            "platform_13", "platform_53", "platform_09", "platform_29"};
    {
        const float sp[3] = {-531.093f, 1.0f, 0.0f};
        Section s = Named("credits.xml", "credits.xml", -1, -522.511f, 291.073f, sp, 22, wide);
        Spread(s, kKindSpawnPoint, 20, 1.0f, sp[0]);
        Spread(s, kKindFairy, 8, 5.0f, sp[0] + 20.0f);
        Spread(s, kKindCrystal, 10, 2.5f, sp[0] + 30.0f);
        rows.push_back(s);
    }
    {
        const float sp[3] = {-127.047f, 22.223f, 0.0f};
        Section s = Named("ice_first.xml", "ice", 1, -175.814f, 80.242f, sp, 14, small);
        Spread(s, kKindSpawnPoint, 7, 1.0f, sp[0]);
        Spread(s, kKindCrystal, 8, 2.5f, sp[0] + 10.0f);
        Spread(s, kKindFairy, 4, 5.0f, sp[0] + 20.0f);
        rows.push_back(s);
    }
    {
        const float sp[3] = {-114.767f, 13.0f, 0.0f};
        Section s = Named("lava_first.xml", "lava", 2, -170.469f, 105.165f, sp, 12, small);
        Spread(s, kKindSpawnPoint, 7, 1.0f, sp[0]);
        Spread(s, kKindFairy, 3, 5.0f, sp[0] + 20.0f);
        rows.push_back(s);
    }
    rows.push_back(Tutorial());
    return rows;
}

// One ordinary row's name parts.
struct RowKey {
    std::string prefix;
    int difficulty, number, variant;
    std::string word;
};

std::vector<RowKey> OrdinaryKeys() {
    std::vector<RowKey> keys;
    const char* difficultyWords[] = {"intro", "easy", "medium", "hard"};
    // (number, variants) per prefix and difficulty; "abc" words: a, b, c.
    struct Group {
        int number;
        std::vector<std::string> variants;
    };
    auto add = [&](const std::string& world, int difficulty, const std::vector<Group>& groups) {
        const std::string prefix =
            world.empty() ? difficultyWords[difficulty] : world + "_" + difficultyWords[difficulty];
        for (const Group& g : groups) {
            for (const std::string& v : g.variants) {
                int variant = 0;
                for (int i = 1; i < 4; ++i)
                    if (v == kVariantWords[i]) variant = i;
                keys.push_back({prefix, difficulty, g.number, variant, v});
            }
        }
    };
    auto range = [](int from, int to, std::vector<std::string> variants) {
        std::vector<Group> groups;
        for (int i = from; i <= to; ++i) groups.push_back({i, variants});
        return groups;
    };
    auto join = [](std::vector<Group> a, const std::vector<Group>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    add("", 0, range(0, 4, {"a"}));
    add("", 1,
        join(join(join({{1, {"a", "b", "bonus", "bridge", "challenge"}}, {2, {"a", "b", "bonus", "bridge"}}},
                       range(3, 4, {"a", "b", "bridge"})),
                  join(range(5, 5, {"a", "b"}), range(8, 16, {"a", "b"}))),
             range(17, 23, {"a"})));
    add("", 2,
        join(join({{0, {"a"}},
                   {1, {"a", "b", "bonus", "bridge", "challenge"}},
                   {2, {"a", "b", "bonus", "bridge", "c"}},
                   {3, {"a", "b", "bridge", "c"}}},
                  range(4, 15, {"a", "b", "c"})),
             {{16, {"a"}}, {17, {"a", "b", "c"}}}));
    add("", 3,
        join(join({{0, {"a"}}, {1, {"a", "bonus", "bridge", "challenge"}}}, range(2, 4, {"a", "bonus"})),
             range(5, 23, {"a"})));
    add("ice", 0, range(0, 1, {"a"}));
    add("ice", 1, range(1, 6, {"a"}));
    add("ice", 2, join(range(1, 2, {"a", "challenge"}), range(3, 6, {"a"})));
    add("ice", 3, join(range(1, 1, {"a", "challenge"}), range(2, 6, {"a"})));
    add("lava", 1, join(range(1, 5, {"a", "bridge"}), range(6, 10, {"a"})));
    add("lava", 2, range(1, 10, {"a"}));
    return keys;
}

// What the whole table holds: its platform entries and its object entries
// per kind. The ordinary rows are planned so that, with the named levels,
// they make up exactly these.
const int kTablePlatforms = 2091;
const Counts kTableObjects = {523, 1574, 3657, 52, 66, 19, 752,  0,  1,  1, 1,
                              2,   1,    1,    1,  0,  1,  1671, 49, 97, 0};

std::vector<Section> Generate(const std::vector<RowKey>& keys, const std::vector<RowPlan>& plans,
                              std::vector<Counts>& drawn) {
    std::vector<Section> rows;
    drawn.assign(keys.size(), Counts{});
    for (size_t i = 0; i < keys.size(); ++i) {
        const RowKey& k = keys[i];
        rows.push_back(
            Ordinary(k.prefix, k.difficulty, k.number, k.variant, k.word.c_str(), plans[i], drawn[i]));
    }
    return rows;
}

// The rows to change first when the pieces are off: the hardest first (a
// new player's first sections stay as drawn), then the fullest (taking
// away) or the emptiest (adding), then by name.
std::vector<size_t> HardestFirst(const std::vector<Section>& rows, const std::vector<int>& counts,
                                 bool adding) {
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (rows[a].difficulty != rows[b].difficulty) return rows[a].difficulty > rows[b].difficulty;
        if (counts[a] != counts[b]) return adding ? counts[a] < counts[b] : counts[a] > counts[b];
        return rows[a].file < rows[b].file;
    });
    return order;
}

// The rows in a fixed shuffle (by a hash of their names): counts that go
// round in it fall on every difficulty alike.
std::vector<size_t> Shuffled(const std::vector<Section>& rows) {
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return Hash(rows[a].file) < Hash(rows[b].file); });
    return order;
}

// Moves counts one at a time, in turn over the eligible rows in the order
// given, until they add up to total, each staying within [low, high] of its
// row.
void AdjustTo(std::vector<int>& counts, int total, const std::vector<size_t>& order,
              const std::vector<bool>& eligible, const std::vector<int>& low, const std::vector<int>& high,
              const char* what) {
    int diff = total;
    for (int c : counts) diff -= c;
    while (diff != 0) {
        bool moved = false;
        for (size_t i : order) {
            if (diff == 0) break;
            if (!eligible[i]) continue;
            if (diff > 0 && counts[i] < high[i]) {
                ++counts[i];
                --diff;
                moved = true;
            } else if (diff < 0 && counts[i] > low[i]) {
                --counts[i];
                ++diff;
                moved = true;
            }
        }
        if (!moved) {
            std::fprintf(stderr, "zovlevels: the ordinary rows cannot make up the %s (%d off)\n", what, diff);
            std::exit(1);
        }
    }
}

// Counts near the ones drawn (each at most high) that add up to total. The
// difference is shared out over the rows' kinds (difficulty and variant) in
// proportion, and within a kind to rows picked at even steps along a running
// sum over its rows in a fixed shuffle: taking away, in proportion to what
// each holds; adding, in proportion to each row's expected count (weight; 0:
// the row has none). So every kind of row keeps its share.
std::vector<int> Share(const std::vector<Section>& rows, const std::vector<int>& drawn,
                       const std::vector<float>& weight, const std::vector<int>& high, int total,
                       const char* what) {
    const size_t n = rows.size();
    std::vector<int> counts(n, 0);
    std::vector<bool> eligible(n);
    int diff = total;
    for (size_t i = 0; i < n; ++i) {
        eligible[i] = weight[i] > 0.0f;
        counts[i] = eligible[i] ? std::min(drawn[i], high[i]) : 0;
        diff -= counts[i];
    }
    const std::vector<size_t> shuffle = Shuffled(rows);
    if (diff != 0) {
        const bool adding = diff > 0;
        std::vector<double> share(n, 0.0);
        std::map<std::pair<int, int>, std::vector<size_t>> kinds;
        for (size_t i : shuffle) {
            share[i] = !eligible[i] ? 0.0 : adding ? double(weight[i]) : double(counts[i]);
            kinds[{rows[i].difficulty, rows[i].variant}].push_back(i);
        }
        // The units of each kind of row: its part, the largest remainders
        // taking the ones left.
        double sum = 0.0;
        for (double v : share) sum += v;
        const int units = std::abs(diff);
        std::vector<std::pair<double, std::vector<size_t>*>> parts;
        std::map<std::vector<size_t>*, int> given;
        int left = units;
        for (auto& [key, members] : kinds) {
            double part = 0.0;
            for (size_t i : members) part += share[i];
            const double exact = sum > 0.0 ? units * part / sum : 0.0;
            given[&members] = int(exact);
            left -= int(exact);
            parts.push_back({exact - std::floor(exact), &members});
        }
        std::stable_sort(parts.begin(), parts.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t k = 0; k < parts.size() && left > 0; ++k, --left) ++given[parts[k].second];
        for (auto& [members, count] : given) {
            double part = 0.0;
            for (size_t i : *members) part += share[i];
            double reached = 0.0;
            int unit = 0;
            for (size_t i : *members) {
                reached += share[i];
                while (unit < count && (unit + 0.5) * part / count < reached) {
                    if (adding && counts[i] < high[i]) ++counts[i];
                    if (!adding && counts[i] > 0) --counts[i];
                    ++unit;
                }
            }
        }
    }
    // What a full or empty row could not take goes round the rest.
    AdjustTo(counts, total, shuffle, eligible, std::vector<int>(n, 0), high, what);
    return counts;
}

// The mix's mean for a kind: where it is 0 the row places none of it.
float MixMean(const Mix& mix, int kind) {
    switch (kind) {
        case kKindStar:
            return mix.stars;
        case kKindFairy:
            return mix.fairies;
        case kKindCrystal:
            return mix.crystals;
        case kKindGiantSmall:
        case kKindGiantMedium:
        case kKindGiantLarge:
            return mix.giants;
        case kKindHoop:
            return mix.hoops;
        case kKindHangingStar:
            return mix.hanging;
        case kKindEruptor:
            return mix.eruptors;
        default:
            return 0.0f;
    }
}

// The ordinary rows, planned to the table's totals: piece counts first (only
// rows whose layout is their own change, so the plain variants of a group
// keep sharing theirs), then the objects. A row holds at most half of a
// kind's pool, so two sections on screen together never run a pool dry;
// spawn points go by length, one at least in each row.
std::vector<Section> OrdinaryRows(const std::vector<Section>& named) {
    const std::vector<RowKey> keys = OrdinaryKeys();
    std::vector<RowPlan> plans(keys.size());
    std::vector<Counts> drawn;
    std::vector<Section> rows = Generate(keys, plans, drawn);
    const size_t n = rows.size();

    std::map<std::string, int> groupRows;
    for (const Section& r : rows) ++groupRows[r.group];
    int namedPlatforms = 0;
    Counts namedObjects{};
    for (const Section& s : named) {
        namedPlatforms += int(s.platforms.size());
        for (const ObjectEntry& o : s.objects) ++namedObjects[o.kind];
    }
    {
        std::vector<int> pieces(n), low(n), high(n);
        std::vector<bool> own(n);
        for (size_t i = 0; i < n; ++i) {
            pieces[i] = int(rows[i].platforms.size());
            own[i] = rows[i].variant != 0 || groupRows[rows[i].group] == 1;
            low[i] = rows[i].variant == 1 ? 4 : 10;
            high[i] = rows[i].variant == 1 ? 6 : 14;
        }
        const int total = kTablePlatforms - namedPlatforms;
        int drawnTotal = 0;
        for (int c : pieces) drawnTotal += c;
        AdjustTo(pieces, total, HardestFirst(rows, pieces, total > drawnTotal), own, low, high,
                 "platform entries");
        for (size_t i = 0; i < n; ++i) plans[i].pieces = pieces[i];
        rows = Generate(keys, plans, drawn);
    }

    std::vector<Counts> quotas(n, Counts{});
    for (int kind = 0; kind < kObjectKindCount; ++kind) {
        if (kind == kKindSpawnPoint) continue;
        std::vector<int> counts(n), high(n);
        std::vector<float> weight(n);
        const int cap = GetObjectKindDefinition(kind)->poolSize / 2;
        for (size_t i = 0; i < n; ++i) {
            weight[i] = MixMean(MixFor(rows[i].difficulty, rows[i].variant), kind);
            high[i] = weight[i] > 0.0f ? cap : 0;
            counts[i] = drawn[i][kind];
        }
        counts = Share(rows, counts, weight, high, kTableObjects[kind] - namedObjects[kind],
                       GetObjectKindDefinition(kind)->name);
        for (size_t i = 0; i < n; ++i) quotas[i][kind] = counts[i];
    }
    {
        // Spawn points by length: the largest remainders take the ones left.
        const int total = kTableObjects[kKindSpawnPoint] - namedObjects[kKindSpawnPoint];
        double length = 0.0;
        for (const Section& r : rows) length += r.endX - r.startX;
        std::vector<std::pair<double, size_t>> remainders;
        int given = 0;
        for (size_t i = 0; i < n; ++i) {
            const double share = total * (rows[i].endX - rows[i].startX) / length;
            quotas[i][kKindSpawnPoint] = std::max(1, int(share));
            given += quotas[i][kKindSpawnPoint];
            remainders.push_back({share - std::floor(share), i});
        }
        std::stable_sort(remainders.begin(), remainders.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<int> counts(n), low(n, 1),
            high(n, GetObjectKindDefinition(kKindSpawnPoint)->poolSize / 2);
        for (size_t i = 0; i < n; ++i) counts[i] = quotas[i][kKindSpawnPoint];
        for (size_t k = 0; k < remainders.size() && given < total; ++k, ++given)
            ++counts[remainders[k].second];
        AdjustTo(counts, total, Shuffled(rows), std::vector<bool>(n, true), low, high, "spawn points");
        for (size_t i = 0; i < n; ++i) quotas[i][kKindSpawnPoint] = counts[i];
    }
    for (size_t i = 0; i < n; ++i) plans[i].objects = &quotas[i];
    rows = Generate(keys, plans, drawn);

    // The table as planned, or no table.
    int platforms = namedPlatforms;
    Counts objects = namedObjects;
    for (const Section& r : rows) {
        platforms += int(r.platforms.size());
        for (const ObjectEntry& o : r.objects) ++objects[o.kind];
    }
    if (platforms != kTablePlatforms || objects != kTableObjects) {
        std::fprintf(stderr,
                     "zovlevels: the table holds %d platform entries and other object counts than planned\n",
                     platforms);
        std::exit(1);
    }
    return rows;
}

std::string SectionXml(const Section& s) {
    std::ostringstream out;
    out << "  <section file=\"" << s.file << "\" group=\"" << s.group << "\" difficulty=\"" << s.difficulty
        << "\" variant=\"" << s.variant << "\" world=\"" << s.world << "\" start_x=\"" << Num(s.startX)
        << "\" start_y=\"" << Num(s.startY) << "\" end_x=\"" << Num(s.endX) << "\" end_y=\"" << Num(s.endY)
        << "\" start_point_x=\"" << Num(s.startPoint[0]) << "\" start_point_y=\"" << Num(s.startPoint[1])
        << "\" start_point_z=\"" << Num(s.startPoint[2]) << "\">\n";
    for (const Placed& p : s.platforms)
        out << "    <platform name=\"" << p.piece << "\" x=\"" << Num(p.x) << "\" y=\"" << Num(p.y)
            << "\"/>\n";
    for (const ObjectEntry& o : s.objects)
        out << "    <object kind=\"" << o.kind << "\" x=\"" << Num(o.x) << "\" y=\"" << Num(o.y) << "\"/>\n";
    out << "  </section>\n";
    return out.str();
}

bool Write(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
        std::fprintf(stderr, "zovlevels: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zovlevels <bundle folder>\n");
        return 1;
    }
    const fs::path bundle = argv[1];
    // The library must hold exactly the game's pieces, in its order.
    if (std::size(kPieces) != size_t(GetPlatformNameCount())) return 1;
    for (int i = 0; i < GetPlatformNameCount(); ++i) {
        if (std::strcmp(kPieces[i].name, GetPlatformName(i)->name) != 0) {
            std::fprintf(stderr, "zovlevels: piece %d is %s, the game expects %s\n", i, kPieces[i].name,
                         GetPlatformName(i)->name);
            return 1;
        }
    }
    for (int w = 0; w < kWorldEnvironmentCount; ++w) {
        const fs::path folder =
            bundle / (std::string(GetWorldEnvironment(w)->environmentFolder) + "_platforms");
        const fs::path models = bundle / GetWorldEnvironment(w)->environmentFolder;
        for (const Piece& p : kPieces) {
            if (!Write(folder / (std::string(p.name) + ".dae.xml"), CollisionFile(p))) return 1;
            const std::string model = std::string(p.name) + "_" + GetWorldEnvironment(w)->shortName + ".gry";
            if (!WriteBytes(models / model, PieceModel(p, w))) return 1;
        }
    }
    const std::vector<Section> named = NamedLevels();
    std::vector<Section> rows = OrdinaryRows(named);
    rows.insert(rows.end(), named.begin(), named.end());
    std::sort(rows.begin(), rows.end(), [](const Section& a, const Section& b) { return a.file < b.file; });
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<level_sections>\n";
    for (const Section& s : rows) xml += SectionXml(s);
    xml += "</level_sections>\n";
    return Write(bundle / "levels" / "level_sections.xml", xml) ? 0 : 1;
}
