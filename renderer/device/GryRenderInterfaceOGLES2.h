#pragma once
// The OpenGL ES 2.0 device ("gles2_0"): talks to GL through GryGL on the GL
// surface of GryGLView.

#include "GryRenderInterface.h"

class GryRenderInterfaceOGLES2 : public GryRenderInterface {
public:
    GryRenderInterfaceOGLES2();
    ~GryRenderInterfaceOGLES2() override;

    // Context, capabilities, device objects, clear values and default states.
    void Initialise();
    void Shutdown();
    // Binds the frame buffer, forgets the applied states, applies the clear values.
    void BeginFrame();
    // Presents and records how long presenting took.
    void EndFrame();
    uint32_t GetPlaceholderTexture() const { return m_placeholderTexture; }

    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    // Clears colour, depth and stencil at depth "always" with depth writes on;
    // the next depth-stencil state is applied afresh.
    void Clear() override;
    void ClearDepthStencil() override;
    std::shared_ptr<GryBufferCaptureOGLES> CaptureFrameBuffer() override;
    void ApplyDepthStencilState(const GryCompiledDepthStencilState& state) override;
    void ApplyBlendState(const GryCompiledBlendState& state) override;
    void ApplyRasterizerState(const GryCompiledRasterizerState& state) override;
    std::shared_ptr<GryCompiledBlendState> CreateBlendState(const GryBlendState& description) override;
    std::shared_ptr<GryCompiledDepthStencilState> CreateDepthStencilState(
        const GryDepthStencilState& description) override;
    std::shared_ptr<GryCompiledRasterizerState> CreateRasterizerState(
        const GryRasterizerState& description) override;
    void QueryDeviceCapabilities() override;
    void ReleaseDeviceObjects() override;
    void DiscardDeviceObjects() override;
    void CreateDeviceObjects() override;
    void PrepareClear() override;
    void FinishFrame() override {}

    // Whether name is one whole space-separated word of extensions.
    static bool HasExtension(const char* extensions, const char* name);

private:
    uint32_t m_placeholderTexture = 0;
};
