// zovunicorn: writes the unicorn's models, its animation data and the game's
// camera models.
//
//   zovunicorn <bundle folder>
//
// Writes, under the bundle folder:
//   characters/unicorn/<part>_<look>   body, horn, trail, mane in the looks
//                                      camp, metal and crystal, and
//                                      wings_crystal (model containers)
//   characters/animation/unicorn_animation_defanim.bin
//                                      every clip the unicorn plays
//   effects/trails/trail_01/trail_01_customisation_defanim.bin
//                                      the store preview's trail sway ("anim")
//   game_camera, menu_camera           a camera each (side view of the run,
//                                      three-quarter view of the menu)
//   menu_camera_animation(_defanim)    the menu camera's moving node and its
//                                      clips intro, anim, transition and
//                                      menu_camera_pan_up
//   ui_camera, ui/cameras/ui_camera.bin, ui/cameras/customisation_camera.bin
//                                      the UI camera (front view of z = 0)
//                                      and the store preview's camera
//   trail_particles_<look>             the trail parts' particles: a stream
//                                      of sparks in the look's hair colours
//   <effect model>(_defanim)           every model of the effect table but
//                                      score_lightning (zovprops), camp
//                                      and metal: a burst of coloured rays
//                                      with the clips anim, intro, loop and
//                                      outro, and (but for the UI's effects)
//                                      a particle system of sparks with its
//                                      emitter
//
// Every part model carries the same skeleton (root, body, head, four legs,
// mane, tail, wings, horn, "ribbon_tail01", "particle_locator") with the same
// animatable ids, so one clip moves all five parts together; each part puts
// its shapes on its own nodes. Shapes are low-poly solids with vertex colours
// shaded from a light top to a deeper underside and darker on the far side,
// drawn with the default shaders. The unicorn faces +x, stands on y = 0 and
// is about 2.6 units tall. Everything is deterministic.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ContentModel.h"
#include "EffectDefinition.h"

namespace fs = std::filesystem;

