#pragma once
// What the resource manager asks of each type's loader. Desc is the type's
// parameter record.

#include <memory>

#include "GryHashedString.h"

class GryResourceManager;

template <class T, class Desc>
class GryResourceLoader {
public:
    typedef T Resource;
    typedef Desc Description;

    virtual ~GryResourceLoader() = default;
    // A new resource, or null when it cannot be built.
    virtual T* Load(const Desc& desc) = 0;
    // Asked when the name is registered already; null uses the existing one.
    virtual T* CreateVariant(T* /*existing*/, const Desc& /*desc*/) { return nullptr; }
    // The last handle went; the pool forgets the name afterwards.
    virtual bool OnRelease(const GryHashedString& /*name*/, T* /*resource*/) { return true; }
    // Rebuilds the resource in place (after a context loss or a source change).
    virtual bool Reload(const GryHashedString& /*name*/, T* /*resource*/) { return false; }
    virtual bool ReservedA() { return false; }
    virtual bool ReservedB() { return false; }
    // What a failed Load registers (possibly empty).
    virtual std::shared_ptr<T> GetDefault() { return {}; }

    GryResourceManager* m_manager = nullptr;
    int m_heap = -1;
};
