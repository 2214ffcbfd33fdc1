#pragma once
// What textured nodes offer to code that does not know their class: the
// texture by resource name and the image's size in pixels. Dimension
// inheritance from "image" asks a node through it; NuvUIImage implements it.

#include <cstdint>

#include "NuvString.h"
#include "NuvUINode.h"

class NuvUIImageInterface : public NuvUINode {
    NUV_RUNTIME_TYPE(NuvUIImageInterface, NuvUINode)
public:
    // An empty or unknown name clears the texture.
    virtual void SetTextureResourceByName(NuvString name) = 0;
    // "" without a texture.
    virtual NuvString GetTextureResourceName() const = 0;
    // The texture's size in pixels; (0, 0) without one.
    virtual void GetImageDimensions(int32_t& width, int32_t& height) const = 0;
};
