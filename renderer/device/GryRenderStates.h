#pragma once
// Descriptions of fixed-function state: blend, depth-stencil and rasterizer.
// Callers fill one with renderer enums and hand it to the render interface,
// which returns a shared compiled state (GryCompiledStatesOGLES.h).
//
//     GryDepthStencilState ds;
//     ds.SetDepthWriteEnable(0);
//     ds.SetDepthFunc(GRY_COMPARE_LESS_EQUAL);
//     std::shared_ptr<GryCompiledDepthStencilState> s = ri->CreateDepthStencilState(ds);

#include <cstdint>

enum GryCompareFunc : int32_t {
    GRY_COMPARE_NEVER = 0,
    GRY_COMPARE_LESS = 1,
    GRY_COMPARE_LESS_EQUAL = 2,
    GRY_COMPARE_EQUAL = 3,
    GRY_COMPARE_GREATER = 4,
    GRY_COMPARE_NOT_EQUAL = 5,
    GRY_COMPARE_GREATER_EQUAL = 6,
    GRY_COMPARE_ALWAYS = 7,
};

enum GryStencilOp : int32_t {
    GRY_STENCIL_KEEP = 0,
    GRY_STENCIL_ZERO = 1,
    GRY_STENCIL_REPLACE = 2,
    GRY_STENCIL_INCREMENT = 3,
    GRY_STENCIL_DECREMENT = 4,
    GRY_STENCIL_INVERT = 5,
    GRY_STENCIL_INCREMENT_WRAP = 6,
    GRY_STENCIL_DECREMENT_WRAP = 7,
};

// Stencil face mode and cull mode.
enum GryFaceMode : int32_t {
    GRY_FACE_NONE = 0,
    GRY_FACE_FRONT = 1,
    GRY_FACE_BACK = 2,
    GRY_FACE_FRONT_AND_BACK = 3,
};

enum GryBlendOp : int32_t {
    GRY_BLEND_OP_ADD = 0,
    GRY_BLEND_OP_SUBTRACT = 1,
    GRY_BLEND_OP_REVERSE_SUBTRACT = 2,
    GRY_BLEND_OP_MIN = 3,  // GL ES 2.0 has no min or max: both draw as add
    GRY_BLEND_OP_MAX = 4,
};

enum GryBlendFactor : int32_t {
    GRY_BLEND_ZERO = 0,
    GRY_BLEND_ONE = 1,
    GRY_BLEND_SRC_COLOUR = 2,
    GRY_BLEND_ONE_MINUS_SRC_COLOUR = 3,
    GRY_BLEND_DST_COLOUR = 4,
    GRY_BLEND_ONE_MINUS_DST_COLOUR = 5,
    GRY_BLEND_SRC_ALPHA = 6,
    GRY_BLEND_ONE_MINUS_SRC_ALPHA = 7,
    GRY_BLEND_DST_ALPHA = 8,
    GRY_BLEND_ONE_MINUS_DST_ALPHA = 9,
    GRY_BLEND_CONSTANT_COLOUR = 10,
    GRY_BLEND_ONE_MINUS_CONSTANT_COLOUR = 11,
    GRY_BLEND_CONSTANT_ALPHA = 12,
    GRY_BLEND_ONE_MINUS_CONSTANT_ALPHA = 13,
    GRY_BLEND_SRC_ALPHA_SATURATE = 14,
};

// One render target's blending. The write mask holds two bits per channel:
// red 6-7, green 4-5, blue 2-3, alpha 0-1; a channel is written when either
// of its bits is set.
struct GryRenderTargetBlend {
    uint8_t enable = 0;
    int32_t srcColour = GRY_BLEND_ZERO;
    int32_t dstColour = GRY_BLEND_ZERO;
    int32_t colourOp = GRY_BLEND_OP_ADD;
    int32_t srcAlpha = GRY_BLEND_ZERO;
    int32_t dstAlpha = GRY_BLEND_ZERO;
    int32_t alphaOp = GRY_BLEND_OP_ADD;
    uint8_t writeMask = 255;
};

class GryBlendState {
public:
    static constexpr int kTargetCount = 8;
    // Only the first four targets reach GL.
    static constexpr int kCompiledTargetCount = 4;

    GryBlendState() = default;

