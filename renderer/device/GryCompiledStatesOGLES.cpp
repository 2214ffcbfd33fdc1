/*
 * Translates blend, depth-stencil and rasterizer descriptions into GL constants once, so that
 * applying a state later needs nothing but GryGL calls. Build in the base class runs Compile,
 * which maps renderer enums through the tables below, and then Hash, which feeds the compiled
 * values to the hasher; Compile therefore has to fill every field before Hash or Apply reads it.
 * Apply sends the stored values on. Some of them are not sent but still take part in the hash: the
 * flags, the blend targets after the first, and the rasterizer's numbers.
 */
#include "GryCompiledStatesOGLES.h"

#include "GryGL.h"
#include "NuvLog.h"

namespace {
// Indexed by the renderer's own order, which is not GL's: row 2 is GL_LEQUAL and row 3 GL_EQUAL,
// while the GL constants run the other way round. Adding the value to GL_NEVER would therefore mix
// up these two.
const uint32_t kCompareFuncs[] = {GL_NEVER,    GL_LESS,   GL_LEQUAL, GL_EQUAL, GL_GREATER,
                                  GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS, GL_NEVER};
const uint32_t kStencilOps[] = {GL_KEEP,   GL_ZERO,      GL_REPLACE,   GL_INCR, GL_DECR,
                                GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP, GL_KEEP};
// Row 0 is no GL face at all. The rasterizer reads it as culling off, and the depth-stencil state
// then sets no stencil operations.
const uint32_t kFaceModes[] = {0, GL_FRONT, GL_BACK, GL_FRONT_AND_BACK, GL_BACK};
// Rows 3 and 4 both blend by adding, so descriptions that differ only there compile to equal
// values.
const uint32_t kBlendOps[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD,
                              GL_FUNC_ADD};
// This table has no extra last row for the fallback; GL_SRC_ALPHA_SATURATE at 14 is a real factor,
// and the caller passes GL_ZERO separately.
const uint32_t kBlendFactors[] = {GL_ZERO,
                                  GL_ONE,
                                  GL_SRC_COLOR,
                                  GL_ONE_MINUS_SRC_COLOR,
                                  GL_DST_COLOR,
                                  GL_ONE_MINUS_DST_COLOR,
                                  GL_SRC_ALPHA,
                                  GL_ONE_MINUS_SRC_ALPHA,
                                  GL_DST_ALPHA,
                                  GL_ONE_MINUS_DST_ALPHA,
                                  GL_CONSTANT_COLOR,
                                  GL_ONE_MINUS_CONSTANT_COLOR,
                                  GL_CONSTANT_ALPHA,
                                  GL_ONE_MINUS_CONSTANT_ALPHA,
                                  GL_SRC_ALPHA_SATURATE};

// Row of value, or the fallback row (the table's last, for blend factors
// zero) for a value the table does not have.
template <size_t N>
uint32_t Lookup(const uint32_t (&table)[N], int32_t value, const char* what, uint32_t fallback) {
    // The sign is tested first because a negative value cast to size_t would become huge. N comes
    // from the array itself, so a table can grow without a change here. The in-table fallback row
    // returns without a log line: comparison 8 gives GL_NEVER silently, 9 gives it with a warning.
    if (value >= 0 && size_t(value) < N) return table[value];
    NuvLog(LOGCHANNEL_GFX, LOGTYPE_WARN, "Render state: %s %d is out of range, using 0x%X", what, int(value),
           unsigned(fallback));
    return fallback;
}

// Each colour channel takes two bits of the mask and is written when either is set. With 0xFC,
// shifts 6, 4 and 2 give 3, so red, green and blue are on, while shift 0 gives 0 and alpha is off.
inline GLboolean Channel(uint8_t mask, int shift) {
    return ((mask >> shift) & 3) ? GL_TRUE : GL_FALSE;
}
}  // namespace

