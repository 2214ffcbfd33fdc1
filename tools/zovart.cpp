// zovart: draws one of the game's built-in interface pictures into a PNG.
//
//   usage: zovart <picture.art> <output.png>
//
// The .art file holds one word, the picture's name:
//   sky      64 x 256   night sky: indigo at the top through violet to a warm
//                       glow at the horizon (stretched over the whole screen)
//   stars    64 x 64    a few soft stars on transparency (tiled over the sky)
//   panel    32 x 32    rounded panel: light rim, translucent dark fill
//                       (a nine-grid with 8-texel corners)
//   popup_panel 32 x 32 the same panel with an opaque fill, for popups and
//                       the windows shown over others: nothing behind
//                       shows through it
//   bar      32 x 32    rounded bar filled with a rainbow-gold gradient
//   spinner  64 x 64    the activity spinner: twelve dots round a ring,
//                       faint to bright clockwise, dark-rimmed
//   logo     512 x 256  the game's title over a rainbow arc and a moon
//   app_icon 256 x 256  the desktop's icon: the title's rainbow, moon and
//                       "2" on a rounded square of night sky
//   ribbon   64 x 128   the unicorn's trail: rainbow bands across the
//                       height, fading out at both edges, with a few
//                       sparkles along the width
//   trail_camp, trail_metal, trail_crystal
//            64 x 128   the trail parts' ribbons, made like "ribbon": a
//                       deep rainbow, glowing embers and ice with glints
//   shadow_sky, shadow_ice, shadow_lava
//            64 x 32    the unicorn's shadow: a soft dark ellipse filling
//                       the picture, tinted after the world's ground
//   icon_coins, icon_gems, icon_music, icon_album, icon_feature, icon_world,
//   icon_boost
//            64 x 64    store icons: a stack of coins, a cut gem, a note, two
//                       notes, a star, a ringed planet, a lightning bolt
//   icon_boost_<boost>  (auto_dash_star, auto_dash_giant, beam_immunity,
//            64 x 64    extra_jump, fast_lane, flight_always, head_start,
//                       mega_dash, past_life_trail, rainbow_saviour,
//                       slow_lane, super_vacuum, vacuum): each boost's own
//                       sign on a disc of its own colours
//   icon_world_ice 64 x 64  the ice world: a ringed planet of ice
//   icon_part_<kind>_<look>  (kind body, horn, mane, trail or wings; look
//            64 x 64    camp, metal or crystal, or none for the wings): a
//                       unicorn part's picture, the part drawn in its look's
//                       colours on a disc of its team's
//   icon_track_<world>_<n>  (world sky, ice or lava; n 1 to 4)
//            64 x 64    a music track: a note on a disc of the world's
//                       colours with the track's number
//   icon_teams 64 x 64  the two teams: a star on a disc half rainbow-pink,
//                       half steel
//   icon_trophy 64 x 64 the goals played together: a gold cup
//   icon_fourth_wish 64 x 64  a wishing star on a disc with a 4
//   owned_<picture>     any picture above with a green tick: the player
//                       owns what it shows
//   team_camp, team_metal, team_none
//            64 x 64    the player's team on the leaderboards: a star on a
//                       rainbow-pink, a steel or a grey disc
//   cross_close 64 x 64 a page's close button: a light cross on a dark disc
//                       with a light rim
//   news_background 256 x 128  the news page's backdrop: a deep night
//                       gradient with a few faint stars (stretched over the
//                       whole page, texts in front of it)
//   news_header, news_footer
//            256 x 32   the bands along the news page's top and bottom: a
//                       violet glow fading towards the page, edged with a
//                       thin rainbow-gold line on the page's side
//   news_loading 128 x 128  the news page's loading picture: a folded news
//                       sheet with lines of text and a gold star, on
//                       transparency (the page makes it pulse)
//   virality_death_platform, virality_death_clouds, virality_death_star,
//   virality_giant, virality_death_laser, virality_ice_world,
//   virality_lava_world, virality_inferno, virality_rainbow
//            128 x 128  the share prompt's pictures, each on a rounded card
//                       of its own colours: a crash on a platform, a fall
//                       into the clouds, a crash into a star, a giant, a
//                       giant's beam, the ice world, the lava world, the
//                       inferno team's flame and the rainbow team's arc
//
// Every picture is RGBA with straight (not premultiplied) alpha. Errors go to
// stderr and the exit status is 1.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Colour {
    float r, g, b, a;
};

class Canvas {
public:
    Canvas(int width, int height) : m_width(width), m_height(height), m_pixels(size_t(width) * height) {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    Colour& At(int x, int y) { return m_pixels[size_t(y) * m_width + x]; }

    // Straight-alpha "over" of c with coverage k (0..1) at (x, y).
    void Blend(int x, int y, Colour c, float k) {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height || k <= 0.0f) return;
        Colour& d = At(x, y);
        const float a = std::clamp(c.a * k, 0.0f, 1.0f);
        const float out = a + d.a * (1.0f - a);
        if (out <= 0.0f) return;
        d.r = (c.r * a + d.r * d.a * (1.0f - a)) / out;
        d.g = (c.g * a + d.g * d.a * (1.0f - a)) / out;
        d.b = (c.b * a + d.b * d.a * (1.0f - a)) / out;
        d.a = out;
    }

