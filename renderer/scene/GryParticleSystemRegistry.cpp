/*
 * Holds shared particle systems in a map by name and walks it each frame: UpdateAll advances them,
 * then SubmitAll queues those with live particles and drops the expired ones.
 */
#include "GryParticleSystemRegistry.h"

#include "GryParticleSystem.h"
#include "GryRenderQueue.h"

bool GryParticleSystemRegistry::Add(const std::shared_ptr<GryParticleSystem>& system,
                                    const std::string& name) {
    // A name already in the map keeps its system, and the result is false.
    return m_systems.emplace(name, system).second;
}

void GryParticleSystemRegistry::Remove(const std::string& name) {
    m_systems.erase(name);
}

std::shared_ptr<GryParticleSystem> GryParticleSystemRegistry::Find(const std::string& name) const {
    auto found = m_systems.find(name);
    return found == m_systems.end() ? nullptr : found->second;
}

void GryParticleSystemRegistry::UpdateAll(float dt, GryCamera* camera) {
    for (auto& [name, system] : m_systems) system->Update(dt, camera);
}

void GryParticleSystemRegistry::SubmitAll(GryRenderQueue* queue, GryRenderInterface* renderInterface,
                                          GryCamera* camera) {
    for (auto& [name, system] : m_systems) {
        // The queue stores the bare pointer, so the system must live until the queue is flushed. A
        // null queue still lets the removal below run.
        if (system->GetLiveCount() && queue)
            queue->Submit(system.get(), renderInterface, system->GetCamera() ? system->GetCamera() : camera);
        system->RemoveDead();
    }
}

void GryParticleSystemRegistry::RemoveDead() {
    for (auto& [name, system] : m_systems) system->RemoveDead();
}
