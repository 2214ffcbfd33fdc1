// zovprops: writes the models of the course's level objects, of the main
// menu and of the screen transitions, with the animation data they play.
//
//   zovprops <bundle folder>
//
// Writes, under the bundle folder (each model beside "<model>_defanim"):
//   prop_star_<world>, prop_star_<world>_overhanging
//                         a bright five-pointed star over its sensors (the
//                         hanging one under a stalk); clips "anim", "smash"
//   prop_fairy            a fairy: parts named "body" and "wings", and the
//                         sponsor look "coffee"; clip "anim"
//   prop_crystal_blue, prop_premium_currency
//                         a blue cut gem that glows as it turns (a material
//                         animation); a larger pink gem in a gold ring;
//                         clip "anim"
//   prop_hoop_camp, prop_hoop_metal
//                         a hoop turned across the run; clips "anim", "out"
//   prop_barrier_camp, prop_barrier_metal
//                         a wall of stacked blocks 20 high; clips
//                         "loop_anim", "smash_anim" (the blocks fly apart)
//   coin_effect_trail     a coin flying to the currency counter; "anim"
//   main_menu_logo_<world>
//                         the game's name in block letters on a banner,
//                         turned to the menu camera; clips "anim" (drops in,
//                         then floats for 15 s) and "setup" (floats)
//   starry_sky            stars above the menu; clip "stary_sky_idle"
//   change_world_<world>  the world's planet with a "locator" node at its
//                         centre; clips "anim", "intro", "outro", "setup" at
//                         the origin and the world's own clip
//                         ("planet_sky_anim", "ice_world_anim",
//                         "lava_lava_world_anim"), which carries the planet
//                         to its place above the menu, out of view until
//                         the menu camera pans up
//   transition_<world>    a band of the world's clouds above the menu
//   tron_background       a glowing grid behind the boosts screen; "anim"
//   game_intro            a burst of rays; clip "anim"
//   death_transitions_in  a curtain of stars over the screen; clips
//                         "anim_intro" (in), "anim_outro" (out to the left),
//                         "anim_center_outro" (closes to the centre) and
//                         "anim" (in and out)
//   death_transitions_out a star that grows over the screen and goes; "anim"
//   score_lightning       lightning around the results score; clips "intro",
//                         "idle", "setup", and "anim", "loop", "outro" as an
//                         effect
//
// Transition models are seen through the UI camera (40 units back, 40
// degrees): at z = 0 the screen is about 52 x 29 units. Level objects are
// sized to their kinds' sensors. Everything is deterministic.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ContentModel.h"

namespace fs = std::filesystem;

