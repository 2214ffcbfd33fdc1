#pragma once
// The renderer's particle systems by name, iterated in name order. Models
// register the systems of their containers when built and remove them when
// their last users go; the game world advances and submits them all.
//
//     registry.Add(system, "sparks");             // false when the name is taken
//     registry.UpdateAll(dt, camera);             // in the world's update
//     registry.SubmitAll(queue, device, camera);  // in its render step
//
// Releasing the registry releases its systems.

#include <map>
#include <memory>
#include <string>

class GryCamera;
class GryParticleSystem;
class GryRenderInterface;
class GryRenderQueue;

class GryParticleSystemRegistry {
public:
    bool Add(const std::shared_ptr<GryParticleSystem>& system, const std::string& name);
    void Remove(const std::string& name);
    std::shared_ptr<GryParticleSystem> Find(const std::string& name) const;
    void UpdateAll(float dt, GryCamera* camera);
    // Submits every system with live particles (with its own camera when it
    // has one), then removes the expired particles of every system.
    void SubmitAll(GryRenderQueue* queue, GryRenderInterface* renderInterface, GryCamera* camera);
    // Removes the expired particles of every system and submits none: for a
    // frame whose scene is not drawn, so that expired particles still go
    // every frame (they neither hold the systems' room nor show once more).
    void RemoveDead();

    size_t GetCount() const { return m_systems.size(); }
    const std::map<std::string, std::shared_ptr<GryParticleSystem>>& GetSystems() const { return m_systems; }

private:
    std::map<std::string, std::shared_ptr<GryParticleSystem>> m_systems;
};
