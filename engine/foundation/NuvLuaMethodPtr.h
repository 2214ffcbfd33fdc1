#pragma once
// Invokers: perform one native call on an array of argument slot pointers.
//
// Argument slots hold values in the converter's slot form: numbers, bools,
// floats and value structs by value, NuvString objects in place, and pointers
// (texts, objects, lists) as a stored pointer. A parameter of type T& where T
// is an engine object or list class receives the pointed-at object; a T*
// parameter of another type receives the slot's address.

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "NuvLuaConverter.h"
#include "NuvLuaNumbers.h"
#include "NuvMem.h"
#include "NuvRuntimeType.h"
#include "NuvString.h"

class NuvLuaMethodPtr {
public:
    virtual ~NuvLuaMethodPtr() = default;
    // result may be null (the result is dropped); resultRoom is its size.
    virtual void Invoke(int resultRoom, void* result, void* object, int argumentCount, void** arguments) = 0;

    // A script's call of a global function in one step, as the body of a C
    // closure whose upvalue 1 is the invoker and upvalue 2 the function's
    // record: takes the arguments from the script's stack, calls, and pushes
    // the result, exactly as the native dispatch does through argument slots
    // and Invoke. A call it does not take (kNotTaken: not well formed, a
    // wrong count or a value that does not convert; kThrew: the native code
    // threw) it hands to NuvLuaFinishScriptCall.
    static constexpr int kNotTaken = -4;
    static constexpr int kThrew = -3;
    // The one-step call for a function registered with these argument and
    // result types (their converters' number forms; hasResult false: no
    // result converter), or null when this invoker has none for them.
    virtual lua_CFunction GetScriptCall(const NuvLuaConverter::NumberForm* forms, int count, bool hasResult,
                                        NuvLuaConverter::NumberForm resultForm) const {
        (void)forms;
        (void)count;
        (void)hasResult;
        (void)resultForm;
        return nullptr;
    }

    // Shared ownership among the function records that hold the invoker.
    void AddRef() { ++m_refs; }
    void Release() {
        if (--m_refs <= 0) delete this;
    }

private:
    int m_refs = 0;
};

// Finishes a one-step script call that the invoker did not take (result
// kNotTaken or kThrew), for the function record in the running closure's
// upvalue 2: the general dispatch reports what is wrong with the call, or
// the native code's failure is raised. Defined with the type database.
int NuvLuaFinishScriptCall(lua_State* L, int result);

namespace nuv_lua_detail {

template <class T>
struct Arg {
    using Plain = std::remove_cv_t<std::remove_reference_t<T>>;
    static T Get(void* slot) {
        if constexpr (std::is_pointer_v<Plain>) {
            // A null slot is a nil given for a pointer parameter. Texts,
            // light userdata and engine objects are stored as pointers; other
            // values (strings, vectors) live in the slot itself.
            using Pointee = std::remove_cv_t<std::remove_pointer_t<Plain>>;
            if (!slot) return nullptr;
            if constexpr (std::is_same_v<Pointee, char> || std::is_void_v<Pointee> ||
                          std::is_base_of_v<NuvRuntimeType, Pointee>)
                return *static_cast<Plain*>(slot);
            else
                return static_cast<Plain>(slot);
        } else if constexpr (std::is_reference_v<T> && std::is_base_of_v<NuvRuntimeType, Plain>)
            return **static_cast<Plain**>(slot);
        else
            return *static_cast<Plain*>(slot);
    }
};

template <class R>
inline void StoreResult(int room, void* buffer, R&& value) {
    using Plain = std::remove_cv_t<std::remove_reference_t<R>>;
    if (!buffer) return;
    if constexpr (std::is_same_v<Plain, NuvString>) {
        if (room >= int(sizeof(NuvString))) new (buffer) NuvString(value.c_str(), value.size());
    } else if constexpr (std::is_same_v<Plain, bool>) {
        if (room >= 1) *static_cast<uint8_t*>(buffer) = value ? 1 : 0;
    } else if constexpr (std::is_reference_v<R> && std::is_base_of_v<NuvRuntimeType, Plain>) {
        if (room >= int(sizeof(void*))) *static_cast<const void**>(buffer) = &value;
    } else {
        if (room >= int(sizeof(Plain))) new (buffer) Plain(value);
    }
}

template <class R, class F, class... A, size_t... I>
inline void Call(F&& f, int room, void* result, void** args, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
        f(Arg<A>::Get(args[I])...);
        (void)room;
        (void)result;
    } else
        StoreResult<R>(room, result, f(Arg<A>::Get(args[I])...));
}

