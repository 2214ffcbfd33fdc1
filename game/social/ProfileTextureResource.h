#pragma once
// A friend's picture as a texture resource: made from decoded pixels, named by
// the picture's cache id, and found again by that name in the global resource
// set while anything holds a reference to it (it deletes itself when the last
// reference goes).

#include <memory>

#include "NuvTextureResource.h"

class ProfileTextureResource : public NuvTextureResource {
public:
    NUV_RUNTIME_TYPE(ProfileTextureResource, NuvTextureResource)

    ProfileTextureResource(const char* cacheId, const std::shared_ptr<GryTextureOGLES2>& texture);

    // The texture came with the resource: nothing to load.
    bool Allocate(int heap, int flag) override;
};
