#pragma once
// The set of remote debugging connections and the objects updated with them.
// The hub owns neither; callers remove what they delete.

#include "NuvMutex.h"
#include "NuvVector.h"

class NuvRemoteChannelConnection;

// Updated with the elapsed time on every pump of the hub.
class NuvRemoteChannelListener {
public:
    virtual ~NuvRemoteChannelListener() = default;
    virtual void Update(float seconds) = 0;
};

class NuvRemoteChannelHub {
public:
    NuvRemoteChannelHub() = default;
    NuvRemoteChannelHub(const NuvRemoteChannelHub&) = delete;
    NuvRemoteChannelHub& operator=(const NuvRemoteChannelHub&) = delete;

    void AddConnection(NuvRemoteChannelConnection* connection);
    bool RemoveConnection(NuvRemoteChannelConnection* connection);
    int GetConnectionCount();

    void AddListener(NuvRemoteChannelListener* listener);
    bool RemoveListener(NuvRemoteChannelListener* listener);

    // Under the hub mutex, answers the pending calls of every connection in
    // order (each under its own mutex); then updates every listener.
    void Update(float seconds);

private:
    NuvMutex m_mutex;
    NuvVector<NuvRemoteChannelConnection*> m_connections;
    NuvVector<NuvRemoteChannelListener*> m_listeners;
};
