/*
 * Builds transforms from nothing, a position or a matrix.
 */
#include "NuvTransform.h"

NuvTransform::NuvTransform() : position{0.0f, 0.0f, 0.0f}, scale{1.0f, 1.0f, 1.0f}, rotation{} {}

NuvTransform::NuvTransform(const NuvVector3& pos) : position(pos), scale{1.0f, 1.0f, 1.0f}, rotation{} {}

// Position comes from elements 12 to 14; scale stays 1 whatever the matrix holds.
NuvTransform::NuvTransform(const NuvMatrix4& matrix)
    : position{matrix.m[12], matrix.m[13], matrix.m[14]}, scale{1.0f, 1.0f, 1.0f}, rotation{} {
    NuvQuaternion::FromMatrix(rotation, matrix);
    NuvQuaternion::Normalise(rotation);
}

NuvTransform::~NuvTransform() = default;
