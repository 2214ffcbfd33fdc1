#include "GryBufferResourceLoader.h"

GryBufferOGLES* GryBufferResourceLoader::Load(const GryBufferDesc& desc) {
    auto* buffer = new GryBufferOGLES();
    const int32_t kind = desc.index ? GryBufferOGLES::KIND_INDEX : GryBufferOGLES::KIND_VERTEX;
    const bool ok = buffer->CreateWithSource(desc.usage, kind, desc.index ? desc.indexSize : desc.vertexSize,
                                             desc.index ? desc.indexData : desc.vertexData, desc.source);
    if (ok) return buffer;
    delete buffer;
    return nullptr;
}

GryBufferOGLES* GryBufferResourceLoader::CreateVariant(GryBufferOGLES* existing, const GryBufferDesc& desc) {
    // A name registered without a buffer has nothing to copy: load anew.
    if (!existing) return Load(desc);
    // Asked again by name with its data (models of one container): the
    // registered buffer is the one wanted.
    if (desc.vertexData || desc.indexData) return nullptr;
    auto* buffer = new GryBufferOGLES();
    if (buffer->CreateCopy(*existing)) return buffer;
    delete buffer;
    return nullptr;
}