    bool Save(const char* path) const {
        FILE* file = std::fopen(path, "wb");
        if (!file) return false;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        if (!png || !info || setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::fclose(file);
            return false;
        }
        png_init_io(png, file);
        png_set_IHDR(png, info, m_width, m_height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<uint8_t> row(size_t(m_width) * 4);
        auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                const Colour& c = m_pixels[size_t(y) * m_width + x];
                row[size_t(x) * 4 + 0] = byte(c.r);
                row[size_t(x) * 4 + 1] = byte(c.g);
                row[size_t(x) * 4 + 2] = byte(c.b);
                row[size_t(x) * 4 + 3] = byte(c.a);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        return std::fclose(file) == 0;
    }

private:
    int m_width, m_height;
    std::vector<Colour> m_pixels;
};

Colour Mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Coverage of a pixel centre at distance d inside (negative) or outside an
// edge: a one-pixel soft edge.
float Coverage(float d) {
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}

// Signed distance from (x, y) to a rounded rectangle.
float RoundedBox(float x, float y, float left, float top, float right, float bottom, float radius) {
    const float cx = (left + right) * 0.5f, cy = (top + bottom) * 0.5f;
    const float hx = (right - left) * 0.5f - radius, hy = (bottom - top) * 0.5f - radius;
    const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

void Sky(Canvas& c) {
    const Colour stops[] = {{0.06f, 0.04f, 0.20f, 1},
                            {0.22f, 0.10f, 0.42f, 1},
                            {0.62f, 0.24f, 0.58f, 1},
                            {0.98f, 0.58f, 0.45f, 1}};
    for (int y = 0; y < c.Height(); ++y) {
        const float t = float(y) / float(c.Height() - 1) * 3.0f;
        const int i = std::min(int(t), 2);
        const Colour row = Mix(stops[i], stops[i + 1], t - float(i));
        for (int x = 0; x < c.Width(); ++x) c.At(x, y) = row;
    }
}

void Star(Canvas& c, float x, float y, float radius, float brightness) {
    for (int py = int(y - radius * 3); py <= int(y + radius * 3); ++py)
        for (int px = int(x - radius * 3); px <= int(x + radius * 3); ++px) {
            const float dx = float(px) + 0.5f - x, dy = float(py) + 0.5f - y;
            const float d = std::hypot(dx, dy);
            // A round core with a faint four-pointed glint.
            const float core = Coverage(d - radius);
            const float glint = std::max(0.0f, 1.0f - std::min(std::fabs(dx), std::fabs(dy)) * 1.5f) *
                                std::max(0.0f, 1.0f - d / (radius * 3.0f));
            c.Blend(px, py, {1.0f, 0.97f, 0.85f, brightness}, std::max(core, glint * 0.6f));
        }
}

void Stars(Canvas& c) {
    const float stars[][4] = {{9, 11, 1.2f, 1.0f},  {41, 6, 0.8f, 0.7f},  {27, 29, 1.6f, 0.9f},
                              {54, 37, 1.0f, 0.8f}, {13, 50, 0.9f, 0.6f}, {36, 55, 1.3f, 0.9f},
                              {58, 20, 0.7f, 0.5f}};
    for (const auto& s : stars) Star(c, s[0], s[1], s[2], s[3]);
}

// Twelve dots round a ring, from faint to bright clockwise (y down), each
// with a dark rim that keeps it seen on light screens; turned a dot a step,
// the brightest leads.
void Spinner(Canvas& c) {
    const float centre = float(c.Width()) * 0.5f, ring = centre * 0.70f, dot = centre * 0.15f;
    for (int i = 0; i < 12; ++i) {
        const float angle = float(i) * 3.14159265f / 6.0f;
        const float x = centre + ring * std::cos(angle), y = centre + ring * std::sin(angle);
        const float alpha = 0.15f + 0.85f * float(i) / 11.0f;
        for (int py = int(y - dot - 2); py <= int(y + dot + 2); ++py)
            for (int px = int(x - dot - 2); px <= int(x + dot + 2); ++px) {
                const float d = std::hypot(float(px) + 0.5f - x, float(py) + 0.5f - y) - dot;
                c.Blend(px, py, {0.08f, 0.05f, 0.18f, 0.6f * alpha}, Coverage(d - 1.5f));
                c.Blend(px, py, {1.0f, 0.92f, 1.0f, alpha}, Coverage(d));
            }
    }
}

void Panel(Canvas& c, bool bar, bool opaque = false) {
    const float size = float(c.Width());
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float d = RoundedBox(px, py, 1, 1, size - 1, size - 1, 7);
            if (bar) {
                const float t = py / size;
                const Colour fill = Mix({1.0f, 0.86f, 0.35f, 1}, {0.95f, 0.42f, 0.62f, 1}, t);
                c.Blend(x, y, fill, Coverage(d));
                c.Blend(x, y, {1, 1, 1, 0.45f}, Coverage(d) * (py < size * 0.4f ? 1.0f : 0.0f));
            } else {
                c.Blend(x, y, {0.08f, 0.05f, 0.18f, opaque ? 1.0f : 0.72f}, Coverage(d));
                c.Blend(x, y, {1.0f, 0.92f, 1.0f, 0.95f}, Coverage(std::fabs(d + 1.0f) - 1.0f));
            }
        }
}

// 5 x 7 capitals and digits, one row a byte (bit 4 the left column).
const uint8_t* Glyph(char ch) {
    static const struct {
        char ch;
        uint8_t rows[7];
    } kFont[] = {{'N', {17, 25, 21, 19, 17, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
                 {'R', {30, 17, 17, 30, 20, 18, 17}}, {'U', {17, 17, 17, 17, 17, 17, 14}},
                 {'V', {17, 17, 17, 17, 17, 10, 4}},  {'Z', {31, 1, 2, 4, 8, 16, 31}},
                 {'1', {4, 12, 4, 4, 4, 4, 14}},      {'2', {14, 17, 1, 2, 4, 8, 31}},
                 {'3', {31, 2, 4, 2, 1, 17, 14}},     {'4', {2, 6, 10, 18, 31, 2, 2}},
                 {' ', {0, 0, 0, 0, 0, 0, 0}}};
    for (const auto& g : kFont)
        if (g.ch == ch) return g.rows;
    return kFont[std::size(kFont) - 1].rows;
}

// Text with cells of `scale` pixels, rounded blocks, a dark outline and a
// vertical gradient from top to bottom colour; centred on (cx, cy).
void Text(Canvas& c, const char* text, float cx, float cy, float scale, Colour top, Colour bottom) {
    const int count = int(std::strlen(text));
    const float width = (float(count) * 6.0f - 1.0f) * scale;
    const float left = cx - width * 0.5f, topEdge = cy - 3.5f * scale;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < count; ++i) {
            const uint8_t* rows = Glyph(text[i]);
            for (int r = 0; r < 7; ++r)
                for (int col = 0; col < 5; ++col) {
                    if (!(rows[r] & (16 >> col))) continue;
                    const float x0 = left + (float(i) * 6.0f + float(col)) * scale,
                                y0 = topEdge + float(r) * scale;
                    // The outline pass grows each cell; the fill pass overlaps
                    // neighbouring cells so that strokes read as one shape.
                    const float grow = pass == 0 ? scale * 0.3f : 0.5f;
                    const float radius = pass == 0 ? scale * 0.35f : 0.0f;
                    for (int py = int(y0 - grow) - 1; py <= int(y0 + scale + grow) + 1; ++py)
                        for (int px = int(x0 - grow) - 1; px <= int(x0 + scale + grow) + 1; ++px) {
                            const float d =
                                RoundedBox(float(px) + 0.5f, float(py) + 0.5f, x0 - grow, y0 - grow,
                                           x0 + scale + grow, y0 + scale + grow, radius);
                            const Colour fill =
                                pass == 0 ? Colour{0.12f, 0.05f, 0.25f, 1.0f}
                                          : Mix(top, bottom, (float(py) - topEdge) / (7.0f * scale));
                            c.Blend(px, py, fill, Coverage(d));
                        }
                }
        }
}

// The title's rainbow, outermost band first.
const Colour kTitleRainbow[7] = {{0.93f, 0.26f, 0.32f, 1}, {0.98f, 0.56f, 0.24f, 1}, {0.99f, 0.86f, 0.30f, 1},
                                 {0.40f, 0.82f, 0.42f, 1}, {0.30f, 0.66f, 0.95f, 1}, {0.45f, 0.38f, 0.86f, 1},
                                 {0.72f, 0.40f, 0.88f, 1}};

void Logo(Canvas& c) {
    const float cx = 256.0f, cy = 200.0f;
    // The moon behind everything.
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float d = std::hypot(float(x) + 0.5f - 380.0f, float(y) + 0.5f - 60.0f);
            c.Blend(x, y, {1.0f, 0.96f, 0.82f, 0.35f}, Coverage(d - 52.0f) * 0.6f);
            c.Blend(x, y, {1.0f, 0.97f, 0.88f, 1.0f}, Coverage(d - 40.0f));
        }
    // Seven rainbow bands over the title.
    const Colour* bands = kTitleRainbow;
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
            // The arc fades out towards the bottom edge.
            const float fade = std::clamp((250.0f - float(y)) / 90.0f, 0.0f, 1.0f);
            for (int b = 0; b < 7; ++b) {
                const float outer = 170.0f - float(b) * 9.0f;
                c.Blend(x, y, bands[b], Coverage(std::fabs(d - (outer - 4.5f)) - 4.5f) * 0.9f * fade);
            }
        }
    Text(c, "ZOVRUN", cx, 150.0f, 11.0f, {1, 1, 1, 1}, {1.0f, 0.84f, 0.95f, 1});
    Text(c, "2", cx, 222.0f, 7.0f, {1.0f, 0.90f, 0.45f, 1}, {0.98f, 0.55f, 0.30f, 1});
    Star(c, 70, 60, 2.5f, 1.0f);
    Star(c, 460, 170, 2.0f, 0.9f);
    Star(c, 120, 215, 1.5f, 0.8f);
}

// The desktop's icon: the title's rainbow, moon and "2" on a rounded square
// of night sky.
void AppIcon(Canvas& c) {
    const Colour stops[] = {{0.06f, 0.04f, 0.20f, 1}, {0.22f, 0.10f, 0.42f, 1}, {0.62f, 0.24f, 0.58f, 1}};
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float t = float(y) / float(c.Height() - 1) * 2.0f;
            const int i = std::min(int(t), 1);
            const float d = RoundedBox(float(x) + 0.5f, float(y) + 0.5f, 8.0f, 8.0f, 248.0f, 248.0f, 44.0f);
            c.Blend(x, y, Mix(stops[i], stops[i + 1], t - float(i)), Coverage(d));
        }
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float d = std::hypot(float(x) + 0.5f - 188.0f, float(y) + 0.5f - 62.0f);
            c.Blend(x, y, {1.0f, 0.96f, 0.82f, 0.35f}, Coverage(d - 30.0f) * 0.6f);
            c.Blend(x, y, {1.0f, 0.97f, 0.88f, 1.0f}, Coverage(d - 22.0f));
        }
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float d = std::hypot(float(x) + 0.5f - 128.0f, float(y) + 0.5f - 200.0f);
            const float fade = std::clamp((236.0f - float(y)) / 60.0f, 0.0f, 1.0f);
            for (int b = 0; b < 7; ++b) {
                const float outer = 104.0f - float(b) * 8.0f;
                c.Blend(x, y, kTitleRainbow[b], Coverage(std::fabs(d - (outer - 4.0f)) - 4.0f) * 0.9f * fade);
            }
        }
    Text(c, "2", 128.0f, 160.0f, 13.0f, {1.0f, 0.90f, 0.45f, 1}, {0.98f, 0.55f, 0.30f, 1});
    Star(c, 52, 58, 3.0f, 1.0f);
    Star(c, 214, 150, 2.2f, 0.9f);
    Star(c, 80, 120, 1.6f, 0.8f);
}

// Colour bands across the height of a trail texture, opaque in the middle
// and soft towards both edges of the ribbon, with a few sparkles along it.
void Bands(Canvas& c, const Colour* bands, int count, const float (*sparkles)[3], int sparkleCount) {
    for (int y = 0; y < c.Height(); ++y) {
        const float v = (float(y) + 0.5f) / float(c.Height());
        const float t = v * float(count) - 0.5f;
        const int i = std::clamp(int(std::floor(t)), 0, count - 1);
        const Colour band =
            Mix(bands[i], bands[std::min(i + 1, count - 1)], std::clamp(t - float(i), 0.0f, 1.0f));
        const float edge = std::min(v, 1.0f - v) * 2.0f;
        const float alpha = std::clamp(edge * 1.6f, 0.0f, 1.0f);
        for (int x = 0; x < c.Width(); ++x) c.At(x, y) = {band.r, band.g, band.b, alpha};
    }
    for (int k = 0; k < sparkleCount; ++k) Star(c, sparkles[k][0], sparkles[k][1], sparkles[k][2], 0.9f);
}

void Ribbon(Canvas& c) {
    const Colour bands[] = {{0.98f, 0.30f, 0.42f, 1}, {1.00f, 0.62f, 0.25f, 1}, {1.00f, 0.90f, 0.32f, 1},
                            {0.42f, 0.88f, 0.48f, 1}, {0.32f, 0.66f, 1.00f, 1}, {0.68f, 0.44f, 0.98f, 1}};
    const float sparkles[][3] = {{8, 40, 1.4f}, {27, 90, 1.1f}, {45, 60, 1.6f}, {58, 30, 1.0f}};
    Bands(c, bands, 6, sparkles, 4);
}

// The trail parts' textures: the rainbow team's deep rainbow, the inferno
// team's embers and the crystal part's ice.
void TrailCamp(Canvas& c) {
    const Colour bands[] = {{0.95f, 0.12f, 0.55f, 1}, {1.00f, 0.42f, 0.10f, 1}, {0.95f, 0.80f, 0.05f, 1},
                            {0.15f, 0.80f, 0.35f, 1}, {0.10f, 0.45f, 1.00f, 1}, {0.60f, 0.15f, 0.95f, 1}};
    const float sparkles[][3] = {
        {6, 30, 1.6f}, {20, 84, 1.2f}, {34, 50, 1.8f}, {47, 100, 1.1f}, {58, 66, 1.4f}};
    Bands(c, bands, 6, sparkles, 5);
}

void TrailMetal(Canvas& c) {
    const Colour bands[] = {{0.45f, 0.06f, 0.04f, 1}, {0.90f, 0.22f, 0.05f, 1}, {1.00f, 0.62f, 0.12f, 1},
                            {1.00f, 0.95f, 0.70f, 1}, {1.00f, 0.62f, 0.12f, 1}, {0.90f, 0.22f, 0.05f, 1},
                            {0.45f, 0.06f, 0.04f, 1}};
    const float embers[][3] = {{10, 44, 1.0f}, {29, 78, 1.3f}, {41, 36, 0.9f}, {55, 92, 1.1f}};
    Bands(c, bands, 7, embers, 4);
}