// The number form whose slot a parameter or result of type T takes as its
// own value: a bool's, an integer's of at most 8 bytes, a float's; kNotNumber
// for any other type.
template <class T>
constexpr NuvLuaConverter::NumberForm NaturalForm() {
    using Plain = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_same_v<Plain, bool>)
        return NuvLuaConverter::kBoolean;
    else if constexpr (std::is_integral_v<Plain>)
        return sizeof(Plain) <= 8 ? NuvLuaConverter::kInteger : NuvLuaConverter::kNotNumber;
    else if constexpr (std::is_same_v<Plain, float>)
        return NuvLuaConverter::kFloat;
    else
        return NuvLuaConverter::kNotNumber;
}

// True when every parameter has a natural number form, and the result too
// unless there is none: only then can a one-step call serve.
template <class R, class... A>
constexpr bool HasNaturalForms() {
    return ((NaturalForm<A>() != NuvLuaConverter::kNotNumber) && ...) &&
           (std::is_void_v<R> || NaturalForm<R>() != NuvLuaConverter::kNotNumber);
}

// True when every type takes its natural number form and the result (when
// there is one) too, so that CallFromScript serves.
template <class R, class... A>
bool TakesNaturalForms(const NuvLuaConverter::NumberForm* forms, int count, bool hasResult,
                       NuvLuaConverter::NumberForm resultForm) {
    constexpr NuvLuaConverter::NumberForm natural[] = {NaturalForm<A>()..., NuvLuaConverter::kNotNumber};
    if (count != int(sizeof...(A))) return false;
    for (int i = 0; i < count; ++i)
        if (natural[i] == NuvLuaConverter::kNotNumber || forms[i] != natural[i]) return false;
    if constexpr (std::is_void_v<R>)
        return !hasResult;
    else
        return !hasResult ||
               (NaturalForm<R>() != NuvLuaConverter::kNotNumber && resultForm == NaturalForm<R>());
}

// A one-step call's work (see NuvLuaMethodPtr::GetScriptCall) for a function
// of natural number forms: the same slots, conversions and result slot as the
// native dispatch, with the forms known here.
template <class R, bool kPush, class F, class... A, size_t... I>
int CallFromScript(lua_State* L, F& f, std::index_sequence<I...> sequence) {
    constexpr int kCount = int(sizeof...(A));
    if (lua_gettop(L) != kCount) return NuvLuaMethodPtr::kNotTaken;
    alignas(16) unsigned char slots[kCount ? kCount : 1][16];
    if (!(NuvLuaReadNumber(L, int(I) + 1, NaturalForm<A>(), slots[I]) && ...))
        return NuvLuaMethodPtr::kNotTaken;
    void* args[kCount ? kCount : 1] = {slots[I]...};
    alignas(16) unsigned char result[16] = {};
    try {
        Call<R, F&, A...>(f, int(sizeof(result)), result, args, sequence);
    } catch (...) {
        return NuvLuaMethodPtr::kThrew;
    }
    if constexpr (kPush) {
        NuvLuaPushNumber(L, NaturalForm<R>(), result);
        return 1;
    } else
        return 0;
}

}  // namespace nuv_lua_detail

// Over a free (static) function.
template <class R, class... A>
class NuvLuaMethodInvoker : public NuvLuaMethodPtr {
public:
    typedef R (*Function)(A...);
    explicit NuvLuaMethodInvoker(Function function) : m_function(function) {}

