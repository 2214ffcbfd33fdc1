/*
 * Sets up and tears down one resource loader per pool. The constructor sizes the pools from the
 * given sizes and gives each loader a pointer back to the manager, and the destructor deletes the
 * loaders before the pools go as members.
 */
#include "GryResourceManager.h"

#include "GryBufferResourceLoader.h"
#include "GryMaterialResourceLoader.h"
#include "GryModelResourceLoader.h"
#include "GryShaderResourceLoader.h"
#include "GryTextureResourceLoader.h"
#include "NuvMem.h"

GryResourceManager::GryResourceManager(const GryResourcePoolSizes& sizes)
    : m_sizes(sizes),
      m_heap(NuvMemGetCurrentHeap()),
      m_alive(std::make_shared<int>(0)),
      m_materials(sizes.sizes[0]),
      m_shaders(sizes.sizes[1]),
      m_models(sizes.sizes[2]),
      m_samplers(sizes.sizes[3]),
      m_textures(sizes.sizes[4]),
      m_buffers(sizes.sizes[5]) {
    m_materials.loader = new GryMaterialResourceLoader();
    m_shaders.loader = new GryShaderResourceLoader();
    m_models.loader = new GryModelResourceLoader();
    // Load sets this pointer again, but a loader fetched through a getter can be told to Reload
    // first, and the shader loader needs it to reach the materials.
    m_models.loader->m_manager = this;
    m_samplers.loader = new GryTextureSamplerResourceLoader();
    m_textures.loader = new GryTextureResourceLoader();
    m_buffers.loader = new GryBufferResourceLoader();
    m_materials.loader->m_manager = m_shaders.loader->m_manager = this;
    m_samplers.loader->m_manager = m_textures.loader->m_manager = m_buffers.loader->m_manager = this;
}

GryResourceManager::~GryResourceManager() {
    // Handles still alive outside (and those the pools and loaders drop
    // below) must not call back into a manager that is going.
    m_alive.reset();
    // A handle kept by a loader, such as the shader loader's default, is dropped here.
    delete m_buffers.loader;
    delete m_textures.loader;
    delete m_samplers.loader;
    delete m_models.loader;
    delete m_shaders.loader;
    delete m_materials.loader;
}
