#pragma once
// Sort keys of the render queue: two 32-bit words compared as the unsigned
// 64-bit number word1 << 32 | word0, drawn in descending order.
//
//   word 1: sub-order (bits 0-15) | ((128 - layer) & 0xFF) << 16 | bucket << 30
//   word 0: depth, scheme by scheme (below)
//
// Buckets: 2 opaque (bit 31, first pass), 1 blended (bit 30, second pass);
// bucket 0 is never drawn.

#include <cstdint>

class GryRenderable;

struct GryRenderKeyInput {
    uint32_t bucket = 0;
    float depth = 0.0f;
    uint16_t subOrder = 0;
    int32_t layer = 0;
    GryRenderable* renderable = nullptr;
};

struct GryRenderKey {
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint64_t Value() const { return (uint64_t(word1) << 32) | word0; }
};

typedef GryRenderKey (*GryRenderKeyEncode)(const GryRenderKeyInput& input);
typedef GryRenderKeyInput (*GryRenderKeyDecode)(const GryRenderKey& key);

// Word 1 of every scheme.
uint32_t GryRenderKeyWord1(const GryRenderKeyInput& input);
// Low 24 bits of trunc(value * 2^24), the conversion saturating to 0 .. 2^32-1.
uint32_t GryRenderKeyDepthBits(float value);

// Default for immediate GPUs: depth for opaque, 1 - depth for the rest.
GryRenderKey GryEncodeImmediateKey(const GryRenderKeyInput& input);
GryRenderKeyInput GryDecodeImmediateKey(const GryRenderKey& key);
// Default for tile-based deferred GPUs: opaque entries by the source hash of
// their material's shader.
GryRenderKey GryEncodeTileBasedKey(const GryRenderKeyInput& input);
GryRenderKeyInput GryDecodeTileBasedKey(const GryRenderKey& key);

// The application's pair: word 0 = depth bits for every bucket.
GryRenderKey EncodeSortKey(const GryRenderKeyInput& input);
GryRenderKeyInput DecodeSortKey(const GryRenderKey& key);
