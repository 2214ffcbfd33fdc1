#pragma once
// The bridge between script values and native values: converters by type
// name, the global native functions scripts call by name, and the native
// dispatch that converts a script call's arguments and invokes native code.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "NuvLuaConverter.h"
#include "NuvLuaMethodPtr.h"
#include "NuvString.h"
#include "NuvStringHashTable.h"
#include "NuvVector.h"

struct lua_State;
class NuvTypeRegistry;
class NuvTypeRecord;
struct NuvTypeScriptMethod;

class NuvLuaTypeDatabase {
public:
    enum PassingMode : int32_t {
        PASS_REFERENCE = 0,
        PASS_VALUE = 1,
        PASS_POINTER = 2,
    };

    struct Argument {
        NuvLuaConverter* converter = nullptr;
        int32_t mode = PASS_VALUE;
        NuvString typeName;
    };

    // One native function or method callable from scripts.
    class Function {
    public:
        Function() = default;
        virtual ~Function();
        Function(const Function&) = delete;
        Function& operator=(const Function&) = delete;

        // Strips "const", '&' and '*' from the type texts (not from "char*" or
        // "void*"), looks up the converters and takes a share of the invoker
        // when ownInvoker is set (the invoker is then deleted with its last
        // owning record).
        void Initialise(const char* name, const char* resultType, const char* argumentTypes,
                        NuvLuaMethodPtr* invoker, const char* description, bool isMethod,
                        bool ownInvoker = true);
        // Forwards to the invoker; returns result.
        void* Invoke(int resultRoom, void* result, void* object, int argumentCount, void** arguments) {
            if (m_invoker) m_invoker->Invoke(resultRoom, result, object, argumentCount, arguments);
            return result;
        }

        bool IsMethod() const { return m_isMethod != 0; }
        const char* GetName() const { return m_name; }
        const NuvString& GetDescription() const { return m_description; }
        const NuvString& GetResultTypeName() const { return m_resultTypeName; }
        NuvLuaConverter* GetResultConverter() const { return m_resultConverter; }
        int GetArgumentCount() const { return int(m_arguments.size()); }
        const Argument& GetArgument(int i) const { return m_arguments[i]; }
        NuvLuaMethodPtr* GetInvoker() const { return m_invoker; }
        // True when every argument is passed by value through a plain
        // converter (see NuvLuaConverter::IsPlain) of at most kPlainSlot bytes.
        static constexpr int kPlainSlot = 16;
        bool HasPlainArguments() const { return m_plainArguments; }
        // The invoker's one-step call (see NuvLuaMethodPtr::GetScriptCall)
        // for a global function with plain arguments, when it has one; else
        // null (CallGlobal serves).
        lua_CFunction GetScriptCall() const { return m_scriptCall; }

    private:
        void ReleaseInvoker();

        uint8_t m_isMethod = 0;
        bool m_ownsInvoker = false;
        bool m_plainArguments = true;
        lua_CFunction m_scriptCall = nullptr;
        NuvVector<Argument> m_arguments;
        NuvLuaConverter* m_resultConverter = nullptr;
        NuvString m_resultTypeName;
        const char* m_name = nullptr;
        NuvString m_description;
        NuvLuaMethodPtr* m_invoker = nullptr;
    };

    static int Create(int heap);
    static int Destroy();
    static NuvLuaTypeDatabase* Get() { return s_instance; }
    // Changes whenever the database is made or destroyed: whoever keeps its
    // converters or type lists keeps them for one generation.
    static uint32_t GetGeneration() { return s_generation; }

    static int RegisterConverter(const char* name, NuvLuaConverter* converter);
    static int RegisterAlias(const char* newName, const char* existingName);
    static NuvLuaConverter* FindConverter(const char* typeName);

    // The name text must live as long as the database. Takes a share of the
    // invoker, also when the name is refused (a refused invoker without other
    // owners is deleted).
    static bool RegisterFunction(const char* name, const char* resultType, const char* argumentTypes,
                                 NuvLuaMethodPtr* invoker, const char* description);
    static Function* AddFunction(const char* name, const char* resultType, const char* argumentTypes,
                                 NuvLuaMethodPtr* invoker, const char* description, bool isMethod);
    static Function* FindFunction(const char* name);

