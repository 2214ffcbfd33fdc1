// Position, scale and rotation of an object.
#pragma once

#include "NuvMath.h"

class NuvTransform {
public:
    // Position (0, 0, 0), scale (1, 1, 1), identity rotation.
    NuvTransform();
    // The given position, unit scale, identity rotation.
    explicit NuvTransform(const NuvVector3& pos);
    // Position from elements 12-14, rotation from the upper 3x3 (normalised),
    // unit scale: the matrix is taken to hold no scale.
    explicit NuvTransform(const NuvMatrix4& matrix);
    virtual ~NuvTransform();

    NuvTransform(const NuvTransform&) = default;
    NuvTransform& operator=(const NuvTransform&) = default;

    NuvVector3 position;
    NuvVector3 scale;
    NuvQuaternion rotation;
};
