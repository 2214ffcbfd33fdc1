/*
 * Builds a drawable material in two steps: Load settles the shader paths, name and defines, gets
 * the shader from the manager, then wraps it in a new GryMaterial. When the description carries a
 * container record, its fields replace those of the description, and ApplyContainerRecord copies
 * name, parameter values, textures and render states out of it. The shader has to come first,
 * because the list of parameters to fill is read from the material built on it. The material also
 * keeps the record pointer it was given.
 */
#include "GryMaterialResourceLoader.h"

#include <cstdio>
#include <cstring>

#include "GryMurmurHash.h"
#include "GryRelative.h"
#include "GryRendererSettings.h"
#include "GryResourceManager.h"
#include "GryShaderResourceLoader.h"
#include "GryTextureResourceLoader.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"

// DescriptionAt copies these structs byte for byte out of the record, so their sizes must equal
// the gaps between the layout offsets: 136 - 84 = 52 for depth-stencil, 160 - 136 = 24 for the
// rasterizer, 420 - 160 = 260 for blend.
static_assert(sizeof(GryBlendState) == 260);
static_assert(sizeof(GryDepthStencilState) == 52);
static_assert(sizeof(GryRasterizerState) == 24);

namespace {
// A field that resolves to null reads as an empty string, which callers treat as "not given".
NuvString TextAt(const uint8_t* record, size_t offset) {
    const uint8_t* text = GryResolve(record + offset);
    return text ? NuvString(reinterpret_cast<const char*>(text)) : NuvString();
}

template <class Description>
Description DescriptionAt(const uint8_t* record, size_t offset) {
    Description description;
    std::memcpy(static_cast<void*>(&description), record + offset, sizeof(Description));
    return description;
}

bool Exists(const NuvString& path) {
    return !path.empty() && NuvFileSystem::FindFile(path.c_str()) != nullptr;
}
}  // namespace

// The second part starts at the slash and so keeps it: "fx/a.vsh" gives "fx" + "/low_spec" +
// "/a.vsh". A path without a slash gets the folder in front.
NuvString GryMaterialResourceLoader::LowSpecPath(const NuvString& path) {
    const std::string_view text = path.view();
    const size_t slash = text.find_last_of('/');
    if (slash == std::string_view::npos) return NuvString("/low_spec/") + path;
    return NuvString(path.c_str(), slash) + "/low_spec" + NuvString(path, slash);
}

NuvString GryMaterialResourceLoader::ShaderName(const GryMaterialDesc& desc, const NuvString& vertexPath,
                                                const NuvString& fragmentPath, const NuvString& nameOverride,
                                                const NuvString& defines) {
    // Inline shader text outranks the override and the paths: the name is then a hash in hex, at
    // most 8 digits, which fits the buffer.
    if (!desc.vertexText.empty() || !desc.fragmentText.empty()) {
        GryMurmurHash hash;
        hash.Add(desc.vertexText.c_str(), desc.vertexText.size());
        hash.Add(desc.fragmentText.c_str(), desc.fragmentText.size());
        hash.Add(desc.defines.c_str(), desc.defines.size());
        char text[16];
        std::snprintf(text, sizeof text, "%x", unsigned(hash.Finish()));
        return NuvString(text);
    }
    // An override stands alone, so materials with the same override get the same shader name
    // whatever their paths and defines.
    if (!nameOverride.empty()) return nameOverride;
    NuvString name = vertexPath + "  " + fragmentPath;
    if (!defines.empty()) name += NuvString("  ") + defines;
    return name;
}

GryMaterial* GryMaterialResourceLoader::Load(const GryMaterialDesc& desc) {
    NuvString vertexPath = desc.vertexPath, fragmentPath = desc.fragmentPath;
    NuvString nameOverride = desc.nameOverride, defines = desc.defines;
    const uint8_t* record = desc.record;
    // Paths and defines are taken from the record even when they are empty there; only an empty
    // name override leaves the description's in place.
    if (record) {
        vertexPath = TextAt(record, GryContainerMaterialLayout::kVertexPath);
        fragmentPath = TextAt(record, GryContainerMaterialLayout::kFragmentPath);
        defines = TextAt(record, GryContainerMaterialLayout::kDefines);
        const NuvString recordOverride = TextAt(record, GryContainerMaterialLayout::kNameOverride);
        if (!recordOverride.empty()) nameOverride = recordOverride;
        if (GryRendererSettings::Get().qualityLevel == 0 && desc.allowLowSpec) {
            if (!vertexPath.empty() && !fragmentPath.empty()) {
                const NuvString lowVertex = LowSpecPath(vertexPath), lowFragment = LowSpecPath(fragmentPath);
                // Both files must exist before either path changes, so a low-spec stage is never
                // paired with a full one.
                if (Exists(lowVertex) && Exists(lowFragment)) {
                    vertexPath = lowVertex;
                    fragmentPath = lowFragment;
                }
            }
            if (!nameOverride.empty() && Exists(LowSpecPath(nameOverride)))
                nameOverride = LowSpecPath(nameOverride);
        }
    }
    if (!m_manager) return nullptr;
    // Named after the low-spec choice, so that swapped paths give a different key from the
    // full-quality pair.
    const NuvString shaderName = ShaderName(desc, vertexPath, fragmentPath, nameOverride, defines);
    GryShaderDesc shaderDesc;
    shaderDesc.vertexText = desc.vertexText;
    shaderDesc.fragmentText = desc.fragmentText;
    shaderDesc.vertexPath = vertexPath;
    shaderDesc.fragmentPath = fragmentPath;
    shaderDesc.nameOverride = nameOverride;
    shaderDesc.defines = defines;
    std::shared_ptr<GryShaderOGLES2> shader =
        m_manager->Load<GryShaderOGLES2>(GryHashedString(shaderName.c_str(), 1), shaderDesc);
    if (!shader) return nullptr;

    auto* material = new GryMaterial(shader);
    material->SetRecord(record);
    if (record) {
        ApplyContainerRecord(material, desc);
    } else {
        // Without a record there are no stored values, so this scalar is given 1 here.
        const float one = 1.0f;
        material->SetValue(material->GetParameterHandle("AlphaMaterialScalar"), &one);
    }
    // A substring test on the final defines. It runs after the record was applied, so this bucket
    // is the one that stays.
    if (std::strstr(defines.c_str(), "ALPHA_TEST")) material->SetBucket(GryMaterial::BUCKET_ALPHA_TEST);
    return material;
}

