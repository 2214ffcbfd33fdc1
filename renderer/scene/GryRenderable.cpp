#include "GryRenderable.h"

GryRenderable::GryRenderable() = default;
GryRenderable::~GryRenderable() = default;

uint32_t GryRenderable::GetBucket() const {
    return 2;
}

uint32_t GryRenderable::GetShaderSourceHash() const {
    return 0;
}