void TrailCrystal(Canvas& c) {
    const Colour bands[] = {{0.55f, 0.45f, 1.00f, 1},
                            {0.45f, 0.85f, 1.00f, 1},
                            {0.92f, 1.00f, 1.00f, 1},
                            {0.45f, 0.85f, 1.00f, 1},
                            {0.55f, 0.45f, 1.00f, 1}};
    const float glints[][3] = {{5, 52, 1.8f}, {18, 76, 1.3f}, {31, 40, 2.0f}, {44, 88, 1.5f}, {57, 58, 1.7f}};
    Bands(c, bands, 5, glints, 5);
}

// A dark ellipse whose alpha falls smoothly to nothing at the picture's
// edges; the game stretches it under the unicorn.
void Shadow(Canvas& c, Colour tint) {
    const float cx = float(c.Width()) * 0.5f, cy = float(c.Height()) * 0.5f;
    for (int y = 0; y < c.Height(); ++y) {
        for (int x = 0; x < c.Width(); ++x) {
            const float dx = (float(x) + 0.5f - cx) / cx, dy = (float(y) + 0.5f - cy) / cy;
            const float inside = std::clamp(1.0f - (dx * dx + dy * dy), 0.0f, 1.0f);
            c.At(x, y) = {tint.r, tint.g, tint.b, 0.85f * inside * inside * (3.0f - 2.0f * inside)};
        }
    }
}

// Store icons, 64 x 64 on transparency: a soft disc with a drop of light,
// and shapes drawn over it by signed distance.
void Disc(Canvas& c, float cx, float cy, float r, Colour inner, Colour outer) {
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float d = std::hypot(px - cx, py - cy);
            const float light =
                std::clamp(1.0f - std::hypot(px - cx + r * 0.35f, py - cy + r * 0.35f) / r, 0.0f, 1.0f);
            c.Blend(x, y, Mix(outer, inner, light), Coverage(d - r));
        }
}

void Coins(Canvas& c) {
    const Colour gold = {1.0f, 0.86f, 0.30f, 1}, dark = {0.78f, 0.52f, 0.10f, 1};
    for (int i = 0; i < 3; ++i) Disc(c, 22.0f + 10.0f * float(i), 42.0f - 9.0f * float(i), 15.0f, gold, dark);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float d = std::hypot(float(x) + 0.5f - 42.0f, float(y) + 0.5f - 24.0f);
            c.Blend(x, y, {1.0f, 0.97f, 0.75f, 1}, Coverage(std::fabs(d - 9.0f) - 1.2f) * 0.8f);
        }
}

void Gem(Canvas& c) {
    // A cut gem: a trapezoid crown over a triangular pavilion, with facets.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float dx = std::fabs(px - 32.0f);
            float d;
            if (py < 24.0f)
                d = std::max({14.0f - py, dx - (16.0f + (py - 14.0f) * 0.8f)});
            else
                d = std::max(py - 54.0f, dx - 24.0f * (54.0f - py) / 30.0f);
            const float facet = std::fmod(dx / 8.0f + (py < 24.0f ? 0.0f : 0.5f), 1.0f);
            const Colour pink = Mix({1.0f, 0.45f, 0.80f, 1}, {0.70f, 0.15f, 0.60f, 1}, facet * 0.8f);
            c.Blend(x, y, pink, Coverage(d));
        }
}

void Note(Canvas& c, bool two, Colour inner = {0.45f, 0.35f, 0.85f, 1},
          Colour outer = {0.22f, 0.12f, 0.50f, 1}) {
    Disc(c, 32.0f, 32.0f, 29.0f, inner, outer);
    const Colour white = {1.0f, 0.96f, 1.0f, 1};
    const float heads[2][2] = {{two ? 22.0f : 28.0f, 44.0f}, {42.0f, 40.0f}};
    for (int n = 0; n < (two ? 2 : 1); ++n)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                const float hx = heads[n][0], hy = heads[n][1];
                const float head = std::hypot((px - hx) / 1.3f, py - hy) - 5.0f;
                const float stem =
                    std::max({std::fabs(px - (hx + 5.5f)) - 1.5f, py - hy, 16.0f - (py - hy + 28.0f)});
                c.Blend(x, y, white, Coverage(std::min(head, stem)));
            }
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float x0 = heads[0][0] + 5.5f, x1 = two ? heads[1][0] + 5.5f : x0 + 10.0f;
            const float top =
                two ? 16.0f + (px - x0) * (heads[1][1] - heads[0][1]) / (x1 - x0) : 16.0f + (px - x0) * 0.5f;
            const float d = std::max({x0 - px - 1.5f, px - x1 - 0.5f, std::fabs(py - top - 2.5f) - 2.5f});
            c.Blend(x, y, white, Coverage(d));
        }
}

// A five-pointed star of `inner` radius between its points and `inner` +
// `reach` at them.
void StarIcon(Canvas& c, Colour fill, float inner = 12.0f, float reach = 16.0f) {
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float px = float(x) + 0.5f - 32.0f, py = float(y) + 0.5f - 33.0f;
            const float angle = std::atan2(py, px) + float(M_PI) / 2.0f;
            const float wave =
                std::fabs(std::fmod(angle * 5.0f / float(2.0 * M_PI) + 10.5f, 1.0f) - 0.5f) * 2.0f;
            const float radius = inner + reach * (1.0f - wave);
            c.Blend(x, y, fill, Coverage(std::hypot(px, py) - radius));
        }
}

void TeamBadge(Canvas& c, Colour inner, Colour outer) {
    Disc(c, 32.0f, 32.0f, 30.0f, inner, outer);
    StarIcon(c, {1.0f, 0.97f, 0.85f, 0.95f});
}

// A ringed planet; the lava world's by default.
void Planet(Canvas& c, Colour light = {1.0f, 0.55f, 0.25f, 1}, Colour deep = {0.60f, 0.10f, 0.06f, 1},
            Colour ringColour = {1.0f, 0.85f, 0.55f, 1}) {
    Disc(c, 32.0f, 32.0f, 19.0f, light, deep);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float px = float(x) + 0.5f - 32.0f, py = float(y) + 0.5f - 32.0f;
            const float rx = px * 0.92f + py * 0.38f, ry = -px * 0.38f + py * 0.92f;
            const float ring = std::fabs(std::hypot(rx / 29.0f, ry / 8.0f) - 1.0f) * 8.0f - 1.6f;
            const bool behind = ry < 0.0f && std::hypot(px, py) < 19.0f;
            if (!behind) c.Blend(x, y, ringColour, Coverage(ring));
        }
}

// Fills the polygon (pixel coordinates of the 64 x 64 icon, even-odd rule).
void FillPolygon(Canvas& c, const float (*pts)[2], int count, Colour fill) {
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            bool inside = false;
            for (int i = 0, j = count - 1; i < count; j = i++)
                if ((pts[i][1] > py) != (pts[j][1] > py) &&
                    px < (pts[j][0] - pts[i][0]) * (py - pts[i][1]) / (pts[j][1] - pts[i][1]) + pts[i][0])
                    inside = !inside;
            if (inside) c.Blend(x, y, fill, 1.0f);
        }
}

void Bolt(Canvas& c) {
    Disc(c, 32.0f, 32.0f, 29.0f, {0.35f, 0.75f, 1.0f, 1}, {0.10f, 0.30f, 0.70f, 1});
    const float pts[6][2] = {{36, 8}, {18, 36}, {30, 36}, {26, 56}, {46, 26}, {34, 26}};
    FillPolygon(c, pts, 6, {1.0f, 0.95f, 0.45f, 1});
}

// The boosts' icons: a disc of the boost's colours with its own sign.
enum BoostSign {
    SIGN_STAR,
    SIGN_ARROW,
    SIGN_SHIELD,
    SIGN_UP,
    SIGN_CHEVRONS,
    SIGN_WING,
    SIGN_FLAG,
    SIGN_BOLT,
    SIGN_WAVE,
    SIGN_HEART,
    SIGN_PAUSE,
    SIGN_MAGNET
};

