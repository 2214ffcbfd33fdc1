#pragma once
// The renderer's particle systems by hashed name. Releasing the registry
// releases its systems.

#include <cstdint>
#include <map>
#include <memory>

class GryParticleSystem;

class GryParticleSystemRegistry {
public:
    std::map<uint32_t, std::shared_ptr<GryParticleSystem>>& GetSystems() { return m_systems; }

private:
    std::map<uint32_t, std::shared_ptr<GryParticleSystem>> m_systems;
};