namespace {

using namespace content;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// ---------------------------------------------------------------- skeleton

// Animatable ids shared by every part model and the clips.
enum AnimId : uint32_t {
    kBodyMove = 1,
    kBodyTurn,
    kHeadMove,
    kHeadTurn,
    kLegTurn0,  // .. kLegTurn0 + 3: front near, front far, back near, back far
    kManeTurn = 9,
    kTailTurn,
    kWingTurn,
    kHornScale,
    kLegMove0 = 20,  // .. + 3
    kManeMove = 24,
    kTailMove,
    kWingMove,
    kHornMove,
    kBlink = 30,  // the eyelids' morph weight (component 1); no morph in models without lids
};

enum Node {
    kRoot,
    kBody,
    kHead,
    kLeg0,
    kMane = kLeg0 + 4,
    kTail,
    kWing,
    kHorn,
    kRibbonTail,
    kParticleLocator
};

struct Joint {
    const char* name;
    int parent;
    float x, y, z;      // offset from the parent
    uint32_t moveId;    // 0: a static node
    uint32_t turnType;  // animatable type of the second animatable
    uint32_t turnId;
    float restAngle;  // degrees about z
};

const float kBodyHeight = 1.45f;
const Joint kJoints[] = {
    {"root", -1, 0, 0, 0, 0, 0, 0, 0},
    {"body", kRoot, 0, kBodyHeight, 0, kBodyMove, 2, kBodyTurn, 0},
    {"head", kBody, 0.95f, 0.6f, 0, kHeadMove, 2, kHeadTurn, 0},
    {"leg_front_near", kBody, 0.6f, -0.3f, 0.22f, kLegMove0 + 0, 2, kLegTurn0 + 0, 0},
    {"leg_front_far", kBody, 0.55f, -0.3f, -0.22f, kLegMove0 + 1, 2, kLegTurn0 + 1, 0},
    {"leg_back_near", kBody, -0.6f, -0.3f, 0.22f, kLegMove0 + 2, 2, kLegTurn0 + 2, 0},
    {"leg_back_far", kBody, -0.65f, -0.3f, -0.22f, kLegMove0 + 3, 2, kLegTurn0 + 3, 0},
    {"mane", kHead, -0.3f, 0.2f, 0, kManeMove, 2, kManeTurn, 0},
    {"tail", kBody, -1.05f, 0.25f, 0, kTailMove, 2, kTailTurn, 20},
    {"wings", kBody, 0.15f, 0.4f, 0.3f, kWingMove, 2, kWingTurn, 70},
    {"horn", kHead, 0.3f, 0.38f, 0, kHornMove, 4, kHornScale, 0},
    {"ribbon_tail01", kBody, -1.2f, 0.05f, 0, 0, 0, 0, 0},
    {"particle_locator", kHead, 0.45f, 0.05f, 0, 0, 0, 0, 0},
};

void AddSkeleton(GryContainerWriter& w) {
    for (size_t i = 0; i < std::size(kJoints); ++i) {
        const Joint& j = kJoints[i];
        float local[16];
        std::memcpy(local, kIdentity, sizeof local);
        local[12] = j.x;
        local[13] = j.y;
        local[14] = j.z;
        w.AddNode(j.name, j.parent, local);
    }
    // Per node, outermost first: the offset, then the turn (or scale).
    for (size_t i = 0; i < std::size(kJoints); ++i) {
        const Joint& j = kJoints[i];
        if (!j.moveId) continue;
        GryContainerWriter::AnimatableDesc move;
        move.type = 0;
        move.name = std::string(j.name) + "_move";
        move.id = j.moveId;
        move.indices = {int16_t(i)};
        move.rest[0] = j.x;
        move.rest[1] = j.y;
        move.rest[2] = j.z;
        w.AddAnimatable(move);
        GryContainerWriter::AnimatableDesc turn;
        turn.type = j.turnType;
        turn.name = std::string(j.name) + "_turn";
        turn.id = j.turnId;
        turn.indices = {int16_t(i)};
        if (j.turnType == 4) {
            turn.rest[0] = turn.rest[1] = turn.rest[2] = 1.0f;
        } else {
            turn.rest[0] = j.restAngle;  // about z
        }
        w.AddAnimatable(turn);
    }
}

// ---------------------------------------------------------------- looks

struct Look {
    const char* name;
    Rgb coatTop, coatBottom;
    Rgb hoof;
    Rgb hornBase, hornTip;
    Rgb hair[6];  // mane and tail locks, front to back
    Rgb eye;
};

const Look kLooks[] = {
    {"camp",
     {1.00f, 0.98f, 1.00f},
     {0.82f, 0.76f, 0.98f},
     {0.98f, 0.78f, 0.30f},
     {1.00f, 0.86f, 0.35f},
     {1.00f, 1.00f, 0.85f},
     {{0.98f, 0.30f, 0.42f},
      {1.00f, 0.60f, 0.25f},
      {1.00f, 0.88f, 0.30f},
      {0.40f, 0.85f, 0.45f},
      {0.30f, 0.62f, 1.00f},
      {0.66f, 0.42f, 0.98f}},
     {0.18f, 0.10f, 0.32f}},
    {"metal",
     {0.62f, 0.68f, 0.78f},
     {0.26f, 0.29f, 0.38f},
     {0.20f, 0.22f, 0.28f},
     {0.80f, 0.84f, 0.90f},
     {0.40f, 0.95f, 1.00f},
     {{0.10f, 0.85f, 1.00f},
      {0.12f, 0.60f, 0.95f},
      {0.20f, 0.40f, 0.85f},
      {0.10f, 0.85f, 1.00f},
      {0.12f, 0.60f, 0.95f},
      {0.20f, 0.40f, 0.85f}},
     {0.95f, 0.25f, 0.20f}},
    {"crystal",
     {0.86f, 0.96f, 1.00f},
     {0.58f, 0.72f, 0.98f},
     {0.70f, 0.85f, 1.00f},
     {0.95f, 0.70f, 0.95f},
     {1.00f, 1.00f, 1.00f},
     {{0.85f, 0.70f, 1.00f},
      {0.70f, 0.85f, 1.00f},
      {0.95f, 0.80f, 0.95f},
      {0.80f, 0.95f, 1.00f},
      {0.85f, 0.70f, 1.00f},
      {0.95f, 0.95f, 1.00f}},
     {0.25f, 0.20f, 0.55f}},
};

// One model: the skeleton, and for each node the shapes the builder gives.
// Eyelids on the head in the coat's colour: folded away above the eyes in
// the mesh, shut over them by a morph target whose weight the clips' kBlink
// track drives.
void AddEyelids(GryContainerWriter& w, const std::string& stem, int material, Rgb coat) {
    Shape open, shut;
    for (float side : {1.0f, -1.0f}) {
        open.Ellipsoid(0.16f, 0.14f, 0.25f * side, 0.02f, 0.005f, 0.01f, coat, coat, 6, 4);
        shut.Ellipsoid(0.16f, 0.06f, 0.245f * side, 0.085f, 0.095f, 0.04f, coat, coat, 6, 4);
    }
    const std::string name = stem + "_eyelids";
    GryContainerWriter::MeshDesc base = open.Build(name);
    const GryContainerWriter::MeshDesc closed = shut.Build(name + "_shut");
    // The target holds what shutting adds to each position.
    GryContainerWriter::MeshDesc target;
    target.name = name + "_shut";
    target.vertexCount = base.vertexCount;
    target.indices = base.indices;
    target.primitiveCount = base.primitiveCount;
    target.streams.push_back({0, 2, 0, 0, 12});
    target.vertexData.resize(size_t(base.vertexCount) * 12);
    for (uint32_t v = 0; v < base.vertexCount; ++v) {
        float from[3], to[3];
        std::memcpy(from, &base.vertexData[v * 16], 12);
        std::memcpy(to, &closed.vertexData[v * 16], 12);
        for (int k = 0; k < 3; ++k) to[k] -= from[k];
        std::memcpy(&target.vertexData[v * 12], to, 12);
    }
    // The drawn lids move between both shapes: the sphere holds the two.
    {
        const float* a = base.sphere;
        const float* b = closed.sphere;
        const float d = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                                  (b[2] - a[2]) * (b[2] - a[2]));
        if (d + a[3] <= b[3]) {
            std::memcpy(base.sphere, b, sizeof base.sphere);
        } else if (d + b[3] > a[3]) {
            const float radius = (d + a[3] + b[3]) * 0.5f;
            const float t = d > 0.0f ? (radius - a[3]) / d : 0.0f;
            for (int k = 0; k < 3; ++k) base.sphere[k] = a[k] + (b[k] - a[k]) * t;
            base.sphere[3] = radius;
        }
    }
    const int baseMesh = w.AddMesh(base);
    w.AddPart(name, baseMesh, material, kHead);
    w.AddMorph(name + "_blink", 0, {baseMesh}, {w.AddMesh(target)}, {0, 0});
    GryContainerWriter::AnimatableDesc weights;
    weights.type = 9;
    weights.name = name + "_blink";
    weights.id = kBlink;
    weights.indices = {0};
    w.AddAnimatable(weights);
}

