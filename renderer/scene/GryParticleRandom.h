#pragma once
// The particle code's random draws over the C library's rand(), whose
// RAND_MAX is 2^31 - 1 on glibc: seed with srand for repeatable runs.

#include <cstdlib>

// In [0, 1).
inline float GryParticleRandom() {
    return float(std::rand()) * (1.0f / 2147483648.0f);
}

// +1 or -1.
inline float GryParticleSign() {
    return float((std::rand() % 2) * 2 - 1);
}
