#pragma once
// Every shareable GPU-side resource (materials, shaders, models, texture
// samplers, textures, buffers) by hashed name, one pool and one loader per type.
//
//     GryResourceManager* rm = GryContext::GetInstance()->GetResourceManager();
//     std::shared_ptr<GryTextureOGLES2> t =
//         rm->Load<GryTextureOGLES2>(GryHashedString("logo.png", 1), textureDesc);
//
// Load returns a new handle on the resource registered under the name, making
// it with the type's loader on first use; a failed load registers the
// loader's default (possibly empty). When a handle goes and nobody but the
// pool holds the resource any more, the loader is told and the name is
// forgotten. Handles dropped after the manager is gone do nothing. Main
// thread only.

#include <cstdint>
#include <memory>

#include "GryResourceLoader.h"
#include "GryResourcePool.h"

class GryBufferOGLES;
class GryMaterial;
class GryModel;
class GryShaderOGLES2;
class GryTextureOGLES2;
class GryTextureSampler;
struct GryBufferDesc;
struct GryMaterialDesc;
struct GryModelDesc;
struct GryShaderDesc;
struct GryTextureSamplerDesc;
struct GryTextureSourceDesc;

// Pool sizes in the order material, shader, model, texture sampler, texture,
// buffer; a size sets a pool's first hash capacity, it is not a limit.
struct GryResourcePoolSizes {
    int32_t sizes[6] = {2000, 100, 500, 500, 500, 500};
};

class GryResourceManager {
public:
    template <class T, class Desc>
    struct Family {
        explicit Family(int32_t size) : pool(uint32_t(size > 0 ? size : 1)) {}
        GryResourcePool<T> pool;
        GryResourceLoader<T, Desc>* loader = nullptr;
    };

    explicit GryResourceManager(const GryResourcePoolSizes& sizes);
    ~GryResourceManager();
    GryResourceManager(const GryResourceManager&) = delete;
    GryResourceManager& operator=(const GryResourceManager&) = delete;

    const GryResourcePoolSizes& GetPoolSizes() const { return m_sizes; }

    template <class T, class Desc>
    std::shared_ptr<T> Load(const GryHashedString& name, const Desc& desc);

    // True and the resource's shared reference when the name is registered.
    template <class T>
    bool Find(const GryHashedString& name, std::shared_ptr<T>& out) {
        auto* record = FamilyFor(static_cast<T*>(nullptr)).pool.Find(name);
        if (!record) return false;
        out = record->reference;
        return true;
    }

    GryResourceLoader<GryMaterial, GryMaterialDesc>* GetMaterialLoader() { return m_materials.loader; }
    GryResourceLoader<GryShaderOGLES2, GryShaderDesc>* GetShaderLoader() { return m_shaders.loader; }
    GryResourceLoader<GryModel, GryModelDesc>* GetModelLoader() { return m_models.loader; }
    GryResourceLoader<GryTextureSampler, GryTextureSamplerDesc>* GetTextureSamplerLoader() {
        return m_samplers.loader;
    }
    GryResourceLoader<GryTextureOGLES2, GryTextureSourceDesc>* GetTextureLoader() {
        return m_textures.loader;
    }
    GryResourceLoader<GryBufferOGLES, GryBufferDesc>* GetBufferLoader() { return m_buffers.loader; }
    const GryResourcePool<GryMaterial>& GetMaterialPool() const { return m_materials.pool; }
    const GryResourcePool<GryBufferOGLES>& GetBufferPool() const { return m_buffers.pool; }
    const GryResourcePool<GryModel>& GetModelPool() const { return m_models.pool; }
    const GryResourcePool<GryTextureOGLES2>& GetTexturePool() const { return m_textures.pool; }
    const GryResourcePool<GryShaderOGLES2>& GetShaderPool() const { return m_shaders.pool; }

    // A fresh name "<base>_<n>" from the type's pool counter.
    template <class T>
    GryHashedString UniqueName(const GryHashedString& base) {
        return FamilyFor(static_cast<T*>(nullptr)).pool.MakeUniqueName(base);
    }

