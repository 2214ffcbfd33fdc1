// Base of every service of the online client. A service is named, carries
// feature bits (registered only when the client's enabled-services mask holds
// all of them), starts on the client's worker thread and stops on the thread
// that destroys the client.
#pragma once

#include <cstdint>

#include "NuvRuntimeType.h"
#include "NuvString.h"

class VantryOnlineServices;

class VantryOnlineService : public NuvRuntimeType {
    NUV_RUNTIME_TYPE(VantryOnlineService, NuvRuntimeType)
public:
    VantryOnlineService(const char* name, uint64_t featureBits) : m_name(name), m_featureBits(featureBits) {}
    ~VantryOnlineService() override = default;

    // Worker thread, once, before the first tick.
    virtual void Start(VantryOnlineServices* /*root*/) {}
    // The destroying thread, before the worker stops.
    virtual void Stop(VantryOnlineServices* /*root*/) {}

    const NuvString& GetName() const { return m_name; }
    uint64_t GetFeatureBits() const { return m_featureBits; }

private:
    NuvString m_name;
    uint64_t m_featureBits;
};
