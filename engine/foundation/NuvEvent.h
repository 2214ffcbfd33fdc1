#pragma once
// Multicast events.
//
//     NuvEvent<int, bool> OnChanged;              // up to five argument types
//     OnChanged.AddMethod(this, &Listener::HandleChanged);
//     OnChanged.AddFunction(&FreeHandler);
//     OnChanged.Fire(3, true);
//     OnChanged.RemoveMethod(this, &Listener::HandleChanged);
//
// Delegates are called in the order they were added; adding the same pair twice
// makes it fire twice, and one Remove takes out the first match only. Firing
// walks a snapshot of the delegate list taken when it starts, so a delegate
// added during a firing is called from the next firing on. A delegate removed
// during a firing (also through Clear or destruction of the event) is never
// called or touched again, even when the firing had not reached it yet; the
// snapshot keeps only a reference to it, and it is deleted once the last
// firing that holds it lets go.
//
// Events take no locks; use one event from one thread.

#include <cstddef>
#include <cstdint>

namespace event_detail {

struct Null {};

enum DelegateType : int32_t {
    DELEGATE_FUNCTION = 1,
    DELEGATE_METHOD = 2,
};

// One identity word per class, used to match member-function delegates.
template <class C>
struct ClassKey {
    static const void* Get() {
        static const char s_Key = 0;
        return &s_Key;
    }
};

template <class... A>
class Delegate {
public:
    Delegate(DelegateType kind, const void* classKey) : m_Kind(kind), m_ClassKey(classKey) {}
    virtual ~Delegate() {}
    virtual void Invoke(A... args) = 0;

    DelegateType GetKind() const { return m_Kind; }
    const void* GetClassKey() const { return m_ClassKey; }

    // Bookkeeping of the event: references held by the list and by firings.
    int m_Refs = 1;
    bool m_Removed = false;

private:
    DelegateType m_Kind;
    const void* m_ClassKey;
};

template <class C, class... A>
class MethodObject : public Delegate<A...> {
public:
    typedef void (C::*Method)(A...);
    MethodObject(C* object, Method method)
        : Delegate<A...>(DELEGATE_METHOD, ClassKey<C>::Get()), m_Object(object), m_Method(method) {}
    void Invoke(A... args) override { (m_Object->*m_Method)(static_cast<A>(args)...); }
    bool Matches(const C* object, Method method) const { return m_Object == object && m_Method == method; }

private:
    C* m_Object;
    Method m_Method;
};

template <class... A>
class FunctionObject : public Delegate<A...> {
public:
    typedef void (*Function)(A...);
    explicit FunctionObject(Function function)
        : Delegate<A...>(DELEGATE_FUNCTION, nullptr), m_Function(function) {}
    void Invoke(A... args) override { m_Function(static_cast<A>(args)...); }
    bool Matches(Function function) const { return m_Function == function; }

private:
    Function m_Function;
};

}  // namespace event_detail

template <class... A>
class NuvEvent {
    static_assert(sizeof...(A) <= 5, "NuvEvent takes at most five argument types");

public:
    typedef event_detail::Delegate<A...> DelegateBase;
    typedef void (*Function)(A...);

    explicit NuvEvent(int heap = -1) : m_Heap(heap) {}
    ~NuvEvent() { Clear(); }
    NuvEvent(const NuvEvent&) = delete;
    NuvEvent& operator=(const NuvEvent&) = delete;

    // Appends a delegate calling object->method(args...). The object is not owned.
    template <class C, class M>
    void AddMethod(C* object, void (M::*method)(A...)) {
        Append(new event_detail::MethodObject<M, A...>(static_cast<M*>(object), method));
    }

    void AddFunction(Function function) { Append(new event_detail::FunctionObject<A...>(function)); }

    // Removes the first delegate holding this object and member function.
    template <class C, class M>
    void RemoveMethod(C* object, void (M::*method)(A...)) {
        const M* target = static_cast<const M*>(object);
        for (size_t i = 0; i < m_Count; ++i) {
            DelegateBase* d = m_Items[i];
            if (d->GetKind() == event_detail::DELEGATE_METHOD &&
                d->GetClassKey() == event_detail::ClassKey<M>::Get() &&
                static_cast<event_detail::MethodObject<M, A...>*>(d)->Matches(target, method)) {
                RemoveAt(i);
                return;
            }
        }
    }

    // Removes the first delegate holding this free function.
    void RemoveFunction(Function function) {
        for (size_t i = 0; i < m_Count; ++i) {
            DelegateBase* d = m_Items[i];
            if (d->GetKind() == event_detail::DELEGATE_FUNCTION &&
                static_cast<event_detail::FunctionObject<A...>*>(d)->Matches(function)) {
                RemoveAt(i);
                return;
            }
        }
    }

    // Calls every delegate present when the firing starts and not removed since.
    void Fire(A... args) {
        if (m_Count == 0) return;
        DelegateBase* inlineSnap[8];
        DelegateBase** snap = m_Count <= 8 ? inlineSnap : new DelegateBase*[m_Count];
        const size_t n = m_Count;
        for (size_t i = 0; i < n; ++i) {
            snap[i] = m_Items[i];
            ++snap[i]->m_Refs;
        }
        for (size_t i = 0; i < n; ++i) {
            if (!snap[i]->m_Removed) snap[i]->Invoke(args...);
        }
        // From here on the event itself may be gone; touch only the snapshot.
        for (size_t i = 0; i < n; ++i) Release(snap[i]);
        if (snap != inlineSnap) delete[] snap;
    }

    // Removes every delegate; the event stays usable.
    void Clear() {
        DelegateBase** items = m_Items;
        size_t count = m_Count;
        m_Items = nullptr;
        m_Count = 0;
        m_Capacity = 0;
        for (size_t i = 0; i < count; ++i) {
            items[i]->m_Removed = true;
            Release(items[i]);
        }
        delete[] items;
    }

    size_t GetCount() const { return m_Count; }
    bool IsEmpty() const { return m_Count == 0; }
    int GetHeap() const { return m_Heap; }

private:
    static void Release(DelegateBase* d) {
        if (--d->m_Refs == 0) delete d;
    }

    void Append(DelegateBase* d) {
        if (m_Count == m_Capacity) {
            size_t cap = m_Capacity ? m_Capacity * 2 : 4;
            DelegateBase** grown = new DelegateBase*[cap];
            for (size_t i = 0; i < m_Count; ++i) grown[i] = m_Items[i];
            delete[] m_Items;
            m_Items = grown;
            m_Capacity = cap;
        }
        m_Items[m_Count++] = d;
    }

    void RemoveAt(size_t index) {
        DelegateBase* d = m_Items[index];
        for (size_t i = index + 1; i < m_Count; ++i) m_Items[i - 1] = m_Items[i];
        --m_Count;
        d->m_Removed = true;
        Release(d);
    }

    DelegateBase** m_Items = nullptr;
    size_t m_Count = 0;
    size_t m_Capacity = 0;
    int m_Heap;
};
