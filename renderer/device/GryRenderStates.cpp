/*
 * Fills in blend descriptions for target 0, with the shorter setters choosing factors and passing
 * them to the full SetTarget0.
 */
#include "GryRenderStates.h"

void GryBlendState::SetTarget0Enable(uint8_t enable) {
    // Source times one plus destination times zero yields the source unchanged, so these factors
    // overwrite even when enable is 1.
    SetTarget0(enable, GRY_BLEND_ONE, GRY_BLEND_ZERO, GRY_BLEND_ONE, GRY_BLEND_ZERO, GRY_BLEND_OP_ADD,
               GRY_BLEND_OP_ADD);
}

void GryBlendState::SetTarget0(uint8_t enable, int32_t srcColour, int32_t dstColour, int32_t srcAlpha,
                               int32_t dstAlpha, int32_t colourOp, int32_t alphaOp) {
    GryRenderTargetBlend& t = m_targets[0];
    t.enable = enable;
    t.srcColour = srcColour;
    t.dstColour = dstColour;
    t.colourOp = colourOp;
    t.srcAlpha = srcAlpha;
    t.dstAlpha = dstAlpha;
    t.alphaOp = alphaOp;
    t.writeMask = 255;
}

void GryBlendState::SetTarget0Symmetric(uint8_t enable, int32_t src, int32_t dst, int32_t op) {
    SetTarget0(enable, src, dst, src, dst, op, op);
}

void GryBlendState::SetAlphaBlending() {
    // With source alpha 0.25 the result is 0.25 of the source plus 0.75 of the destination, in the
    // alpha channel too.
    SetTarget0Symmetric(1, GRY_BLEND_SRC_ALPHA, GRY_BLEND_ONE_MINUS_SRC_ALPHA, GRY_BLEND_OP_ADD);
}

bool GryBlendState::AnyTargetEnabled() const {
    for (const GryRenderTargetBlend& t : m_targets)
        if (t.enable) return true;
    return false;
}
