// Sort keys and the order the queue draws in.
#include <gtest/gtest.h>

#include "GryRenderKey.h"

namespace {
GryRenderKeyInput Key(uint32_t bucket, float depth, int subOrder, int layer) {
    GryRenderKeyInput input;
    input.bucket = bucket;
    input.depth = depth;
    input.subOrder = uint16_t(subOrder);
    input.layer = layer;
    return input;
}
// Whether a is drawn before b (descending keys).
bool DrawnBefore(GryRenderKey a, GryRenderKey b) {
    return a.Value() > b.Value();
}
}  // namespace

TEST(GryRenderKey, OrderTable) {
    // Lower layer first; sub-orders -1 before -2; layer -200 wraps onto 56.
    EXPECT_TRUE(DrawnBefore(EncodeSortKey(Key(2, 0, 0, 3)), EncodeSortKey(Key(2, 0, 0, 5))));
    EXPECT_TRUE(DrawnBefore(EncodeSortKey(Key(2, 0, 0, 0)), EncodeSortKey(Key(2, 0, 0, 32))));
    EXPECT_TRUE(DrawnBefore(EncodeSortKey(Key(1, 0, -1, 0)), EncodeSortKey(Key(1, 0, -2, 0))));
    EXPECT_EQ(EncodeSortKey(Key(2, 0, 0, -200)).word1, EncodeSortKey(Key(2, 0, 0, 56)).word1);
    EXPECT_EQ(EncodeSortKey(Key(2, 0, 0, 0)).word1, (128u << 16) | (2u << 30));
    // Opaque before blended; bucket 0 has neither pass bit.
    EXPECT_TRUE(DrawnBefore(EncodeSortKey(Key(2, 0, 0, 127)), EncodeSortKey(Key(1, 0, 0, -127))));
    EXPECT_EQ(EncodeSortKey(Key(0, 0.5f, 0, 0)).word1 >> 30, 0u);

    // Depth: 1.0 wraps to 0; 1.25 equals 0.25; negative saturates at 0.
    EXPECT_EQ(EncodeSortKey(Key(2, 1.0f, 0, 0)).word0, 0u);
    EXPECT_EQ(EncodeSortKey(Key(2, 1.25f, 0, 0)).word0, EncodeSortKey(Key(2, 0.25f, 0, 0)).word0);
    EXPECT_EQ(EncodeSortKey(Key(2, -3.0f, 0, 0)).word0, 0u);
    EXPECT_EQ(GryRenderKeyDepthBits(0.5f), 0x800000u);

    // Blended at 0.2 and 0.8: the application's pair draws far first, the
    // immediate default near first.
    EXPECT_TRUE(DrawnBefore(EncodeSortKey(Key(1, 0.8f, 0, 0)), EncodeSortKey(Key(1, 0.2f, 0, 0))));
    EXPECT_TRUE(
        DrawnBefore(GryEncodeImmediateKey(Key(1, 0.2f, 0, 0)), GryEncodeImmediateKey(Key(1, 0.8f, 0, 0))));
    EXPECT_TRUE(
        DrawnBefore(GryEncodeImmediateKey(Key(2, 0.8f, 0, 0)), GryEncodeImmediateKey(Key(2, 0.2f, 0, 0))));

    const GryRenderKeyInput back = DecodeSortKey(EncodeSortKey(Key(1, 0.25f, 7, -3)));
    EXPECT_EQ(back.subOrder, 7);
    EXPECT_EQ(back.layer, -3);
    EXPECT_EQ(back.bucket, 1u);
    EXPECT_NEAR(back.depth, 0.75f, 1e-6f);
}
