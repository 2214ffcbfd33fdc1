#pragma once
// Turns renderables into GL calls for one batch of draws: binds the
// material's program, states, uniforms and textures, the mesh's vertex
// streams, and draws. Within one context the camera, program, enabled
// attributes and bound textures are remembered, so consecutive draws that
// share them issue fewer GL calls. Lives on the stack.
//
//     GryDrawContext context(renderInterface);
//     context.SetRenderable(renderable);
//     if (context.SetMaterial(renderable->m_material, camera)) {
//         context.BindVertexStreams();
//         context.Draw();
//     }

#include <cstdint>
#include <memory>

#include "GryEnvironment.h"
#include "NuvMath.h"

class GryCamera;
class GryMaterial;
class GryMesh;
class GryRenderInterface;
class GryRenderable;
class GryShaderOGLES2;
class GryShaderParameterList;
struct GryShaderParameter;
struct GryVertexStream;

class GryDrawContext {
public:
    static constexpr int kTextureUnits = 16;
    static constexpr int kMaxBones = 22;

    explicit GryDrawContext(GryRenderInterface* renderInterface);
    ~GryDrawContext();
    GryDrawContext(const GryDrawContext&) = delete;
    GryDrawContext& operator=(const GryDrawContext&) = delete;

    void SetRenderable(GryRenderable* renderable);
    // False when the material has no live program; nothing else happens then.
    bool SetMaterial(const std::shared_ptr<GryMaterial>& material, GryCamera* camera);
    void BindVertexStreams();
    void Draw();

    // Told of each renderable just before its draw call; null, the default,
    // tells nobody. A benchmark's seam (it names the draws it measures by
    // it): the game never sets an observer.
    using DrawObserver = void (*)(const GryRenderable& renderable);
    static void SetDrawObserver(DrawObserver observer);

private:
    void UploadList(const GryShaderParameterList& list);
    void UploadMaterial(const GryMaterial& material);
    void BindSampler(const GryShaderParameter& entry, int32_t location, const GryMaterial& material);
    void DisableAttributes(uint32_t keep);
    // Limits drawing to the renderable's scissor box as the camera shows it.
    void ApplyScissor();

    std::shared_ptr<GryMaterial> m_material;
    std::shared_ptr<GryShaderOGLES2> m_program;
    GryMaterial* m_boundMaterial = nullptr;
    GryRenderable* m_renderable = nullptr;
    GryMesh* m_mesh = nullptr;
    const GryVertexStream* m_positionStream = nullptr;
    uint32_t m_enabledAttributes = 0;
    uint32_t m_placeholderTexture = 0;
    GryRenderInterface* m_renderInterface;
    NuvMatrix4 m_world, m_projection, m_view, m_viewProjection, m_worldViewProjection;
    GryCamera* m_lastCamera = nullptr;
    // The view port, read once by the first scissored draw: draws leave it as
    // it is, and each read would wait for the GL driver's thread.
    int m_viewport[4] = {0, 0, 0, 0};
    bool m_viewportKnown = false;
    GryShaderOGLES2* m_lastProgram = nullptr;
    struct Unit {
        uint32_t target = 0;
        uint32_t name = 0;
    } m_units[kTextureUnits];
    GryEnvironment m_environment;
    float m_fogParams[4] = {0, 0, 0, 0};
    uint8_t m_anisotropy = 0;
    [[maybe_unused]] uint8_t m_useVertexArrays = 0;
};
