#include "NuvRemoteChannelHub.h"

#include <algorithm>

#include "NuvRemoteChannelConnection.h"

void NuvRemoteChannelHub::AddConnection(NuvRemoteChannelConnection* connection) {
    if (!connection) return;
    NuvMutexLock lock(m_mutex);
    m_connections.push_back(connection);
}

bool NuvRemoteChannelHub::RemoveConnection(NuvRemoteChannelConnection* connection) {
    NuvMutexLock lock(m_mutex);
    auto it = std::find(m_connections.begin(), m_connections.end(), connection);
    if (it == m_connections.end()) return false;
    m_connections.erase(it);
    return true;
}

int NuvRemoteChannelHub::GetConnectionCount() {
    NuvMutexLock lock(m_mutex);
    return int(m_connections.size());
}

void NuvRemoteChannelHub::AddListener(NuvRemoteChannelListener* listener) {
    if (!listener) return;
    NuvMutexLock lock(m_mutex);
    m_listeners.push_back(listener);
}

bool NuvRemoteChannelHub::RemoveListener(NuvRemoteChannelListener* listener) {
    NuvMutexLock lock(m_mutex);
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it == m_listeners.end()) return false;
    m_listeners.erase(it);
    return true;
}

void NuvRemoteChannelHub::Update(float seconds) {
    // Hub mutex first, then each connection's own.
    NuvMutexLock lock(m_mutex);
    for (size_t i = 0; i < m_connections.size(); ++i) m_connections[i]->ProcessPendingCalls();
    // A listener may add or remove listeners (itself included) while it runs:
    // walk a copy, so every listener registered at the start is updated once,
    // and skip one that has been removed meanwhile (its owner may have deleted it).
    const NuvVector<NuvRemoteChannelListener*> listeners(m_listeners);
    for (NuvRemoteChannelListener* listener : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            listener->Update(seconds);
}