namespace {

using namespace content;
using Outline = std::vector<std::pair<float, float>>;

const Rgb kWhite = {1, 1, 1};
const Rgb kRainbow[6] = {{1.00f, 0.32f, 0.42f}, {1.00f, 0.62f, 0.22f}, {1.00f, 0.90f, 0.30f},
                         {0.42f, 0.88f, 0.45f}, {0.32f, 0.66f, 1.00f}, {0.70f, 0.45f, 1.00f}};
const Rgb kSteel[3] = {{0.78f, 0.84f, 0.92f}, {0.42f, 0.48f, 0.60f}, {0.25f, 0.90f, 1.00f}};

Outline StarOutline(float outer, float inner, int points = 5) {
    Outline o;
    for (int i = 0; i < points * 2; ++i) {
        const float a = kPi * 0.5f + kPi * float(i) / float(points);
        const float r = i % 2 ? inner : outer;
        o.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return o;
}

Outline Circle(float rx, float ry, int count = 16) {
    Outline o;
    for (int i = 0; i < count; ++i) {
        const float a = 2.0f * kPi * float(i) / float(count);
        o.push_back({rx * std::cos(a), ry * std::sin(a)});
    }
    return o;
}

// A star with a darker rim behind it, so that it reads on any sky.
void AddStar(Shape& s, float cx, float cy, float z, float outer, Rgb centre, Rgb rim, Rgb outline) {
    s.Prism(cx, cy, StarOutline(outer * 1.12f, outer * 0.5f), z - 0.35f, z - 0.1f, outline, outline);
    s.Prism(cx, cy, StarOutline(outer, outer * 0.43f), z - 0.2f, z + 0.3f, centre, rim);
}

struct World {
    const char* name;
    Rgb starCentre, starRim, starOutline;
    Rgb planetLight, planetDark, planetRing;
    Rgb cloudTop, cloudBottom;
    float planetX, planetZ;  // the planet's place above the menu
    const char* planetClip;
};

// clang-format off
const World kWorlds[] = {
    {"sky",  {1.00f, 1.00f, 0.85f}, {1.00f, 0.82f, 0.20f}, {0.80f, 0.30f, 0.10f},
             {0.45f, 0.85f, 0.55f}, {0.20f, 0.40f, 0.85f}, {1.00f, 0.80f, 0.95f},
             {1.00f, 1.00f, 1.00f}, {0.85f, 0.80f, 0.98f}, -2.0f, -1.9f, "planet_sky_anim"},
    {"ice",  {1.00f, 1.00f, 1.00f}, {0.55f, 0.92f, 1.00f}, {0.15f, 0.35f, 0.80f},
             {0.90f, 0.97f, 1.00f}, {0.35f, 0.60f, 0.95f}, {0.55f, 1.00f, 0.95f},
             {0.95f, 0.99f, 1.00f}, {0.60f, 0.78f, 0.95f}, 3.7f, -4.4f, "ice_world_anim"},
    {"lava", {1.00f, 0.95f, 0.55f}, {1.00f, 0.45f, 0.10f}, {0.45f, 0.05f, 0.08f},
             {1.00f, 0.55f, 0.15f}, {0.40f, 0.08f, 0.10f}, {1.00f, 0.85f, 0.30f},
             {0.55f, 0.40f, 0.40f}, {0.25f, 0.10f, 0.12f}, 10.3f, -6.9f, "lava_lava_world_anim"},
};
// clang-format on

// Keys (time, value) at evenly spaced times over a clip of that length.
std::vector<std::pair<float, float>> Even(float length, std::initializer_list<float> values) {
    std::vector<std::pair<float, float>> keys;
    const float step = values.size() > 1 ? length / float(values.size() - 1) : 0.0f;
    float t = 0.0f;
    for (float v : values) {
        keys.push_back({t, v});
        t += step;
    }
    return keys;
}

// One scale track per axis.
std::vector<Clips::Track> Scale(uint32_t id, const std::vector<std::pair<float, float>>& keys) {
    return {{id, 0, keys}, {id, 1, keys}, {id, 2, keys}};
}

std::vector<Clips::Track> Join(std::vector<Clips::Track> a, const std::vector<Clips::Track>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool WriteBoth(Model& m, Clips& c, const fs::path& bundle, const std::string& stem) {
    return m.Write(bundle / stem) && c.Write(bundle / (stem + "_defanim"));
}

// ---------------------------------------------------------------- stars

enum StarIds : uint32_t { kStarTurn = 1, kStarScale = 2 };

// The star sits over its two sensor boxes: centred 0.375 right of the
// kind's offset, its points reaching the boxes' height.
bool WriteStar(const fs::path& bundle, const World& w, bool hanging) {
    const std::string stem = std::string("prop_star_") + w.name + (hanging ? "_overhanging" : "");
    const float cy = hanging ? -3.0f : 1.0f, outer = hanging ? 4.6f : 3.6f;
    Model m(stem, true);
    const int root = m.Node("root", -1, 0, 0, 0);
    if (hanging) {
        Shape stalk;
        for (int i = 0; i < 7; ++i)
            stalk.Ball(0.875f, cy + outer * 0.9f + 0.8f * float(i), -0.1f, 0.28f, 0.4f, 0.28f, w.starRim,
                       w.starOutline, 8, 4);
        m.Add(root, stalk);
    }
    const int star = m.Node("star", root, 0.875f, cy, 0);
    Shape body, glint;
    AddStar(body, 0, 0, 0, outer, w.starCentre, w.starRim, w.starOutline);
    glint.Ball(-outer * 0.12f, outer * 0.14f, 0.35f, outer * 0.1f, outer * 0.1f, 0.05f, kWhite, w.starCentre,
               8, 4);
    m.Add(star, body);
    m.Add(star, glint);
    m.Animate(star, 2, kStarTurn);
    m.Animate(star, 4, kStarScale);
    Clips c;
    c.Add("anim", 2.0f,
          Join({{kStarTurn, 0, Even(2.0f, {0, -7, 0, 7, 0})}}, Scale(kStarScale, Even(2.0f, {1, 1.06f, 1}))));
    c.Add("smash", 0.35f,
          Join({{kStarTurn, 0, Even(0.35f, {0, 60, 140})}}, Scale(kStarScale, Even(0.35f, {1, 1.45f, 0}))));
    return WriteBoth(m, c, bundle, stem);
}

// ---------------------------------------------------------------- pickups

enum FairyIds : uint32_t { kFairyMove = 1, kWingNear = 2, kWingFar = 3 };

bool WriteFairy(const fs::path& bundle) {
    const std::string stem = "prop_fairy";
    Model m(stem, true);
    const int root = m.Node("root", -1, 0, 0, 0);
    const int fairy = m.Node("fairy", root, 0, -0.6f, 0);
    const Rgb skin = {1.0f, 0.86f, 0.76f}, dress = {1.0f, 0.45f, 0.75f}, hair = {1.0f, 0.80f, 0.25f};
    Shape body;
    body.Ball(0, 1.55f, 0, 0.42f, 0.44f, 0.4f, skin, Blend(skin, dress, 0.3f), 10, 6);             // head
    body.Ball(-0.05f, 1.75f, -0.05f, 0.48f, 0.32f, 0.44f, hair, Blend(hair, {1, 0.4f, 0}, 0.4f));  // hair
    body.Ball(0.3f, 1.6f, 0.3f, 0.06f, 0.08f, 0.03f, {0.2f, 0.1f, 0.35f}, {0.2f, 0.1f, 0.35f}, 6, 3);
    body.Prism(0, 0.55f, Outline{{-0.2f, 0.6f}, {-0.7f, -0.55f}, {0.7f, -0.55f}, {0.2f, 0.6f}}, -0.35f, 0.35f,
               Blend(dress, kWhite, 0.35f), dress);                                       // dress
    body.Block(0.15f, 0.75f, -0.08f, 0.75f, 0.9f, 0.08f, skin, skin);                     // arm
    AddStar(body, 0.85f, 1.0f, 0.1f, 0.3f, kWhite, {1, 0.9f, 0.3f}, {0.9f, 0.5f, 0.1f});  // wand
    m.Add(fairy, body, "body");
    const Rgb wing = {0.80f, 0.95f, 1.00f};
    const int nearWing = m.Node("wing_near", fairy, -0.15f, 0.95f, 0.15f);
    const int farWing = m.Node("wing_far", fairy, -0.15f, 0.95f, -0.15f);
    Shape wings;
    wings.Prism(-0.45f, 0.6f,
                Outline{{0.45f, -0.6f},
                        {-0.05f, -0.3f},
                        {-0.55f, 0.4f},
                        {-0.45f, 0.9f},
                        {0.05f, 0.7f},
                        {0.45f, -0.2f},
                        {0.15f, -0.8f},
                        {-0.35f, -1.1f},
                        {-0.15f, -0.7f}},
                -0.03f, 0.03f, kWhite, wing);
    m.Add(nearWing, wings, "wings_near");
    m.Add(farWing, wings, "wings_far");
    // The sponsor look: a steaming cup in the fairy's place.
    Shape coffee;
    const Rgb cup = {0.98f, 0.96f, 0.92f}, brew = {0.45f, 0.26f, 0.14f};
    coffee.Prism(0, 0.55f, Outline{{-0.55f, 0.55f}, {-0.42f, -0.45f}, {0.42f, -0.45f}, {0.55f, 0.55f}}, -0.4f,
                 0.4f, kWhite, cup);
    coffee.Ball(0, 1.08f, 0, 0.5f, 0.06f, 0.36f, brew, brew, 10, 3);
    coffee.Ring(0.62f, 0.6f, 0, 0.22f, 0.07f, cup, Blend(cup, brew, 0.3f), 0.0f, 12, 5);
    coffee.Ball(0, 0.08f, 0, 0.8f, 0.08f, 0.55f, cup, Blend(cup, brew, 0.25f), 12, 3);  // saucer
    for (int i = 0; i < 3; ++i)
        coffee.Ball(-0.2f + 0.2f * float(i), 1.4f + 0.3f * float(i), 0, 0.16f, 0.2f, 0.1f, kWhite,
                    {0.85f, 0.85f, 0.9f}, 6, 3);
    m.Add(fairy, coffee, "coffee");
    // Sparkles around it, whichever look shows.
    Shape sparkles;
    AddStar(sparkles, -0.9f, 1.9f, 0.2f, 0.22f, kWhite, {1.0f, 0.85f, 0.95f}, {0.7f, 0.4f, 0.9f});
    AddStar(sparkles, 1.0f, 1.9f, 0.2f, 0.16f, kWhite, {0.8f, 0.95f, 1.0f}, {0.4f, 0.5f, 0.9f});
    AddStar(sparkles, -0.8f, 0.1f, 0.2f, 0.14f, kWhite, {1.0f, 0.95f, 0.7f}, {0.9f, 0.6f, 0.2f});
    m.Add(fairy, sparkles, "sparkles");
    m.Animate(fairy, 0, kFairyMove);
    m.Animate(nearWing, 2, kWingNear);
    m.Animate(farWing, 2, kWingFar);
    Clips c;
    c.Add("anim", 0.8f,
          {{kFairyMove, 1, Even(0.8f, {-0.6f, -0.3f, -0.6f})},
           {kWingNear, 1, Even(0.8f, {20, -40, 20, -40, 20})},
           {kWingFar, 1, Even(0.8f, {-20, 40, -20, 40, -20})}});
    return WriteBoth(m, c, bundle, stem);
}

enum GemIds : uint32_t { kGemTurn = 1, kGemScale = 2, kHaloTurn = 3, kGemGlow = 4 };

bool WriteCrystal(const fs::path& bundle) {
    const std::string stem = "prop_crystal_blue";
    Model m(stem, GlowMaterial(stem + "_colour", true));
    const int root = m.Node("root", -1, 0, 0, 0);
    const int gem = m.Node("gem", root, 0, 0.2f, 0);
    Shape body;
    body.Gem(0, 0, 0, 1.05f, 0.6f, 1.5f, {0.55f, 0.88f, 1.0f}, {0.05f, 0.22f, 0.75f});
    m.Add(gem, body);
    m.Animate(gem, 2, kGemTurn);
    m.Animate(gem, 4, kGemScale);
    // The gem glows up twice a turn, as it swells.
    m.AnimateGlow(kGemGlow, {0.35f, 0.6f, 1.0f});
    Clips c;
    c.Add("anim", 1.6f,
          Join({{kGemTurn, 1, Even(1.6f, {0, 180, 360})}, {kGemGlow, 4, Even(1.6f, {0, 0.6f, 0, 0.6f, 0})}},
               Scale(kGemScale, Even(1.6f, {1, 1.08f, 1, 1.08f, 1}))));
    return WriteBoth(m, c, bundle, stem);
}

bool WritePremium(const fs::path& bundle) {
    const std::string stem = "prop_premium_currency";
    Model m(stem, true);
    const int root = m.Node("root", -1, 0, 0, 0);
    const int gem = m.Node("gem", root, 0, 0.3f, 0);
    Shape body;
    body.Gem(0, 0, 0, 1.15f, 0.6f, 1.5f, {1.0f, 0.62f, 0.92f}, {0.62f, 0.05f, 0.45f}, 8);
    m.Add(gem, body);
    const int halo = m.Node("halo", root, 0, 0.1f, 0);
    Shape ring;
    ring.Ring(0, 0, 0, 1.75f, 0.12f, {1.0f, 0.95f, 0.55f}, {0.85f, 0.55f, 0.10f});
    for (int i = 0; i < 4; ++i) {
        const float a = kPi * 0.5f * float(i) + kPi * 0.25f;
        AddStar(ring, 1.75f * std::cos(a), 1.75f * std::sin(a), 0.15f, 0.3f, kWhite, {1.0f, 0.9f, 0.4f},
                {0.8f, 0.45f, 0.1f});
    }
    m.Add(halo, ring);
    m.Animate(gem, 2, kGemTurn);
    m.Animate(gem, 4, kGemScale);
    m.Animate(halo, 2, kHaloTurn);
    Clips c;
    c.Add("anim", 2.0f,
          Join({{kGemTurn, 1, Even(2.0f, {0, 180, 360})}, {kHaloTurn, 0, Even(2.0f, {0, -180, -360})}},
               Scale(kGemScale, Even(2.0f, {1, 1.12f, 1, 1.12f, 1}))));
    return WriteBoth(m, c, bundle, stem);
}

enum HoopIds : uint32_t { kHoopTurn = 1, kHoopScale = 2 };

// A hoop across the run, centred between its two sensor circles.
bool WriteHoop(const fs::path& bundle, bool metal) {
    const std::string stem = metal ? "prop_hoop_metal" : "prop_hoop_camp";
    Model m(stem, true);
    const int root = m.Node("root", -1, 0, 0, 0);
    const int hoop = m.Node("hoop", root, 0.5f, 0.75f, 0);
    Shape rings;
    const float yaw = 62.0f;
    if (metal) {
        rings.Ring(0, 0, 0, 2.35f, 0.22f, kSteel[0], kSteel[1], yaw, 28, 6);
        rings.Ring(0, 0, 0, 2.05f, 0.08f, kWhite, kSteel[2], yaw, 28, 4);
    } else {
        for (int k = 0; k < 6; ++k)
            rings.Ring(0, 0, 0, 2.0f + 0.11f * float(k), 0.075f, Blend(kRainbow[5 - k], kWhite, 0.3f),
                       kRainbow[5 - k], yaw, 28, 4);
    }
    m.Add(hoop, rings);
    m.Animate(hoop, 2, kHoopTurn);
    m.Animate(hoop, 4, kHoopScale);
    Clips c;
    c.Add("anim", 1.2f,
          Join({{kHoopTurn, 0, Even(1.2f, {0, 4, 0, -4, 0})}}, Scale(kHoopScale, Even(1.2f, {1, 1.05f, 1}))));
    c.Add("out", 0.5f,
          Join({{kHoopTurn, 0, Even(0.5f, {0, 30, 90})}}, Scale(kHoopScale, Even(0.5f, {1, 1.5f, 0}))));
    return WriteBoth(m, c, bundle, stem);
}

// ---------------------------------------------------------------- barriers

constexpr int kBarrierBlocks = 8;

// Blocks stacked over the barrier's sensor (x -0.5 to 1, y -10 to 10);
// block k moves with animatable 1 + 2k and turns with 2 + 2k.
bool WriteBarrier(const fs::path& bundle, bool metal) {
    const std::string stem = metal ? "prop_barrier_metal" : "prop_barrier_camp";
    Model m(stem, true);
    const int root = m.Node("root", -1, 0, 0, 0);
    const float height = 20.0f / float(kBarrierBlocks);
    std::vector<int> blocks;
    for (int k = 0; k < kBarrierBlocks; ++k) {
        const float y = -10.0f + height * (float(k) + 0.5f);
        const int node = m.Node("block_" + std::to_string(k), root, 0.25f, y, 0);
        const Rgb top = metal ? (k % 2 ? kSteel[0] : Blend(kSteel[0], kSteel[1], 0.4f)) : kRainbow[k % 6];
        const Rgb bottom = metal ? kSteel[1] : Blend(kRainbow[k % 6], {0.2f, 0.1f, 0.3f}, 0.35f);
        const Rgb glow = metal ? kSteel[2] : Blend(kRainbow[k % 6], kWhite, 0.6f);
        Shape s;
        s.Block(-1.1f, -height * 0.46f, -0.8f, 1.1f, height * 0.46f, 0.8f, top, bottom);
        s.Prism(0, 0, StarOutline(0.95f, 0.42f, metal ? 4 : 5), 0.75f, 0.95f, kWhite, glow);
        m.Add(node, s);
        blocks.push_back(node);
    }
    for (int k = 0; k < kBarrierBlocks; ++k) {
        m.Animate(blocks[size_t(k)], 0, uint32_t(1 + 2 * k));
        m.Animate(blocks[size_t(k)], 2, uint32_t(2 + 2 * k));
    }
    Clips c;
    std::vector<Clips::Track> loop, smash;
    for (int k = 0; k < kBarrierBlocks; ++k) {
        const float y = -10.0f + height * (float(k) + 0.5f);
        const float sway = k % 2 ? 0.12f : -0.12f;
        loop.push_back(
            {uint32_t(1 + 2 * k), 0, Even(1.2f, {0.25f, 0.25f + sway, 0.25f, 0.25f - sway, 0.25f})});
        loop.push_back({uint32_t(2 + 2 * k), 0, Even(1.2f, {0, sway * 20, 0, -sway * 20, 0})});
        // Smashed: every block flies up and away, turning.
        const float out = 5.0f + float(k % 3) * 2.5f, rise = (float(k) - 3.5f) * 1.6f;
        smash.push_back({uint32_t(1 + 2 * k), 0, Even(0.7f, {0.25f, 0.25f + out * 0.6f, 0.25f + out})});
        smash.push_back({uint32_t(1 + 2 * k), 1, Even(0.7f, {y, y + rise + 3.0f, y + rise - 2.0f})});
        smash.push_back(
            {uint32_t(2 + 2 * k), 0, Even(0.7f, {0, k % 2 ? 120.0f : -120.0f, k % 2 ? 260.0f : -260.0f})});
    }
    c.Add("loop_anim", 1.2f, loop);
    c.Add("smash_anim", 0.7f, smash);
    return WriteBoth(m, c, bundle, stem);
}

// A coin that spins on its way to the currency counter.
bool WriteCoinTrail(const fs::path& bundle) {
    const std::string stem = "coin_effect_trail";
    Model m(stem);
    const int root = m.Node("root", -1, 0, 0, 0);
    const int coin = m.Node("coin", root, 0, 0, 0);
    Shape s;
    s.Prism(0, 0, Circle(0.6f, 0.6f, 14), -0.08f, 0.08f, {1.0f, 0.95f, 0.55f}, {0.95f, 0.65f, 0.1f});
    AddStar(s, 0, 0, 0.15f, 0.35f, kWhite, {1.0f, 0.9f, 0.4f}, {0.8f, 0.5f, 0.1f});
    m.Add(coin, s);
    m.Animate(coin, 2, 1);
    Clips c;
    c.Add("anim", 0.5f, {{1, 1, Even(0.5f, {0, 180, 360})}});
    return WriteBoth(m, c, bundle, stem);
}

// ---------------------------------------------------------------- menu

// Block letters, five by five, rows from the top.
struct Glyph {
    char letter;
    const char* rows[5];
};
const Glyph kGlyphs[] = {
    {'Z', {"#####", "...#.", "..#..", ".#...", "#####"}},
    {'O', {".###.", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'R', {"####.", "#...#", "####.", "#..#.", "#...#"}},
    {'U', {"#...#", "#...#", "#...#", "#...#", ".###."}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#"}},
    {'2', {".###.", "#...#", "..##.", ".#...", "#####"}},
};

const Glyph* FindGlyph(char letter) {
    for (const Glyph& g : kGlyphs)
        if (g.letter == letter) return &g;
    return nullptr;
}

// The letters of text from x0 with their lower left at y0, each pixel a
// block of the given size, coloured top to bottom.
void AddText(Shape& s, const char* text, float x0, float y0, float z, float pixel, const Rgb* colours) {
    for (int i = 0; text[i]; ++i) {
        const Glyph* g = FindGlyph(text[i]);
        if (!g) continue;
        const float gx = x0 + float(i) * pixel * 6.0f;
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 5; ++col) {
                if (g->rows[row][col] != '#') continue;
                const float x = gx + pixel * float(col), y = y0 + pixel * float(4 - row);
                const Rgb c = colours[i % 6];
                // The outline behind each letter.
                s.Block(x - pixel * 0.18f, y - pixel * 0.18f, z - pixel * 0.6f, x + pixel * 1.14f,
                        y + pixel * 1.14f, z - pixel * 0.1f, {0.18f, 0.06f, 0.30f}, {0.10f, 0.03f, 0.18f});
                s.Block(x, y, z, x + pixel * 0.96f, y + pixel * 0.96f, z + pixel, Blend(c, kWhite, 0.35f),
                        Blend(c, {0.2f, 0.05f, 0.3f}, 0.3f));
            }
    }
}

enum LogoIds : uint32_t { kLogoMove = 1, kLogoTurn = 2, kLogoScale = 3 };

// Above the menu unicorn and turned to the menu camera (which looks 25
// degrees across from the right).
bool WriteLogo(const fs::path& bundle, const World& w) {
    const std::string stem = std::string("main_menu_logo_") + w.name;
    Model m(stem, true);
    const int root = m.Node("root", -1, 0, 0, 0, 25.0f);
    // Over the unicorn's head and right of it, in the middle of the menu
    // camera's view (which sees the unicorn left of its centre).
    const float restY = 5.6f;
    const int logo = m.Node("logo", root, 3.0f, restY, -2.0f);
    const float pixel = 0.24f, width = pixel * 35.0f;
    Shape letters, banner, badge;
    AddText(letters, "ZOVRUN", -width * 0.5f, -pixel * 2.5f, 0.2f, pixel, kRainbow);
    banner.Prism(0, 0,
                 Outline{{-width * 0.56f, -1.1f},
                         {width * 0.56f, -1.1f},
                         {width * 0.6f, 0.0f},
                         {width * 0.56f, 1.1f},
                         {-width * 0.56f, 1.1f},
                         {-width * 0.6f, 0.0f}},
                 -0.3f, 0.0f, Blend(w.planetDark, {0.1f, 0.05f, 0.2f}, 0.5f), w.planetDark);
    AddStar(badge, width * 0.6f, -0.9f, 0.4f, 1.3f, w.starCentre, w.starRim, w.starOutline);
    const Rgb two[6] = {{0.95f, 0.2f, 0.5f}, {0.95f, 0.2f, 0.5f}, {0.95f, 0.2f, 0.5f},
                        {0.95f, 0.2f, 0.5f}, {0.95f, 0.2f, 0.5f}, {0.95f, 0.2f, 0.5f}};
    AddText(badge, "2", width * 0.6f - 0.3f, -1.25f, 0.75f, 0.14f, two);
    m.Add(logo, banner);
    m.Add(logo, letters);
    m.Add(logo, badge);
    m.Animate(logo, 0, kLogoMove);
    m.Animate(logo, 2, kLogoTurn);
    m.Animate(logo, 4, kLogoScale);
    Clips c;
    // Drops in from above with a bounce, then floats as "setup" does: the
    // menu plays "anim" once (with its full intro) and then loops "setup",
    // which starts where "anim" ends.
    std::vector<std::pair<float, float>> dropY = {
        {0, restY + 9.0f}, {0.6f, restY - 0.5f}, {0.8f, restY + 0.25f}, {1.0f, restY}};
    std::vector<std::pair<float, float>> dropTurn = {{0, -25}, {0.6f, 4}, {0.9f, 0}};
    const float floatLength = 3.0f, animLength = 1.0f + 5.0f * floatLength;
    for (int cycle = 0; cycle < 5; ++cycle) {
        const float t = 1.0f + float(cycle) * floatLength;
        dropY.push_back({t + 0.5f * floatLength, restY + 0.15f});
        dropY.push_back({t + floatLength, restY});
        for (int k = 1; k <= 4; ++k)
            dropTurn.push_back({t + 0.25f * float(k) * floatLength, k == 1 ? 1.5f : k == 3 ? -1.5f : 0.0f});
    }
    c.Add("anim", animLength,
          Join({{kLogoMove, 1, dropY}, {kLogoTurn, 0, dropTurn}},
               Scale(kLogoScale, {{0, 0.4f}, {0.6f, 1.08f}, {0.9f, 1.0f}, {animLength, 1.0f}})));
    c.Add("setup", floatLength,
          {{kLogoMove, 1, Even(floatLength, {restY, restY + 0.15f, restY})},
           {kLogoTurn, 0, Even(floatLength, {0, 1.5f, 0, -1.5f, 0})}});
    return WriteBoth(m, c, bundle, stem);
}

// A deterministic scatter in [0, 1).
float Scatter(int i, int salt) {
    uint32_t h = uint32_t(i) * 0x9E3779B1u + uint32_t(salt) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return float(h % 10000u) / 10000.0f;
}

bool WriteStarrySky(const fs::path& bundle) {
    const std::string stem = "starry_sky";
    Model m(stem);
    const int root = m.Node("root", -1, 0, 0, 0);
    Clips c;
    std::vector<Clips::Track> twinkle;
    for (int group = 0; group < 3; ++group) {
        const int node = m.Node("stars_" + std::to_string(group), root, 0, 0, 0);
        Shape s;
        for (int i = 0; i < 40; ++i) {
            const int n = group * 40 + i;
            const float x = -45.0f + 90.0f * Scatter(n, 1), y = 6.0f + 30.0f * Scatter(n, 2);
            const float z = -40.0f + 25.0f * Scatter(n, 3), size = 0.35f + 0.6f * Scatter(n, 4);
            const Rgb tint = Blend(kWhite, kRainbow[n % 6], 0.25f);
            s.Prism(x, y, StarOutline(size, size * 0.4f, 4), z - 0.05f, z + 0.05f, kWhite, tint);
        }
        m.Add(node, s);
        m.Animate(node, 4, uint32_t(1 + group));
        // Each group brightens in its turn: its stars grow about the group's
        // origin, which the field surrounds, so they also drift a little.
        const float a = group == 0 ? 1.0f : 0.985f, b = group == 1 ? 1.0f : 0.985f,
                    d = group == 2 ? 1.0f : 0.985f;
        const auto keys = Even(3.0f, {a, b, d, a});
        twinkle.push_back({uint32_t(1 + group), 0, keys});
        twinkle.push_back({uint32_t(1 + group), 1, keys});
    }
    c.Add("stary_sky_idle", 3.0f, twinkle);
    return WriteBoth(m, c, bundle, stem);
}

enum PlanetIds : uint32_t { kPlanetMove = 1, kPlanetScale = 2, kGlobeTurn = 3 };

bool WriteChangeWorld(const fs::path& bundle, const World& w) {
    const std::string stem = std::string("change_world_") + w.name;
    Model m(stem);
    const int root = m.Node("root", -1, 0, 0, 0);
    const int planet = m.Node("planet", root, 0, 0, 0);
    m.Node("locator", planet, 0, 0, 0);
    const int globe = m.Node("globe", planet, 0, 0, 0);
    Shape body, ring;
    body.Ball(0, 0, 0, 1.8f, 1.8f, 1.8f, w.planetLight, w.planetDark, 16, 10);
    // Continents, ice caps or lava seas: patches on the near side.
    for (int i = 0; i < 5; ++i) {
        const float a = 2.0f * kPi * float(i) / 5.0f + 0.4f;
        body.Ball(1.1f * std::cos(a), 1.1f * std::sin(a) * 0.8f, 1.35f, 0.55f, 0.4f, 0.35f,
                  Blend(w.planetRing, kWhite, 0.3f), w.planetRing, 8, 4);
    }
    ring.Ring(0, 0, 0, 2.7f, 0.14f, Blend(w.planetRing, kWhite, 0.4f), w.planetRing, 0.0f, 28, 4);
    ring.Ring(0, 0, 0, 3.1f, 0.08f, w.planetRing, Blend(w.planetRing, w.planetDark, 0.5f), 0.0f, 28, 4);
    m.Add(globe, body);
    m.Add(planet, ring);
    m.Animate(planet, 0, kPlanetMove);
    m.Animate(planet, 4, kPlanetScale);
    m.Animate(globe, 2, kGlobeTurn);
    Clips c;
    const auto spin = std::vector<Clips::Track>{{kGlobeTurn, 1, Even(6.0f, {0, 180, 360})}};
    c.Add("anim", 6.0f, spin);
    c.Add("intro", 0.5f, Scale(kPlanetScale, Even(0.5f, {0, 1.2f, 1})));
    c.Add("setup", 2.0f, Scale(kPlanetScale, Even(2.0f, {1, 1.04f, 1})));
    c.Add("outro", 0.4f, Scale(kPlanetScale, Even(0.4f, {1, 1.2f, 0})));
    // Above the menu, out of the menu camera's view until it pans up.
    const float y = 15.0f;
    c.Add(w.planetClip, 4.0f,
          {{kPlanetMove, 0, Even(4.0f, {w.planetX, w.planetX})},
           {kPlanetMove, 1, Even(4.0f, {y, y + 0.3f, y})},
           {kPlanetMove, 2, Even(4.0f, {w.planetZ, w.planetZ})},
           {kGlobeTurn, 1, Even(4.0f, {0, 180, 360})}});
    return WriteBoth(m, c, bundle, stem);
}

// A band of the world's clouds between the menu and the planets above it.
bool WriteTransition(const fs::path& bundle, const World& w) {
    const std::string stem = std::string("transition_") + w.name;
    Model m(stem);
    const int root = m.Node("root", -1, 0, 0, 0);
    Shape clouds;
    for (int i = 0; i < 24; ++i) {
        const float x = -36.0f + 3.2f * float(i), y = 6.5f + 0.8f * std::sin(float(i) * 1.7f);
        const float r = 2.0f + 0.8f * Scatter(i, 7);
        clouds.Ball(x, y, -12.0f - 3.0f * Scatter(i, 8), r * 1.3f, r * 0.6f, r * 0.6f, w.cloudTop,
                    w.cloudBottom, 10, 5);
    }
    m.Add(root, clouds);
    return m.Write(bundle / stem);
}

// ---------------------------------------------------------------- transitions

bool WriteTronBackground(const fs::path& bundle) {
    const std::string stem = "tron_background";
    Model m(stem);
    const int root = m.Node("root", -1, 0, 0, -20.0f);
    Shape back;
    back.Panel(-60, -36, 60, 36, -0.5f, {0.05f, 0.02f, 0.18f}, {0.20f, 0.04f, 0.30f});
    m.Add(root, back);
    const int grid = m.Node("grid", root, 0, 0, 0);
    Shape lines;
    const float cell = 6.0f;
    for (int i = -10; i <= 10; ++i)
        lines.Block(cell * float(i) - 0.08f, -48, -0.1f, cell * float(i) + 0.08f, 48, 0.1f,
                    {0.30f, 0.95f, 1.0f}, {0.85f, 0.35f, 1.0f});
    for (int j = -8; j <= 8; ++j)
        lines.Block(-62, cell * float(j) - 0.08f, -0.1f, 62, cell * float(j) + 0.08f, 0.1f,
                    {0.85f, 0.35f, 1.0f}, {0.30f, 0.95f, 1.0f});
    m.Add(grid, lines);
    m.Animate(grid, 0, 1);
    Clips c;
    c.Add("anim", 4.0f, {{1, 1, Even(4.0f, {0, -cell})}});
    return WriteBoth(m, c, bundle, stem);
}

bool WriteGameIntro(const fs::path& bundle) {
    const std::string stem = "game_intro";
    Model m(stem);
    const int root = m.Node("root", -1, 0, 0, 0);
    const int rays = m.Node("rays", root, 0, 0, 0);
    Shape s;
    for (int i = 0; i < 12; ++i) {
        const float a0 = 2.0f * kPi * float(i) / 12.0f, a1 = a0 + 2.0f * kPi / 24.0f;
        s.Prism(
            0, 0,
            Outline{{0, 0}, {30 * std::cos(a0), 30 * std::sin(a0)}, {30 * std::cos(a1), 30 * std::sin(a1)}},
            -0.2f, 0.0f, kWhite, kRainbow[i % 6]);
    }
    m.Add(rays, s);
    m.Animate(rays, 2, 1);
    m.Animate(rays, 4, 2);
    Clips c;
    c.Add("anim", 1.0f, Join({{1, 0, Even(1.0f, {0, 45})}}, Scale(2, Even(1.0f, {0, 1.2f, 0}))));
    return WriteBoth(m, c, bundle, stem);
}

enum CurtainIds : uint32_t { kCurtainMove = 1, kCurtainTurn = 2, kCurtainScale = 3 };

// A curtain wider than the screen with a row of stars along both edges.
bool WriteDeathTransitionsIn(const fs::path& bundle) {
    const std::string stem = "death_transitions_in";
    Model m(stem);
    const int root = m.Node("root", -1, 0, 0, 0);
    const int curtain = m.Node("curtain", root, 0, 0, 0);
    Shape s;
    const float half = 34.0f, high = 22.0f;
    s.Panel(-half, -high, half, high, 0, {0.45f, 0.20f, 0.75f}, {0.95f, 0.45f, 0.70f});
    for (int side = -1; side <= 1; side += 2)
        for (int i = 0; i < 9; ++i) {
            const float y = -high + 5.5f * float(i);
            AddStar(s, float(side) * half, y, 0.6f, 3.2f, {1.0f, 1.0f, 0.85f}, kRainbow[i % 6],
                    {0.35f, 0.12f, 0.5f});
        }
    for (int i = 0; i < 14; ++i)
        AddStar(s, -28.0f + 56.0f * Scatter(i, 11), -18.0f + 36.0f * Scatter(i, 12), 0.3f, 0.8f, kWhite,
                {1.0f, 0.85f, 0.95f}, {0.6f, 0.3f, 0.7f});
    m.Add(curtain, s);
    m.Animate(curtain, 0, kCurtainMove);
    m.Animate(curtain, 2, kCurtainTurn);
    m.Animate(curtain, 4, kCurtainScale);
    const float away = 2.0f * half + 30.0f;
    Clips c;
    c.Add("anim_intro", 0.5f, {{kCurtainMove, 0, {{0, away}, {0.4f, -1.0f}, {0.5f, 0}}}});
    c.Add("anim_outro", 0.5f, {{kCurtainMove, 0, {{0, 0}, {0.1f, 1.0f}, {0.5f, -away}}}});
    c.Add(
        "anim_center_outro", 0.6f,
        Join({{kCurtainTurn, 0, Even(0.6f, {0, 20, 90})}}, Scale(kCurtainScale, Even(0.6f, {1, 0.75f, 0}))));
    c.Add("anim", 1.2f, {{kCurtainMove, 0, {{0, away}, {0.4f, 0}, {0.8f, 0}, {1.2f, -away}}}});
    return WriteBoth(m, c, bundle, stem);
}

bool WriteDeathTransitionsOut(const fs::path& bundle) {
    const std::string stem = "death_transitions_out";
    Model m(stem);
    const int root = m.Node("root", -1, 0, 0, 0);
    const int star = m.Node("star", root, 0, 0, 0);
    Shape s;
    AddStar(s, 0, 0, 0, 10.0f, {1.0f, 1.0f, 0.9f}, {1.0f, 0.55f, 0.75f}, {0.45f, 0.15f, 0.6f});
    s.Prism(0, 0, Circle(3.0f, 3.0f, 18), 0.3f, 0.5f, kWhite, {1.0f, 0.9f, 0.6f});
    m.Add(star, s);
    m.Animate(star, 2, 1);
    m.Animate(star, 4, 2);
    Clips c;
    c.Add(
        "anim", 1.2f,
        Join({{1, 0, Even(1.2f, {0, 90, 180})}}, Scale(2, {{0, 0}, {0.5f, 4.0f}, {0.8f, 4.0f}, {1.2f, 0}})));
    return WriteBoth(m, c, bundle, stem);
}

// Three bolts around the score; it is also the effect of that name.
bool WriteScoreLightning(const fs::path& bundle) {
    const std::string stem = "score_lightning";
    Model m(stem);
    const int root = m.Node("root", -1, 0, 0, 0);
    const int bolts = m.Node("bolts", root, 0, 0, 0);
    Shape s;
    const Outline bolt = {{0.0f, 0.0f}, {0.5f, 0.2f}, {0.3f, 0.9f}, {0.9f, 1.1f}, {0.55f, 1.9f},
                          {1.4f, 1.6f}, {0.7f, 3.0f}, {0.4f, 1.9f}, {0.0f, 1.6f}};
    for (int i = 0; i < 3; ++i) {
        const float a = 2.0f * kPi * float(i) / 3.0f, ca = std::cos(a), sa = std::sin(a);
        Outline turned;
        for (auto [x, y] : bolt)
            turned.push_back({(x - 0.5f) * ca - (y + 1.0f) * sa, (x - 0.5f) * sa + (y + 1.0f) * ca});
        Outline centred = turned;
        float mx = 0, my = 0;
        for (auto [x, y] : turned) {
            mx += x / float(turned.size());
            my += y / float(turned.size());
        }
        for (auto& [x, y] : centred) {
            x -= mx;
            y -= my;
        }
        s.Prism(mx, my, centred, -0.1f, 0.1f, kWhite, {1.0f, 0.9f, 0.25f});
    }
    s.Prism(0, 0, Circle(0.6f, 0.6f, 12), 0.0f, 0.2f, kWhite, {1.0f, 0.95f, 0.6f});
    m.Add(bolts, s);
    m.Animate(bolts, 2, 1);
    m.Animate(bolts, 4, 2);
    Clips c;
    c.Add("anim", 0.6f, Join({{1, 0, Even(0.6f, {0, 60})}}, Scale(2, Even(0.6f, {0.2f, 1.3f, 1.0f}))));
    c.Add("intro", 0.4f, Join({{1, 0, Even(0.4f, {-40, 0})}}, Scale(2, Even(0.4f, {0, 1.25f, 1.0f}))));
    c.Add("idle", 0.6f, Join({{1, 0, Even(0.6f, {0, 8, -6, 0})}}, Scale(2, Even(0.6f, {1, 1.1f, 0.95f, 1}))));
    c.Add("setup", 2.0f, Join({{1, 0, Even(2.0f, {0, 120})}}, Scale(2, Even(2.0f, {1, 1.05f, 1}))));
    c.Add("loop", 0.5f, Scale(2, Even(0.5f, {1, 1.12f, 1})));
    c.Add("outro", 0.3f, Scale(2, Even(0.3f, {1, 0})));
    return WriteBoth(m, c, bundle, stem);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zovprops <bundle folder>\n");
        return 1;
    }
    const fs::path bundle = argv[1];
    bool ok = true;
    for (const World& w : kWorlds) {
        ok = ok && WriteStar(bundle, w, false) && WriteStar(bundle, w, true);
        ok = ok && WriteLogo(bundle, w) && WriteChangeWorld(bundle, w) && WriteTransition(bundle, w);
    }
    ok = ok && WriteFairy(bundle) && WriteCrystal(bundle) && WritePremium(bundle);
    ok = ok && WriteHoop(bundle, false) && WriteHoop(bundle, true);
    ok = ok && WriteBarrier(bundle, false) && WriteBarrier(bundle, true);
    ok = ok && WriteCoinTrail(bundle) && WriteStarrySky(bundle);
    ok = ok && WriteTronBackground(bundle) && WriteGameIntro(bundle);
    ok = ok && WriteDeathTransitionsIn(bundle) && WriteDeathTransitionsOut(bundle) &&
         WriteScoreLightning(bundle);
    if (!ok) std::fprintf(stderr, "zovprops: writing the props failed\n");
    return ok ? 0 : 1;
}