    // Registers a resource made outside the loader (as a variant when
    // variant is 1) under a generated name from base; returns a handle.
    template <class T>
    std::shared_ptr<T> Adopt(const GryHashedString& base, T* resource, uint8_t variant) {
        auto& family = FamilyFor(static_cast<T*>(nullptr));
        const GryHashedString name = family.pool.MakeUniqueName(base);
        typename GryResourcePool<T>::Record record;
        record.resource = resource;
        record.reference = std::shared_ptr<T>(resource);
        record.variant = variant;
        family.pool.Insert(name, record);
        return MakeHandle(name, resource, record.reference);
    }

    // Called by a handle's deleter when the handle's count reached zero.
    template <class T>
    bool Release(const GryHashedString& name, T* resource, const std::shared_ptr<T>& reference);

private:
    template <class T>
    struct HandleDeleter {
        std::weak_ptr<int> alive;
        GryResourceManager* manager;
        GryHashedString name;
        T* resource;
        std::shared_ptr<T> reference;
        void operator()(T*) {
            if (!alive.expired()) manager->Release<T>(name, resource, reference);
            reference.reset();
        }
    };

    template <class T>
    std::shared_ptr<T> MakeHandle(const GryHashedString& name, T* resource,
                                  const std::shared_ptr<T>& reference) {
        return std::shared_ptr<T>(resource, HandleDeleter<T>{m_alive, this, name, resource, reference});
    }

    Family<GryMaterial, GryMaterialDesc>& FamilyFor(GryMaterial*) { return m_materials; }
    Family<GryShaderOGLES2, GryShaderDesc>& FamilyFor(GryShaderOGLES2*) { return m_shaders; }
    Family<GryModel, GryModelDesc>& FamilyFor(GryModel*) { return m_models; }
    Family<GryTextureSampler, GryTextureSamplerDesc>& FamilyFor(GryTextureSampler*) { return m_samplers; }
    Family<GryTextureOGLES2, GryTextureSourceDesc>& FamilyFor(GryTextureOGLES2*) { return m_textures; }
    Family<GryBufferOGLES, GryBufferDesc>& FamilyFor(GryBufferOGLES*) { return m_buffers; }

    GryResourcePoolSizes m_sizes;
    int m_heap;
    std::shared_ptr<int> m_alive;
    Family<GryMaterial, GryMaterialDesc> m_materials;
    Family<GryShaderOGLES2, GryShaderDesc> m_shaders;
    Family<GryModel, GryModelDesc> m_models;
    Family<GryTextureSampler, GryTextureSamplerDesc> m_samplers;
    Family<GryTextureOGLES2, GryTextureSourceDesc> m_textures;
    Family<GryBufferOGLES, GryBufferDesc> m_buffers;
};

template <class T, class Desc>
std::shared_ptr<T> GryResourceManager::Load(const GryHashedString& name, const Desc& desc) {
    auto& family = FamilyFor(static_cast<T*>(nullptr));
    GryResourceLoader<T, Desc>* loader = family.loader;
    if (!loader) return {};
    loader->m_manager = this;
    T* resource = nullptr;
    std::shared_ptr<T> reference;
    uint8_t variant = 0;
    if (auto* found = family.pool.Find(name)) {
        resource = loader->CreateVariant(found->resource, desc);
        if (!resource) return MakeHandle(found->name, found->resource, found->reference);
        reference = std::shared_ptr<T>(resource);
        variant = 1;
    } else {
        resource = loader->Load(desc);
        if (resource) {
            reference = std::shared_ptr<T>(resource);
        } else {
            reference = loader->GetDefault();
            resource = reference.get();
        }
    }
    GryHashedString finalName;
    GryHashedString::Assign(finalName, name);
    if (variant) finalName = family.pool.MakeUniqueName(name);
    if (!family.pool.Find(finalName)) {
        typename GryResourcePool<T>::Record record;
        record.resource = resource;
        record.reference = reference;
        record.variant = variant;
        family.pool.Insert(finalName, record);
    }
    return MakeHandle(finalName, resource, reference);
}

template <class T>
bool GryResourceManager::Release(const GryHashedString& name, T* resource,
                                 const std::shared_ptr<T>& reference) {
    if (reference.use_count() > 2) return true;
    auto& family = FamilyFor(static_cast<T*>(nullptr));
    auto* record = family.pool.Find(name);
    // The name may have been forgotten and registered again for another
    // resource since this handle was made: that registration is not ours.
    if (!record || record->resource != resource) return false;
    if (family.loader) family.loader->OnRelease(name, resource);
    return family.pool.Remove(name);
}
