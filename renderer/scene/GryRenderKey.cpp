/*
 * Packs a draw's bucket, layer, sub-order and depth into two sortable words and unpacks them
 * again. The encoders share word 1 and differ only in word 0. Decoding leaves the renderable null.
 */
#include "GryRenderKey.h"

#include "GryRenderable.h"

namespace {
// Float to unsigned 32-bit, truncating towards zero and saturating.
uint32_t SaturateToU32(double value) {
    // The negated test also sends NaN to 0; casting it would be undefined.
    if (!(value > 0.0)) return 0;
    if (value >= 4294967296.0) return 0xFFFFFFFFu;
    return uint32_t(value);
}

GryRenderKeyInput DecodeCommon(const GryRenderKey& key) {
    GryRenderKeyInput input;
    input.subOrder = uint16_t(key.word1 & 0xFFFF);
    input.layer = 128 - int32_t((key.word1 >> 16) & 0xFF);
    input.bucket = key.word1 >> 30;
    return input;
}
}  // namespace

uint32_t GryRenderKeyWord1(const GryRenderKeyInput& input) {
    // Lower layers sort first within a bucket: layer 0 stores 128, layer 1 stores 127. Layers
    // outside -127 to 128 wrap.
    return uint32_t(input.subOrder) | ((uint32_t(128 - input.layer) & 0xFFu) << 16) | (input.bucket << 30);
}

uint32_t GryRenderKeyDepthBits(float value) {
    // 0.5 gives 8388608, while 1.0 gives 2^24, whose low 24 bits are 0.
    return SaturateToU32(double(value) * 16777216.0) & 0xFFFFFFu;
}

GryRenderKey GryEncodeImmediateKey(const GryRenderKeyInput& input) {
    GryRenderKey key;
    key.word1 = GryRenderKeyWord1(input);
    key.word0 = GryRenderKeyDepthBits(input.bucket == 2 ? input.depth : 1.0f - input.depth);
    return key;
}

GryRenderKeyInput GryDecodeImmediateKey(const GryRenderKey& key) {
    GryRenderKeyInput input = DecodeCommon(key);
    const float depth = float(key.word0 & 0xFFFFFF) * (1.0f / 16777216.0f);
    input.depth = input.bucket == 2 ? depth : 1.0f - depth;
    return input;
}

GryRenderKey GryEncodeTileBasedKey(const GryRenderKeyInput& input) {
    GryRenderKey key;
    key.word1 = GryRenderKeyWord1(input);
    // Within one layer and sub-order, the hash puts opaque draws with the same shader next to each
    // other.
    if (input.bucket == 2)
        key.word0 = input.renderable ? input.renderable->GetShaderSourceHash() : 0;
    else
        key.word0 = SaturateToU32((1.0 - double(input.depth)) * -2147483648.0);
    return key;
}

GryRenderKeyInput GryDecodeTileBasedKey(const GryRenderKey& key) {
    GryRenderKeyInput input = DecodeCommon(key);
    // An opaque key holds the hash in place of depth, so 0 is returned.
    input.depth = input.bucket == 2 ? 0.0f : float(double(key.word0) / 2147483648.0 + 1.0);
    return input;
}

GryRenderKey EncodeSortKey(const GryRenderKeyInput& input) {
    GryRenderKey key;
    key.word1 = GryRenderKeyWord1(input);
    key.word0 = GryRenderKeyDepthBits(input.depth);
    return key;
}

GryRenderKeyInput DecodeSortKey(const GryRenderKey& key) {
    return GryDecodeImmediateKey(key);
}
