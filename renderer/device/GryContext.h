#pragma once
// The renderer's root: one process-wide object that makes, owns and hands out
// the render interface, the main render queue, the particle systems, the
// resource manager, the texture loaders and the environment.
//
//     GryResourcePoolSizes sizes{{8000, 100, 500, 8000, 500, 500}};
//     GryContext* renderer = new GryContext(&sizes);   // GL is up afterwards
//     GryContext::GetInstance()->GetRenderInterface()->BeginFrame();
//     ...
//     delete renderer;                                  // GetInstance() == null
//
// A second root made while one exists is empty and owns nothing; the first
// stays the instance. Main thread only.

#include "GryEnvironment.h"
#include "GryResourceManager.h"

class GryParticleSystemRegistry;
class GryRenderInterfaceOGLES2;
class GryRenderQueue;
class GryTextureLoaderRegistry;

class GryContext {
public:
    explicit GryContext(const GryResourcePoolSizes* sizes = nullptr);
    ~GryContext();
    GryContext(const GryContext&) = delete;
    GryContext& operator=(const GryContext&) = delete;

    static GryContext* GetInstance();

    GryRenderInterfaceOGLES2* GetRenderInterface() const { return m_renderInterface; }
    GryRenderQueue* GetRenderQueue() const { return m_renderQueue; }
    GryParticleSystemRegistry* GetParticleSystems() const { return m_particleSystems; }
    GryResourceManager* GetResourceManager() const { return m_resourceManager; }
    GryTextureLoaderRegistry* GetTextureLoaders() const { return m_textureLoaders; }
    GryEnvironment* GetEnvironment() const { return m_environment; }

    static constexpr uint32_t kMainQueueCapacity = 128;

private:
    GryRenderInterfaceOGLES2* m_renderInterface = nullptr;
    GryRenderQueue* m_renderQueue = nullptr;
    GryParticleSystemRegistry* m_particleSystems = nullptr;
    GryResourceManager* m_resourceManager = nullptr;
    GryTextureLoaderRegistry* m_textureLoaders = nullptr;
    GryEnvironment* m_environment = nullptr;
};