bool WriteModel(const fs::path& path, const std::string& stem,
                const std::vector<std::pair<int, Shape>>& shapes, const Rgb* eyelids = nullptr) {
    GryContainerWriter w;
    AddSkeleton(w);
    const int material = w.AddMaterial(VertexColourMaterial(stem + "_colour"));
    for (size_t i = 0; i < shapes.size(); ++i) {
        if (shapes[i].second.Empty()) continue;
        const std::string name = stem + "_" + kJoints[shapes[i].first].name + std::to_string(i);
        const int mesh = w.AddMesh(shapes[i].second.Build(name));
        w.AddPart(name, mesh, material, shapes[i].first);
    }
    if (eyelids) {
        AddEyelids(w, stem, material, *eyelids);
    } else {
        // The clips drive the lids of every part model they play on: a part
        // without lids takes the track on a weight that moves nothing.
        GryContainerWriter::AnimatableDesc weights;
        weights.type = 9;
        weights.name = stem + "_blink";
        weights.id = kBlink;
        w.AddAnimatable(weights);
    }
    fs::create_directories(path.parent_path());
    if (!w.WriteFile(path.string())) {
        std::fprintf(stderr, "zovunicorn: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

std::vector<std::pair<int, Shape>> Body(const Look& l) {
    std::vector<std::pair<int, Shape>> shapes;
    Shape body;
    body.Ellipsoid(0, 0, 0, 1.1f, 0.55f, 0.42f, l.coatTop, l.coatBottom, 12, 7);
    // The neck, leaning forward to the head.
    body.Ellipsoid(0.72f, 0.38f, 0, 0.32f, 0.45f, 0.26f, l.coatTop, l.coatBottom, 8, 5);
    shapes.push_back({kBody, body});
    Shape head;
    head.Ellipsoid(0.05f, 0, 0, 0.42f, 0.28f, 0.26f, l.coatTop, l.coatBottom, 10, 6);
    head.Ellipsoid(0.38f, -0.1f, 0, 0.22f, 0.17f, 0.2f, l.coatTop, Blend(l.coatBottom, l.hoof, 0.3f), 8, 5);
    head.Ellipsoid(0.16f, 0.06f, 0.24f, 0.07f, 0.08f, 0.03f, l.eye, l.eye, 6, 4);
    head.Ellipsoid(0.16f, 0.06f, -0.24f, 0.07f, 0.08f, 0.03f, l.eye, l.eye, 6, 4);
    head.Ellipsoid(0.18f, 0.09f, 0.27f, 0.025f, 0.025f, 0.01f, {1, 1, 1}, {1, 1, 1}, 4, 3);
    head.Cone(-0.12f, 0.22f, 0.12f, -0.3f, 0.95f, 0.22f, 0.07f, l.coatBottom, l.coatTop, 6);
    shapes.push_back({kHead, head});
    for (int leg = 0; leg < 4; ++leg) {
        Shape b;
        b.Block(-0.1f, -1.0f, -0.09f, 0.1f, 0.05f, 0.09f, l.coatTop, l.coatBottom, 0.75f);
        b.Block(-0.12f, -1.3f, -0.11f, 0.12f, -1.0f, 0.11f, l.hoof, Blend(l.hoof, {0, 0, 0}, 0.35f), 0.75f);
        shapes.push_back({kLeg0 + leg, b});
    }
    return shapes;
}

std::vector<std::pair<int, Shape>> Horn(const Look& l) {
    Shape b;
    b.Cone(0, 0, 0, 0.45f, 0.89f, 0.75f, 0.1f, l.hornBase, l.hornTip, 10);
    // A spiral band half way up.
    b.Ellipsoid(0.13f, 0.26f, 0, 0.08f, 0.04f, 0.08f, l.hornTip, l.hornBase, 8, 3);
    return {{kHorn, b}};
}

std::vector<std::pair<int, Shape>> Mane(const Look& l) {
    Shape b;
    // Locks from the forelock down the back of the neck.
    for (int i = 0; i < 6; ++i) {
        const float t = float(i) / 5.0f;
        const float x = 0.35f - 0.55f * t, y = 0.05f - 0.55f * t;
        b.Ellipsoid(x, y, 0, 0.2f, 0.13f, 0.2f, l.hair[i], Blend(l.hair[i], {0, 0, 0}, 0.25f), 8, 4);
    }
    return {{kMane, b}};
}

std::vector<std::pair<int, Shape>> Tail(const Look& l) {
    Shape b;
    for (int i = 0; i < 6; ++i) {
        const float t = float(i) / 5.0f;
        b.Ellipsoid(-0.15f - 0.3f * t, -0.1f - 0.25f * t * t, 0, 0.22f - 0.08f * t, 0.12f, 0.16f, l.hair[i],
                    Blend(l.hair[i], {0, 0, 0}, 0.25f), 8, 4);
    }
    return {{kTail, b}};
}

std::vector<std::pair<int, Shape>> Wings(const Look& l) {
    Shape b;
    // A feathered fan reaching up; the node lays it back along the body
    // until the wings unfold.
    std::vector<std::pair<float, float>> rim;
    for (int i = 0; i <= 8; ++i) {
        const float a = kPi * (0.15f + 0.7f * float(i) / 8.0f);
        const float r = i % 2 ? 0.85f : 1.05f;
        rim.push_back({-std::cos(a) * r, std::sin(a) * r});
    }
    b.Fan(rim, 0.0f, l.coatTop, l.hair[1]);
    return {{kWing, b}};
}

// ---------------------------------------------------------------- clips

// The tracks of one clip, as its body adds them.
struct ClipBuilder {
    std::vector<Clips::Track> tracks;

    // Keys of one component of an animatable, times relative to the clip.
    void Keys(uint32_t id, int8_t component, std::vector<std::pair<float, float>> keys) {
        tracks.push_back({id, component, std::move(keys)});
    }
    // The eyelids shut and open again in 0.16 s from `at`.
    void Blink(float at, float length) {
        Keys(kBlink, 1, {{0, 0}, {at, 0}, {at + 0.07f, 1}, {at + 0.16f, 0}, {length, 0}});
    }
    void Legs(const float (&angles)[4][3], float length) {
        for (int leg = 0; leg < 4; ++leg)
            Keys(kLegTurn0 + uint32_t(leg), 0,
                 {{0.0f, angles[leg][0]}, {length * 0.5f, angles[leg][1]}, {length, angles[leg][2]}});
    }
};

// A clip on the file's time line after the previous one.
template <class F>
void Clip(Clips& clips, const char* name, float length, F&& body) {
    ClipBuilder c;
    body(c, length);
    clips.Add(name, length, c.tracks);
}

bool WriteAnimations(const fs::path& path) {
    Clips w;
    const float h = kBodyHeight;
    auto gallop = [&](const char* name, float length, float lift, float swing) {
        Clip(w, name, length, [&](ClipBuilder& c, float L) {
            c.Keys(kBodyMove, 1,
                   {{0, h}, {L * 0.25f, h + lift}, {L * 0.5f, h}, {L * 0.75f, h + lift}, {L, h}});
            c.Keys(kBodyTurn, 0, {{0, 0}, {L * 0.25f, 4}, {L * 0.5f, 0}, {L * 0.75f, -4}, {L, 0}});
            c.Keys(kHeadTurn, 0, {{0, 0}, {L * 0.25f, -6}, {L * 0.5f, 0}, {L * 0.75f, 6}, {L, 0}});
            const float legs[4][3] = {{swing, -swing, swing},
                                      {swing * 0.7f, -swing, swing * 0.7f},
                                      {-swing, swing, -swing},
                                      {-swing * 0.7f, swing, -swing * 0.7f}};
            c.Legs(legs, L);
        });
    };
    gallop("gallop01", 0.5f, 0.15f, 35.0f);
    gallop("gallop02", 0.4f, 0.2f, 45.0f);
    Clip(w, "idle01", 2.0f, [&](ClipBuilder& c, float L) {
        c.Keys(kBodyMove, 1, {{0, h}, {L * 0.5f, h + 0.04f}, {L, h}});
        c.Keys(kHeadTurn, 0, {{0, 0}, {L * 0.4f, -10}, {L, 0}});
        c.Blink(1.3f, L);
    });
    Clip(w, "idle02", 1.6f, [&](ClipBuilder& c, float L) {
        c.Keys(kHeadTurn, 0, {{0, 0}, {L * 0.3f, 15}, {L * 0.6f, -5}, {L, 0}});
        c.Keys(kLegTurn0, 0, {{0, 0}, {L * 0.4f, 40}, {L, 0}});
        c.Blink(0.4f, L);
    });
    Clip(w, "rearIntro01", 1.0f, [&](ClipBuilder& c, float L) {
        c.Keys(kBodyTurn, 0, {{0, 0}, {L, 35}});
        c.Keys(kBodyMove, 1, {{0, h}, {L, h + 0.45f}});
        const float legs[4][3] = {{0, 40, 60}, {0, 30, 55}, {0, -5, -10}, {0, -5, -10}};
        c.Legs(legs, L);
    });
    Clip(w, "rearLoop01", 0.6f, [&](ClipBuilder& c, float L) {
        c.Keys(kBodyTurn, 0, {{0, 35}, {L * 0.5f, 38}, {L, 35}});
        c.Keys(kBodyMove, 1, {{0, h + 0.45f}, {L, h + 0.45f}});
        const float legs[4][3] = {{60, 40, 60}, {55, 70, 55}, {-10, -10, -10}, {-10, -10, -10}};
        c.Legs(legs, L);
    });
    auto pose = [&](const char* name, float length, float turn, float wobble, float front, float back,
                    float head) {
        Clip(w, name, length, [&](ClipBuilder& c, float L) {
            c.Keys(kBodyTurn, 0, {{0, turn}, {L * 0.5f, turn + wobble}, {L, turn}});
            c.Keys(kHeadTurn, 0, {{0, head}, {L, head}});
            const float legs[4][3] = {{front, front - wobble * 3, front},
                                      {front * 0.8f, front, front * 0.8f},
                                      {back, back + wobble * 3, back},
                                      {back * 0.8f, back, back * 0.8f}};
            c.Legs(legs, L);
        });
    };
    pose("dive01", 0.8f, -15, -3, 45, -45, -8);
    pose("glide01", 1.0f, -5, 2, 60, -60, 0);
    pose("flying01", 0.6f, 10, 3, 60, -40, 5);
    pose("dash01", 0.3f, -8, 1, 80, -80, -10);
    Clip(w, "jump01", 0.6f, [&](ClipBuilder& c, float L) {
        c.Keys(kBodyTurn, 0, {{0, 0}, {L * 0.4f, 20}, {L, 5}});
        const float legs[4][3] = {{0, 70, 55}, {0, 60, 50}, {0, -50, -30}, {0, -45, -25}};
        c.Legs(legs, L);
    });
    Clip(w, "flipbookMane01", 1.0f, [&](ClipBuilder& c, float L) {
        c.Keys(kManeTurn, 0, {{0, 0}, {L * 0.5f, 8}, {L, 0}});
    });
    Clip(w, "maneTail01", 0.8f, [&](ClipBuilder& c, float L) {
        c.Keys(kTailTurn, 0, {{0, 20}, {L * 0.5f, 35}, {L, 20}});
    });
    Clip(w, "unfolded_wings", 0.5f, [&](ClipBuilder& c, float L) {
        c.Keys(kWingTurn, 0, {{0, 0}, {L * 0.5f, 40}, {L, 0}});
    });
    Clip(w, "animated_special", 1.2f, [&](ClipBuilder& c, float L) {
        for (int8_t k = 0; k < 3; ++k) c.Keys(kHornScale, k, {{0, 1}, {L * 0.5f, 1.15f}, {L, 1}});
    });
    return w.Write(path);
}

// The store preview's trail: the tail part alone, swaying on "anim".
bool WriteTrailPreviewAnimation(const fs::path& path) {
    Clips w;
    Clip(w, "anim", 1.0f, [&](ClipBuilder& c, float L) {
        c.Keys(kTailTurn, 0, {{0, 20}, {L * 0.5f, 38}, {L, 20}});
    });
    return w.Write(path);
}

// ---------------------------------------------------------------- cameras

// A model holding one camera on a node at the eye, turned by yaw (about y)
// and pitch (about x), degrees; it looks along the node's -z.
bool WriteCamera(const fs::path& path, float x, float y, float z, float yaw, float pitch, float fov) {
    const float cy = std::cos(yaw * kPi / 180), sy = std::sin(yaw * kPi / 180);
    const float cp = std::cos(pitch * kPi / 180), sp = std::sin(pitch * kPi / 180);
    // Row vectors: pitch, then yaw, then the eye.
    const float m[16] = {cy, 0, -sy, 0, sy * sp, cp, cy * sp, 0, sy * cp, -sp, cy * cp, 0, x, y, z, 1};
    GryContainerWriter w;
    const int node = w.AddNode("camera", -1, m);
    // Far enough for the environment's sky, which hangs 1500 units in front
    // of the eye.
    w.AddCamera(node, fov, 5.0f, 4000.0f);
    return w.WriteFile(path.string());
}

// The menu camera's moving node: its clips move it about the menu unicorn.
bool WriteMenuCameraAnimation(const fs::path& bundle) {
    GryContainerWriter model;
    model.AddNode("camera_offset", -1, kIdentity);
    GryContainerWriter::AnimatableDesc move;
    move.type = 0;
    move.name = "camera_offset_move";
    move.id = 1;
    move.indices = {0};
    model.AddAnimatable(move);
    if (!model.WriteFile((bundle / "menu_camera_animation").string())) return false;
    Clips w;
    auto path = [&](const char* name, float length, std::vector<std::array<float, 4>> keys) {
        Clip(w, name, length, [&](ClipBuilder& c, float) {
            for (int8_t k = 0; k < 3; ++k) {
                std::vector<std::pair<float, float>> component;
                for (const auto& key : keys) component.push_back({key[0], key[1 + k]});
                c.Keys(1, k, component);
            }
        });
    };
    path("intro", 2.0f, {{0, -3, 2, 8}, {2.0f, 0, 0, 0}});
    path("anim", 6.0f, {{0, 0, 0, 0}, {3.0f, 0.6f, 0.2f, -0.5f}, {6.0f, 0, 0, 0}});
    path("transition", 1.5f, {{0, 0, 0, 0}, {1.5f, 4, -0.5f, 10}});
    // Up to the world-change planets, which hang out of the menu's view.
    path("menu_camera_pan_up", 1.0f, {{0, 0, 0, 0}, {1.0f, 0, 11, 0}});
    return w.Write(bundle / "menu_camera_animation_defanim");
}

// ---------------------------------------------------------------- effects

// The sparks an effect throws out: pickups sparkle, smashes and deaths burst
// wide and fast, landings and jumps kick up a low puff, dashes stream back
// from the unicorn. The effects drawn for the UI throw none.
bool EffectSparks(int id, bool metal, Rgb tint, Sparks& s) {
    const EffectDefinition& effect = GetEffectDefinition(id);
    if (effect.uiCamera) return false;
    s.from = Blend({1, 1, 1}, tint, 0.6f);
    s.to = tint;
    switch (id) {
        case 0:   // death explosion
        case 30:  // rainbow saviour death
            s.count = 48, s.speed = 11, s.size = 0.8f, s.life = 0.9f;
            break;
        case 1:  // falling death: up and out of the pit
            s.count = 32, s.speed = 9, s.azimuthRange = 0.8f, s.life = 0.8f;
            break;
        case 4:
        case 5:
        case 6:
        case 7:  // jumps: a puff down and to the sides
            s.count = id % 2 ? 14 : 10, s.speed = 4, s.azimuth = kPi, s.azimuthRange = 1.3f, s.gravity = 2;
            break;
        case 8:  // landing: dust thrown up and sideways
            s.count = 16, s.speed = 5, s.azimuthRange = 1.4f, s.size = 0.5f, s.life = 0.45f;
            break;
        case 9:
        case 10:
        case 21:
        case 32:
        case 33:  // dashes: a stream of streaks left behind
            s.count = id == 10 ? 40 : 24, s.speed = 12, s.azimuth = -kPi / 2, s.azimuthRange = 0.35f;
            s.gravity = 0, s.life = 0.5f;
            break;
        case 13:
        case 14:
        case 15:  // smashed stars, barriers and cave mouths
            s.count = 36, s.speed = 10, s.size = 0.75f, s.life = 0.8f;
            s.from = {1.0f, 0.95f, 0.6f};
            break;
        case 16:
        case 17:
        case 18:  // dashed-through giants, by size
            s.count = 30 + 10 * (id - 16), s.speed = 9 + 2.0f * float(id - 16), s.size = 0.8f, s.life = 0.9f;
            break;
        case 19:  // pickups: a ring of sparkles
            s.count = 18, s.speed = 5, s.size = 0.7f, s.life = 0.55f, s.gravity = -2;
            s.from = {1, 1, 1}, s.to = metal ? Rgb{0.4f, 0.9f, 1.0f} : Rgb{0.45f, 0.75f, 1.0f};
            break;
        default:
            s.count = 14, s.speed = 5;
            break;
    }
    return true;
}

// A burst of rays in the x-y plane on one node that the clips scale and turn,
// and the sparks from a node of their own that the clips leave alone.
bool WriteEffect(const fs::path& bundle, const std::string& name, int id, bool metal) {
    static const Rgb kCamp[] = {{1.0f, 0.35f, 0.45f}, {1.0f, 0.7f, 0.25f}, {1.0f, 0.95f, 0.4f},
                                {0.45f, 0.9f, 0.5f},  {0.35f, 0.7f, 1.0f}, {0.75f, 0.5f, 1.0f}};
    static const Rgb kMetal[] = {{0.2f, 0.9f, 1.0f}, {0.6f, 0.7f, 0.85f}, {0.3f, 0.5f, 1.0f}};
    const Rgb* palette = metal ? kMetal : kCamp;
    const int colours = metal ? 3 : 6;
    GryContainerWriter w;
    const int node = w.AddNode("effect", -1, kIdentity);
    GryContainerWriter::AnimatableDesc scale;
    scale.type = 4;
    scale.name = "effect_scale";
    scale.id = 1;
    scale.indices = {0};
    scale.rest[0] = scale.rest[1] = scale.rest[2] = 1.0f;
    w.AddAnimatable(scale);
    GryContainerWriter::AnimatableDesc turn;
    turn.type = 2;
    turn.name = "effect_turn";
    turn.id = 2;
    turn.indices = {0};
    w.AddAnimatable(turn);
    Shape b;
    const int rays = 5 + id % 4;
    const float reach = 0.8f + 0.1f * float(id % 5);
    for (int i = 0; i < rays; ++i) {
        const float a = 2.0f * kPi * (float(i) + 0.25f * float(id % 3)) / float(rays);
        const Rgb c = palette[(i + id) % colours];
        b.Cone(0, 0, 0.05f * float(i % 2), std::cos(a), std::sin(a), reach, 0.14f, {1, 1, 1}, c, 5);
    }
    b.Ellipsoid(0, 0, 0, 0.22f, 0.22f, 0.1f, {1, 1, 1}, palette[id % colours], 8, 4);
    const int material = w.AddMaterial(VertexColourMaterial(name + "_colour"));
    w.AddPart(name + "_burst", w.AddMesh(b.Build(name + "_burst")), material, node);
    Sparks sparks;
    if (EffectSparks(id, metal, palette[id % colours], sparks))
        AddSparks(w, name, w.AddNode("sparks", -1, kIdentity), sparks);
    if (!w.WriteFile((bundle / name).string())) return false;

    Clips a;
    auto clip = [&](const char* clipName, float length, std::vector<std::pair<float, float>> sizes,
                    float spin) {
        Clip(a, clipName, length, [&](ClipBuilder& c, float L) {
            for (int8_t k = 0; k < 3; ++k) {
                std::vector<std::pair<float, float>> keys;
                for (auto [at, v] : sizes) keys.push_back({at * L, v});
                c.Keys(1, k, keys);
            }
            c.Keys(2, 0, {{0, 0}, {L, spin}});
        });
    };
    clip("anim", 0.6f, {{0, 0.2f}, {0.4f, 1.3f}, {1, 1.0f}}, 90);
    clip("intro", 0.2f, {{0, 0.0f}, {1, 1.0f}}, 30);
    clip("loop", 0.5f, {{0, 1.0f}, {0.5f, 1.12f}, {1, 1.0f}}, 60);
    clip("outro", 0.3f, {{0, 1.0f}, {1, 0.0f}}, 45);
    return a.Write(bundle / (name + "_defanim"));
}

// The particles a trail part names ("trail_particles_<look>"): a steady
// stream of sparks in the look's hair colours, thrown back from the head of
// the ribbon so that they trail behind the running unicorn.
bool WriteTrailParticles(const fs::path& bundle, const Look& look) {
    const std::string name = std::string("trail_particles_") + look.name;
    GryContainerWriter w;
    Sparks s;
    s.rate = 30.0f;
    s.life = 0.7f;
    s.speed = 3.0f;
    s.size = 0.4f;
    s.gravity = -1.0f;
    s.azimuth = -kPi / 2;  // towards -x, behind the unicorn
    s.azimuthRange = 0.6f;
    s.from = look.hair[0];
    s.to = look.hair[4];
    AddSparks(w, name, w.AddNode("sparks", -1, kIdentity), s);
    return w.WriteFile((bundle / name).string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zovunicorn <bundle folder>\n");
        return 1;
    }
    const fs::path bundle = argv[1];
    const fs::path parts = bundle / "characters" / "unicorn";
    bool ok = true;
    for (const Look& look : kLooks) {
        const std::string name = look.name;
        ok = ok && WriteModel(parts / ("body_" + name), "body_" + name, Body(look), &look.coatTop);
        ok = ok && WriteModel(parts / ("horn_" + name), "horn_" + name, Horn(look));
        ok = ok && WriteModel(parts / ("mane_" + name), "mane_" + name, Mane(look));
        ok = ok && WriteModel(parts / ("trail_" + name), "trail_" + name, Tail(look));
        ok = ok && WriteTrailParticles(bundle, look);
    }
    ok = ok && WriteModel(parts / "wings_crystal", "wings_crystal", Wings(kLooks[2]));
    ok = ok && WriteAnimations(bundle / "characters" / "animation" / "unicorn_animation_defanim.bin");
    fs::create_directories(bundle / "effects" / "trails" / "trail_01");
    ok = ok && WriteTrailPreviewAnimation(bundle / "effects" / "trails" / "trail_01" /
                                          "trail_01_customisation_defanim.bin");
    // The run is seen from the side, 40 units back; the menu from the front left.
    ok = ok && WriteCamera(bundle / "game_camera", 0, 0, 40, 0, 0, 40);
    ok = ok && WriteCamera(bundle / "menu_camera", 5, 2.5f, 10, 25, -5, 45);
    ok = ok && WriteMenuCameraAnimation(bundle);
    // The UI camera looks at the plane z = 0 from the front; the store's
    // preview sees the unicorn from the front right.
    ok = ok && WriteCamera(bundle / "ui_camera", 0, 0, 40, 0, 0, 40);
    fs::create_directories(bundle / "ui" / "cameras");
    ok = ok && WriteCamera(bundle / "ui" / "cameras" / "ui_camera.bin", 0, 0, 40, 0, 0, 40);
    ok = ok && WriteCamera(bundle / "ui" / "cameras" / "customisation_camera.bin", 4, 2.2f, 8, 42, -6, 40);
    for (int id = 0; id < kEffectCount; ++id) {
        const EffectDefinition& effect = GetEffectDefinition(id);
        // The results' lightning has clips of its own (tools/zovprops.cpp).
        if (std::strcmp(effect.campModel, "score_lightning") == 0) continue;
        ok = ok && WriteEffect(bundle, effect.campModel, id, false);
        if (effect.metalModel && std::strcmp(effect.metalModel, effect.campModel) != 0)
            ok = ok && WriteEffect(bundle, effect.metalModel, id, true);
    }
    if (!ok) std::fprintf(stderr, "zovunicorn: writing the unicorn's files failed\n");
    return ok ? 0 : 1;
}
