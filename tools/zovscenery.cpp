// zovscenery: writes the models of the course's big inhabitants and of the
// scenery behind it, with the animation data they play.
//
//   zovscenery <bundle folder>
//
// Writes, under the bundle folder, for each world (sky, ice, lava):
//   giant_<world>_<small|medium|large>(_defanim)
//                         a giant standing on y = 0 facing left (-x): legs,
//                         torso, arms and a head with one glowing eye on the
//                         node "beam_origin_offset"; clips "giant_large_idle"
//                         (a slow sway) and "giant_large_aim" (the head from
//                         looking up at 0 to looking down at 1)
//   prop_eruptor_<world>  a vent in the ground
//   environments/env_0N[_low]/bg_camera.bin
//                         the sky behind everything, with three "prop_"
//                         nodes (sun, moon, planet); ice and lava add
//                         bg_camera_defanim.bin with the clip "anim"
//   bg_layer_0N_<world>(_defanim)
//                         a tile of a hill layer: root node "bg_layer_0N",
//                         "left_bounds" and "right_bounds" at the tile's ends
//                         and depth, three "prop_" nodes; animated layers
//                         play "anim"
//   dolphin_, whale_, seahorse_<world>(_defanim)
//                         the creatures with their "left_bounds" and
//                         "right_bounds" and the clips "<creature>_swim01"
// and once:
//   giant_beam_01_warning, giant_beam_01_fire(_defanim)
//                         a beam along +y from its origin, 60 long (the
//                         firing one with a stream of sparks); clips
//                         "giant_beam_warning_anim" and "giant_beam_fire"
//
// Shapes are low-poly solids and flat silhouettes with vertex colours in each
// world's palette, drawn with the default shaders. Everything is
// deterministic. The hill layers and the sky leave out what nearer hills hide
// from every camera of the menu and the game (SceneryCover.h), so no pixel is
// shaded twice for nothing there.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ContentModel.h"
#include "SceneryCover.h"

namespace fs = std::filesystem;

