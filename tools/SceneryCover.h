#pragma once
// Where the scenery covers itself: the hill layers' shape (depth, tile width,
// ridge), how a world lifts its tiles, the eyes the menu and the game look
// from, and from these how far up each hill layer and the sky are always
// hidden behind nearer hills, so zovscenery leaves that geometry out.
//
// Whether a point is hidden depends only on the eye's position (not on where
// the camera looks): the ray from the eye through it meets a nearer opaque
// layer below that layer's lowest ridge point. The tiles of every layer span
// the whole view across, so only heights matter.
//
//     const content::cover::World& sky = content::cover::kWorlds[0];
//     const float hiddenBelow = content::cover::LayerHiddenBelow(sky, 4);
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace content::cover {

inline constexpr float kCoverPi = 3.14159265f;

// ---------------------------------------------------------------- hill layers

// Layer n (1 nearest) stands this far behind the course.
inline float LayerDepth(int n) {
    return -60.0f - 90.0f * float(n - 1);
}

// A tile's width: the view of the game camera (40 back, 40 degrees, up to
// 16:9) at the layer's depth, with room to spare.
inline float LayerWidth(int n) {
    return std::ceil((40.0f - LayerDepth(n)) * 0.364f * 1.78f * 2.2f / 10.0f) * 10.0f;
}

inline float LayerHeight(int n) {
    return 18.0f + 10.0f * float(n);
}

// The ridge's points (x, y) across the tile, periodic so neighbours join
// without a seam; between them the ridge is straight.
inline std::vector<std::pair<float, float>> LayerOutline(int n) {
    const float width = LayerWidth(n), height = LayerHeight(n);
    std::vector<std::pair<float, float>> outline;
    const int steps = 16;
    for (int i = 0; i <= steps; ++i) {
        const float x = -width * 0.5f + width * float(i) / float(steps);
        const float phase = 2.0f * kCoverPi * float(i) / float(steps);
        const float y =
            height * (0.55f + 0.3f * std::sin(phase * 2.0f + float(n)) + 0.15f * std::sin(phase * 5.0f));
        outline.push_back({x, y});
    }
    return outline;
}

inline float LowestRidge(int n) {
    float lowest = 1e9f;
    for (const auto& point : LayerOutline(n)) lowest = std::min(lowest, point.second);
    return lowest;
}

// ---------------------------------------------------------------- worlds

// How the game places a world's tiles (its world table): a layer that
// follows the camera vertically stands at y = -50 - base + (top - base) / 100
// * the y the camera looks at, any other at y = 0. The menu hides the
// farthest layer.
struct World {
    int layers;
    bool follows[7];
    float top, base;
};

inline constexpr World kWorlds[3] = {
    {7, {true, true, true, true, true, true, false}, 15.0f, -12.0f},
    {3, {true, true, false}, 20.0f, 0.0f},
    {7, {true, true, true, true, true, true, false}, 20.0f, 0.0f},
};

inline float LayerLift(const World& world, int n, float lookY) {
    if (!world.follows[n - 1]) return 0.0f;
    return -50.0f - world.base + (world.top - world.base) / 100.0f * lookY;
}

// ---------------------------------------------------------------- eyes

// One camera: the eye as drawn (shakes included), the eye without shakes
// (where the sky hangs, 1500 in front of it), and the y it looks at (which
// lifts the tiles).
struct Eye {
    float y, z;
    float steadyY;
    float lookY;
    bool menu;
};

// The eyes that see the scenery, at their extremes (what is hidden changes
// linearly with the eye's height at a given distance, so the lowest and
// highest eye at each distance stand for all between):
// - the game (the run, its results, the credits): 40 in front of the course,
//   4 further out along the view for each of 4 gear changes (the camera
//   looks 12 ahead, so 40 / sqrt(12^2 + 40^2) of that is depth), the view
//   kept between y = -50 and y = 48.5 at 40 degrees; it looks level; shakes
//   move the drawn eye by up to 3.
// - the menu: the menu camera's pose (2.5 up, 10 in front of the unicorn on
//   the menu platform at y = 1.69, looking 5 degrees down) moved by its
//   clips (0.5 down to 11 up for the world-change pan, 0.5 nearer to 10
//   further out); a unit of room on every side.
inline std::vector<Eye> Eyes() {
    std::vector<Eye> eyes;
    const float tanHalf = std::tan(20.0f * kCoverPi / 180.0f);
    const float outwards = 40.0f / std::sqrt(12.0f * 12.0f + 40.0f * 40.0f);
    const float farthest = 40.0f + 4.0f * 4.0f * outwards;
    for (float z = 40.0f; z <= farthest + 0.25f; z += 0.25f) {
        const float eyeZ = std::min(z, farthest);
        for (const float y : {-50.0f + tanHalf * eyeZ, 48.5f - tanHalf * eyeZ})
            for (const float shake : {-3.0f, 3.0f}) eyes.push_back({y + shake, eyeZ, y, y, false});
    }
    const float menuY = 1.69f + 2.5f;
    for (float z = 8.5f; z <= 21.0f; z += 0.25f)
        for (const float y : {menuY - 1.5f, menuY + 12.0f}) eyes.push_back({y, z, y, y - 1.0f, true});
    return eyes;
}

// ---------------------------------------------------------------- cover

// A nearer layer counts as covering a unit below its lowest ridge point,
// which keeps the cut a pixel or more away from what shows.
inline constexpr float kCoverRoom = 1.0f;

// The highest y on the plane at depth z (world units) that layer n hides
// from the eye, at the eye's height in that plane's terms.
inline float HiddenAt(const World& world, const Eye& eye, int n, float z) {
    const float ridge = LowestRidge(n) - kCoverRoom + LayerLift(world, n, eye.lookY);
    return eye.y + (ridge - eye.y) * (eye.z - z) / (eye.z - LayerDepth(n));
}

// Layer m's own y below which a nearer shown layer always hides it (very
// low when none does).
inline float LayerHiddenBelow(const World& world, int m) {
    float lowest = 1e9f;
    for (const Eye& eye : Eyes()) {
        float hidden = -1e9f;
        for (int n = 1; n < m; ++n)
            if (!(eye.menu && n == world.layers))
                hidden = std::max(hidden, HiddenAt(world, eye, n, LayerDepth(m)));
        lowest = std::min(lowest, hidden - LayerLift(world, m, eye.lookY));
    }
    return lowest - kCoverRoom;
}

// The sky hangs this far in front of the steady eye.
inline constexpr float kSkyDistance = 1500.0f;

// The sky's own y (about the eye) below which the hills always hide it.
inline float SkyHiddenBelow(const World& world) {
    float lowest = 1e9f;
    for (const Eye& eye : Eyes()) {
        const float z = eye.z - kSkyDistance;
        float hidden = -1e9f;
        for (int n = 1; n <= world.layers; ++n)
            if (!(eye.menu && n == world.layers)) hidden = std::max(hidden, HiddenAt(world, eye, n, z));
        lowest = std::min(lowest, hidden - eye.steadyY);
    }
    return lowest - kCoverRoom;
}

}  // namespace content::cover