    // Target 0 := (enable, one, zero, add, one, zero, add, mask 255).
    void SetTarget0Enable(uint8_t enable);
    void SetTarget0(uint8_t enable, int32_t srcColour, int32_t dstColour, int32_t srcAlpha, int32_t dstAlpha,
                    int32_t colourOp, int32_t alphaOp);
    void SetTarget0Symmetric(uint8_t enable, int32_t src, int32_t dst, int32_t op);
    // Target 0 := source alpha, one minus source alpha, add, for colour and alpha.
    void SetAlphaBlending();
    void SetTarget(int index, const GryRenderTargetBlend& entry) { m_targets[index] = entry; }
    const GryRenderTargetBlend& GetTarget(int index) const { return m_targets[index]; }
    uint8_t GetFlag0() const { return m_flag0; }
    uint8_t GetFlag1() const { return m_flag1; }
    void SetFlags(uint8_t flag0, uint8_t flag1) {
        m_flag0 = flag0;
        m_flag1 = flag1;
    }
    // Any of the eight targets blends (materials choose their bucket by it).
    bool AnyTargetEnabled() const;

private:
    uint8_t m_flag0 = 0;
    uint8_t m_flag1 = 0;
    GryRenderTargetBlend m_targets[kTargetCount];
};

struct GryStencilFace {
    int32_t failOp = GRY_STENCIL_KEEP;
    int32_t passOp = GRY_STENCIL_KEEP;
    int32_t depthFailOp = GRY_STENCIL_KEEP;
    int32_t func = GRY_COMPARE_ALWAYS;
};

class GryDepthStencilState {
public:
    GryDepthStencilState() = default;

    void SetDepthEnable(uint8_t flag) { m_depthEnable = flag; }
    void SetDepthWriteEnable(uint8_t flag) { m_depthWrite = flag; }
    void SetDepthFunc(int32_t func) { m_depthFunc = func; }
    void SetStencilEnable(uint8_t flag) { m_stencilEnable = flag; }
    void SetStencil(uint8_t enable, int32_t faceMode) {
        m_stencilEnable = enable;
        m_faceMode = faceMode;
    }
    void SetStencilMasks(uint8_t readMask, uint8_t writeMask, int32_t reference) {
        m_readMask = readMask;
        m_writeMask = writeMask;
        m_reference = reference;
    }
    // The pass op comes first.
    void SetFrontStencilOps(int32_t passOp, int32_t failOp, int32_t depthFailOp, int32_t func) {
        m_front.passOp = passOp;
        m_front.failOp = failOp;
        m_front.depthFailOp = depthFailOp;
        m_front.func = func;
    }

    uint8_t GetDepthEnable() const { return m_depthEnable; }
    uint8_t GetDepthWriteEnable() const { return m_depthWrite; }
    uint8_t GetStencilEnable() const { return m_stencilEnable; }
    int32_t GetFaceMode() const { return m_faceMode; }
    int32_t GetDepthFunc() const { return m_depthFunc; }
    void GetStencilMasks(uint8_t& readMask, uint8_t& writeMask, int32_t& reference) const {
        readMask = m_readMask;
        writeMask = m_writeMask;
        reference = m_reference;
    }
    const GryStencilFace& GetFront() const { return m_front; }
    const GryStencilFace& GetBack() const { return m_back; }

private:
    uint8_t m_depthEnable = 1;
    uint8_t m_depthWrite = 1;
    uint8_t m_stencilEnable = 0;
    int32_t m_faceMode = GRY_FACE_NONE;
    int32_t m_depthFunc = GRY_COMPARE_ALWAYS;
    uint8_t m_readMask = 255;
    uint8_t m_writeMask = 255;
    int32_t m_reference = 255;
    GryStencilFace m_front;
    GryStencilFace m_back;
};

class GryRasterizerState {
public:
    GryRasterizerState() = default;

    void SetCullMode(int32_t mode) { m_cullMode = mode; }
    void SetFlags(uint8_t flag0, uint8_t flag1) {
        m_flag0 = flag0;
        m_flag1 = flag1;
    }
    // Values 1 to 3 are carried into the compiled state and its hash.
    void SetValue(int index, int32_t value) { m_values[index] = value; }

    uint8_t GetFlag0() const { return m_flag0; }
    uint8_t GetFlag1() const { return m_flag1; }
    int32_t GetCullMode() const { return m_cullMode; }
    int32_t GetValue(int index) const { return m_values[index]; }

private:
    uint8_t m_flag0 = 0;
    uint8_t m_flag1 = 1;
    int32_t m_cullMode = GRY_FACE_BACK;
    int32_t m_values[4] = {0, 0, 0, 0};
};