    // An argument type list ("int,NuvObject") whose every entry has a
    // converter, as the interpreter's calls into scripts use it.
    static constexpr int kTypeListEntries = 16;
    static constexpr int kTypeListText = 128;
    struct TypeList {
        // What a call that pushes the arguments reads first, together.
        int count;
        NuvLuaConverter::NumberForm forms[kTypeListEntries];  // each converter's
        char text[kTypeListText];
        NuvLuaConverter* converters[kTypeListEntries];
    };
    // The list remembered for this text, or null. Lists are remembered by
    // RememberTypeList only, so a list that failed to parse is parsed (and its
    // failure reported) on every call.
    static const TypeList* FindTypeList(const char* text);
    // Remembers a fully converted list; longer lists are not remembered.
    static void RememberTypeList(const char* text, NuvLuaConverter* const* converters, int count);

    // The method record of a class's script method (created on first use; the
    // method's invoker stays owned by whoever registered it).
    // owner, when given, receives the record that declares the method.
    static Function* FindMethod(NuvTypeRecord* record, const char* name, NuvTypeRecord** owner = nullptr);

    // Native dispatch of a script call to the record; returns the number of
    // script results. Raises a script error on bad arguments.
    static int CallNative(lua_State* L, Function* function);
    // Closure body for object methods (upvalues: the record and the class
    // record that declares it): the first argument becomes a light userdata
    // of the object when it is an object userdata of that class (else nil, so
    // the call fails with the 'this' message), then CallNative.
    static int CallMethod(lua_State* L);
    // Closure body for global functions (upvalue 1: the record).
    static int CallGlobal(lua_State* L);
    // Pushes the closure that calls the global function: its one-step call
    // when it has one, else CallGlobal.
    static void PushGlobal(lua_State* L, Function* function);

private:
    explicit NuvLuaTypeDatabase(int heap);
    ~NuvLuaTypeDatabase();
    void RebuildIndex();

    struct MethodKey {
        const NuvTypeRecord* record;
        int index;
        bool operator<(const MethodKey& o) const {
            return record != o.record ? record < o.record : index < o.index;
        }
    };

    static NuvLuaTypeDatabase* s_instance;
    static uint32_t s_generation;

    [[maybe_unused]] int m_heap;
    std::map<std::string, NuvLuaConverter*, std::less<>> m_converters;  // byte order
    NuvVector<Function*> m_functions;
    NuvStringHashTable m_index;
    std::map<MethodKey, Function*> m_methods;
    static constexpr int kTypeLists = 32;
    TypeList m_typeLists[kTypeLists];
    int m_typeListCount = 0;
    int m_typeListNext = 0;  // the entry replaced when all are taken
};

// A script method of a reflected class.
class NuvLuaFunction : public NuvLuaTypeDatabase::Function {
public:
    NuvLuaFunction() = default;
    ~NuvLuaFunction() override = default;
};

// Argument type lists of two to five names joined by ','.
NuvString NuvLuaJoinTypeNames2(const char* a, const char* b);
NuvString NuvLuaJoinTypeNames3(const char* a, const char* b, const char* c);
NuvString NuvLuaJoinTypeNames4(const char* a, const char* b, const char* c, const char* d);
NuvString NuvLuaJoinTypeNames5(const char* a, const char* b, const char* c, const char* d, const char* e);

// A global function with result "void" and arguments "const char*", "float".
bool NuvLuaRegisterStaticFunction(const char* name, void (*function)(const char*, float),
                                  const char* description);

// Creates the database, registers the built-in converters and the script
// resource instancer (when the resource factory exists); returns 1.
int NuvLuaBindingInitialise(int heap = -1);
int NuvLuaRegisterNamedValueListConverter();
int NuvLuaRegisterObjectConverter(NuvTypeRegistry* registry);
void NuvLuaBindingShutdown();

// A free function registered under name with the empty description (the
// invoker is made from the function's own signature):
//
//     NuvLuaRegisterFunction("UIGetNode", "NuvObject", "const char*", &UIGetNode);
template <class F>
bool NuvLuaRegisterFunction(const char* name, const char* resultType, const char* argumentTypes, F function) {
    return NuvLuaTypeDatabase::RegisterFunction(name, resultType, argumentTypes, NuvLuaMakeInvoker(function),
                                                "");
}
