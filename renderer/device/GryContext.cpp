/*
 * Builds the renderer's parts in dependency order and takes them down again, with one global
 * pointer marking the live root.
 */
#include "GryContext.h"

#include "GryParticleSystemRegistry.h"
#include "GryRenderInterfaceOGLES2.h"
#include "GryRenderQueue.h"
#include "GryTextureLoaderRegistry.h"

namespace {
GryContext* g_instance = nullptr;
}

GryContext* GryContext::GetInstance() {
    return g_instance;
}

GryContext::GryContext(const GryResourcePoolSizes* sizes) {
    if (g_instance) return;
    m_renderInterface = new GryRenderInterfaceOGLES2();
    m_particleSystems = new GryParticleSystemRegistry();
    m_textureLoaders = new GryTextureLoaderRegistry();
    m_resourceManager = new GryResourceManager(sizes ? *sizes : GryResourcePoolSizes());
    m_environment = new GryEnvironment();
    // Published before Initialise, so code run from there can already find the root; the render
    // queue is still null then.
    g_instance = this;
    m_renderInterface->Initialise();
    m_renderQueue = new GryRenderQueue(m_renderInterface, kMainQueueCapacity);
}

GryContext::~GryContext() {
    if (g_instance != this) return;
    // Shutdown runs while all parts still exist, and the queue goes before the interface it was
    // given.
    m_renderInterface->Shutdown();
    delete m_renderQueue;
    delete m_renderInterface;
    delete m_particleSystems;
    delete m_textureLoaders;
    delete m_resourceManager;
    delete m_environment;
    g_instance = nullptr;
}