void BoostIcon(Canvas& c, BoostSign sign, Colour inner, Colour outer) {
    Disc(c, 32.0f, 32.0f, 29.0f, inner, outer);
    const Colour ink{1.0f, 0.97f, 0.85f, 1};
    switch (sign) {
        case SIGN_STAR: {
            float pts[10][2];
            for (int i = 0; i < 10; ++i) {
                const float angle = float(i) * float(M_PI) / 5.0f - float(M_PI) / 2.0f;
                const float r = i % 2 ? 9.0f : 21.0f;
                pts[i][0] = 32.0f + r * std::cos(angle);
                pts[i][1] = 33.0f + r * std::sin(angle);
            }
            FillPolygon(c, pts, 10, ink);
            break;
        }
        case SIGN_ARROW: {
            const float pts[7][2] = {{12, 25}, {32, 25}, {32, 13}, {53, 32}, {32, 51}, {32, 39}, {12, 39}};
            FillPolygon(c, pts, 7, ink);
            break;
        }
        case SIGN_SHIELD: {
            const float pts[6][2] = {{32, 9}, {51, 16}, {49, 35}, {32, 55}, {15, 35}, {13, 16}};
            FillPolygon(c, pts, 6, ink);
            break;
        }
        case SIGN_UP: {
            const float pts[7][2] = {{32, 9}, {51, 30}, {39, 30}, {39, 54}, {25, 54}, {25, 30}, {13, 30}};
            FillPolygon(c, pts, 7, ink);
            break;
        }
        case SIGN_CHEVRONS: {
            const float a[6][2] = {{12, 16}, {22, 16}, {36, 32}, {22, 48}, {12, 48}, {26, 32}};
            const float b[6][2] = {{28, 16}, {38, 16}, {52, 32}, {38, 48}, {28, 48}, {42, 32}};
            FillPolygon(c, a, 6, ink);
            FillPolygon(c, b, 6, ink);
            break;
        }
        case SIGN_WING: {
            const float pts[9][2] = {{12, 42}, {20, 24}, {34, 14}, {54, 11}, {46, 23},
                                     {53, 25}, {42, 34}, {47, 37}, {28, 47}};
            FillPolygon(c, pts, 9, ink);
            break;
        }
        case SIGN_FLAG: {
            const float pole[4][2] = {{17, 10}, {22, 10}, {22, 56}, {17, 56}};
            const float flag[5][2] = {{22, 11}, {50, 14}, {42, 23}, {50, 32}, {22, 31}};
            FillPolygon(c, pole, 4, ink);
            FillPolygon(c, flag, 5, ink);
            break;
        }
        case SIGN_BOLT: {
            const float pts[6][2] = {{36, 8}, {18, 36}, {30, 36}, {26, 56}, {46, 26}, {34, 26}};
            FillPolygon(c, pts, 6, ink);
            break;
        }
        case SIGN_WAVE: {
            float pts[24][2];
            for (int i = 0; i < 12; ++i) {
                const float x = 10.0f + float(i) * 4.0f, y = 32.0f + 9.0f * std::sin(float(i) * 0.75f);
                pts[i][0] = x;
                pts[i][1] = y - 5.0f;
                pts[23 - i][0] = x;
                pts[23 - i][1] = y + 5.0f;
            }
            FillPolygon(c, pts, 24, ink);
            break;
        }
        case SIGN_HEART: {
            const float pts[8][2] = {{32, 54}, {12, 33}, {12, 20}, {20, 12},
                                     {32, 19}, {44, 12}, {52, 20}, {52, 33}};
            FillPolygon(c, pts, 8, ink);
            break;
        }
        case SIGN_PAUSE: {
            const float a[4][2] = {{19, 14}, {28, 14}, {28, 50}, {19, 50}};
            const float b[4][2] = {{36, 14}, {45, 14}, {45, 50}, {36, 50}};
            FillPolygon(c, a, 4, ink);
            FillPolygon(c, b, 4, ink);
            break;
        }
        case SIGN_MAGNET: {
            const float pts[10][2] = {{13, 12}, {25, 12}, {25, 36}, {32, 42}, {39, 36},
                                      {39, 12}, {51, 12}, {51, 39}, {32, 55}, {13, 39}};
            FillPolygon(c, pts, 10, ink);
            const float tipA[4][2] = {{13, 12}, {25, 12}, {25, 19}, {13, 19}};
            const float tipB[4][2] = {{39, 12}, {51, 12}, {51, 19}, {39, 19}};
            FillPolygon(c, tipA, 4, {0.85f, 0.25f, 0.30f, 1});
            FillPolygon(c, tipB, 4, {0.85f, 0.25f, 0.30f, 1});
            break;
        }
    }
}

// ---- the pictures of what a player unlocks or owns ----------------------------
//
// Drawn by signed distance (negative inside) with a one-pixel soft edge;
// every sign has a dark rim that keeps it apart from its disc.

const Colour kInk = {0.10f, 0.06f, 0.22f, 1};

// Paints the shape whose signed distance `distance` (px, py) gives, in the
// colour `paint` (px, py) gives, with a dark rim `rim` pixels wide (none at 0).
template <class Distance, class Paint>
void Shape(Canvas& c, Distance distance, Paint paint, float rim = 1.5f) {
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float d = distance(px, py);
            if (d > rim + 1.0f) continue;
            if (rim > 0.0f) c.Blend(x, y, kInk, Coverage(d - rim));
            c.Blend(x, y, paint(px, py), Coverage(d));
        }
}

// Distance from (px, py) to the segment a-b, less its radius: a capsule.
float Capsule(float px, float py, float ax, float ay, float bx, float by, float radius) {
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - ax - dx * t, py - ay - dy * t) - radius;
}

// Distance to an ellipse, near enough for a soft edge.
float Ellipse(float px, float py, float cx, float cy, float rx, float ry) {
    return (std::hypot((px - cx) / rx, (py - cy) / ry) - 1.0f) * std::min(rx, ry);
}

// The three looks of the unicorn's parts, after the models' own colours: the
// rainbow team's, the metal team's and the crystal set's. Each sits on a disc
// of its team's colours.
struct PartLook {
    const char* name;
    Colour discInner, discOuter;
    Colour coatTop, coatBottom;
    Colour hornBase, hornTip;
    Colour hair[6];
    Colour trail[5];  // the trail's bands, edge to middle to edge
};

const PartLook kPartLooks[] = {
    {"camp",
     {1.00f, 0.62f, 0.86f, 1},
     {0.55f, 0.22f, 0.70f, 1},
     {1.00f, 0.98f, 1.00f, 1},
     {0.82f, 0.76f, 0.98f, 1},
     {1.00f, 0.80f, 0.25f, 1},
     {1.00f, 1.00f, 0.85f, 1},
     {{0.98f, 0.30f, 0.42f, 1},
      {1.00f, 0.60f, 0.25f, 1},
      {1.00f, 0.88f, 0.30f, 1},
      {0.40f, 0.85f, 0.45f, 1},
      {0.30f, 0.62f, 1.00f, 1},
      {0.66f, 0.42f, 0.98f, 1}},
     {{0.95f, 0.12f, 0.55f, 1},
      {1.00f, 0.60f, 0.10f, 1},
      {0.95f, 0.90f, 0.20f, 1},
      {0.15f, 0.80f, 0.35f, 1},
      {0.25f, 0.50f, 1.00f, 1}}},
    {"metal",
     {0.42f, 0.47f, 0.58f, 1},
     {0.12f, 0.13f, 0.19f, 1},
     {0.86f, 0.90f, 0.96f, 1},
     {0.48f, 0.53f, 0.64f, 1},
     {0.80f, 0.84f, 0.90f, 1},
     {0.40f, 0.95f, 1.00f, 1},
     {{0.10f, 0.85f, 1.00f, 1},
      {0.12f, 0.60f, 0.95f, 1},
      {0.20f, 0.40f, 0.85f, 1},
      {0.10f, 0.85f, 1.00f, 1},
      {0.12f, 0.60f, 0.95f, 1},
      {0.20f, 0.40f, 0.85f, 1}},
     {{0.70f, 0.10f, 0.05f, 1},
      {1.00f, 0.45f, 0.08f, 1},
      {1.00f, 0.95f, 0.70f, 1},
      {1.00f, 0.45f, 0.08f, 1},
      {0.70f, 0.10f, 0.05f, 1}}},
    {"crystal",
     {0.55f, 0.72f, 1.00f, 1},
     {0.22f, 0.22f, 0.62f, 1},
     {0.92f, 0.98f, 1.00f, 1},
     {0.62f, 0.75f, 0.98f, 1},
     {0.95f, 0.60f, 0.95f, 1},
     {1.00f, 1.00f, 1.00f, 1},
     {{0.85f, 0.70f, 1.00f, 1},
      {0.70f, 0.85f, 1.00f, 1},
      {0.95f, 0.80f, 0.95f, 1},
      {0.80f, 0.95f, 1.00f, 1},
      {0.85f, 0.70f, 1.00f, 1},
      {0.95f, 0.95f, 1.00f, 1}},
     {{0.55f, 0.45f, 1.00f, 1},
      {0.45f, 0.85f, 1.00f, 1},
      {0.95f, 1.00f, 1.00f, 1},
      {0.45f, 0.85f, 1.00f, 1},
      {0.55f, 0.45f, 1.00f, 1}}},
};

// A unicorn's body without its horn, side on, facing right: torso, neck and
// head in the coat's colours, four legs, the tail and a lock of mane.
void PartBody(Canvas& c, const PartLook& l) {
    auto coat = [&](float, float py) {
        return Mix(l.coatTop, l.coatBottom, std::clamp((py - 14.0f) / 38.0f, 0.0f, 1.0f));
    };
    auto body = [](float px, float py) {
        float d = Ellipse(px, py, 29.0f, 35.0f, 14.0f, 8.5f);
        d = std::min(d, Capsule(px, py, 38.0f, 32.0f, 44.0f, 20.0f, 5.0f));
        d = std::min(d, Capsule(px, py, 44.0f, 18.0f, 52.0f, 23.5f, 4.3f));
        const float ear = Capsule(px, py, 42.0f, 16.0f, 42.5f, 11.0f, 1.6f);
        d = std::min(d, ear);
        const float legs[4][4] = {{19, 40, 18, 52}, {24, 41, 25, 52}, {35, 41, 34, 52}, {40, 39, 42, 52}};
        for (const auto& leg : legs) d = std::min(d, Capsule(px, py, leg[0], leg[1], leg[2], leg[3], 2.4f));
        return d;
    };
    // The tail and the mane behind and along the neck, in the hair's colours.
    Shape(
        c, [](float px, float py) { return Capsule(px, py, 16.0f, 32.0f, 10.0f, 44.0f, 2.8f); },
        [&](float, float py) {
            return Mix(l.hair[0], l.hair[4], std::clamp((py - 32.0f) / 12.0f, 0.0f, 1.0f));
        });
    Shape(c, body, coat);
    Shape(
        c, [](float px, float py) { return Capsule(px, py, 41.0f, 16.5f, 36.0f, 29.0f, 2.4f); },
        [&](float, float py) {
            return Mix(l.hair[1], l.hair[5], std::clamp((py - 16.0f) / 13.0f, 0.0f, 1.0f));
        },
        0.0f);
    // Hooves and an eye.
    const float hooves[4][2] = {{18, 51}, {25, 51}, {34, 51}, {42, 51}};
    for (const auto& h : hooves)
        Shape(
            c,
            [&](float px, float py) { return Capsule(px, py, h[0] - 1.6f, h[1], h[0] + 1.6f, h[1], 1.6f); },
            [&](float, float) { return Mix(l.hornBase, kInk, 0.35f); }, 0.0f);
    Shape(
        c, [](float px, float py) { return std::hypot(px - 48.0f, py - 19.0f) - 1.4f; },
        [](float, float) { return kInk; }, 0.0f);
}

