#pragma once

#include "NuvRuntimeType.h"
#include "NuvSerialiser.h"
#include "NuvString.h"

class NuvStream;

// Gets and sets one reflected attribute of a live object and moves it through a
// value serialiser. object is the object whose class (or a base of it) declared
// the attribute.
class NuvCentralAttributeAccessor {
public:
    virtual ~NuvCentralAttributeAccessor() = default;

    // Writes the object's value through the serialiser; 0 without one.
    virtual int Serialise(NuvRuntimeType* object, NuvStream* stream) = 0;
    // Reads the value from the stream into the object; 0 without a serialiser.
    virtual int Deserialise(NuvRuntimeType* object, NuvStream* stream) = 0;
    // Copies the value into out (a constructed value of the attribute's type)
    // only when size equals the value's byte size; else 0 and nothing changes.
    virtual int GetValue(NuvRuntimeType* object, void* out, int size) = 0;
    // Stores the value from in only when size is at least the value's byte
    // size; else 0 and nothing changes.
    virtual int SetValue(NuvRuntimeType* object, const void* in, int size) = 0;
    virtual int GetValueTyped(NuvRuntimeType* object, void* out) = 0;
    virtual int SetValueTyped(NuvRuntimeType* object, const void* in) = 0;
};

template <class T>
class NuvCentralAttributeAccessorTyped : public NuvCentralAttributeAccessor {
public:
    int GetValue(NuvRuntimeType* object, void* out, int size) override {
        if (!out || size != static_cast<int>(sizeof(T))) return 0;
        return this->GetValueTyped(object, out);
    }
    int SetValue(NuvRuntimeType* object, const void* in, int size) override {
        if (!in || size < static_cast<int>(sizeof(T))) return 0;
        return this->SetValueTyped(object, in);
    }
};

// A data member T of class C.
template <class C, class T>
class NuvCentralAttributeAccessorVariable : public NuvCentralAttributeAccessorTyped<T> {
public:
    NuvCentralAttributeAccessorVariable(T C::*member, NuvSerialiser* serialiser)
        : m_member(member), m_serialiser(serialiser) {}

    int Serialise(NuvRuntimeType* object, NuvStream* stream) override {
        if (!m_serialiser || !object) return 0;
        return m_serialiser->Write(&Member(object), stream) ? 1 : 0;
    }
    int Deserialise(NuvRuntimeType* object, NuvStream* stream) override {
        if (!m_serialiser || !object) return 0;
        return m_serialiser->Read(stream, &Member(object)) ? 1 : 0;
    }
    int GetValueTyped(NuvRuntimeType* object, void* out) override {
        if (!object || !out) return 0;
        *static_cast<T*>(out) = Member(object);
        return 1;
    }
    int SetValueTyped(NuvRuntimeType* object, const void* in) override {
        if (!object || !in) return 0;
        Member(object) = *static_cast<const T*>(in);
        return 1;
    }

    NuvSerialiser* GetSerialiser() const { return m_serialiser; }

private:
    T& Member(NuvRuntimeType* object) const { return static_cast<C*>(object)->*m_member; }

    T C::*m_member;
    NuvSerialiser* m_serialiser;  // not owned; may be null
};

// A value reached through a getter returning T and a setter taking T (Getter
// returns T, Setter takes T), or through a getter returning const T& and a setter
// taking const T& (the reference form).
template <class C, class T, class GetterResult, class SetterArg>
class NuvCentralAttributeAccessorMethodBase : public NuvCentralAttributeAccessorTyped<T> {
public:
    typedef GetterResult (C::*Getter)() const;
    typedef void (C::*Setter)(SetterArg);

    NuvCentralAttributeAccessorMethodBase(Getter getter, Setter setter, NuvSerialiser* serialiser)
        : m_getter(getter), m_setter(setter), m_serialiser(serialiser) {}

    int Serialise(NuvRuntimeType* object, NuvStream* stream) override {
        if (!m_serialiser || !object || !m_getter) return 0;
        T value = (static_cast<C*>(object)->*m_getter)();
        return m_serialiser->Write(&value, stream) ? 1 : 0;
    }
    int Deserialise(NuvRuntimeType* object, NuvStream* stream) override {
        if (!m_serialiser || !object || !m_setter) return 0;
        T value{};
        if (!m_serialiser->Read(stream, &value)) return 0;
        (static_cast<C*>(object)->*m_setter)(value);
        return 1;
    }
    int GetValueTyped(NuvRuntimeType* object, void* out) override {
        if (!object || !out || !m_getter) return 0;
        *static_cast<T*>(out) = (static_cast<C*>(object)->*m_getter)();
        return 1;
    }
    // 0 when the attribute has no setter.
    int SetValueTyped(NuvRuntimeType* object, const void* in) override {
        if (!object || !in || !m_setter) return 0;
        (static_cast<C*>(object)->*m_setter)(*static_cast<const T*>(in));
        return 1;
    }

private:
    Getter m_getter;
    Setter m_setter;              // may be null
    NuvSerialiser* m_serialiser;  // not owned; may be null
};

template <class C, class T>
using NuvCentralAttributeAccessorMethodValue = NuvCentralAttributeAccessorMethodBase<C, T, T, T>;

template <class C, class T>
using NuvCentralAttributeAccessorMethodReference =
    NuvCentralAttributeAccessorMethodBase<C, T, const T&, const T&>;