uint32_t GryGLCompareFunc(int32_t func) {
    return Lookup(kCompareFuncs, func, "comparison", GL_NEVER);
}
uint32_t GryGLStencilOp(int32_t op) {
    return Lookup(kStencilOps, op, "stencil operation", GL_KEEP);
}
// Shared by the cull mode and the stencil face mode, so a change to the table reaches both states.
uint32_t GryGLFaceMode(int32_t mode) {
    return Lookup(kFaceModes, mode, "face mode", GL_BACK);
}
uint32_t GryGLBlendOp(int32_t op) {
    return Lookup(kBlendOps, op, "blend operation", GL_FUNC_ADD);
}
uint32_t GryGLBlendFactor(int32_t factor) {
    return Lookup(kBlendFactors, factor, "blend factor", GL_ZERO);
}

// ---------------------------------------------------------------------------
// Blend

void GryCompiledBlendStateOGLES::Compile(const GryBlendState& description) {
    m_flag0 = description.GetFlag0();
    m_flag1 = description.GetFlag1();
    // All compiled targets are translated, although Apply reads just the first, because the hash
    // covers each of them.
    for (int i = 0; i < GryBlendState::kCompiledTargetCount; ++i) {
        const GryRenderTargetBlend& in = description.GetTarget(i);
        Target& out = m_targets[i];
        out.enable = in.enable;
        out.srcColour = GryGLBlendFactor(in.srcColour);
        out.dstColour = GryGLBlendFactor(in.dstColour);
        out.colourOp = GryGLBlendOp(in.colourOp);
        out.srcAlpha = GryGLBlendFactor(in.srcAlpha);
        out.dstAlpha = GryGLBlendFactor(in.dstAlpha);
        out.alphaOp = GryGLBlendOp(in.alphaOp);
        out.writeMask = in.writeMask;
    }
}

// Fields are added one by one, since Target has padding bytes after its uint8_t members that must
// not influence the hash. Order and width of the additions are part of the result: changing either
// changes the hash values. Two states that differ in a later target or a flag hash differently
// even though they send the same GL values.
void GryCompiledBlendStateOGLES::Hash(GryMurmurHash& hash) const {
    hash.AddU8(m_flag0);
    hash.AddU8(m_flag1);
    for (const Target& t : m_targets) {
        hash.AddU32(t.enable);
        hash.AddU32(t.srcColour);
        hash.AddU32(t.dstColour);
        hash.AddU32(t.colourOp);
        hash.AddU32(t.srcAlpha);
        hash.AddU32(t.dstAlpha);
        hash.AddU32(t.alphaOp);
        hash.AddU32(t.writeMask);
    }
}

void GryCompiledBlendStateOGLES::Apply() const {
    GryGL::CountStateApplication();
    const Target& t = m_targets[0];
    // With blending off the factors and equations are left as they were; GL ignores them until a
    // state that enables blending sets its own.
    if (t.enable) {
        GryGL::Enable(GL_BLEND);
        GryGL::BlendFuncSeparate(t.srcColour, t.dstColour, t.srcAlpha, t.dstAlpha);
        GryGL::BlendEquationSeparate(t.colourOp, t.alphaOp);
    } else {
        GryGL::Disable(GL_BLEND);
    }
    // Set in both cases, because the colour mask also works without blending. Red sits in the top
    // two bits and alpha in the lowest.
    GryGL::ColorMask(Channel(t.writeMask, 6), Channel(t.writeMask, 4), Channel(t.writeMask, 2),
                     Channel(t.writeMask, 0));
}

// ---------------------------------------------------------------------------
// Depth-stencil

void GryCompiledDepthStencilStateOGLES::Compile(const GryDepthStencilState& description) {
    m_depthEnable = description.GetDepthEnable();
    m_depthWrite = description.GetDepthWriteEnable();
    m_stencilEnable = description.GetStencilEnable();
    m_faceMode = GryGLFaceMode(description.GetFaceMode());
    m_depthFunc = GryGLCompareFunc(description.GetDepthFunc());
    // Fills the three members through reference parameters; both faces share these masks and this
    // reference.
    description.GetStencilMasks(m_readMask, m_writeMask, m_reference);
    // The initialisers follow the order of Face, which is fail, pass, depthFail, func. GL's own
    // order differs, so Apply has to rearrange them.
    auto face = [](const GryStencilFace& in) {
        return Face{GryGLStencilOp(in.failOp), GryGLStencilOp(in.passOp), GryGLStencilOp(in.depthFailOp),
                    GryGLCompareFunc(in.func)};
    };
    m_front = face(description.GetFront());
    m_back = face(description.GetBack());
}