// A spiral horn leaning right: its base's colour to its tip's, wound with
// darker bands.
void PartHorn(Canvas& c, const PartLook& l) {
    const float bx = 24.0f, by = 52.0f, tx = 42.0f, ty = 9.0f;
    const float length = std::hypot(tx - bx, ty - by), ux = (tx - bx) / length, uy = (ty - by) / length;
    auto along = [=](float px, float py) { return ((px - bx) * ux + (py - by) * uy) / length; };
    auto across = [=](float px, float py) { return (px - bx) * -uy + (py - by) * ux; };
    auto horn = [=](float px, float py) {
        const float t = along(px, py);
        const float halfWidth = 10.0f * (1.0f - t) + 1.2f * t;
        return std::max({std::fabs(across(px, py)) - halfWidth, -t * length, (t - 1.0f) * length});
    };
    Shape(c, horn, [&](float px, float py) {
        const float t = std::clamp(along(px, py), 0.0f, 1.0f);
        const float halfWidth = 10.0f * (1.0f - t) + 1.2f * t;
        // The bands slant across the horn as they wind round it.
        const float band = std::fmod(t * 6.0f + across(px, py) / halfWidth * 0.35f + 10.0f, 1.0f);
        const Colour base = Mix(l.hornBase, l.hornTip, t);
        return band < 0.3f ? Mix(base, kInk, 0.25f) : base;
    });
    // A collar round the base.
    Shape(
        c,
        [=](float px, float py) {
            return Capsule(px, py, bx - 10.0f * -uy, by - 10.0f * ux, bx + 10.0f * -uy, by + 10.0f * ux,
                           2.2f);
        },
        [&](float, float) { return Mix(l.hornBase, kInk, 0.2f); });
}

// Five flowing locks of mane in the hair's colours, back to front.
void PartMane(Canvas& c, const PartLook& l) {
    for (int i = 4; i >= 0; --i) {
        const float x0 = 18.0f + float(i) * 7.0f, y0 = 11.0f + float(i) * 2.0f;
        auto lock = [=](float px, float py) {
            // A wave down and to the left, narrowing to its end.
            float best = 1e9f;
            for (int k = 0; k < 16; ++k) {
                const float t0 = float(k) / 16.0f, t1 = float(k + 1) / 16.0f;
                auto at = [&](float t, float& x, float& y) {
                    x = x0 - 10.0f * t + 3.5f * std::sin(t * 6.0f + float(i));
                    y = y0 + 40.0f * t - float(i) * 2.0f * t;
                };
                float ax, ay, bx, by;
                at(t0, ax, ay);
                at(t1, bx, by);
                best = std::min(best, Capsule(px, py, ax, ay, bx, by, 4.2f * (1.0f - t0 * 0.75f)));
            }
            return best;
        };
        const Colour hair = l.hair[i], deep = Mix(l.hair[i], kInk, 0.3f);
        Shape(c, lock,
              [=](float, float py) { return Mix(hair, deep, std::clamp((py - y0) / 40.0f, 0.0f, 1.0f)); });
    }
}

// A ribbon sweeping up to the right, banded across like the trail's own
// texture, widening towards its bright head, with a few sparkles behind.
void PartTrail(Canvas& c, const PartLook& l) {
    const int kSteps = 24;
    float pts[kSteps + 1][2];
    for (int k = 0; k <= kSteps; ++k) {
        const float t = float(k) / float(kSteps);
        // A quadratic curve from low left to high right.
        const float ax = 7.0f, ay = 52.0f, cx = 26.0f, cy = 50.0f, ex = 54.0f, ey = 14.0f;
        pts[k][0] = (1 - t) * (1 - t) * ax + 2 * (1 - t) * t * cx + t * t * ex;
        pts[k][1] = (1 - t) * (1 - t) * ay + 2 * (1 - t) * t * cy + t * t * ey;
    }
    // The nearest point of the curve: its parameter and the signed offset.
    auto nearest = [&](float px, float py, float& t, float& offset) {
        float best = 1e9f;
        for (int k = 0; k < kSteps; ++k) {
            const float ax = pts[k][0], ay = pts[k][1], dx = pts[k + 1][0] - ax, dy = pts[k + 1][1] - ay;
            const float len2 = dx * dx + dy * dy;
            const float s = std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0f, 1.0f);
            const float d = std::hypot(px - ax - dx * s, py - ay - dy * s);
            if (d < best) {
                best = d;
                t = (float(k) + s) / float(kSteps);
                offset = ((px - ax) * -dy + (py - ay) * dx) / std::sqrt(len2);
            }
        }
    };
    auto halfWidth = [](float t) { return 2.0f + 7.0f * t; };
    Shape(
        c,
        [&](float px, float py) {
            float t = 0, offset = 0;
            nearest(px, py, t, offset);
            const float end = std::hypot(px - pts[kSteps][0], py - pts[kSteps][1]) - halfWidth(1.0f);
            return t >= 1.0f ? end : std::fabs(offset) - halfWidth(t);
        },
        [&](float px, float py) {
            float t = 0, offset = 0;
            nearest(px, py, t, offset);
            const float v =
                std::clamp((offset / halfWidth(std::min(t, 1.0f)) + 1.0f) * 0.5f, 0.0f, 1.0f) * 4.0f;
            const int i = std::min(int(v), 3);
            const Colour band = Mix(l.trail[i], l.trail[i + 1], v - float(i));
            // Fading into the disc at its tail.
            return Colour{band.r, band.g, band.b, std::clamp(t * 2.5f, 0.0f, 1.0f)};
        },
        0.0f);
    Star(c, 54.0f, 14.0f, 3.0f, 1.0f);
    Star(c, 22.0f, 36.0f, 1.3f, 0.9f);
    Star(c, 38.0f, 48.0f, 1.1f, 0.8f);
}

// A wing: four feathers sweeping up to the right from the shoulder, the top
// one the longest; `none` strikes it through, grey: the part that
// takes the wings away.
void PartWings(Canvas& c, const PartLook& l, bool none) {
    for (int i = 3; i >= 0; --i) {
        const float ax = 14.0f + float(i * i) * 1.2f, ay = 24.0f + float(i) * 7.5f;
        const float bx = 56.0f - float(i) * 7.0f, by = 12.0f + float(i) * 9.5f;
        const Colour light = none ? Colour{0.88f, 0.88f, 0.90f, 1} : l.hair[(i * 2 + 1) % 6];
        const Colour deep = none ? Colour{0.62f, 0.62f, 0.66f, 1} : l.coatTop;
        Shape(
            c,
            [=](float px, float py) {
                // A feather: a capsule narrowing to its tip.
                const float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
                const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0f, 1.0f);
                return std::hypot(px - ax - dx * t, py - ay - dy * t) - (5.5f - 3.0f * t * t);
            },
            [=](float px, float) { return Mix(deep, light, std::clamp((px - ax) / (bx - ax), 0.0f, 1.0f)); });
    }
    if (none)
        Shape(
            c, [](float px, float py) { return Capsule(px, py, 14.0f, 14.0f, 50.0f, 50.0f, 3.2f); },
            [](float, float) {
                return Colour{0.92f, 0.25f, 0.30f, 1};
            });
}

// A part's picture: "body", "horn", "mane", "trail" or "wings" in one of the
// looks, or the wings' "none"; false for anything else.
bool PartIcon(Canvas& c, const std::string& kind, const std::string& look) {
    if (kind == "wings" && look == "none") {
        Disc(c, 32.0f, 32.0f, 29.0f, {0.62f, 0.62f, 0.66f, 1}, {0.30f, 0.30f, 0.34f, 1});
        PartWings(c, kPartLooks[0], true);
        return true;
    }
    for (const PartLook& l : kPartLooks) {
        if (look != l.name) continue;
        void (*draw)(Canvas&, const PartLook&) = kind == "body"    ? PartBody
                                                 : kind == "horn"  ? PartHorn
                                                 : kind == "mane"  ? PartMane
                                                 : kind == "trail" ? PartTrail
                                                                   : nullptr;
        if (!draw && kind != "wings") return false;
        Disc(c, 32.0f, 32.0f, 29.0f, l.discInner, l.discOuter);
        if (draw)
            draw(c, l);
        else
            PartWings(c, l, false);
        return true;
    }
    return false;
}

// A small round badge on the icon: a gold one with a digit (a track's
// number, the fourth wish) or a green one with a tick (owned).
void DigitBadge(Canvas& c, char digit, float cx, float cy) {
    Shape(
        c, [=](float px, float py) { return std::hypot(px - cx, py - cy) - 10.0f; },
        [=](float, float py) {
            return Mix({1.0f, 0.95f, 0.60f, 1}, {0.95f, 0.70f, 0.20f, 1},
                       std::clamp((py - cy + 10.0f) / 20.0f, 0.0f, 1.0f));
        });
    const char text[2] = {digit, 0};
    Text(c, text, cx + 0.5f, cy + 0.5f, 2.0f, {0.35f, 0.15f, 0.45f, 1}, {0.20f, 0.08f, 0.30f, 1});
}

void OwnedBadge(Canvas& c) {
    const float cx = 51.0f, cy = 51.0f;
    Shape(
        c, [=](float px, float py) { return std::hypot(px - cx, py - cy) - 10.5f; },
        [=](float, float py) {
            return Mix({0.55f, 0.92f, 0.45f, 1}, {0.15f, 0.55f, 0.20f, 1},
                       std::clamp((py - cy + 10.0f) / 20.0f, 0.0f, 1.0f));
        });
    Shape(
        c,
        [=](float px, float py) {
            return std::min(Capsule(px, py, cx - 5.5f, cy + 0.5f, cx - 1.5f, cy + 4.5f, 1.9f),
                            Capsule(px, py, cx - 1.5f, cy + 4.5f, cx + 5.5f, cy - 4.5f, 1.9f));
        },
        [](float, float) {
            return Colour{1.0f, 1.0f, 0.95f, 1};
        },
        0.0f);
}

// A track of a world's music: a note on a disc of the world's colours with
// the track's number.
bool TrackIcon(Canvas& c, const std::string& world, char number) {
    static const struct {
        const char* world;
        Colour inner, outer;
    } kWorlds[] = {{"sky", {0.45f, 0.35f, 0.85f, 1}, {0.22f, 0.12f, 0.50f, 1}},
                   {"ice", {0.40f, 0.72f, 0.98f, 1}, {0.10f, 0.28f, 0.62f, 1}},
                   {"lava", {0.98f, 0.52f, 0.30f, 1}, {0.58f, 0.12f, 0.10f, 1}}};
    if (number < '1' || number > '4') return false;
    for (const auto& w : kWorlds) {
        if (world != w.world) continue;
        Note(c, false, w.inner, w.outer);
        DigitBadge(c, number, 15.0f, 16.0f);
        return true;
    }
    return false;
}

