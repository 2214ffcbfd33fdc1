// The engine's curve interface.
#pragma once

#include "NuvMath.h"

class NuvCurve {
public:
    virtual ~NuvCurve() {}
    // The point at parameter t in [0, 1].
    virtual NuvVector3 GetPoint(float t) = 0;
    // Reserved query; curves of the engine answer 0.
    virtual int GetReserved() { return 0; }
    // The point at arc-length fraction s in [0, 1].
    virtual NuvVector3 GetApproximatePoint(float s) = 0;
    // The distance along the curve at arc-length fraction s in [0, 1].
    virtual float GetApproximateDistance(float s) = 0;
};
