/*
 * Default versions of the driver operations a driver need not supply, built on the pure virtual
 * ones: existence is a trial open, Sync is Flush, and Rename refuses.
 */
#include "NuvFileSystemDriver.h"

#include "NuvCachedFileSystemCache.h"

NuvFileSystemDriver::~NuvFileSystemDriver() = default;

bool NuvFileSystemDriver::Exists(const char* path) {
    void* handle = Open(path, "rb");
    if (!handle) {
        return false;
    }
    Close(handle);
    return true;
}

NuvCachedFileSystemCache* NuvFileSystemDriver::CreateCache(int heap) {
    return new NuvCachedFileSystemCacheSimple(this, heap);
}

bool NuvFileSystemDriver::Rename(const char*, const char*) {
    return false;
}

int NuvFileSystemDriver::Sync(void* handle) {
    return Flush(handle);
}
