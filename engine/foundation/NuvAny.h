#pragma once
// The engine's typed any: one owned value of a registered value type that
// answers an engine type id and a type name.
//
//     NuvAny a(5);                     // int: id 5, "int"
//     NuvAny s("text");                // a NuvString copy: id 15, "string"
//     if (int* v = a.Get<int>()) ...   // null when the any holds another type
//
// Value types and their ids:
//   bool 2, char 3, short 4, int 5, int64 6, uchar 8, ushort 9, uint 10,
//   float 13, double 14, NuvString 15, NuvVector3 17, NuvVector4 18,
//   NuvQuaternion 19, NuvVector<int> 101, NuvVector<float> 102,
//   NuvVector<NuvString> 103, NuvObject* (NuvObject's token with bit 31 set,
//   "NuvObject"), std::shared_ptr<C> for a class C of the runtime type scheme
//   (C's token with bit 31 clear, C's class name).
// Another value type joins by specialising NuvAnyTypeInfo.

#include <cstdint>
#include <memory>

#include "NuvMath.h"
#include "NuvObject.h"
#include "NuvString.h"
#include "NuvVector.h"

template <class T>
struct NuvAnyTypeInfo;  // static int32_t Id(); static const char* Name();

#define NUV_ANY_TYPE(Type, IdValue, NameText)          \
    template <>                                        \
    struct NuvAnyTypeInfo<Type> {                      \
        static int32_t Id() { return IdValue; }        \
        static const char* Name() { return NameText; } \
    };

NUV_ANY_TYPE(bool, 2, "bool")
NUV_ANY_TYPE(char, 3, "char")
NUV_ANY_TYPE(short, 4, "short")
NUV_ANY_TYPE(int, 5, "int")
NUV_ANY_TYPE(int64_t, 6, "int64")
NUV_ANY_TYPE(unsigned char, 8, "uchar")
NUV_ANY_TYPE(unsigned short, 9, "ushort")
NUV_ANY_TYPE(unsigned int, 10, "uint")
NUV_ANY_TYPE(float, 13, "float")
NUV_ANY_TYPE(double, 14, "double")
NUV_ANY_TYPE(NuvString, 15, "string")
NUV_ANY_TYPE(NuvVector3, 17, "vector3")
NUV_ANY_TYPE(NuvVector4, 18, "vector4")
NUV_ANY_TYPE(NuvQuaternion, 19, "quaternion")
NUV_ANY_TYPE(NuvVector<int>, 101, "intvector")
NUV_ANY_TYPE(NuvVector<float>, 102, "floatvector")
NUV_ANY_TYPE(NuvVector<NuvString>, 103, "stringvector")

template <>
struct NuvAnyTypeInfo<NuvObject*> {
    static int32_t Id() { return NuvTypeIdOfPointer(NuvObject::GetStaticTypeToken()); }
    static const char* Name() { return "NuvObject"; }
};

template <class C>
struct NuvAnyTypeInfo<std::shared_ptr<C>> {
    static int32_t Id() { return NuvTypeIdOfToken(C::GetStaticTypeToken()); }
    static const char* Name() { return C::GetStaticClassName(); }
};

class NuvAnyPlaceholder {
public:
    virtual ~NuvAnyPlaceholder() {}
    virtual int32_t GetTypeId() const = 0;
    virtual const char* GetTypeName() const = 0;
    virtual NuvAnyPlaceholder* Clone() const = 0;
};

template <class T>
class NuvAnyHolder : public NuvAnyPlaceholder {
public:
    explicit NuvAnyHolder(const T& value) : m_Value(value) {}
    int32_t GetTypeId() const override { return NuvAnyTypeInfo<T>::Id(); }
    const char* GetTypeName() const override { return NuvAnyTypeInfo<T>::Name(); }
    NuvAnyPlaceholder* Clone() const override { return new NuvAnyHolder<T>(m_Value); }

    T m_Value;
};

class NuvAny {
public:
    NuvAny() = default;
    template <class T>
    NuvAny(const T& value) : m_Holder(new NuvAnyHolder<T>(value)) {}
    NuvAny(const char* text) : m_Holder(new NuvAnyHolder<NuvString>(NuvString(text))) {}
    NuvAny(const NuvAny& other) : m_Holder(other.m_Holder ? other.m_Holder->Clone() : nullptr) {}
    NuvAny(NuvAny&& other) noexcept : m_Holder(other.m_Holder) { other.m_Holder = nullptr; }
    ~NuvAny() { delete m_Holder; }

    NuvAny& operator=(const NuvAny& other) {
        if (this != &other) {
            NuvAnyPlaceholder* copy = other.m_Holder ? other.m_Holder->Clone() : nullptr;
            delete m_Holder;
            m_Holder = copy;
        }
        return *this;
    }
    NuvAny& operator=(NuvAny&& other) noexcept {
        if (this != &other) {
            delete m_Holder;
            m_Holder = other.m_Holder;
            other.m_Holder = nullptr;
        }
        return *this;
    }

    bool IsEmpty() const { return m_Holder == nullptr; }
    // 0 and null for an empty any.
    int32_t GetTypeId() const { return m_Holder ? m_Holder->GetTypeId() : 0; }
    const char* GetTypeName() const { return m_Holder ? m_Holder->GetTypeName() : nullptr; }
    const NuvAnyPlaceholder* GetHolder() const { return m_Holder; }

    // The held value when it is a T, else null.
    template <class T>
    T* Get() {
        if (!m_Holder || m_Holder->GetTypeId() != NuvAnyTypeInfo<T>::Id()) return nullptr;
        return &static_cast<NuvAnyHolder<T>*>(m_Holder)->m_Value;
    }
    template <class T>
    const T* Get() const {
        return const_cast<NuvAny*>(this)->Get<T>();
    }

private:
    NuvAnyPlaceholder* m_Holder = nullptr;
};
