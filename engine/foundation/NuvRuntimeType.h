#pragma once
// Runtime type scheme of the engine: type tokens, IsA and casts without the
// compiler's type information.
//
// Every class in the scheme owns one static word whose value is its own
// address; that address is the class's type token. Tokens are compared by
// identity only and are never written to files.
//
// How to put a class into the scheme
// ----------------------------------
// Derive it (directly or through NuvObject or any other class of the scheme)
// from NuvRuntimeType and stamp the six operations with one macro inside the
// class body:
//
//     class NuvFoo : public NuvObject {
//         NUV_RUNTIME_TYPE(NuvFoo, NuvObject)
//     public:
//         ...
//     };
//
//     class NuvBar : public NuvRuntimeType {      // a direct child of the root
//         NUV_RUNTIME_TYPE(NuvBar, NuvRuntimeType)
//     };
//
// For a class template (or any class whose name is not a plain identifier)
// give the name text yourself and use a typedef for the commas:
//
//     template <class T> class NuvPool : public NuvObject {
//         typedef NuvPool<T> ThisType;
//         NUV_RUNTIME_TYPE_NAMED(ThisType, NuvObject, "NuvPool")
//     };
//
// The macro leaves the class body in "public:" access. It declares:
//   static NuvTypeToken GetStaticTypeToken();      the class's token
//   static const char*  GetStaticClassName();       the class name text
// and overrides GetTypeToken, IsA, IsDirectlyDerivedFrom, CastByName, Cast and
// GetClassName. A class with several bases answers through the base it names
// in the macro (its first base).
//
// Casting: NuvCast<NuvFoo>(p) returns p as NuvFoo* when p is a NuvFoo (or
// derived from it), else null. NuvCastByName(p, "NuvFoo") does the same by
// class name and returns void*.

#include <cstdint>
#include <cstring>
#include <type_traits>

typedef const void* NuvTypeToken;

class NuvRuntimeType {
public:
    virtual ~NuvRuntimeType() {}

    // Token of the object's dynamic class.
    virtual NuvTypeToken GetTypeToken() const = 0;
    // True for the class's own token and for the tokens of its bases, up to
    // (and including) the first class below the root.
    virtual bool IsA(NuvTypeToken token) const = 0;
    // True only for the token of the direct base class.
    virtual bool IsDirectlyDerivedFrom(NuvTypeToken token) const = 0;
    // The object (adjusted to the named class) when the name is the class's
    // name or the name of one of its bases, else null. Case-sensitive.
    virtual void* CastByName(const char* className) = 0;
    // The object (adjusted to the class of the token) when the token is the
    // class's own or a base's, else null.
    virtual void* Cast(NuvTypeToken token) = 0;
    virtual const char* GetClassName() const = 0;

    static NuvTypeToken GetStaticTypeToken() {
        static const void* const s_NuvTypeToken = &s_NuvTypeToken;
        return &s_NuvTypeToken;
    }
    static const char* GetStaticClassName() { return "NuvRuntimeType"; }
};

// Engine type id of a class in the scheme (its token, bit 31 clear), as used by
// NuvAny and the type registries. The id of "pointer to that class" has bit 31
// set (see NuvTypeIdOfPointer).
inline int32_t NuvTypeIdOfToken(NuvTypeToken token) {
    return (int32_t)((uint32_t)(uintptr_t)token & 0x7FFFFFFFu);
}
inline int32_t NuvTypeIdOfPointer(NuvTypeToken token) {
    return (int32_t)((uint32_t)(uintptr_t)token | 0x80000000u);
}

namespace nuv_runtime_detail {
template <class Base>
inline constexpr bool kIsRoot = std::is_same_v<Base, NuvRuntimeType>;
}

#define NUV_RUNTIME_TYPE_NAMED(Class, Base, NameText)                                         \
public:                                                                                       \
    static NuvTypeToken GetStaticTypeToken() {                                                \
        static const void* const s_NuvTypeToken = &s_NuvTypeToken;                            \
        return &s_NuvTypeToken;                                                               \
    }                                                                                         \
    static const char* GetStaticClassName() {                                                 \
        return NameText;                                                                      \
    }                                                                                         \
    NuvTypeToken GetTypeToken() const override {                                              \
        return GetStaticTypeToken();                                                          \
    }                                                                                         \
    bool IsA(NuvTypeToken nuvToken) const override {                                          \
        if (nuvToken == GetStaticTypeToken()) return true;                                    \
        if constexpr (nuv_runtime_detail::kIsRoot<Base>)                                      \
            return false;                                                                     \
        else                                                                                  \
            return Base::IsA(nuvToken);                                                       \
    }                                                                                         \
    bool IsDirectlyDerivedFrom(NuvTypeToken nuvToken) const override {                        \
        return nuvToken == Base::GetStaticTypeToken();                                        \
    }                                                                                         \
    void* CastByName(const char* nuvName) override {                                          \
        if (nuvName && std::strcmp(nuvName, NameText) == 0) return static_cast<Class*>(this); \
        if constexpr (nuv_runtime_detail::kIsRoot<Base>)                                      \
            return nullptr;                                                                   \
        else                                                                                  \
            return Base::CastByName(nuvName);                                                 \
    }                                                                                         \
    void* Cast(NuvTypeToken nuvToken) override {                                              \
        if (nuvToken == GetStaticTypeToken()) return static_cast<Class*>(this);               \
        if constexpr (nuv_runtime_detail::kIsRoot<Base>)                                      \
            return nullptr;                                                                   \
        else                                                                                  \
            return Base::Cast(nuvToken);                                                      \
    }                                                                                         \
    const char* GetClassName() const override {                                               \
        return NameText;                                                                      \
    }                                                                                         \
                                                                                              \
public:

#define NUV_RUNTIME_TYPE(Class, Base) NUV_RUNTIME_TYPE_NAMED(Class, Base, #Class)

// p as T* when p is a T (or derived from T), else null. Null in, null out.
template <class T>
inline T* NuvCast(NuvRuntimeType* p) {
    return p ? static_cast<T*>(p->Cast(T::GetStaticTypeToken())) : nullptr;
}
template <class T>
inline const T* NuvCast(const NuvRuntimeType* p) {
    return NuvCast<T>(const_cast<NuvRuntimeType*>(p));
}
inline void* NuvCastByName(NuvRuntimeType* p, const char* className) {
    return p ? p->CastByName(className) : nullptr;
}