    void Invoke(int resultRoom, void* result, void*, int argumentCount, void** arguments) override {
        if (argumentCount != int(sizeof...(A))) return;
        Function fn = m_function;
        auto call = [fn](auto&&... v) -> R { return fn(std::forward<decltype(v)>(v)...); };
        nuv_lua_detail::Call<R, decltype(call)&, A...>(call, resultRoom, result, arguments,
                                                       std::index_sequence_for<A...>());
    }

    lua_CFunction GetScriptCall(const NuvLuaConverter::NumberForm* forms, int count, bool hasResult,
                                NuvLuaConverter::NumberForm resultForm) const override {
        if constexpr (!nuv_lua_detail::HasNaturalForms<R, A...>()) {
            (void)forms;
            (void)count;
            (void)hasResult;
            (void)resultForm;
            return nullptr;
        } else if (!nuv_lua_detail::TakesNaturalForms<R, A...>(forms, count, hasResult, resultForm))
            return nullptr;
        else if constexpr (std::is_void_v<R>)
            return &CallFromScript<false>;
        else
            return hasResult ? &CallFromScript<true> : &CallFromScript<false>;
    }

private:
    template <bool kPush>
    static int CallFromScript(lua_State* L) {
        NuvLuaMethodPtr* invoker = static_cast<NuvLuaMethodPtr*>(lua_touserdata(L, lua_upvalueindex(1)));
        Function fn = static_cast<NuvLuaMethodInvoker*>(invoker)->m_function;
        auto call = [fn](auto&&... v) -> R { return fn(std::forward<decltype(v)>(v)...); };
        const int results = nuv_lua_detail::CallFromScript<R, kPush, decltype(call), A...>(
            L, call, std::index_sequence_for<A...>());
        return results >= 0 ? results : NuvLuaFinishScriptCall(L, results);
    }

    Function m_function;
};

// Over a member function of class Self (Self must be in the runtime type
// scheme; it is const for a const member function).
template <class Self, class Method, class R, class... A>
class NuvLuaMemberInvoker : public NuvLuaMethodPtr {
public:
    explicit NuvLuaMemberInvoker(Method method) : m_method(method) {}

    void Invoke(int resultRoom, void* result, void* object, int argumentCount, void** arguments) override {
        if (!object || argumentCount != int(sizeof...(A))) return;
        Self* self = static_cast<Self*>(static_cast<NuvRuntimeType*>(object));
        Method m = m_method;
        auto call = [self, m](auto&&... v) -> R { return (self->*m)(std::forward<decltype(v)>(v)...); };
        nuv_lua_detail::Call<R, decltype(call)&, A...>(call, resultRoom, result, arguments,
                                                       std::index_sequence_for<A...>());
    }

private:
    Method m_method;
};

template <class C, class R, class... A>
using NuvLuaObjectInvoker = NuvLuaMemberInvoker<C, R (C::*)(A...), R, A...>;

// The same over a const member function.
template <class C, class R, class... A>
using NuvLuaConstObjectInvoker = NuvLuaMemberInvoker<const C, R (C::*)(A...) const, R, A...>;

// Deduction helpers: NuvLuaMakeInvoker(&Free), NuvLuaMakeInvoker(&C::Method).
template <class R, class... A>
NuvLuaMethodPtr* NuvLuaMakeInvoker(R (*function)(A...)) {
    return new NuvLuaMethodInvoker<R, A...>(function);
}
template <class C, class R, class... A>
NuvLuaMethodPtr* NuvLuaMakeInvoker(R (C::*method)(A...)) {
    return new NuvLuaObjectInvoker<C, R, A...>(method);
}
template <class C, class R, class... A>
NuvLuaMethodPtr* NuvLuaMakeInvoker(R (C::*method)(A...) const) {
    return new NuvLuaConstObjectInvoker<C, R, A...>(method);
}

// Invoke body of static functions returning a NuvString: calls the function
// and, when a result buffer is given, builds the returned string in it.
struct NuvLuaDelegate {
    template <class... A>
    static void CallReturningString(NuvString (*function)(A...), int resultRoom, void* result, A... args) {
        nuv_lua_detail::StoreResult<NuvString>(resultRoom, result, function(args...));
    }
};
