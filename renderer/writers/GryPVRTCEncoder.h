#pragma once
// Compresses an image to PVRTC at 4 bits a pixel, the data of one level of a
// PVR file (formats PVRTC_4BPP_RGB and PVRTC_4BPP_RGBA), for the asset tools.
//
//     std::vector<uint8_t> level = GryPVRTCEncoder::Encode4(rgba.data(), 256);
//     GryPVRFormat::Write("sky.pvr", GryPVRFormat::Build(GryPVRFormat::PVRTC_4BPP_RGB, 256, 256, 1, 1, 0,
//     level));
//
// Each block's two colours start as the ends of the main colour axis of the
// pixels it reaches (the decoder blends a block's colours over 7 x 7 pixels
// round its centre, wrapping at the edges), then a few rounds choose every
// pixel's modulation against the colours the renderer's own decoder
// interpolates and refit the colours to those modulations by least squares.
// A colour whose alpha is far from opaque uses the translucent form.

#include <cstdint>
#include <vector>

namespace GryPVRTCEncoder {

// `rgba`: size x size pixels, four bytes each, row-major in the order the
// decoder writes them (the first row is the texture's first, t = 0). `size`
// is a power of two of at least 8; anything else gives an empty result.
// Returns size * size / 2 bytes of blocks in the twiddled order.
std::vector<uint8_t> Encode4(const uint8_t* rgba, uint32_t size);

}  // namespace GryPVRTCEncoder
