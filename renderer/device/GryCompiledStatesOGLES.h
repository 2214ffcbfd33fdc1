#pragma once
// Compiled render states: immutable GL values of a description plus a 32-bit
// identity hash (MurmurHash3, seed 0xBADFACE, over the GL values). The render
// interface applies a state only when its hash differs from the one applied
// last of that kind. Built by GryRenderInterface::Create...State.

#include <cstdint>
#include <memory>

#include "GryMurmurHash.h"
#include "GryRenderStates.h"

template <class Description>
class GryCompiledState {
public:
    virtual ~GryCompiledState() = default;
    // Issues the GL calls for this state.
    virtual void Apply() const = 0;
    uint32_t GetHash() const { return m_hash.IsFinished() ? m_hashValue : 0; }

    // Compiles the description and finishes the identity hash.
    void Build(const Description& description) {
        Compile(description);
        m_hash.Reset();
        Hash(m_hash);
        m_hashValue = m_hash.Finish();
    }

protected:
    virtual void Hash(GryMurmurHash& hash) const = 0;
    virtual void Compile(const Description& description) = 0;

private:
    GryMurmurHash m_hash;
    uint32_t m_hashValue = 0;
};

// GL value of a renderer enum. Values outside a table take its fallback row
// and are logged.
uint32_t GryGLCompareFunc(int32_t func);
uint32_t GryGLStencilOp(int32_t op);
uint32_t GryGLFaceMode(int32_t mode);
uint32_t GryGLBlendOp(int32_t op);
uint32_t GryGLBlendFactor(int32_t factor);

class GryCompiledBlendStateOGLES : public GryCompiledState<GryBlendState> {
public:
    struct Target {
        uint8_t enable;
        uint32_t srcColour, dstColour, colourOp, srcAlpha, dstAlpha, alphaOp;
        uint8_t writeMask;
    };
    void Apply() const override;
    const Target& GetTarget(int index) const { return m_targets[index]; }

protected:
    void Hash(GryMurmurHash& hash) const override;
    void Compile(const GryBlendState& description) override;

private:
    uint8_t m_flag0 = 0, m_flag1 = 0;
    Target m_targets[GryBlendState::kCompiledTargetCount]{};
};

class GryCompiledDepthStencilStateOGLES : public GryCompiledState<GryDepthStencilState> {
public:
    struct Face {
        uint32_t fail, pass, depthFail, func;
    };
    void Apply() const override;

protected:
    void Hash(GryMurmurHash& hash) const override;
    void Compile(const GryDepthStencilState& description) override;

private:
    uint8_t m_depthEnable = 0, m_depthWrite = 0, m_stencilEnable = 0;
    uint32_t m_faceMode = 0;
    uint32_t m_depthFunc = 0;
    uint8_t m_readMask = 0, m_writeMask = 0;
    int32_t m_reference = 0;
    Face m_front{}, m_back{};
};

class GryCompiledRasterizerStateOGLES : public GryCompiledState<GryRasterizerState> {
public:
    void Apply() const override;

protected:
    void Hash(GryMurmurHash& hash) const override;
    void Compile(const GryRasterizerState& description) override;

private:
    uint8_t m_flag0 = 0, m_flag1 = 0;
    uint32_t m_cullFace = 0;
    uint32_t m_zero = 0;
    int32_t m_values[3] = {0, 0, 0};
};

typedef GryCompiledState<GryBlendState> GryCompiledBlendState;
typedef GryCompiledState<GryDepthStencilState> GryCompiledDepthStencilState;
typedef GryCompiledState<GryRasterizerState> GryCompiledRasterizerState;
