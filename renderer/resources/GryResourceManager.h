#pragma once
// Every shareable GPU-side resource by hashed name, one pool per type.

#include <cstdint>

// Pool sizes in the order material, shader, model, texture sampler, texture,
// buffer; a size sets a pool's first hash capacity, it is not a limit.
struct GryResourcePoolSizes {
    int32_t sizes[6] = {2000, 100, 500, 500, 500, 500};
};

class GryResourceManager {
public:
    explicit GryResourceManager(const GryResourcePoolSizes& sizes);
    ~GryResourceManager();
    GryResourceManager(const GryResourceManager&) = delete;
    GryResourceManager& operator=(const GryResourceManager&) = delete;

    const GryResourcePoolSizes& GetPoolSizes() const { return m_sizes; }

private:
    GryResourcePoolSizes m_sizes;
};
