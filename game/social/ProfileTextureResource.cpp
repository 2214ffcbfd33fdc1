/*
 * Wraps a texture that is already decoded, so Allocate merely reports whether one is present.
 */
#include "ProfileTextureResource.h"

ProfileTextureResource::ProfileTextureResource(const char* cacheId,
                                               const std::shared_ptr<GryTextureOGLES2>& texture)
    : NuvTextureResource(0, cacheId, true) {
    SetTexture(texture);
}

bool ProfileTextureResource::Allocate(int, int) {
    return GetTexture() != nullptr;
}
