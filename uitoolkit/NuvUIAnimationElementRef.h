#pragma once
// Weak reference to an element of an animation container (a path, a graph,
// an event or the container itself) through the handle it was given.

#include "NuvHandleManager.h"

struct NuvUIAnimationElementRef {
    NuvHandle m_handle;
    NuvHandleManager* m_handles = nullptr;

    // The element's current handle (nothing for an element without one).
    static NuvUIAnimationElementRef Of(const NuvObject* element) {
        NuvUIAnimationElementRef ref;
        if (element) {
            ref.m_handle = element->GetHandle();
            ref.m_handles = element->GetHandleManager();
        }
        return ref;
    }
    bool IsSet() const { return m_handles && m_handle.IsValid(); }
    // The element while it lives, else null.
    template <class T>
    T* Resolve() const {
        return IsSet() ? NuvCast<T>(m_handles->Resolve(m_handle)) : nullptr;
    }
};
