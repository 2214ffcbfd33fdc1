// A copyable callback bound to an object and one of its member functions;
// two delegates are equal when they name the same object and function, which
// is how a handler is found again to remove it.
//
//     VantryDelegate<void, int64_t, std::shared_ptr<VantryRequest>> handler(this, &Owner::OnError);
//     handler.Invoke(1150, request);
#pragma once

#include <memory>

template <class R, class... A>
class VantryDelegate {
public:
    VantryDelegate() = default;
    template <class T>
    VantryDelegate(T* object, R (T::*method)(A...)) : m_invoker(new ObjectInvoker<T>(object, method)) {}
    VantryDelegate(const VantryDelegate& other)
        : m_invoker(other.m_invoker ? other.m_invoker->Clone() : nullptr) {}
    VantryDelegate& operator=(const VantryDelegate& other) {
        if (this != &other) m_invoker.reset(other.m_invoker ? other.m_invoker->Clone() : nullptr);
        return *this;
    }

    bool IsEmpty() const { return !m_invoker; }
    R Invoke(A... arguments) const { return m_invoker->Invoke(arguments...); }
    bool operator==(const VantryDelegate& other) const {
        if (!m_invoker || !other.m_invoker) return !m_invoker && !other.m_invoker;
        return m_invoker->Equals(*other.m_invoker);
    }

private:
    class Invoker {
    public:
        virtual ~Invoker() = default;
        virtual R Invoke(A... arguments) = 0;
        virtual Invoker* Clone() const = 0;
        virtual bool Equals(const Invoker& other) const = 0;
        virtual const void* ClassKey() const = 0;
    };

    template <class T>
    class ObjectInvoker : public Invoker {
    public:
        ObjectInvoker(T* object, R (T::*method)(A...)) : m_object(object), m_method(method) {}
        R Invoke(A... arguments) override { return (m_object->*m_method)(arguments...); }
        Invoker* Clone() const override { return new ObjectInvoker(m_object, m_method); }
        const void* ClassKey() const override {
            static const char key = 0;
            return &key;
        }
        bool Equals(const Invoker& other) const override {
            if (other.ClassKey() != ClassKey()) return false;
            const ObjectInvoker& same = static_cast<const ObjectInvoker&>(other);
            return same.m_object == m_object && same.m_method == m_method;
        }

    private:
        T* m_object;
        R (T::*m_method)(A...);
    };

    std::unique_ptr<Invoker> m_invoker;
};
