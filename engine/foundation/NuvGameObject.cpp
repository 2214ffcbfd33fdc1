#include "NuvGameObject.h"

namespace {

// Last id handed out; the first object gets 1. Game objects are created on
// the main thread only.
uint32_t s_lastUniqueId = 0;

uint32_t NextUniqueId() {
    uint32_t id = s_lastUniqueId + 1;
    if (id == NUV_GAMEOBJECT_DEAD_ID) {
        ++id;
    }
    s_lastUniqueId = id;
    return id;
}

}  // namespace

NuvGameObject::NuvGameObject(int heap, int componentCapacity)
    : m_uniqueId(NextUniqueId()), m_componentTypes(heap), m_components(heap) {
    if (componentCapacity > 0) {
        m_componentTypes.reserve(size_t(componentCapacity));
        m_components.reserve(size_t(componentCapacity));
    }
}

NuvGameObject::~NuvGameObject() {
    // Components are owned by their pools; owners release them beforehand
    // through RemoveAllComponents.
    m_componentTypes.clear();
    m_componentTypes.shrink_to_fit();
    m_components.clear();
    m_components.shrink_to_fit();
    // Written through a volatile lvalue: a plain store into a dying object may
    // be dropped by the optimiser, and the mark must survive the destructor.
    *static_cast<volatile uint32_t*>(&m_uniqueId) = NUV_GAMEOBJECT_DEAD_ID;
}

void NuvGameObject::AddComponent(NuvGameObjectComponent* component) {
    if (!component) {
        return;
    }
    m_componentTypes.push_back(component->GetTypeToken());
    m_components.push_back(component);
}

NuvGameObjectComponent* NuvGameObject::GetComponent(NuvTypeToken token) const {
    for (size_t i = 0; i < m_componentTypes.size(); ++i) {
        if (m_componentTypes[i] == token) {
            return m_components[i];
        }
    }
    return nullptr;
}

void NuvGameObject::RemoveComponent(NuvTypeToken token) {
    for (size_t i = 0; i < m_componentTypes.size(); ++i) {
        if (m_componentTypes[i] == token) {
            const size_t last = m_componentTypes.size() - 1;
            std::swap(m_componentTypes[i], m_componentTypes[last]);
            std::swap(m_components[i], m_components[last]);
            m_componentTypes.pop_back();
            m_components.pop_back();
            return;
        }
    }
}

void NuvGameObject::RemoveAllComponents() {
    while (!m_components.empty()) {
        NuvGameObjectComponent* component = m_components.back();
        if (component) {
            component->Release();
        }
        if (!m_components.empty()) {
            m_components.pop_back();
            m_componentTypes.pop_back();
        }
    }
}

void NuvGameObject::DebugSetLastUniqueId(uint32_t last) {
    s_lastUniqueId = last;
}
