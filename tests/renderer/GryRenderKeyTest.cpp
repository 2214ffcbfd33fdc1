// The application's sort keys: the bit layout and the round trip through
// decode, where buckets 0, 1 and 3 come back with 1 - depth.
#include <gtest/gtest.h>

#include "GryRenderKey.h"

// Encodes each input with EncodeSortKey, compares both words bit for bit, then decodes the key and
// expects the fields back. The expected words are written as shifts, so a changed bit layout fails
// here even if encoding and decoding still agree with each other.
TEST(GryRenderKeyRoundTrip, LayoutAndDecodeTable) {
    struct Case {
        uint32_t bucket;
        float depth;
        uint16_t subOrder;
        int32_t layer;
        uint32_t word0;
        uint32_t word1;
        float decodedDepth;
    };
    // word0 holds depth times 2^24, so 0.75 gives 3 << 22. In word1 the bucket sits at bit 30, 128
    // - layer at bit 16 and the sub-order below: layer 5 gives 123, -127 gives 255, 128 gives 0.
    const Case cases[] = {
        {2, 0.5f, 7, 0, 1u << 23, (2u << 30) | (128u << 16) | 7u, 0.5f},
        {1, 0.25f, 0, 0, 1u << 22, (1u << 30) | (128u << 16), 0.75f},
        {0, 0.75f, 3, 5, 3u << 22, (123u << 16) | 3u, 0.25f},
        {3, 0.0f, 0xFFFF, -127, 0, (3u << 30) | (255u << 16) | 0xFFFFu, 1.0f},
        {2, 0.125f, 1, 128, 1u << 21, (2u << 30) | 1u, 0.125f},
    };
    for (const Case& c : cases) {
        GryRenderKeyInput input;
        input.bucket = c.bucket;
        input.depth = c.depth;
        input.subOrder = c.subOrder;
        input.layer = c.layer;
        const GryRenderKey key = EncodeSortKey(input);
        EXPECT_EQ(key.word0, c.word0) << "bucket " << c.bucket << " depth " << c.depth;
        EXPECT_EQ(key.word1, c.word1) << "bucket " << c.bucket << " layer " << c.layer;
        const GryRenderKeyInput back = DecodeSortKey(key);
        EXPECT_EQ(back.bucket, c.bucket);
        EXPECT_EQ(back.subOrder, c.subOrder);
        EXPECT_EQ(back.layer, c.layer);
        EXPECT_FLOAT_EQ(back.depth, c.decodedDepth) << "bucket " << c.bucket;
    }
}