namespace {

using namespace content;

// ---------------------------------------------------------------- worlds

struct Palette {
    const char* name;
    int number;
    Rgb skyTop, skyBottom;
    Rgb hillNear, hillFar;
    Rgb giantTop, giantBottom;
    Rgb accent;
    Rgb creature;
};

// clang-format off
const Palette kWorlds[] = {
    //     sky top / bottom                          hill near / far
    //     giant top / bottom                        accent, creature
    {"sky", 1, {0.30f, 0.52f, 0.95f}, {0.98f, 0.78f, 0.86f}, {0.42f, 0.74f, 0.46f}, {0.72f, 0.80f, 0.98f},
               {0.62f, 0.56f, 0.80f}, {0.34f, 0.28f, 0.52f}, {1.00f, 0.35f, 0.45f}, {0.55f, 0.78f, 1.00f}},
    {"ice", 2, {0.08f, 0.16f, 0.42f}, {0.55f, 0.85f, 0.95f}, {0.86f, 0.94f, 1.00f}, {0.46f, 0.62f, 0.86f},
               {0.70f, 0.86f, 0.98f}, {0.30f, 0.44f, 0.70f}, {0.30f, 1.00f, 0.95f}, {0.80f, 0.92f, 1.00f}},
    {"lava", 3, {0.16f, 0.04f, 0.10f}, {0.95f, 0.42f, 0.18f}, {0.30f, 0.12f, 0.12f}, {0.62f, 0.22f, 0.16f},
                {0.42f, 0.30f, 0.30f}, {0.16f, 0.08f, 0.10f}, {1.00f, 0.70f, 0.15f}, {1.00f, 0.55f, 0.30f}},
};
// clang-format on

// ---------------------------------------------------------------- giants

struct GiantSize {
    const char* word;
    float height;  // top of the torso
    float width;
    float bottom;
};
// The torso spans the body box the game tests against; the head sits on top.
const GiantSize kGiantSizes[] = {
    {"small", 6.0f, 2.0f, 0.0f}, {"medium", 10.0f, 4.0f, -1.0f}, {"large", 14.5f, 6.0f, -2.5f}};

enum GiantIds : uint32_t { kGiantBodyTurn = 1, kGiantHeadTurn = 2 };

bool WriteGiant(const fs::path& bundle, const Palette& p, const GiantSize& s) {
    const std::string stem = std::string("giant_") + p.name + "_" + s.word;
    Model m(stem);
    const float w = s.width * 0.5f;
    const int root = m.Node("root", -1, 0, 0, 0);
    const int body = m.Node("body", root, 0, s.bottom, 0);
    const float torso = s.height - s.bottom;
    Shape legs, chest, arms;
    legs.Block(-w * 0.8f, 0, -w * 0.5f, -w * 0.15f, torso * 0.42f, w * 0.5f, p.giantBottom, p.giantBottom);
    legs.Block(w * 0.15f, 0, -w * 0.5f, w * 0.8f, torso * 0.42f, w * 0.5f, p.giantBottom, p.giantBottom);
    chest.Block(-w, torso * 0.4f, -w * 0.6f, w, torso, w * 0.6f, p.giantTop, p.giantBottom);
    arms.Block(-w * 1.5f, torso * 0.35f, -w * 0.3f, -w, torso * 0.95f, w * 0.3f, p.giantTop, p.giantBottom);
    arms.Block(w, torso * 0.35f, -w * 0.3f, w * 1.5f, torso * 0.95f, w * 0.3f, p.giantTop, p.giantBottom);
    m.Add(body, legs);
    m.Add(body, chest);
    m.Add(body, arms);
    // The head: a ball of radius 1.6 centred one unit above the torso, the
    // eye on its left (-x) side where the beam starts.
    const int head = m.Node("head", body, 0, torso + 1.0f, 0);
    Shape skull, eye;
    skull.Ball(0, 0, 0, 1.6f, 1.5f, 1.4f, p.giantTop, p.giantBottom);
    eye.Ball(-1.45f, 0.1f, 0, 0.35f, 0.35f, 0.5f, {1, 1, 1}, p.accent, 8, 4);
    m.Add(head, skull);
    m.Add(head, eye);
    m.Node("beam_origin_offset", root, -1.5f, s.height + 1.1f, 0);
    m.Animate(body, 2, kGiantBodyTurn);
    m.Animate(head, 2, kGiantHeadTurn);
    if (!m.Write(bundle / stem)) return false;

    Clips c;
    c.Add("giant_large_idle", 2.4f, {{kGiantBodyTurn, 0, {{0, -2}, {1.2f, 2}, {2.4f, -2}}}});
    // Looking up (the beam above the horizontal) at 0, down at 1.
    c.Add("giant_large_aim", 1.0f, {{kGiantHeadTurn, 0, {{0, -30}, {0.5f, 0}, {1.0f, 30}}}});
    return c.Write(bundle / (stem + "_defanim"));
}

// ---------------------------------------------------------------- beams

enum BeamIds : uint32_t { kBeamScale = 1 };

bool WriteBeam(const fs::path& bundle, bool firing) {
    const std::string stem = firing ? "giant_beam_01_fire" : "giant_beam_01_warning";
    Model m(stem);
    const int root = m.Node("beam", -1, 0, 0, 0);
    const float length = 60.0f;
    Shape beam;
    if (firing) {
        beam.Block(-0.8f, 0, -0.2f, 0.8f, length, 0.2f, {1.0f, 0.45f, 0.55f}, {1.0f, 0.2f, 0.35f});
        beam.Block(-0.35f, 0, 0.25f, 0.35f, length, 0.45f, {1, 1, 1}, {1.0f, 0.9f, 0.95f});
        beam.Ball(0, 0, 0.3f, 1.2f, 1.2f, 0.4f, {1, 1, 1}, {1.0f, 0.4f, 0.5f}, 10, 4);
    } else {
        // A dotted aiming line.
        for (float y = 0.0f; y < length; y += 2.0f)
            beam.Block(-0.12f, y, -0.05f, 0.12f, y + 1.2f, 0.05f, {1.0f, 0.35f, 0.35f}, {1.0f, 0.55f, 0.4f});
    }
    m.Add(root, beam);
    m.Animate(root, 4, kBeamScale);
    if (firing) {
        // Sparks race along the beam from its origin.
        Sparks sparks;
        sparks.rate = 60.0f;
        sparks.life = 0.7f;
        sparks.speed = 32.0f;
        sparks.size = 0.6f;
        sparks.gravity = 0.0f;
        sparks.polarRange = 0.06f;
        sparks.azimuthRange = 0.06f;
        sparks.from = {1, 1, 1};
        sparks.to = {1.0f, 0.35f, 0.5f};
        m.AddSparks(m.Node("sparks", -1, 0, 0, 0), sparks);
    }
    if (!m.Write(bundle / stem)) return false;
    Clips c;
    if (firing)
        c.Add("giant_beam_fire", 0.2f, {{kBeamScale, 0, {{0, 1.0f}, {0.1f, 1.25f}, {0.2f, 1.0f}}}});
    else
        c.Add("giant_beam_warning_anim", 0.4f, {{kBeamScale, 0, {{0, 0.6f}, {0.2f, 1.4f}, {0.4f, 0.6f}}}});
    return c.Write(bundle / (stem + "_defanim"));
}

bool WriteEruptor(const fs::path& bundle, const Palette& p) {
    const std::string stem = std::string("prop_eruptor_") + p.name;
    Model m(stem);
    const int root = m.Node("root", -1, 0, 0, 0);
    Shape vent;
    vent.Block(-1.6f, -0.4f, -1.0f, -0.7f, 0.5f, 1.0f, p.giantTop, p.giantBottom);
    vent.Block(0.7f, -0.4f, -1.0f, 1.6f, 0.5f, 1.0f, p.giantTop, p.giantBottom);
    vent.Block(-0.7f, -0.4f, -1.0f, 0.7f, 0.1f, 1.0f, p.accent, p.giantBottom);
    m.Add(root, vent);
    return m.Write(bundle / stem);
}

// ---------------------------------------------------------------- environment

enum EnvironmentIds : uint32_t { kGlowTurn = 1 };

bool WriteEnvironment(const fs::path& folder, const Palette& p, bool animated) {
    const cover::World& world = cover::kWorlds[p.number - 1];
    Model m("bg_camera_" + std::string(p.name));
    // The object follows the camera's eye: the sky hangs far in front of it.
    const int root = m.Node("bg_camera", -1, 0, 0, -1500);
    Shape sky;
    sky.Panel(-2400, -300, 2400, 1100, 0, p.skyTop, p.skyBottom);
    sky.Panel(-2400, -1100, 2400, -300, 0, p.skyBottom, p.hillFar);
    // Below the hills no eye sees it. The sky is drawn first by its bounds'
    // centre (sky, sun, moon and planet are not depth-tested): the cut sky keeps
    // the whole panel's bounds, or its centre rises past the moon's and the
    // sky paints over it.
    sky.KeepBounds();
    sky.CutBelow(cover::SkyHiddenBelow(world));
    m.Add(root, sky);
    const char* props[] = {"prop_sun", "prop_moon", "prop_planet"};
    for (int i = 0; i < 3; ++i) {
        const int node = m.Node(props[i], root, -500.0f + 450.0f * float(i), 520.0f - 60.0f * float(i), 10);
        Shape body;
        const Rgb light = i == 0 ? Rgb{1.0f, 0.95f, 0.6f} : (i == 1 ? Rgb{0.95f, 0.95f, 1.0f} : p.accent);
        body.Ball(0, 0, 0, 110, 110, 5, light, Blend(light, p.skyTop, 0.4f), 16, 8);
        m.Add(node, body);
    }
    const int glow = m.Node("glow", root, 0, -200, 20);
    Shape band;
    band.Panel(-2000, -60, 2000, 60, 0, Blend(p.accent, p.skyBottom, 0.5f), p.skyBottom);
    m.Add(glow, band);
    if (animated) m.Animate(glow, 2, kGlowTurn);
    if (!m.Write(folder / "bg_camera.bin")) return false;
    if (!animated) return true;
    Clips c;
    c.Add("anim", 12.0f, {{kGlowTurn, 0, {{0, -1.5f}, {6, 1.5f}, {12, -1.5f}}}});
    return c.Write(folder / "bg_camera_defanim.bin");
}

// ---------------------------------------------------------------- layers

enum LayerIds : uint32_t { kPropSway = 1 };

// A hill tile of layer n (1 nearest) deep enough behind the course that two
// tiles always cover the view (SceneryCover.h has its shape).
bool WriteLayer(const fs::path& bundle, const Palette& p, int n, bool animated) {
    char name[32];
    std::snprintf(name, sizeof name, "bg_layer_%02d", n);
    const std::string stem = std::string(name) + "_" + p.name;
    const float depth = cover::LayerDepth(n);
    const float width = cover::LayerWidth(n);
    Model m(stem);
    const int root = m.Node(name, -1, 0, 0, 0);
    m.Node("left_bounds", root, -width * 0.5f, 0, depth);
    m.Node("right_bounds", root, width * 0.5f, 0, depth);
    const float t = float(n - 1) / 6.0f;
    const Rgb top = Blend(p.hillNear, p.hillFar, t), bottom = Blend(top, p.skyTop, 0.35f);
    const float height = cover::LayerHeight(n);
    Shape hills;
    hills.Ridge(cover::LayerOutline(n), -200.0f, depth, top, bottom);
    // What the nearer hills always hide is not drawn.
    hills.CutBelow(cover::LayerHiddenBelow(cover::kWorlds[p.number - 1], n));
    m.Add(root, hills);
    const char* props[] = {"prop_tree", "prop_rock", "prop_tower"};
    for (int i = 0; i < 3; ++i) {
        const float x = -width * 0.3f + width * 0.3f * float(i);
        const int node = m.Node(props[i], root, x, height * 0.7f, depth + 1.0f);
        Shape prop;
        const float size = 4.0f + float(n) * 2.5f;
        if (i == 0) {
            prop.Block(-size * 0.1f, 0, -1, size * 0.1f, size, 1, bottom, bottom);
            prop.Ball(0, size * 1.2f, 0, size * 0.6f, size * 0.6f, 1, Blend(top, p.accent, 0.3f), top, 8, 4);
        } else if (i == 1) {
            prop.Ball(0, size * 0.3f, 0, size * 0.8f, size * 0.5f, 1, Blend(top, {1, 1, 1}, 0.2f), bottom, 8,
                      4);
        } else {
            prop.Block(-size * 0.2f, 0, -1, size * 0.2f, size * 2.0f, 1, Blend(top, p.accent, 0.5f), bottom);
        }
        m.Add(node, prop);
        if (animated && i == 0) m.Animate(node, 2, kPropSway);
    }
    if (!m.Write(bundle / stem)) return false;
    if (!animated) return true;
    Clips c;
    c.Add("anim", 4.0f, {{kPropSway, 0, {{0, -4}, {2, 4}, {4, -4}}}});
    return c.Write(bundle / (stem + "_defanim"));
}

// ---------------------------------------------------------------- creatures

enum CreatureIds : uint32_t { kSwimMove = 1, kSwimTurn = 2, kTailTurn = 3 };

struct Creature {
    const char* kind;
    float length;  // nose to tail along x
    float depth;   // z of the body and of its bounds
    float lift;    // body height above the object
};

const Creature kCreatures[] = {
    {"dolphin", 6.0f, -20.0f, 0.0f}, {"whale", 90.0f, -500.0f, 40.0f}, {"seahorse", 30.0f, -780.0f, 60.0f}};

bool WriteCreature(const fs::path& bundle, const Palette& p, const Creature& k) {
    const std::string stem = std::string(k.kind) + "_" + p.name;
    Model m(stem);
    const float half = k.length * 0.5f;
    const int root = m.Node("root", -1, 0, 0, 0);
    m.Node("left_bounds", root, -half, 0, k.depth);
    m.Node("right_bounds", root, half, 0, k.depth);
    const int body = m.Node("body", root, 0, k.lift, k.depth);
    const Rgb top = p.creature, bottom = Blend(p.creature, {1, 1, 1}, 0.5f);
    Shape shape, tail;
    const bool upright = std::strcmp(k.kind, "seahorse") == 0;
    if (upright) {
        shape.Ball(0, half * 0.3f, 0, half * 0.25f, half * 0.45f, half * 0.2f, top, bottom);
        shape.Ball(half * 0.2f, half * 0.85f, 0, half * 0.3f, half * 0.18f, half * 0.15f, top, bottom);
        tail.Ball(0, -half * 0.35f, 0, half * 0.1f, half * 0.35f, half * 0.1f, top, bottom);
    } else {
        shape.Ball(0, 0, 0, half, half * 0.32f, half * 0.3f, top, bottom, 12, 6);
        shape.Block(-half * 0.1f, half * 0.2f, -0.1f, half * 0.15f, half * 0.5f, 0.1f, top, top);  // fin
        tail.Block(-half * 1.35f, -half * 0.3f, -0.2f, -half * 0.9f, half * 0.3f, 0.2f, top, bottom);
    }
    m.Add(body, shape);
    const int tailNode = m.Node("tail", body, 0, 0, 0);
    m.Add(tailNode, tail);
    m.Animate(body, 0, kSwimMove);
    m.Animate(body, 2, kSwimTurn);
    m.Animate(tailNode, 2, kTailTurn);
    if (!m.Write(bundle / stem)) return false;

    const std::string clip = std::string(k.kind) + "_swim01";
    Clips c;
    if (std::strcmp(k.kind, "dolphin") == 0) {
        // One leap out of the water and back.
        c.Add(clip.c_str(), 2.5f,
              {{kSwimMove, 1, {{0, -12}, {1.25f, 8}, {2.5f, -12}}},
               {kSwimTurn, 0, {{0, 40}, {1.25f, 0}, {2.5f, -40}}},
               {kTailTurn, 0, {{0, -15}, {0.6f, 15}, {1.2f, -15}, {1.8f, 15}, {2.5f, -15}}}});
    } else {
        c.Add(clip.c_str(), 2.0f,
              {{kSwimMove, 1, {{0, k.lift}, {1.0f, k.lift + k.length * 0.05f}, {2.0f, k.lift}}},
               {kTailTurn, 0, {{0, -12}, {1.0f, 12}, {2.0f, -12}}}});
    }
    return c.Write(bundle / (stem + "_defanim"));
}

// Layers of each world and which of them animate (as the world table has
// them: every sky layer, the third ice layer, the sixth lava layer).
bool WriteWorld(const fs::path& bundle, const Palette& p) {
    bool ok = true;
    for (const GiantSize& size : kGiantSizes) ok = ok && WriteGiant(bundle, p, size);
    ok = ok && WriteEruptor(bundle, p);
    const bool animatedEnvironment = p.number != 1;
    char folder[32];
    std::snprintf(folder, sizeof folder, "environments/env_%02d", p.number);
    ok = ok && WriteEnvironment(bundle / folder, p, animatedEnvironment);
    ok = ok && WriteEnvironment(bundle / (std::string(folder) + "_low"), p, animatedEnvironment);
    const int layers = p.number == 2 ? 3 : 7;
    for (int n = 1; n <= layers; ++n) {
        const bool animated = p.number == 1 || (p.number == 2 && n == 3) || (p.number == 3 && n == 6);
        ok = ok && WriteLayer(bundle, p, n, animated);
    }
    for (const Creature& k : kCreatures) ok = ok && WriteCreature(bundle, p, k);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zovscenery <bundle folder>\n");
        return 1;
    }
    const fs::path bundle = argv[1];
    bool ok = WriteBeam(bundle, false) && WriteBeam(bundle, true);
    for (const Palette& p : kWorlds) ok = ok && WriteWorld(bundle, p);
    if (!ok) std::fprintf(stderr, "zovscenery: writing the scenery failed\n");
    return ok ? 0 : 1;
}
