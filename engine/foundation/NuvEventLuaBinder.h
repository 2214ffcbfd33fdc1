#pragma once
// Lets scripts attach handler functions, by name, to an engine event: when
// the event fires, each handler is called through the interpreter with the
// event's arguments. Scripts reach a binder as an object attribute and call
// its "Add" and "Remove" methods.

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "NuvEvent.h"
#include "NuvLuaInterpreter.h"
#include "NuvObject.h"
#include "NuvString.h"
#include "NuvVector.h"

class NuvTypeRegistry;

namespace nuv_lua_detail {
// Script type name of an event argument: "int" for integers, "NuvObject" for
// pointers to engine objects.
template <class T>
struct EventArgType;
template <>
struct EventArgType<int> {
    static const char* Name() { return "int"; }
    static int Pass(int v) { return v; }
};
template <class T>
struct EventArgType<const T*> {
    static_assert(std::is_base_of_v<NuvRuntimeType, T>, "event pointer arguments must be engine objects");
    static const char* Name() { return "NuvObject"; }
    static void* Pass(const T* v) {
        return const_cast<NuvRuntimeType*>(static_cast<const NuvRuntimeType*>(v));
    }
};
template <class T>
struct EventArgType<T*> {
    static_assert(std::is_base_of_v<NuvRuntimeType, T>, "event pointer arguments must be engine objects");
    static const char* Name() { return "NuvObject"; }
    static void* Pass(T* v) { return static_cast<NuvRuntimeType*>(v); }
};
}  // namespace nuv_lua_detail

class NuvEventLuaBinder : public NuvObject {
public:
    NUV_RUNTIME_TYPE(NuvEventLuaBinder, NuvObject)

    class InvokerBase {
    public:
        virtual ~InvokerBase() = default;
        virtual void Add(const NuvString& name) = 0;
        virtual void Remove(const NuvString& name) = 0;
        virtual int GetHandlerCount() const = 0;
    };

    template <class... A>
    class Invoker : public InvokerBase {
    public:
        Invoker(NuvLuaInterpreter* interpreter, NuvEvent<A...>* event)
            : m_event(event), m_interpreter(interpreter) {
            const char* names[] = {nuv_lua_detail::EventArgType<A>::Name()..., nullptr};
            for (int i = 0; i < int(sizeof...(A)); ++i) {
                if (i) m_argumentTypes += ",";
                m_argumentTypes += names[i];
            }
        }
        ~Invoker() override {
            uint32_t expected = 1;
            if (m_subscribed.compare_exchange_strong(expected, 0) && m_event)
                m_event->RemoveMethod(this, &Invoker::Fire);
        }

        void Add(const NuvString& name) override {
            uint32_t expected = 0;
            if (m_subscribed.compare_exchange_strong(expected, 1) && m_event)
                m_event->AddMethod(this, &Invoker::Fire);
            m_names.push_back(name);
        }
        void Remove(const NuvString& name) override {
            for (size_t i = 0; i < m_names.size(); ++i) {
                if (m_names[i] == name) {
                    m_names.erase(m_names.begin() + long(i));
                    return;
                }
            }
        }
        int GetHandlerCount() const override { return int(m_names.size()); }

        // Calls every handler (over a copy of the names, so handlers may add or
        // remove names while they run).
        void Fire(A... args) {
            NuvVector<NuvString> names(m_names);
            for (const NuvString& name : names)
                NuvLuaCallFunction(m_interpreter, nullptr, name.c_str(), m_argumentTypes.c_str(),
                                   nuv_lua_detail::EventArgType<A>::Pass(args)...);
        }

    private:
        NuvEvent<A...>* m_event;
        std::atomic<uint32_t> m_subscribed{0};
        NuvLuaInterpreter* m_interpreter;
        NuvVector<NuvString> m_names;
        NuvString m_argumentTypes;
    };

    template <class... A>
    NuvEventLuaBinder(NuvLuaInterpreter* interpreter, NuvEvent<A...>* event)
        : m_invoker(new Invoker<A...>(interpreter, event)) {}
    ~NuvEventLuaBinder() override;
    NuvEventLuaBinder(const NuvEventLuaBinder&) = delete;
    NuvEventLuaBinder& operator=(const NuvEventLuaBinder&) = delete;

    // Script methods.
    void Add(const NuvString& name) { m_invoker->Add(name); }
    void Remove(const NuvString& name) { m_invoker->Remove(name); }
    int GetHandlerCount() const { return m_invoker->GetHandlerCount(); }

    // Registers the script alias, the class record and its "Add" and "Remove"
    // methods. Run before classes that hold binders are registered.
    static void RegisterClass(NuvTypeRegistry* registry);

private:
    InvokerBase* m_invoker;
};
