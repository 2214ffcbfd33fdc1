// The engine services that data-driven tests and benchmarks start before
// anything reads the bundle: string pool, resource factory and global set,
// script bindings, central and core types, the file-path pool, a folder
// mounted as "fs" with the game's search paths and its common pack (the
// folder's "qlcmn.pak", mounted as the game mounts it, when there is one) and
// an EVDS manager. Torn down in reverse by the destructor.
#pragma once

#include "NuvCentralTypeDatabase.h"
#include "NuvCoreTypes.h"
#include "NuvEVDS.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvResourceFactory.h"
#include "NuvResourceSet.h"
#include "NuvStringPool.h"
#include "NuvTypeRegistry.h"
#include "QirApplication.h"

namespace zovtest {

class EngineServices {
public:
    explicit EngineServices(const char* fsRoot) {
        if (!NuvStringPool::GetGlobal()) NuvStringPool::CreateGlobal(1024, 0);
        NuvResourceFactory::Create(0);
        NuvResourceSet::CreateGlobal(0, 1024);
        NuvLuaBindingInitialise(0);
        NuvRegisterCentralTypes(0, 2, 0, 512);
        registry = new NuvTypeRegistry(1);
        NuvRegisterCoreTypes(registry);
        NuvFilePath::InitialisePool(256, 0);
        fs = new NuvLinuxFileSystemDriver(fsRoot);
        mounted = NuvFileSystem::Mount("fs", fs);
        QirApplication::MountPacks();
        QirApplication::MountCommonPack();
        evds = new NuvEVDS(registry, nullptr, 0, 5);
    }
    ~EngineServices() {
        delete evds;
        NuvFileSystem::Shutdown();
        NuvResourceSet::DestroyGlobal();
        NuvResourceFactory::Destroy();
        delete registry;
        NuvUnregisterCentralTypes();
        NuvLuaBindingShutdown();
    }
    EngineServices(const EngineServices&) = delete;
    EngineServices& operator=(const EngineServices&) = delete;

    NuvTypeRegistry* registry = nullptr;
    // One Linux driver at a time: further folders go through this one
    // (NuvRelativeFileSystemDriver).
    NuvLinuxFileSystemDriver* fs = nullptr;
    bool mounted = false;
    NuvEVDS* evds = nullptr;
};

}  // namespace zovtest
