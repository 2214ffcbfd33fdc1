#pragma once
// The renderer's device: clearing, viewport, frame begin and end, compiled
// render states with their per-frame cache, device capabilities, the
// placeholder texture and frame capture. GryRenderInterfaceOGLES2 ("gles2_0")
// is the one implementation; the renderer root owns it.

#include <cstdint>
#include <memory>

#include "GryBufferCaptureOGLES.h"
#include "GryCompiledStatesOGLES.h"

class GryCamera;
class GryMaterial;
class GryMesh;
class GryRenderable;

class GryRenderInterface {
public:
    enum GpuType : int32_t { GPU_TYPE_NOT_SET = 0, GPU_TYPE_TILE_BASED_DEFERRED = 1, GPU_TYPE_IMMEDIATE = 2 };

    GryRenderInterface();
    virtual ~GryRenderInterface();
    GryRenderInterface(const GryRenderInterface&) = delete;
    GryRenderInterface& operator=(const GryRenderInterface&) = delete;

    virtual void SetClearColour(float r, float g, float b, float a);
    virtual void SetClearDepth(float depth);
    virtual void SetClearStencil(int32_t value);
    virtual void SetColourWriteMask(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    virtual void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void Clear() {}
    // Clears depth and stencil only, keeping the colour drawn so far.
    virtual void ClearDepthStencil() {}
    // The base has no frame to read: an empty pointer.
    virtual std::shared_ptr<GryBufferCaptureOGLES> CaptureFrameBuffer() { return {}; }
    virtual void ApplyDepthStencilState(const GryCompiledDepthStencilState& state) = 0;
    virtual void ApplyBlendState(const GryCompiledBlendState& state) = 0;
    virtual void ApplyRasterizerState(const GryCompiledRasterizerState& state) = 0;
    virtual std::shared_ptr<GryCompiledBlendState> CreateBlendState(const GryBlendState& description) = 0;
    virtual std::shared_ptr<GryCompiledDepthStencilState> CreateDepthStencilState(
        const GryDepthStencilState& description) = 0;
    virtual std::shared_ptr<GryCompiledRasterizerState> CreateRasterizerState(
        const GryRasterizerState& description) = 0;
    const char* GetName() const { return m_name; }
    virtual void QueryDeviceCapabilities() = 0;
    virtual void ReleaseDeviceObjects() {}
    virtual void DiscardDeviceObjects() {}
    virtual void CreateDeviceObjects() {}
    virtual void PrepareClear() {}
    virtual void FinishFrame() {}

    // Draws one mesh with a material at once, with the immediate-draw camera;
    // world must stay valid during the call. Nothing is drawn without a
    // live program.
    void DrawImmediate(const std::shared_ptr<GryMesh>& mesh, const std::shared_ptr<GryMaterial>& material,
                       const float* world);
    void SetCamera(GryCamera* camera) { m_camera = camera; }
    GryCamera* GetCamera() const { return m_camera; }
    bool IsTileBasedDeferred() const { return m_gpuType == GPU_TYPE_TILE_BASED_DEFERRED; }
    int32_t GetGpuType() const { return m_gpuType; }
    bool IsInitialised() const { return m_initialised != 0; }

    // Capability flags.
    bool HasPVRTC() const { return m_pvrtc != 0; }
    bool HasETC1() const { return m_etc1 != 0; }
    bool HasATC() const { return m_atc != 0; }
    bool HasDXT() const { return m_dxt != 0; }
    bool HasAnisotropic() const { return m_anisotropic != 0; }
    bool HasVertexArrayObjects() const { return m_vertexArrayObjects != 0; }

    const std::shared_ptr<GryCompiledDepthStencilState>& GetDefaultDepthStencilState() const {
        return m_defaultDepthStencil;
    }
    const std::shared_ptr<GryCompiledBlendState>& GetDefaultBlendState() const { return m_defaultBlend; }
    const std::shared_ptr<GryCompiledRasterizerState>& GetDefaultRasterizerState() const {
        return m_defaultRasterizer;
    }
    float GetLastPresentTime() const { return m_lastPresentTime; }

protected:
    GryCamera* m_camera = nullptr;
    std::unique_ptr<GryRenderable> m_immediate;
    // Identity hash of the state each Apply...State applied last (0: none).
    uint32_t m_lastDepthStencilHash = 0;
    uint32_t m_lastBlendHash = 0;
    uint32_t m_lastRasterizerHash = 0;
    const char* m_name = "null_render";
    uint8_t m_colourWriteMask[4] = {1, 1, 1, 1};
    int32_t m_viewport[4] = {0, 0, 0, 0};
    float m_clearColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_clearDepth = 1.0f;
    int32_t m_clearStencil = 0;
    std::shared_ptr<GryCompiledDepthStencilState> m_defaultDepthStencil;
    std::shared_ptr<GryCompiledBlendState> m_defaultBlend;
    std::shared_ptr<GryCompiledRasterizerState> m_defaultRasterizer;
    int32_t m_gpuType = GPU_TYPE_NOT_SET;
    int32_t m_defaultCullMode = 0;
    float m_initialClearDepth = 1.0f;
    uint8_t m_pvrtc = 0, m_etc1 = 0, m_atc = 0, m_dxt = 0, m_anisotropic = 0, m_initialised = 0,
            m_vertexArrayObjects = 0;
    float m_lastPresentTime = 0.0f;
};
