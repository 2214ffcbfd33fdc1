#pragma once

#include "NuvObjectFactory.h"

class NuvObject;
class NuvTypeRegistry;

// The engine object factory: nine usable entries.
typedef NuvObjectFactory<NuvObject, 10> NuvEngineObjectFactory;

// Start-up step 1: remembers the heaps for later registrations, creates the
// central type database with its string pool, registers its value and
// sub-object serialisers by type name and creates the engine object factory.
void NuvRegisterCentralTypes(int heap, int instancerHeap, int interpreterHeap, int stringPoolSize);

// Start-up step 3, after the application created its type registry: fills the
// engine object factory, hands the engine and resource factories to both
// registries and registers the engine's base classes.
void NuvRegisterCoreTypes(NuvTypeRegistry* registry);

// Shutdown: deletes the engine object factory and destroys the central type
// database.
void NuvUnregisterCentralTypes();

NuvEngineObjectFactory* NuvGetEngineObjectFactory();
int NuvGetCentralTypesHeap();
int NuvGetCentralTypesInstancerHeap();