// The two teams: a disc half rainbow, half metal, with a star.
void Teams(Canvas& c) {
    Canvas camp(c.Width(), c.Height()), metal(c.Width(), c.Height());
    Disc(camp, 32.0f, 32.0f, 29.0f, {1.0f, 0.62f, 0.86f, 1}, {0.55f, 0.22f, 0.70f, 1});
    Disc(metal, 32.0f, 32.0f, 29.0f, {0.86f, 0.90f, 0.95f, 1}, {0.36f, 0.42f, 0.50f, 1});
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            // Split along a slant, the rainbow team on the left.
            const float side = Coverage((float(x) + 0.5f - 32.0f) - (float(y) + 0.5f - 32.0f) * 0.45f);
            const Colour a = camp.At(x, y), b = metal.At(x, y);
            c.Blend(x, y, {b.r, b.g, b.b, 1}, b.a * (1.0f - side));
            c.Blend(x, y, {a.r, a.g, a.b, 1}, a.a * side);
        }
    StarIcon(c, {1.0f, 0.97f, 0.85f, 0.95f}, 8.0f, 11.0f);
}

// A gold cup on a green disc: the goals played for together.
void Trophy(Canvas& c) {
    Disc(c, 32.0f, 32.0f, 29.0f, {0.50f, 0.88f, 0.55f, 1}, {0.10f, 0.45f, 0.30f, 1});
    auto gold = [](float, float py) {
        return Mix({1.0f, 0.95f, 0.60f, 1}, {0.85f, 0.55f, 0.10f, 1},
                   std::clamp((py - 12.0f) / 40.0f, 0.0f, 1.0f));
    };
    Shape(
        c,
        [](float px, float py) {
            // The handles: rings on both sides of the bowl, outside it.
            const float left = std::fabs(std::hypot(px - 20.0f, py - 23.0f) - 6.0f) - 2.0f;
            const float right = std::fabs(std::hypot(px - 44.0f, py - 23.0f) - 6.0f) - 2.0f;
            return std::min(std::max(left, px - 22.0f), std::max(right, 42.0f - px));
        },
        gold);
    Shape(
        c,
        [](float px, float py) {
            // The bowl: a half ellipse under its rim, the stem and the foot.
            const float bowl = std::max(Ellipse(px, py, 32.0f, 15.0f, 12.5f, 22.0f), 14.0f - py);
            const float stem = RoundedBox(px, py, 29.5f, 34.0f, 34.5f, 46.0f, 1.0f);
            const float foot = RoundedBox(px, py, 22.0f, 45.0f, 42.0f, 51.0f, 2.0f);
            return std::min({bowl, stem, foot});
        },
        gold);
    Star(c, 32.0f, 23.0f, 2.2f, 1.0f);
}

// The fourth wish: a wishing star on a disc, with a 4.
void FourthWish(Canvas& c) {
    Disc(c, 32.0f, 32.0f, 29.0f, {0.98f, 0.62f, 0.90f, 1}, {0.55f, 0.18f, 0.62f, 1});
    StarIcon(c, {1.0f, 0.95f, 0.60f, 1});
    DigitBadge(c, '4', 50.0f, 50.0f);
}

// The pictures of a family, 64 x 64: "icon_part_<kind>_<look>" (PartIcon) and
// "icon_track_<world>_<number>" (TrackIcon); false for any other name.
bool FamilyIcon(Canvas& c, const std::string& name) {
    const size_t split = name.rfind('_');
    if (split == std::string::npos) return false;
    const std::string last = name.substr(split + 1);
    for (const std::string family : {"icon_part_", "icon_track_"}) {
        if (name.rfind(family, 0) != 0 || split <= family.size()) continue;
        const std::string first = name.substr(family.size(), split - family.size());
        if (family == "icon_part_") return PartIcon(c, first, last);
        return last.size() == 1 && TrackIcon(c, first, last[0]);
    }
    return false;
}

// Loading-tip pictures, 64 x 64: a falling tear, a hoop, a wishing star and a
// sparkle for the generic tips.
void Tear(Canvas& c) {
    const Colour light = {0.75f, 0.92f, 1.0f, 1}, deep = {0.25f, 0.55f, 0.95f, 1};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float px = float(x) + 0.5f - 32.0f, py = float(y) + 0.5f - 40.0f;
            // A disc below, narrowing to a point above.
            const float width = py >= 0.0f ? 16.0f : 16.0f * std::max(0.0f, 1.0f + py / 30.0f);
            const float d = py >= 0.0f ? std::hypot(px, py) - 16.0f : std::fabs(px) - width;
            c.Blend(x, y, Mix(deep, light, std::clamp(-px / 16.0f - py / 40.0f, 0.0f, 1.0f)), Coverage(d));
        }
}

void Hoop(Canvas& c) {
    const Colour gold = {1.0f, 0.80f, 0.35f, 1};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float px = float(x) + 0.5f - 32.0f, py = float(y) + 0.5f - 32.0f;
            c.Blend(x, y, gold, Coverage(std::fabs(std::hypot(px, py) - 22.0f) - 4.5f));
        }
}

void Sparkle(Canvas& c) {
    const Colour white = {1.0f, 1.0f, 1.0f, 1};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float px = std::fabs(float(x) + 0.5f - 32.0f), py = std::fabs(float(y) + 0.5f - 32.0f);
            // Four thin points meeting in a small round centre.
            const float arm = std::min(px * 6.0f + py, py * 6.0f + px) - 28.0f;
            c.Blend(x, y, white, Coverage(std::min(arm, std::hypot(px, py) - 6.0f)));
        }
}

// A light cross on a dark, light-rimmed disc: the close button of a page
// shown over the game.
void CrossClose(Canvas& c) {
    const float centre = float(c.Width()) * 0.5f, radius = centre - 2.0f;
    const Colour fill = {0.08f, 0.05f, 0.18f, 0.9f}, light = {1.0f, 0.92f, 1.0f, 1};
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float px = float(x) + 0.5f - centre, py = float(y) + 0.5f - centre;
            const float d = std::hypot(px, py) - radius;
            c.Blend(x, y, fill, Coverage(d));
            c.Blend(x, y, light, Coverage(std::fabs(d + 2.0f) - 1.5f));
            // Two bars at right angles, 45 degrees off the axes, inside the rim.
            const float along = std::max(std::fabs(px + py), std::fabs(px - py)) * 0.70710678f;
            const float across = std::min(std::fabs(px + py), std::fabs(px - py)) * 0.70710678f;
            c.Blend(x, y, light, Coverage(std::max(across - 3.5f, along - radius * 0.55f)));
        }
}

// The news page's backdrop: dark enough behind every text, lighter low down.
void NewsBackground(Canvas& c) {
    const Colour top = {0.05f, 0.03f, 0.15f, 1}, bottom = {0.16f, 0.07f, 0.30f, 1};
    for (int y = 0; y < c.Height(); ++y) {
        const Colour row = Mix(top, bottom, float(y) / float(c.Height() - 1));
        for (int x = 0; x < c.Width(); ++x) c.At(x, y) = row;
    }
    const float stars[][4] = {{20, 14, 0.8f, 0.35f},  {71, 40, 0.6f, 0.3f},   {118, 9, 0.9f, 0.4f},
                              {160, 58, 0.6f, 0.25f}, {203, 22, 0.8f, 0.35f}, {240, 90, 0.7f, 0.3f},
                              {38, 100, 0.7f, 0.25f}, {96, 112, 0.6f, 0.2f},  {187, 118, 0.8f, 0.3f}};
    for (const auto& star : stars) Star(c, star[0], star[1], star[2], star[3]);
}

// A band along the top (glowing down) or bottom (glowing up) of the news
// page: opaque violet at the page's edge, fading out towards the middle, with
// a thin rainbow-gold line where the fade ends.
void NewsBand(Canvas& c, bool header) {
    const Colour glow = {0.30f, 0.14f, 0.50f, 1}, gold = {1.0f, 0.80f, 0.40f, 1},
                 pink = {0.95f, 0.45f, 0.70f, 1};
    for (int y = 0; y < c.Height(); ++y) {
        // 0 at the page's edge, 1 towards its middle.
        const float t = (header ? float(y) + 0.5f : float(c.Height()) - float(y) - 0.5f) / float(c.Height());
        for (int x = 0; x < c.Width(); ++x) {
            c.Blend(x, y, glow, std::clamp(1.0f - t * 1.15f, 0.0f, 1.0f) * 0.85f);
            const float line = std::fabs(t - 0.9f) * float(c.Height()) - 1.0f;
            c.Blend(x, y, Mix(gold, pink, float(x) / float(c.Width() - 1)), Coverage(line));
        }
    }
}

void Burst(Canvas& c, float cx, float cy, float inner, float outer, int points, Colour fill);

// The news page's loading picture: a light sheet with a folded corner, a
// headline bar, lines of text and a star.
void NewsLoading(Canvas& c) {
    const Colour sheet = {0.94f, 0.90f, 1.0f, 1}, ink = {0.42f, 0.32f, 0.62f, 1},
                 rim = {0.30f, 0.18f, 0.48f, 1};
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            // The sheet without its folded top right corner.
            const float body =
                std::max(RoundedBox(px, py, 22.0f, 14.0f, 106.0f, 114.0f, 6.0f), (px - 82.0f) - (py - 14.0f));
            c.Blend(x, y, rim, Coverage(body - 2.0f));
            c.Blend(x, y, sheet, Coverage(body));
            const float fold =
                std::max({px - 106.0f + 0.0f, 82.0f - px, 14.0f - py, (py - 14.0f) - (px - 82.0f)});
            c.Blend(x, y, {0.78f, 0.70f, 0.92f, 1}, Coverage(fold));
            const float headline = RoundedBox(px, py, 32.0f, 28.0f, 72.0f, 38.0f, 3.0f);
            c.Blend(x, y, ink, Coverage(headline));
            float lines = 1e9f;
            for (int i = 0; i < 4; ++i) {
                const float top = 52.0f + float(i) * 12.0f;
                lines =
                    std::min(lines, RoundedBox(px, py, 32.0f, top, i == 3 ? 74.0f : 96.0f, top + 5.0f, 2.5f));
            }
            c.Blend(x, y, {0.62f, 0.55f, 0.78f, 1}, Coverage(lines));
        }
    Burst(c, 98.0f, 104.0f, 8.0f, 18.0f, 5, {1.0f, 0.82f, 0.30f, 1});
}

