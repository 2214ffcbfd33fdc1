// Components of the world tests: a probe that records its updates and
// submits and can end its own object while it runs.
#pragma once

#include <string>
#include <vector>

#include "QirGameObject.h"
#include "QirGameWorld.h"

namespace zovtest {

// What the probes did, in order ("<name>:update", "<name>:submit",
// "<name>:release").
inline std::vector<std::string>& ProbeLog() {
    static std::vector<std::string> s_log;
    return s_log;
}

class ProbeComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(ProbeComponent, QirGameObjectComponent)
public:
    ProbeComponent(QirGameObject* owner, const char* name) : m_owner(owner), m_name(name) {}

    void Release() override {
        ProbeLog().push_back(m_name + ":release");
        QirReturnToPool(this, m_owner);
    }
    static void Update(ProbeComponent* probe, QirGameWorldContext* context, float) {
        ProbeLog().push_back(probe->m_name + ":update");
        if (probe->m_releaseOwner) context->world->ReleaseObject(probe->m_owner, 0);
    }
    static void Submit(ProbeComponent* probe, GryRenderQueue*, GryRenderInterface*) {
        ProbeLog().push_back(probe->m_name + ":submit");
    }

    QirGameObject* m_owner;
    std::string m_name;
    bool m_releaseOwner = false;
};

// A second class, updated after the first.
class LateProbeComponent : public ProbeComponent {
    NUV_RUNTIME_TYPE(LateProbeComponent, ProbeComponent)
public:
    using ProbeComponent::ProbeComponent;
    void Release() override {
        ProbeLog().push_back(m_name + ":release");
        QirReturnToPool(this, m_owner);
    }
    static void Update(LateProbeComponent* probe, QirGameWorldContext* context, float dt) {
        ProbeComponent::Update(probe, context, dt);
    }
};

// Probes update right after the physics components (same position, registered
// later) and late probes after every class of the table; only late probes
// are drawn, after every drawn class.
inline void RegisterProbes(QirGameWorld& world) {
    world.RegisterPool(QirPoolRow::Of<ProbeComponent>("ProbeComponent", 2, 1, 0));
    world.RegisterPool(QirPoolRow::Of<LateProbeComponent>("LateProbeComponent", 2, 100, 100));
}

}  // namespace zovtest