// Walks the shader's parameter list and looks each name up in the record, so stored entries the
// shader lacks are ignored.
void GryMaterialResourceLoader::ApplyContainerRecord(GryMaterial* material, const GryMaterialDesc& desc) {
    const uint8_t* record = desc.record;
    const auto* nameRecord =
        reinterpret_cast<const GryHashedStringRecord*>(record + GryContainerMaterialLayout::kName);
    GryHashedString name(nameRecord->GetText(), 1);
    // A record may hold a hash without its text; the name then carries just the hash.
    if (!nameRecord->GetText()) name.SetHashOnly(nameRecord->hash);
    material->SetName(name);

    // The record's parameters: inline 32-byte entries and their value block.
    const uint8_t* parameters = record + GryContainerMaterialLayout::kParameters;
    const GryRelativeArrayView entries(parameters);
    // Each stored entry's offset counts from the start of this block. If the block is null, no
    // entry matches.
    const uint8_t* valueBlock = GryResolve(parameters + 12);
    std::shared_ptr<GryShaderParameterList> list = material->GetMaterialList();
    // A null list skips the parameters, but the render states below are still applied.
    for (uint32_t i = 0; list && i < list->GetCount(); ++i) {
        const GryShaderParameter* entry = list->GetParameter(i);
        if (!entry->key) continue;
        const uint8_t* value = nullptr;
        for (int32_t e = 0; entries.first && e < entries.count; ++e) {
            const auto* stored = reinterpret_cast<const GryShaderParameterRecord*>(entries.first + 32 * e);
            const char* storedName = stored->name.GetText();
            if (stored->key && valueBlock && storedName &&
                std::strcmp(storedName, entry->name.GetText()) == 0) {
                value = valueBlock + stored->offset;
                break;
            }
        }
        std::shared_ptr<GryHandle> handle = material->GetParameterHandle(entry->name.GetText());
        if (!GryIsSamplerSemantic(entry->semantic)) {
            // A plain parameter the record lacks is left as the material already has it.
            if (value) material->SetValue(handle, value);
            continue;
        }
        // For a sampler the value slot holds a relative reference to a sampler record, which needs
        // a second resolve.
        const uint8_t* samplerRecord = value ? GryResolve(value) : nullptr;
        if (!samplerRecord) {
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR,
                   "Missing texture named [%s] while creating material [%s].", entry->name.GetText(),
                   name.GetText());
            continue;
        }
        const auto* stored = reinterpret_cast<const GryTextureSamplerRecord*>(samplerRecord);
        const auto* textureName = reinterpret_cast<const GryHashedStringRecord*>(stored->name);
        const char* textureText = textureName->GetText() ? textureName->GetText() : "";
        GryTextureSourceDesc textureDesc;
        textureDesc.fileName = textureText;
        textureDesc.folder = desc.textureFolder;
        std::shared_ptr<GryTextureOGLES2> texture =
            m_manager->Load<GryTextureOGLES2>(GryHashedString(textureText, 1), textureDesc);
        GryTextureSampler sampler;
        sampler.m_name = GryHashedString(textureText, 1);
        sampler.CopyRecord(*stored);
        // Linear within a level, nearest level, whatever the record says.
        sampler.m_minFilter = 4;
        // Comes after the name, record and filter are set, so the hash is taken from the final
        // fields.
        sampler.ComputeHash();
        // The sampler goes in before the texture, since SetTexture would otherwise bind a default
        // one. It is a local, hence the copying call.
        material->SetSamplerCopy(handle, sampler);
        material->SetTexture(handle, texture);
    }
    material->SetBlendState(DescriptionAt<GryBlendState>(record, GryContainerMaterialLayout::kBlend));
    material->SetRasterizerState(
        DescriptionAt<GryRasterizerState>(record, GryContainerMaterialLayout::kRasterizer));
    material->SetDepthStencilState(
        DescriptionAt<GryDepthStencilState>(record, GryContainerMaterialLayout::kDepthStencil));
}

// Null means no variant is made, as the description forbids copies.
GryMaterial* GryMaterialResourceLoader::CreateVariant(GryMaterial* existing, const GryMaterialDesc& desc) {
    if (!desc.copyOnReuse) return nullptr;
    // A name registered without a material has nothing to copy: load anew.
    return existing ? existing->Copy() : Load(desc);
}