// The share prompt's pictures, 128 x 128: a rounded card with a gradient, a
// light rim and a few stars, and the moment's sign drawn over it.
void ViralityCard(Canvas& c, Colour top, Colour bottom) {
    const float size = float(c.Width());
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float d = RoundedBox(px, py, 2.0f, 2.0f, size - 2.0f, size - 2.0f, 18.0f);
            c.Blend(x, y, Mix(top, bottom, py / size), Coverage(d));
            c.Blend(x, y, {1.0f, 0.92f, 1.0f, 0.8f}, Coverage(std::fabs(d + 2.5f) - 1.2f));
        }
    const float stars[][3] = {
        {22, 20, 1.2f}, {98, 16, 1.0f}, {110, 44, 0.8f}, {40, 38, 0.7f}, {78, 30, 0.9f}};
    for (const auto& star : stars) Star(c, star[0], star[1], star[2], 0.8f);
}

// A spiky burst of points round (cx, cy): an impact.
void Burst(Canvas& c, float cx, float cy, float inner, float outer, int points, Colour fill) {
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float px = float(x) + 0.5f - cx, py = float(y) + 0.5f - cy;
            const float angle = std::atan2(py, px);
            const float wave =
                std::fabs(std::fmod(angle * float(points) / float(2.0 * M_PI) + 10.5f, 1.0f) - 0.5f) * 2.0f;
            c.Blend(x, y, fill, Coverage(std::hypot(px, py) - (inner + (outer - inner) * (1.0f - wave))));
        }
}

void Cloud(Canvas& c, float cx, float cy, float r, Colour fill) {
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float d = std::min({std::hypot(px - cx, py - cy) - r,
                                      std::hypot(px - cx + r * 0.9f, py - cy - r * 0.3f) - r * 0.7f,
                                      std::hypot(px - cx - r * 0.9f, py - cy - r * 0.3f) - r * 0.7f});
            c.Blend(x, y, fill, Coverage(d));
        }
}

void ViralityDeathPlatform(Canvas& c) {
    ViralityCard(c, {0.10f, 0.06f, 0.28f, 1}, {0.32f, 0.14f, 0.48f, 1});
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float slab = RoundedBox(px, py, 16.0f, 84.0f, 112.0f, 104.0f, 6.0f);
            c.Blend(x, y, Mix({0.55f, 0.45f, 0.80f, 1}, {0.28f, 0.20f, 0.50f, 1}, (py - 84.0f) / 20.0f),
                    Coverage(slab));
            c.Blend(x, y, {0.85f, 0.80f, 1.0f, 1}, Coverage(std::max(std::fabs(py - 86.0f) - 1.0f, slab)));
        }
    Burst(c, 58.0f, 66.0f, 12.0f, 30.0f, 9, {1.0f, 0.62f, 0.22f, 1});
    Burst(c, 58.0f, 66.0f, 6.0f, 17.0f, 9, {1.0f, 0.93f, 0.55f, 1});
}

void ViralityDeathClouds(Canvas& c) {
    ViralityCard(c, {0.08f, 0.10f, 0.30f, 1}, {0.40f, 0.30f, 0.62f, 1});
    const float arrow[7][2] = {{56, 18}, {72, 18}, {72, 52}, {86, 52}, {64, 76}, {42, 52}, {56, 52}};
    FillPolygon(c, arrow, 7, {1.0f, 0.55f, 0.80f, 1});
    Cloud(c, 30.0f, 100.0f, 16.0f, {0.82f, 0.84f, 0.95f, 1});
    Cloud(c, 96.0f, 102.0f, 17.0f, {0.82f, 0.84f, 0.95f, 1});
    Cloud(c, 63.0f, 96.0f, 19.0f, {0.95f, 0.96f, 1.0f, 1});
}

void ViralityDeathStar(Canvas& c) {
    ViralityCard(c, {0.06f, 0.04f, 0.22f, 1}, {0.20f, 0.10f, 0.40f, 1});
    Burst(c, 64.0f, 66.0f, 38.0f, 50.0f, 14, {1.0f, 0.45f, 0.55f, 0.55f});
    Burst(c, 64.0f, 66.0f, 18.0f, 40.0f, 5, {1.0f, 0.86f, 0.30f, 1});
    Burst(c, 64.0f, 66.0f, 9.0f, 20.0f, 5, {1.0f, 0.97f, 0.75f, 1});
}

void ViralityGiant(Canvas& c) {
    ViralityCard(c, {0.12f, 0.05f, 0.20f, 1}, {0.36f, 0.12f, 0.32f, 1});
    const Colour body = {0.30f, 0.13f, 0.36f, 1}, eye = {1.0f, 0.85f, 0.35f, 1};
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float head = std::hypot((px - 64.0f) / 1.1f, py - 60.0f) - 30.0f;
            const float shoulders = RoundedBox(px, py, 14.0f, 86.0f, 114.0f, 140.0f, 24.0f);
            const float giant = std::min(head, shoulders);
            c.Blend(x, y, body, Coverage(giant));
            c.Blend(x, y, {0.85f, 0.55f, 0.95f, 0.8f}, Coverage(std::fabs(giant + 1.5f) - 1.0f));
            const float eyes = std::min(std::hypot((px - 52.0f) / 1.5f, py - 56.0f),
                                        std::hypot((px - 76.0f) / 1.5f, py - 56.0f)) -
                               4.5f;
            c.Blend(x, y, eye, Coverage(eyes));
        }
    // The card's rounded corners cut the shoulders off.
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float d = RoundedBox(float(x) + 0.5f, float(y) + 0.5f, 2.0f, 2.0f, 126.0f, 126.0f, 18.0f);
            if (d > 0.0f) c.At(x, y).a *= std::clamp(0.5f - d, 0.0f, 1.0f);
        }
}

void ViralityDeathLaser(Canvas& c) {
    ViralityCard(c, {0.08f, 0.04f, 0.22f, 1}, {0.28f, 0.08f, 0.34f, 1});
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            // Across the card from top left to the impact low on the right.
            const float d = std::fabs((px - 10.0f) * 0.60f - (py - 20.0f) * 0.80f);
            const bool reached = px < 92.0f;
            if (!reached) continue;
            c.Blend(x, y, {1.0f, 0.25f, 0.45f, 1}, Coverage(d - 9.0f) * 0.7f);
            c.Blend(x, y, {1.0f, 0.85f, 0.95f, 1}, Coverage(d - 3.0f));
        }
    Burst(c, 92.0f, 83.0f, 10.0f, 24.0f, 8, {1.0f, 0.40f, 0.55f, 1});
    Burst(c, 92.0f, 83.0f, 5.0f, 12.0f, 8, {1.0f, 0.92f, 0.96f, 1});
}

void ViralityIceWorld(Canvas& c) {
    ViralityCard(c, {0.05f, 0.12f, 0.30f, 1}, {0.20f, 0.42f, 0.66f, 1});
    Disc(c, 64.0f, 68.0f, 38.0f, {0.85f, 0.95f, 1.0f, 1}, {0.35f, 0.60f, 0.90f, 1});
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float px = float(x) + 0.5f - 64.0f, py = float(y) + 0.5f - 68.0f;
            float d = 1e9f;
            for (int arm = 0; arm < 3; ++arm) {
                const float a = float(arm) * float(M_PI) / 3.0f;
                const float along = px * std::cos(a) + py * std::sin(a);
                const float across = -px * std::sin(a) + py * std::cos(a);
                d = std::min(d, std::max(std::fabs(across) - 2.0f, std::fabs(along) - 24.0f));
            }
            c.Blend(x, y, {1.0f, 1.0f, 1.0f, 0.95f}, Coverage(d));
        }
}

void ViralityLavaWorld(Canvas& c) {
    ViralityCard(c, {0.18f, 0.04f, 0.06f, 1}, {0.50f, 0.14f, 0.08f, 1});
    Disc(c, 64.0f, 68.0f, 38.0f, {1.0f, 0.60f, 0.25f, 1}, {0.55f, 0.08f, 0.05f, 1});
    // Glowing cracks across the planet: short broken lines.
    const float cracks[][4] = {{38, 56, 54, 62}, {54, 62, 62, 54}, {62, 54, 80, 60}, {46, 82, 60, 76},
                               {60, 76, 70, 84}, {70, 84, 88, 78}, {76, 40, 84, 48}, {30, 70, 40, 72}};
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            float d = 1e9f;
            for (const auto& k : cracks) {
                const float vx = k[2] - k[0], vy = k[3] - k[1];
                const float t =
                    std::clamp(((px - k[0]) * vx + (py - k[1]) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
                d = std::min(d, std::hypot(px - k[0] - vx * t, py - k[1] - vy * t));
            }
            c.Blend(x, y, {1.0f, 0.55f, 0.20f, 0.8f}, Coverage(d - 3.2f));
            c.Blend(x, y, {1.0f, 0.95f, 0.55f, 1}, Coverage(d - 1.3f));
        }
    const float embers[][3] = {{24, 30, 1.6f}, {104, 36, 1.3f}, {100, 104, 1.5f}, {20, 96, 1.2f}};
    for (const auto& ember : embers)
        Disc(c, ember[0], ember[1], ember[2] * 2.0f, {1.0f, 0.85f, 0.40f, 1}, {1.0f, 0.40f, 0.15f, 1});
}

void ViralityInferno(Canvas& c) {
    ViralityCard(c, {0.16f, 0.04f, 0.08f, 1}, {0.42f, 0.10f, 0.08f, 1});
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float px = float(x) + 0.5f - 64.0f, py = float(y) + 0.5f - 84.0f;
            // A flame: a disc below drawn up into a wavering point.
            const auto flame = [&](float radius, float height) {
                if (py >= 0.0f) return std::hypot(px, py) - radius;
                const float t = -py / height;
                if (t >= 1.0f) return 1e9f;
                const float sway = std::sin(t * 3.2f) * radius * 0.25f * t;
                return std::fabs(px - sway) - radius * std::max(0.0f, 1.0f - t) * (1.0f - 0.25f * t);
            };
            c.Blend(x, y, {0.95f, 0.25f, 0.10f, 1}, Coverage(flame(30.0f, 70.0f)));
            c.Blend(x, y, {1.0f, 0.62f, 0.15f, 1}, Coverage(flame(21.0f, 52.0f)));
            c.Blend(x, y, {1.0f, 0.92f, 0.55f, 1}, Coverage(flame(11.0f, 32.0f)));
        }
}

