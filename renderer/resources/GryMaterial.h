#pragma once
// What a renderable is drawn with: a shader, the values of its material
// parameters, the sampler bound to each sampler parameter, three compiled
// render states and a sort bucket (2 opaque, 1 blended, 0 alpha-tested and
// never drawn by the render queue).
//
//     auto colour = material->GetParameterHandle("colour");
//     material->SetValue(colour, rgba);
//     material->SetTexture(material->GetParameterHandle("BaseMap"), texture);

#include <cstdint>
#include <map>
#include <memory>

#include "GryCompiledStatesOGLES.h"
#include "GryHandleManager.h"
#include "GryHashedString.h"
#include "GryShaderParameterList.h"
#include "NuvString.h"

class GryShaderOGLES2;
class GryTextureOGLES2;
class GryTextureSampler;

// The material loader's parameter record.
struct GryMaterialDesc {
    NuvString vertexText;
    NuvString fragmentText;
    NuvString vertexPath;
    NuvString fragmentPath;
    NuvString nameOverride;
    NuvString defines;
    NuvString textureFolder;
    // A material description inside a loaded model container, or null.
    const uint8_t* record = nullptr;
    uint8_t allowLowSpec = 1;
    uint8_t copyOnReuse = 1;
};

class GryMaterial {
public:
    enum Bucket : uint32_t { BUCKET_ALPHA_TEST = 0, BUCKET_BLENDED = 1, BUCKET_OPAQUE = 2 };

    explicit GryMaterial(const std::shared_ptr<GryShaderOGLES2>& shader);
    ~GryMaterial();
    GryMaterial(const GryMaterial&) = delete;
    GryMaterial& operator=(const GryMaterial&) = delete;

    // A copy: same shader, values and states, its own samplers.
    GryMaterial* Copy() const;

    // Handle on the material list; a name the shader lacks gives a handle
    // without entry.
    std::shared_ptr<GryHandle> GetParameterHandle(const char* name) const;
    bool SetSampler(const std::shared_ptr<GryHandle>& handle,
                    const std::shared_ptr<GryTextureSampler>& sampler);
    bool SetSamplerCopy(const std::shared_ptr<GryHandle>& handle, const GryTextureSampler& sampler);
    // Binds a default sampler first when none is bound to the handle.
    bool SetTexture(const std::shared_ptr<GryHandle>& handle,
                    const std::shared_ptr<GryTextureOGLES2>& texture);
    // Writes a plain value at the handle's entry.
    bool SetValue(const std::shared_ptr<GryHandle>& handle, const void* value);

    void SetBlendState(const GryBlendState& description);
    void SetDepthStencilState(const GryDepthStencilState& description);
    void SetRasterizerState(const GryRasterizerState& description);

    // After the shader was recompiled: handles, lists and values follow it.
    void RebindShaderLists(const GryShaderParameterList* oldMaterialList);

    GryShaderOGLES2* GetShader() const { return m_shader.get(); }
    const std::shared_ptr<GryShaderOGLES2>& GetShaderHandle() const { return m_shader; }
    std::shared_ptr<GryShaderParameterList> GetMaterialList() const { return m_materialList.lock(); }
    std::shared_ptr<GryShaderParameterList> GetObjectList() const { return m_objectList.lock(); }
    const GryParameterValueBuffer& GetValues() const { return m_values; }
    const std::shared_ptr<GryCompiledDepthStencilState>& GetDepthStencilState() const {
        return m_depthStencil;
    }
    const std::shared_ptr<GryCompiledBlendState>& GetBlendState() const { return m_blend; }
    const std::shared_ptr<GryCompiledRasterizerState>& GetRasterizerState() const { return m_rasterizer; }
    uint32_t GetBucket() const { return m_bucket; }
    void SetBucket(uint32_t bucket) { m_bucket = bucket; }
    const GryHashedString& GetName() const { return m_name; }
    void SetName(const GryHashedString& name) { GryHashedString::Assign(m_name, name); }
    const uint8_t* GetRecord() const { return m_record; }
    void SetRecord(const uint8_t* record) { m_record = record; }
    // The sampler bound to the handle's node, or null.
    GryTextureSampler* GetSampler(const GryHandle* handle) const;
    // True when a draw with the other material sets the same GL state: the
    // same program, states and bucket, the same values, and samplers of the
    // same texture and sampling state (each material may own its sampler).
    bool DrawsLike(const GryMaterial& other) const;

private:
    struct SamplerEntry {
        std::shared_ptr<GryHandle> handle;
        std::shared_ptr<GryTextureSampler> sampler;
    };
    struct TextureEntry {
        std::shared_ptr<GryHandle> handle;
        std::shared_ptr<GryTextureOGLES2> texture;
    };

    std::weak_ptr<GryShaderParameterList> m_objectList;
    std::weak_ptr<GryShaderParameterList> m_materialList;
    GryParameterValueBuffer m_values;
    GryHashedString m_name;
    std::shared_ptr<GryShaderOGLES2> m_shader;
    int m_heap;
    std::shared_ptr<GryCompiledDepthStencilState> m_depthStencil;
    std::shared_ptr<GryCompiledBlendState> m_blend;
    std::shared_ptr<GryCompiledRasterizerState> m_rasterizer;
    std::map<const GryHandle*, SamplerEntry> m_samplers;
    std::map<const GryHandle*, TextureEntry> m_textures;
    uint32_t m_bucket = BUCKET_OPAQUE;
    const uint8_t* m_record = nullptr;
};