void GryCompiledDepthStencilStateOGLES::Hash(GryMurmurHash& hash) const {
    hash.AddU8(m_depthEnable);
    hash.AddU8(m_depthWrite);
    hash.AddU8(m_stencilEnable);
    hash.AddU32(m_faceMode);
    hash.AddU32(m_depthFunc);
    hash.AddU8(m_readMask);
    hash.AddU8(m_writeMask);
    hash.AddU32(uint32_t(m_reference));
    // Front goes before back, so swapping unequal faces gives a different sequence and thus
    // another identity.
    for (const Face* f : {&m_front, &m_back}) {
        hash.AddU32(f->fail);
        hash.AddU32(f->pass);
        hash.AddU32(f->depthFail);
        hash.AddU32(f->func);
    }
}

void GryCompiledDepthStencilStateOGLES::Apply() const {
    GryGL::CountStateApplication();
    // Exactly 1 turns the depth test on, and the stencil test below follows the same rule, whereas
    // for depth writes any nonzero value counts.
    if (m_depthEnable == 1)
        GryGL::Enable(GL_DEPTH_TEST);
    else
        GryGL::Disable(GL_DEPTH_TEST);
    if (m_stencilEnable == 1) {
        GryGL::Enable(GL_STENCIL_TEST);
        GryGL::StencilFuncSeparate(GL_FRONT, m_front.func, m_reference, m_readMask);
        GryGL::StencilFuncSeparate(GL_BACK, m_back.func, m_reference, m_readMask);
    } else {
        GryGL::Disable(GL_STENCIL_TEST);
    }
    // The function and the write masks are sent even when the tests are off, because glClear also
    // obeys the depth and stencil masks.
    GryGL::DepthFunc(m_depthFunc);
    GryGL::DepthMask(m_depthWrite ? GL_TRUE : GL_FALSE);
    GryGL::StencilMask(m_writeMask);
    // The comparison functions above go to both faces, but the operations go just to the faces the
    // mode names; a face left out keeps what GL already has. The arguments follow GL's order:
    // stencil fail, depth fail, pass.
    if (m_faceMode == GL_FRONT || m_faceMode == GL_FRONT_AND_BACK)
        GryGL::StencilOpSeparate(GL_FRONT, m_front.fail, m_front.depthFail, m_front.pass);
    if (m_faceMode == GL_BACK || m_faceMode == GL_FRONT_AND_BACK)
        GryGL::StencilOpSeparate(GL_BACK, m_back.fail, m_back.depthFail, m_back.pass);
}

// ---------------------------------------------------------------------------
// Rasterizer

void GryCompiledRasterizerStateOGLES::Compile(const GryRasterizerState& description) {
    m_flag0 = description.GetFlag0();
    m_flag1 = description.GetFlag1();
    m_cullFace = GryGLFaceMode(description.GetCullMode());
    m_zero = 0;
    // Takes the description's values 1 to 3 into slots 0 to 2.
    for (int i = 0; i < 3; ++i) m_values[i] = description.GetValue(i + 1);
}

void GryCompiledRasterizerStateOGLES::Hash(GryMurmurHash& hash) const {
    hash.AddU8(m_flag0);
    hash.AddU8(m_flag1);
    hash.AddU32(m_cullFace);
    // A constant 0, yet part of the hashed sequence, so dropping it would change the hash values
    // of rasterizer states.
    hash.AddU32(m_zero);
    for (int32_t v : m_values) hash.AddU32(uint32_t(v));
}

void GryCompiledRasterizerStateOGLES::Apply() const {
    GryGL::CountStateApplication();
    if (m_cullFace == 0) {
        GryGL::Disable(GL_CULL_FACE);
    } else {
        GryGL::Enable(GL_CULL_FACE);
        // GL_FRONT_AND_BACK is possible here and discards all triangles, while points and lines
        // are still drawn.
        GryGL::CullFace(m_cullFace);
    }
}