void ViralityRainbow(Canvas& c) {
    ViralityCard(c, {0.10f, 0.12f, 0.38f, 1}, {0.40f, 0.30f, 0.66f, 1});
    const Colour bands[] = {{0.93f, 0.26f, 0.32f, 1}, {0.98f, 0.56f, 0.24f, 1}, {0.99f, 0.86f, 0.30f, 1},
                            {0.40f, 0.82f, 0.42f, 1}, {0.30f, 0.66f, 0.95f, 1}, {0.45f, 0.38f, 0.86f, 1}};
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float py = float(y) + 0.5f;
            if (py > 100.0f) continue;
            const float d = std::hypot(float(x) + 0.5f - 64.0f, py - 100.0f);
            for (int b = 0; b < 6; ++b) {
                const float outer = 54.0f - float(b) * 6.0f;
                c.Blend(x, y, bands[b], Coverage(std::fabs(d - (outer - 3.0f)) - 3.0f));
            }
        }
    Cloud(c, 22.0f, 100.0f, 11.0f, {0.95f, 0.96f, 1.0f, 1});
    Cloud(c, 106.0f, 100.0f, 11.0f, {0.95f, 0.96f, 1.0f, 1});
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zovart <picture.art> <output.png>\n");
        return 1;
    }
    std::ifstream in(argv[1]);
    std::string name;
    if (!(in >> name)) {
        std::fprintf(stderr, "%s: no picture name\n", argv[1]);
        return 1;
    }
    struct Picture {
        const char* name;
        int width, height;
        void (*draw)(Canvas&);
    } const pictures[] = {
        {"sky", 64, 256, Sky},
        {"stars", 64, 64, Stars},
        {"panel", 32, 32, [](Canvas& c) { Panel(c, false); }},
        {"popup_panel", 32, 32, [](Canvas& c) { Panel(c, false, true); }},
        {"bar", 32, 32, [](Canvas& c) { Panel(c, true); }},
        {"spinner", 64, 64, Spinner},
        {"logo", 512, 256, Logo},
        {"app_icon", 256, 256, AppIcon},
        {"ribbon", 64, 128, Ribbon},
        {"trail_camp", 64, 128, TrailCamp},
        {"trail_metal", 64, 128, TrailMetal},
        {"trail_crystal", 64, 128, TrailCrystal},
        {"shadow_sky", 64, 32,
         [](Canvas& c) {
             Shadow(c, {0.16f, 0.08f, 0.26f, 1});
         }},
        {"shadow_ice", 64, 32,
         [](Canvas& c) {
             Shadow(c, {0.06f, 0.12f, 0.26f, 1});
         }},
        {"shadow_lava", 64, 32,
         [](Canvas& c) {
             Shadow(c, {0.22f, 0.06f, 0.04f, 1});
         }},
        {"icon_coins", 64, 64, Coins},
        {"icon_gems", 64, 64, Gem},
        {"icon_music", 64, 64, [](Canvas& c) { Note(c, false); }},
        {"icon_album", 64, 64, [](Canvas& c) { Note(c, true); }},
        {"icon_feature", 64, 64,
         [](Canvas& c) {
             StarIcon(c, {1.0f, 0.80f, 0.95f, 1});
         }},
        {"icon_world", 64, 64, [](Canvas& c) { Planet(c); }},
        {"icon_boost", 64, 64, Bolt},
#define ZOV_BOOST_ICON(name, sign, r0, g0, b0, r1, g1, b1)                                                  \
    {                                                                                                       \
        "icon_boost_" name, 64, 64, [](Canvas& c) { BoostIcon(c, sign, {r0, g0, b0, 1}, {r1, g1, b1, 1}); } \
    }
        ZOV_BOOST_ICON("auto_dash_star", SIGN_STAR, 1.0f, 0.70f, 0.30f, 0.75f, 0.35f, 0.10f),
        ZOV_BOOST_ICON("auto_dash_giant", SIGN_ARROW, 0.95f, 0.40f, 0.40f, 0.60f, 0.12f, 0.18f),
        ZOV_BOOST_ICON("beam_immunity", SIGN_SHIELD, 0.35f, 0.85f, 0.80f, 0.08f, 0.45f, 0.45f),
        ZOV_BOOST_ICON("extra_jump", SIGN_UP, 0.50f, 0.88f, 0.45f, 0.15f, 0.50f, 0.20f),
        ZOV_BOOST_ICON("fast_lane", SIGN_CHEVRONS, 1.0f, 0.62f, 0.25f, 0.70f, 0.30f, 0.05f),
        ZOV_BOOST_ICON("flight_always", SIGN_WING, 0.65f, 0.80f, 1.0f, 0.25f, 0.40f, 0.80f),
        ZOV_BOOST_ICON("head_start", SIGN_FLAG, 0.55f, 0.90f, 0.65f, 0.10f, 0.50f, 0.35f),
        ZOV_BOOST_ICON("mega_dash", SIGN_BOLT, 0.35f, 0.75f, 1.0f, 0.10f, 0.30f, 0.70f),
        ZOV_BOOST_ICON("past_life_trail", SIGN_WAVE, 0.95f, 0.60f, 0.95f, 0.55f, 0.20f, 0.65f),
        ZOV_BOOST_ICON("rainbow_saviour", SIGN_HEART, 1.0f, 0.50f, 0.65f, 0.70f, 0.15f, 0.35f),
        ZOV_BOOST_ICON("slow_lane", SIGN_PAUSE, 0.70f, 0.70f, 0.90f, 0.30f, 0.30f, 0.55f),
        ZOV_BOOST_ICON("super_vacuum", SIGN_MAGNET, 0.80f, 0.55f, 1.0f, 0.40f, 0.15f, 0.70f),
        ZOV_BOOST_ICON("vacuum", SIGN_MAGNET, 0.45f, 0.70f, 0.95f, 0.15f, 0.35f, 0.65f),
#undef ZOV_BOOST_ICON
        {"team_camp", 64, 64,
         [](Canvas& c) {
             TeamBadge(c, {1.0f, 0.62f, 0.86f, 1}, {0.55f, 0.22f, 0.70f, 1});
         }},
        {"team_metal", 64, 64,
         [](Canvas& c) {
             TeamBadge(c, {0.86f, 0.90f, 0.95f, 1}, {0.36f, 0.42f, 0.50f, 1});
         }},
        {"team_none", 64, 64,
         [](Canvas& c) {
             TeamBadge(c, {0.62f, 0.62f, 0.66f, 1}, {0.30f, 0.30f, 0.34f, 1});
         }},
        {"white", 8, 8,
         [](Canvas& c) {
             for (int y = 0; y < c.Height(); ++y)
                 for (int x = 0; x < c.Width(); ++x) c.At(x, y) = Colour{1, 1, 1, 1};
         }},
        {"tip_tears", 64, 64, Tear},
        {"tip_hoop", 64, 64, Hoop},
        {"tip_hopes", 64, 64,
         [](Canvas& c) {
             StarIcon(c, {1.0f, 0.95f, 0.55f, 1});
         }},
        {"tip_generic", 64, 64, Sparkle},
        {"cross_close", 64, 64, CrossClose},
        {"news_background", 256, 128, NewsBackground},
        {"news_header", 256, 32, [](Canvas& c) { NewsBand(c, true); }},
        {"news_footer", 256, 32, [](Canvas& c) { NewsBand(c, false); }},
        {"news_loading", 128, 128, NewsLoading},
        {"virality_death_platform", 128, 128, ViralityDeathPlatform},
        {"virality_death_clouds", 128, 128, ViralityDeathClouds},
        {"virality_death_star", 128, 128, ViralityDeathStar},
        {"virality_giant", 128, 128, ViralityGiant},
        {"virality_death_laser", 128, 128, ViralityDeathLaser},
        {"virality_ice_world", 128, 128, ViralityIceWorld},
        {"virality_lava_world", 128, 128, ViralityLavaWorld},
        {"virality_inferno", 128, 128, ViralityInferno},
        {"virality_rainbow", 128, 128, ViralityRainbow},
        {"icon_world_ice", 64, 64,
         [](Canvas& c) {
             Planet(c, {0.88f, 0.97f, 1.0f, 1}, {0.22f, 0.45f, 0.85f, 1}, {0.80f, 0.92f, 1.0f, 1});
         }},
        {"icon_teams", 64, 64, Teams},
        {"icon_trophy", 64, 64, Trophy},
        {"icon_fourth_wish", 64, 64, FourthWish}};
    // "owned_<picture>": the picture with the owned tick.
    const bool owned = name.rfind("owned_", 0) == 0;
    const std::string base = owned ? name.substr(6) : name;
    auto finish = [&](Canvas& canvas) {
        if (owned) OwnedBadge(canvas);
        if (canvas.Save(argv[2])) return 0;
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    };
    for (const Picture& p : pictures) {
        if (base != p.name) continue;
        Canvas canvas(p.width, p.height);
        p.draw(canvas);
        return finish(canvas);
    }
    Canvas canvas(64, 64);
    if (FamilyIcon(canvas, base)) return finish(canvas);
    std::fprintf(stderr, "%s: unknown picture '%s'\n", argv[1], name.c_str());
    return 1;
}
