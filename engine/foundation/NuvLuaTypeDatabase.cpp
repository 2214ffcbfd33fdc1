/*
 * Binds native functions, class methods and attributes to Lua. One shared database maps type names
 * to converters and function names to records; a record looks up its converters when initialised,
 * so those must be registered first. A script call enters through a closure that points at its
 * record, has its arguments read from the Lua stack into native slots, runs the invoker and pushes
 * the result. Failures come back as codes and are raised as Lua errors by the outer entry points.
 * Objects and value lists reach scripts as userdata whose metatables use the same converters.
 */
#include "NuvLuaTypeDatabase.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include <lua.hpp>

#include "NuvColour.h"
#include "NuvLog.h"
#include "NuvLuaNumbers.h"
#include "NuvLuaResource.h"
#include "NuvMath.h"
#include "NuvNamedValueList.h"
#include "NuvResourceFactory.h"
#include "NuvTypeRegistry.h"

NuvLuaTypeDatabase* NuvLuaTypeDatabase::s_instance = nullptr;
uint32_t NuvLuaTypeDatabase::s_generation = 0;

namespace {

constexpr int kArgumentArea = 1024;
constexpr int kResultArea = 128;
constexpr int kMaxArguments = 32;
constexpr int kMessageSize = 512;
constexpr int kAttributeSlot = 64;  // room for one attribute value (the largest converter takes 16)

const char* FunctionNameOf(const void* items, int index) {
    return static_cast<NuvLuaTypeDatabase::Function* const*>(items)[index]->GetName();
}

// Removes every "const" and trims spaces.
NuvString StripType(const char* text, size_t length) {
    // Taking out "const" can leave spaces at the ends, so trimming comes last: "const char*"
    // becomes " char*" and then "char*". Spaces inside the name stay.
    NuvString s(text, length);
    size_t at;
    while ((at = s.find("const")) != NuvString::npos) s.erase(at, 5);
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return NuvString(s, b, e - b);
}

void Location(lua_State* L, const char*& source, int& line) {
    // source points into this record after the function has returned, so the record cannot be an
    // ordinary local. The next call on the same thread overwrites it, so the text must be used
    // before then.
    static thread_local lua_Debug ar;
    source = "?";
    line = -1;
    // Level 0 is the native function itself and level 1 its caller, the script line to name.
    // Without such a level the message shows "?" and -1.
    if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "Sl", &ar)) {
        source = ar.short_src;
        line = ar.currentline;
    }
}

}  // namespace

// Function ---------------------------------------------------------------

NuvLuaTypeDatabase::Function::~Function() {
    ReleaseInvoker();
}

// Calls Release only when this record took a reference. m_scriptCall goes too, since it was
// obtained from that invoker.
void NuvLuaTypeDatabase::Function::ReleaseInvoker() {
    if (m_invoker && m_ownsInvoker) m_invoker->Release();
    m_invoker = nullptr;
    m_ownsInvoker = false;
    m_scriptCall = nullptr;
}

void NuvLuaTypeDatabase::Function::Initialise(const char* name, const char* resultType,
                                              const char* argumentTypes, NuvLuaMethodPtr* invoker,
                                              const char* description, bool isMethod, bool ownInvoker) {
    ReleaseInvoker();
    m_isMethod = isMethod ? 1 : 0;
    m_name = name;
    m_description = description ? description : "";
    m_invoker = invoker;
    m_ownsInvoker = ownInvoker && invoker;
    if (m_ownsInvoker) invoker->AddRef();

    const char* rt = resultType ? resultType : "void";
    m_resultTypeName = StripType(rt, std::strlen(rt));
    // A null result converter means no script result. An unknown type name ends up the same way,
    // after FindConverter has logged it.
    m_resultConverter = (m_resultTypeName == "void" || m_resultTypeName.empty())
                            ? nullptr
                            : NuvLuaTypeDatabase::FindConverter(m_resultTypeName.c_str());

    m_arguments.clear();
    const char* p = argumentTypes ? argumentTypes : "";
    // Splits the list at commas; empty entries and "void" add no argument. "const
    // char*,NuvVector3&" gives char* by value and NuvVector3 by reference.
    while (*p) {
        const char* end = std::strchr(p, ',');
        size_t length = end ? size_t(end - p) : std::strlen(p);
        NuvString entry = StripType(p, length);
        p += length + (end ? 1 : 0);
        if (entry.empty() || entry == "void") continue;
        Argument a;
        a.mode = PASS_VALUE;
        // These two names are registered with their star, so they stay whole and count as values.
        // Other names lose one trailing mark, which sets the mode instead, and then any space in
        // front of it, as in "float *".
        if (!(entry == "char*") && !(entry == "void*")) {
            if (entry.back() == '&') {
                entry.pop_back();
                a.mode = PASS_REFERENCE;
            } else if (entry.back() == '*') {
                entry.pop_back();
                a.mode = PASS_POINTER;
            }
            entry = StripType(entry.c_str(), entry.size());
        }
        a.typeName = entry;
        a.converter = NuvLuaTypeDatabase::FindConverter(entry.c_str());
        m_arguments.push_back(a);
    }
    // Plain means that each argument fits a fixed slot and needs no release; an empty list counts
    // as plain. One pointer, reference or unknown type sends the function down the general path.
    m_plainArguments = true;
    for (const Argument& a : m_arguments)
        m_plainArguments = m_plainArguments && a.mode == PASS_VALUE && a.converter &&
                           a.converter->IsPlain() && a.converter->GetSize() <= kPlainSlot;

    m_scriptCall = nullptr;
    // Asks the invoker for a direct entry point that suits these number forms. The count test
    // protects the fixed array. A null answer is allowed: PushGlobal then uses CallGlobal.
    if (!m_isMethod && m_plainArguments && m_invoker && m_arguments.size() <= size_t(kMaxArguments)) {
        NuvLuaConverter::NumberForm forms[kMaxArguments];
        for (size_t i = 0; i < m_arguments.size(); ++i) forms[i] = m_arguments[i].converter->GetNumberForm();
        m_scriptCall = m_invoker->GetScriptCall(
            forms, int(m_arguments.size()), m_resultConverter != nullptr,
            m_resultConverter ? m_resultConverter->GetNumberForm() : NuvLuaConverter::kNotNumber);
    }
}

// Database ---------------------------------------------------------------

NuvLuaTypeDatabase::NuvLuaTypeDatabase(int heap) : m_heap(heap), m_index(&FunctionNameOf, heap) {
    m_functions.reserve(128);
    m_index.Build(nullptr, 0, 32);
}

NuvLuaTypeDatabase::~NuvLuaTypeDatabase() {
    // Several names may share one converter: delete each once.
    NuvVector<NuvLuaConverter*> deleted;
    for (auto& entry : m_converters) {
        bool seen = false;
        for (NuvLuaConverter* c : deleted) seen = seen || c == entry.second;
        if (!seen) {
            deleted.push_back(entry.second);
            delete entry.second;
        }
    }
    for (auto& entry : m_methods) delete entry.second;
    for (Function* f : m_functions) delete f;
}

// An existing database is kept and the answer is still 1. The generation changes with a real
// creation and with each Destroy, so a number noted earlier shows that anything cached from the
// database is out of date.
int NuvLuaTypeDatabase::Create(int heap) {
    if (!s_instance) {
        s_instance = new NuvLuaTypeDatabase(heap);
        ++s_generation;
    }
    return 1;
}

int NuvLuaTypeDatabase::Destroy() {
    delete s_instance;
    s_instance = nullptr;
    ++s_generation;
    return 0;
}

// Takes ownership only when it returns 1. With no database, a null argument or a name already
// taken it returns 0 and the converter stays with the caller, as RegisterOwned relies on.
int NuvLuaTypeDatabase::RegisterConverter(const char* name, NuvLuaConverter* converter) {
    if (!s_instance || !name || !converter) return 0;
    if (s_instance->m_converters.find(std::string_view(name)) != s_instance->m_converters.end()) return 0;
    s_instance->m_converters[name] = converter;
    return 1;
}

// Both names share one converter object, which is why the destructor has to look for repeats. The
// existing name must be registered first, and a taken new name is refused.
int NuvLuaTypeDatabase::RegisterAlias(const char* newName, const char* existingName) {
    if (!s_instance || !newName || !existingName) return 0;
    auto existing = s_instance->m_converters.find(std::string_view(existingName));
    if (existing == s_instance->m_converters.end() ||
        s_instance->m_converters.find(std::string_view(newName)) != s_instance->m_converters.end())
        return 0;
    s_instance->m_converters[newName] = existing->second;
    return 1;
}

NuvLuaConverter* NuvLuaTypeDatabase::FindConverter(const char* typeName) {
    if (s_instance && typeName) {
        auto it = s_instance->m_converters.find(std::string_view(typeName));
        if (it != s_instance->m_converters.end()) return it->second;
    }
    NuvLog(LOGCHANNEL_SCRIPT, LOGTYPE_ERROR, "Failed to find Lua Converter for type %s",
           typeName ? typeName : "");
    return nullptr;
}

void NuvLuaTypeDatabase::RebuildIndex() {
    m_index.Build(m_functions.data(), int(m_functions.size()), 0);
}

bool NuvLuaTypeDatabase::RegisterFunction(const char* name, const char* resultType, const char* argumentTypes,
                                          NuvLuaMethodPtr* invoker, const char* description) {
    if (AddFunction(name, resultType, argumentTypes, invoker, description, false)) return true;
    // Taking and dropping one reference disposes of an invoker nobody holds, such as one newly
    // created for this call, while one held elsewhere keeps its count.
    if (invoker) {
        invoker->AddRef();
        invoker->Release();
    }
    return false;
}

NuvLuaTypeDatabase::Function* NuvLuaTypeDatabase::AddFunction(const char* name, const char* resultType,
                                                              const char* argumentTypes,
                                                              NuvLuaMethodPtr* invoker,
                                                              const char* description, bool isMethod) {
    if (!s_instance || !name || FindFunction(name)) return nullptr;
    Function* f = new Function();
    s_instance->m_functions.push_back(f);
    f->Initialise(name, resultType, argumentTypes, invoker, description, isMethod);
    // The index reads names through the records, so it is rebuilt only after Initialise has set
    // the new name.
    s_instance->RebuildIndex();
    return f;
}

NuvLuaTypeDatabase::Function* NuvLuaTypeDatabase::FindFunction(const char* name) {
    if (!s_instance || !name) return nullptr;
    int i = s_instance->m_index.Find(name);
    return i >= 0 ? s_instance->m_functions[size_t(i)] : nullptr;
}

const NuvLuaTypeDatabase::TypeList* NuvLuaTypeDatabase::FindTypeList(const char* text) {
    if (!s_instance || !text) return nullptr;
    // Lists are few and short: compare the first characters inline before
    // comparing the rest.
    const char first = text[0];
    if (!first) return nullptr;  // an empty list is never remembered
    for (int i = 0; i < s_instance->m_typeListCount; ++i) {
        const TypeList& list = s_instance->m_typeLists[i];
        if (list.text[0] != first) continue;
        // The scan stops at the first difference or at the end of text. Equal characters there
        // mean that both ended together: "int" against a stored "int,float" stops at the comma and
        // does not match.
        int at = 1;
        while (list.text[at] == text[at] && text[at]) ++at;
        if (list.text[at] == text[at]) return &list;
    }
    return nullptr;
}

// Lists with too long a text, too many entries or a text already known are skipped. The converters
// must not be null, since their number forms are read here.
void NuvLuaTypeDatabase::RememberTypeList(const char* text, NuvLuaConverter* const* converters, int count) {
    if (!s_instance || !text || count > kTypeListEntries || std::strlen(text) >= size_t(kTypeListText) ||
        FindTypeList(text))
        return;
    NuvLuaTypeDatabase& db = *s_instance;
    // Fills the free entries first and then reuses old ones in turn, so a TypeList pointer from
    // FindTypeList may show another list after a later call.
    int at = db.m_typeListCount < kTypeLists ? db.m_typeListCount++ : db.m_typeListNext++ % kTypeLists;
    TypeList& list = db.m_typeLists[at];
    std::strcpy(list.text, text);
    list.count = count;
    for (int i = 0; i < count; ++i) {
        list.converters[i] = converters[i];
        list.forms[i] = converters[i]->GetNumberForm();
    }
}

namespace {
// One class method's binding together with the registration values it was built from. FindMethod
// compares these to notice that the class record now describes something else.
struct MethodFunction : public NuvLuaFunction {
    char name[48];
    const NuvTypeScriptMethod* source = nullptr;
    NuvLuaMethodPtr* invoker = nullptr;
    const char* resultType = nullptr;
    const char* argumentTypes = nullptr;
};
}  // namespace

NuvLuaTypeDatabase::Function* NuvLuaTypeDatabase::FindMethod(NuvTypeRecord* record, const char* name,
                                                             NuvTypeRecord** owner) {
    if (!s_instance || !name) return nullptr;
    // Searches from the given class towards its bases, so a derived class's method hides a base
    // method with the same name. owner receives the class that declares it, which CallMethod later
    // checks objects against.
    for (NuvTypeRecord* r = record; r; r = r->GetBase()) {
        for (int i = 0; i < r->GetScriptMethodCount(); ++i) {
            const NuvTypeScriptMethod* m = r->GetScriptMethod(i);
            if (std::strcmp(m->name, name) != 0) continue;
            if (owner) *owner = r;
            // Bindings are cached by record and position. A position can come to hold another
            // method, so the entry is reused only when its invoker, type texts (compared as
            // pointers) and name still match; otherwise it is rebuilt.
            MethodKey key{r, i};
            auto it = s_instance->m_methods.find(key);
            MethodFunction* mf = nullptr;
            if (it != s_instance->m_methods.end()) {
                mf = static_cast<MethodFunction*>(it->second);
                if (mf->invoker == m->invoker && mf->resultType == m->resultType &&
                    mf->argumentTypes == m->argumentTypes && std::strcmp(mf->name, m->name) == 0)
                    return mf;
                delete mf;
                s_instance->m_methods.erase(it);
            }
            mf = new MethodFunction();
            std::snprintf(mf->name, sizeof(mf->name), "%s", m->name);
            mf->invoker = m->invoker;
            mf->resultType = m->resultType;
            mf->argumentTypes = m->argumentTypes;
            // The class record's registrant keeps its invoker.
            mf->Initialise(mf->name, m->resultType, m->argumentTypes, m->invoker, m->description, true,
                           false);
            s_instance->m_methods[key] = mf;
            return mf;
        }
    }
    return nullptr;
}

// Native dispatch --------------------------------------------------------

namespace {

// The argument slots of one native call, filled by ConvertArguments.
struct Conversion {
    NuvLuaTypeDatabase::Function* function;
    int count;
    bool plain;           // every slot was read by a plain converter: nothing to release
    unsigned char* area;  // kArgumentArea bytes
    void** pointers;
    NuvLuaConverter** filled;  // the converter to Destruct each slot with, or null
    int failed;                // the first argument that did not convert, or -1
};

// Converts the script values at stack positions first .. first+count-1 into
// the slots. Only a converter that runs script code (a table's __index) can
// raise an error; the slots filled so far are recorded before each step, so
// whoever catches the error can release them.
void ConvertArguments(lua_State* L, Conversion& c, int first) {
    int used = 0;
    // Cleared up front so that ReleaseArguments can walk the whole count even when conversion
    // stops early.
    for (int i = 0; i < c.count; ++i) {
        c.filled[i] = nullptr;
        c.pointers[i] = nullptr;
    }
    for (int i = 0; i < c.count; ++i) {
        const NuvLuaTypeDatabase::Argument& a = c.function->GetArgument(i);
        const int index = first + i;
        // nil is a null pointer for a pointer parameter, but a reference has nothing to refer to
        // and fails.
        if (a.mode != NuvLuaTypeDatabase::PASS_VALUE && lua_isnil(L, index)) {
            if (a.mode == NuvLuaTypeDatabase::PASS_POINTER) continue;  // a null pointer
            c.failed = i;
            return;
        }
        NuvLuaConverter* converter = a.converter;
        if (!converter) {
            c.failed = i;
            return;
        }
        void* slot = c.area + used;
        int room = kArgumentArea - used;
        const bool plain = converter->IsPlain();
        const int constructed = plain ? 0 : converter->Construct(slot, room);
        // Recorded before Read, because a script error raised there skips the rest of this
        // function and the built value must still be released.
        if (constructed) {
            c.filled[i] = converter;
            c.pointers[i] = slot;
        }
        room = kArgumentArea - used;
        const int read = converter->Read(L, index, slot, room);
        if (read == 0) {
            c.failed = i;
            return;
        }
        if (!plain) c.filled[i] = converter;
        c.pointers[i] = slot;
        // Takes the largest of the three sizes and rounds it up to 16, which keeps the next slot
        // aligned: 4 becomes 16, 20 becomes 32.
        int size = read > constructed ? read : constructed;
        if (size < converter->GetSize()) size = converter->GetSize();
        used += (size + 15) & ~15;
    }
}

// The arguments of a function whose every argument is plain and passed by
// value: one fixed slot each, nothing built, nothing to release.
void ConvertPlainArguments(lua_State* L, Conversion& c, int first) {
    constexpr int kSlot = NuvLuaTypeDatabase::Function::kPlainSlot;
    for (int i = 0; i < c.count; ++i) {
        void* slot = c.area + i * kSlot;
        int room = kSlot;
        if (!c.function->GetArgument(i).converter->Read(L, first + i, slot, room)) {
            c.failed = i;
            return;
        }
        c.pointers[i] = slot;
    }
}

void ReleaseArguments(const Conversion& c) {
    // On the plain path filled was never written, so this test must come before the loop.
    if (c.plain) return;
    for (int i = 0; i < c.count; ++i)
        if (c.filled[i]) c.filled[i]->Destruct(c.pointers[i]);
}

// ConvertArguments under a protected call (upvalue: the Conversion; the
// arguments are copies of the script values). Returns the copies, so that
// texts converted from them stay alive until the native call is over.
int ConvertProtected(lua_State* L) {
    Conversion* c = static_cast<Conversion*>(lua_touserdata(L, lua_upvalueindex(1)));
    // Inside the protected call the copies are the whole stack, hence position 1. A value that
    // does not convert raises nothing here; it is noted in c->failed for Dispatch.
    ConvertArguments(L, *c, 1);
    return c->count;
}

// True when reading the value may run script code: a table with a metatable.
bool MayRunScript(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE || !lua_getmetatable(L, index)) return false;
    lua_pop(L, 1);
    return true;
}

constexpr int kRaised = -2;

// Invokes the function on the argument slots with a zeroed result slot
// (kResultArea bytes); false when the native code threw.
bool InvokeNative(NuvLuaTypeDatabase::Function* f, void* object, void** pointers, unsigned char* result) {
    // A fixed 16 bytes covers every built-in converter without a
    // variable-length fill.
    const NuvLuaConverter* rc = f->GetResultConverter();
    std::memset(result, 0, 16);
    if (rc && rc->GetSize() > 16)
        std::memset(result, 0, size_t(rc->GetSize() < kResultArea ? rc->GetSize() : kResultArea));
    // A C++ exception must not unwind through Lua's own frames, so it ends here and the callers
    // raise a Lua error in its place.
    try {
        f->Invoke(kResultArea, result, object, f->GetArgumentCount(), pointers);
    } catch (...) {
        return false;
    }
    return true;
}

// Pushes and releases the result; the number of script results.
int PushResult(lua_State* L, NuvLuaTypeDatabase::Function* f, unsigned char* result) {
    NuvLuaConverter* rc = f->GetResultConverter();
    if (!rc) return 0;
    // Numbers are pushed directly when NuvLuaPushNumber takes the form; otherwise the converter
    // does it. Destruct follows the push, which still reads the slot.
    if (!NuvLuaPushNumber(L, rc->GetNumberForm(), result)) rc->Push(L, result);
    if (!rc->IsPlain()) rc->Destruct(result);
    return 1;
}

// Converts, invokes and pushes; returns the number of results, -1 with the
// message filled, or kRaised with a script error value on the stack top.
// Holds no object with a destructor, so the caller can raise the error.
int Dispatch(lua_State* L, NuvLuaTypeDatabase::Function* f, char* message) {
    const char* source;
    int line;
    const int n = f->GetArgumentCount();
    const int top = lua_gettop(L);
    void* object = nullptr;
    if (f->IsMethod()) {
        if (top >= n + 1) {
            // The object sits just below the arguments: with 2 arguments and 3 values on the stack
            // it is at 1. CallMethod has already turned it into light userdata, which is taken as
            // it is.
            int at = top - n;
            if (lua_islightuserdata(L, at))
                object = lua_touserdata(L, at);
            else
                object = NuvLuaToObject(L, at);
        }
        // Tested before the count, so a call written with a dot instead of a colon, which passes
        // no object, is reported as that rather than as a wrong number.
        if (!object) {
            Location(L, source, line);
            std::snprintf(message, 256, "%s:%d: Lua 'this' object passed to function %s is NULL or missing",
                          source, line, f->GetName());
            return -1;
        }
    }
    const int expected = n + (f->IsMethod() ? 1 : 0);
    if (top != expected) {
        Location(L, source, line);
        std::snprintf(message, kMessageSize,
                      "%s:%d: Wrong number of parameters calling native function '%s', expected %d, got %d",
                      source, line, f->GetName(), expected, top);
        return -1;
    }
    if (n > kMaxArguments) {
        std::snprintf(message, kMessageSize, "native function '%s' takes too many parameters", f->GetName());
        return -1;
    }

    alignas(16) unsigned char area[kArgumentArea];
    alignas(16) unsigned char result[kResultArea];
    void* pointers[kMaxArguments];
    NuvLuaConverter* filled[kMaxArguments];
    const bool plain = f->HasPlainArguments();
    Conversion c{f, n, plain, area, pointers, filled, -1};
    // This is 2 for a method with 2 arguments and 3 values on the stack, and top + 1 when there
    // are no arguments, so the loops do not run.
    const int first = top - n + 1;
    // An error raised part-way through can only leak what a converter that is
    // not plain has built; without one, nothing needs the guard.
    bool guarded = false;
    for (int i = 0; i < n && !guarded && !plain; ++i) {
        const NuvLuaConverter* converter = f->GetArgument(i).converter;
        guarded = converter && !converter->IsPlain();
    }
    // Even then the protected call is spent only when some argument is a table with a metatable,
    // the case in which Read can enter script code.
    if (guarded) {
        guarded = false;
        for (int i = first; i <= top && !guarded; ++i) guarded = MayRunScript(L, i);
    }
    if (plain)
        ConvertPlainArguments(L, c, first);
    else if (!guarded)
        ConvertArguments(L, c, first);
    else {
        lua_checkstack(L, n + 2);
        lua_pushlightuserdata(L, &c);
        lua_pushcclosure(L, &ConvertProtected, 1);
        for (int i = first; i <= top; ++i) lua_pushvalue(L, i);
        if (lua_pcall(L, n, n, 0) != 0) {
            // The slots filled before the error are released here, and the error value stays on
            // top for CallNative to raise again.
            ReleaseArguments(c);
            return kRaised;
        }
    }
    if (c.failed >= 0) {
        ReleaseArguments(c);
        const NuvLuaTypeDatabase::Argument& a = f->GetArgument(c.failed);
        Location(L, source, line);
        std::snprintf(
            message, kMessageSize,
            "%s:%d: Invalid data type on lua stack calling native function '%s'\n\n(Missing or undefined "
            "parameter or wrong type? Parameter %d, expected %s)",
            source, line, f->GetName(), c.failed + 1,
            a.converter ? a.converter->GetDescription() : a.typeName.c_str());
        return -1;
    }

    const bool invoked = InvokeNative(f, object, pointers, result);
    // The slots must live until the native code has returned, and they are released whether or not
    // it threw.
    ReleaseArguments(c);
    if (!invoked) {
        std::snprintf(message, kMessageSize, "native function '%s' failed", f->GetName());
        return -1;
    }
    return PushResult(L, f, result);
}

}  // namespace

namespace {

// Both codes come back through the same int as result counts, -1 and kRaised; the check below
// keeps them from meaning two things.
constexpr int kGeneralPath = NuvLuaMethodPtr::kNotTaken;
constexpr int kThrew = NuvLuaMethodPtr::kThrew;
static_assert(kGeneralPath < kRaised && kThrew < kRaised && kGeneralPath != kThrew,
              "the dispatch's results stay apart");

// CallNative for a global function whose arguments are all plain and passed
// by value, as most are: each argument read straight into a fixed slot, with
// nothing built and nothing to release. Gives kGeneralPath, having done
// nothing that matters, when the call is not well formed (a wrong count, a
// value that does not convert): Dispatch then finds and reports the fault.
int DispatchPlain(lua_State* L, NuvLuaTypeDatabase::Function* f) {
    constexpr int kSlot = NuvLuaTypeDatabase::Function::kPlainSlot;
    const int n = f->GetArgumentCount();
    if (lua_gettop(L) != n || n > kMaxArguments) return kGeneralPath;
    alignas(16) unsigned char area[kMaxArguments * kSlot];
    alignas(16) unsigned char result[kResultArea];
    void* pointers[kMaxArguments];
    for (int i = 0; i < n; ++i) {
        void* slot = area + i * kSlot;
        NuvLuaConverter* converter = f->GetArgument(i).converter;
        // Numbers, the most common arguments, are read without a virtual call.
        const NuvLuaConverter::NumberForm form = converter->GetNumberForm();
        if (form != NuvLuaConverter::kNotNumber) {
            if (!NuvLuaReadNumber(L, i + 1, form, slot)) return kGeneralPath;
        } else {
            int room = kSlot;
            if (!converter->Read(L, i + 1, slot, room)) return kGeneralPath;
        }
        pointers[i] = slot;
    }
    // From here on the call must not fall back to the general path: that would run the native
    // function a second time.
    if (!InvokeNative(f, nullptr, pointers, result)) return kThrew;
    return PushResult(L, f, result);
}

// Raises the script error for native code that threw.
int RaiseFailure(lua_State* L, NuvLuaTypeDatabase::Function* function) {
    lua_pushfstring(L, "native function '%s' failed", function->GetName());
    return lua_error(L);
}

}  // namespace

int NuvLuaTypeDatabase::CallNative(lua_State* L, Function* function) {
    // A plain buffer, because lua_error can leave this frame by a jump that skips destructors.
    char message[kMessageSize];
    int results = kGeneralPath;
    if (function && !function->IsMethod() && function->HasPlainArguments())
        results = DispatchPlain(L, function);
    // The general path converts the arguments again from the start and either completes the call
    // or fills in the message. A null function yields no results.
    if (results == kGeneralPath) results = function ? Dispatch(L, function, message) : 0;
    if (results >= 0) return results;
    if (results == kThrew)
        std::snprintf(message, kMessageSize, "native function '%s' failed", function->GetName());
    // For kRaised the script's own error value is already on top and is passed on unchanged.
    if (results != kRaised) lua_pushstring(L, message);
    return lua_error(L);
}

// Entry point for the closures ObjectIndex makes, with the binding and the declaring class as
// upvalues. It puts the bare object pointer in place of the first value, leaving the number of
// values as it was, and goes on as an ordinary call. An object of another class becomes nil, which
// Dispatch reports as a missing 'this'.
int NuvLuaTypeDatabase::CallMethod(lua_State* L) {
    Function* f = static_cast<Function*>(lua_touserdata(L, lua_upvalueindex(1)));
    const NuvTypeRecord* owner = static_cast<const NuvTypeRecord*>(lua_touserdata(L, lua_upvalueindex(2)));
    if (lua_gettop(L) >= 1) {
        NuvRuntimeType* object = static_cast<NuvRuntimeType*>(NuvLuaToObject(L, 1));
        if (object && owner && !object->CastByName(owner->GetName()))
            object = nullptr;  // an object of another class
        if (object)
            lua_pushlightuserdata(L, object);
        else
            lua_pushnil(L);
        lua_replace(L, 1);
    }
    return CallNative(L, f);
}

int NuvLuaTypeDatabase::CallGlobal(lua_State* L) {
    Function* function = static_cast<Function*>(lua_touserdata(L, lua_upvalueindex(1)));
    // The common call first, without CallNative's room for a message; a call
    // that is not well formed is found and reported there.
    if (function && !function->IsMethod() && function->HasPlainArguments()) {
        const int results = DispatchPlain(L, function);
        if (results >= 0) return results;
        if (results == kThrew) return RaiseFailure(L, function);
    }
    return CallNative(L, function);
}

void NuvLuaTypeDatabase::PushGlobal(lua_State* L, Function* function) {
    // The two closures differ in layout: a direct entry gets the invoker first and the function
    // second, CallGlobal the function alone. NuvLuaFinishScriptCall depends on that second place.
    // The pointers are raw, so the record must outlive the closure.
    if (lua_CFunction call = function->GetScriptCall()) {
        lua_pushlightuserdata(L, function->GetInvoker());
        lua_pushlightuserdata(L, function);
        lua_pushcclosure(L, call, 2);
        return;
    }
    lua_pushlightuserdata(L, function);
    lua_pushcclosure(L, &CallGlobal, 1);
}

// Ends a direct call that gave no result count. kThrew is raised at once; other codes go through
// CallNative, which starts over from the arguments on the stack.
int NuvLuaFinishScriptCall(lua_State* L, int result) {
    auto* function = static_cast<NuvLuaTypeDatabase::Function*>(lua_touserdata(L, lua_upvalueindex(2)));
    if (result == kThrew) return RaiseFailure(L, function);
    return NuvLuaTypeDatabase::CallNative(L, function);
}

// Object userdata --------------------------------------------------------

namespace {

NuvLuaObjectUserData* CheckObject(lua_State* L) {
    if (lua_type(L, 1) != LUA_TUSERDATA) return nullptr;
    void* object = NuvLuaToObject(L, 1);
    if (!object) return nullptr;
    return static_cast<NuvLuaObjectUserData*>(lua_touserdata(L, 1));
}

// Both integer names take a 64-bit converter slot while the attribute itself is read and written
// as 32 bits, so they need converting both ways.
bool IsIntName(const char* t) {
    return std::strcmp(t, "int") == 0 || std::strcmp(t, "uint") == 0;
}

// Fills the converter's slot with the attribute's value; false when it has
// no readable value.
bool ReadAttribute(NuvTypeAttribute* attr, NuvRuntimeType* object, NuvLuaConverter* c, void* slot) {
    if (!attr->classRecord && !attr->subObjectSerialiser) {
        if (!attr->textAccessor) return false;
        if (IsIntName(attr->typeName)) {
            int32_t v = 0;
            if (!attr->textAccessor->GetValue(object, &v, 4)) return false;
            // Widened by sign or by zeros: the same 32 set bits read as -1 for "int" and as
            // 4294967295 for "uint".
            int64_t wide = std::strcmp(attr->typeName, "uint") == 0 ? int64_t(uint32_t(v)) : int64_t(v);
            std::memcpy(slot, &wide, 8);
            return true;
        }
        if (std::strcmp(attr->typeName, "bool") == 0) {
            bool b = false;
            if (!attr->textAccessor->GetValue(object, &b, int(sizeof(bool)))) return false;
            uint32_t word = b ? 1 : 0;
            std::memcpy(slot, &word, 4);
            return true;
        }
        return attr->textAccessor->GetValue(object, slot, c->GetSize()) != 0;
    }
    // Class-typed attributes are handed over as a pointer, so the converter must be pointer-sized.
    // A pointer member gives the pointer stored in it; an embedded object gives its own address.
    void* member = attr->GetMemberAddress(object);
    if (!member || c->GetSize() != int(sizeof(void*))) return false;
    if (attr->pointer)
        std::memcpy(slot, member, sizeof(void*));
    else
        std::memcpy(slot, &member, sizeof(void*));
    return true;
}

// An attribute hides a method of the same name, and an unknown key gives nil instead of an error.
int ObjectIndex(lua_State* L) {
    NuvLuaObjectUserData* ud = CheckObject(L);
    if (!ud || !ud->registry || lua_type(L, 2) != LUA_TSTRING) {
        lua_pushnil(L);
        return 1;
    }
    const char* key = lua_tostring(L, 2);
    NuvRuntimeType* object = static_cast<NuvRuntimeType*>(ud->object);
    NuvTypeRecord* record = ud->registry->FindType(object->GetClassName());
    NuvTypeAttribute* attr = record ? NuvTypeRecord::FindAttribute(record, key) : nullptr;
    if (!attr) {
        NuvTypeRecord* owner = nullptr;
        NuvLuaTypeDatabase::Function* f =
            record ? NuvLuaTypeDatabase::FindMethod(record, key, &owner) : nullptr;
        if (!f) {
            lua_pushnil(L);
            return 1;
        }
        // The upvalue order is the one CallMethod reads. Each access to a method makes a new
        // closure.
        lua_pushlightuserdata(L, f);
        lua_pushlightuserdata(L, owner);
        lua_pushcclosure(L, &NuvLuaTypeDatabase::CallMethod, 2);
        return 1;
    }
    NuvLuaConverter* c = NuvLuaTypeDatabase::FindConverter(attr->typeName);
    if (!c || c->GetSize() > kAttributeSlot) {
        lua_pushnil(L);
        return 1;
    }
    alignas(16) unsigned char slot[kAttributeSlot];
    int room = kAttributeSlot;
    int constructed = c->Construct(slot, room);
    if (!constructed) std::memset(slot, 0, sizeof(slot));
    if (ReadAttribute(attr, object, c, slot))
        c->Push(L, slot);
    else
        lua_pushnil(L);
    c->Destruct(slot);
    return 1;
}

// Keys that name no plain attribute, such as methods and sub-objects, and values that do not
// convert are ignored without an error, and the attribute keeps its value.
int ObjectNewIndex(lua_State* L) {
    NuvLuaObjectUserData* ud = CheckObject(L);
    if (!ud || !ud->registry || lua_type(L, 2) != LUA_TSTRING) return 0;
    NuvRuntimeType* object = static_cast<NuvRuntimeType*>(ud->object);
    NuvTypeRecord* record = ud->registry->FindType(object->GetClassName());
    NuvTypeAttribute* attr = record ? NuvTypeRecord::FindAttribute(record, lua_tostring(L, 2)) : nullptr;
    if (!attr || !attr->textAccessor || attr->classRecord || attr->subObjectSerialiser) return 0;
    NuvLuaConverter* c = NuvLuaTypeDatabase::FindConverter(attr->typeName);
    if (!c || c->GetSize() > kAttributeSlot) return 0;
    // The slot lives on this stack frame: a script error raised by Read (a
    // table's __index) leaves no block behind. Converters whose Read can run
    // script code build nothing in Construct.
    alignas(16) unsigned char slot[kAttributeSlot];
    int room = kAttributeSlot;
    int constructed = c->Construct(slot, room);
    room = kAttributeSlot;
    if (c->Read(L, 3, slot, room)) {
        if (IsIntName(attr->typeName)) {
            int64_t wide;
            std::memcpy(&wide, slot, 8);
            // Keeps the low 32 bits: 4294967295 stores the bit pattern of -1, which is what a
            // "uint" needs, and 4294967301 stores 5.
            int32_t v = int32_t(uint32_t(uint64_t(wide)));
            attr->textAccessor->SetValue(object, &v, 4);
        } else if (std::strcmp(attr->typeName, "bool") == 0) {
            uint32_t word;
            std::memcpy(&word, slot, 4);
            bool b = word != 0;
            attr->textAccessor->SetValue(object, &b, int(sizeof(bool)));
        } else
            attr->textAccessor->SetValue(object, slot, c->GetSize());
        // Destruct comes after SetValue, which still reads the slot. A failed Read leaves
        // something to release only if Construct built it.
        c->Destruct(slot);
    } else if (constructed)
        c->Destruct(slot);
    return 0;
}

// Each push makes a new userdata, so one object can be held by two of them; comparing addresses
// makes them equal. Two values without an object are not equal.
int ObjectEq(lua_State* L) {
    void* a = NuvLuaToObject(L, 1);
    void* b = NuvLuaToObject(L, 2);
    lua_pushboolean(L, a && a == b);
    return 1;
}

// Named-value-list userdata ----------------------------------------------

NuvNamedValueList* CheckList(lua_State* L) {
    // lua_getmetatable leaves the stack alone when it fails. After that the value's metatable and
    // the registered one are compared by identity and both popped.
    if (lua_type(L, 1) != LUA_TUSERDATA || !lua_getmetatable(L, 1)) return nullptr;
    lua_getfield(L, LUA_REGISTRYINDEX, "NuvNamedValueList");
    bool match = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    if (!match) return nullptr;
    return *static_cast<NuvNamedValueList**>(lua_touserdata(L, 1));
}

// Names the converter for a stored type; for null, reads give nil and writes are ignored.
// Four-part vectors go through the quaternion converter, which NuvLuaBindingInitialise registers.
const char* ConverterNameOf(uint16_t type) {
    switch (type) {
        case NuvVariant::TYPE_BOOL:
            return "bool";
        case NuvVariant::TYPE_INT:
            return "int";
        case NuvVariant::TYPE_FLOAT:
            return "float";
        case NuvVariant::TYPE_VECTOR3:
            return "NuvVector3";
        case NuvVariant::TYPE_VECTOR4:
            return "NuvQuaternion";
        case NuvVariant::TYPE_COLOUR:
            return "NuvColour";
        case NuvVariant::TYPE_STRING:
            return "string";
        case NuvVariant::TYPE_TEXT:
            return "char*";
        default:
            return nullptr;
    }
}

int ListIndex(lua_State* L) {
    NuvNamedValueList* list = CheckList(L);
    NuvNamedValue* nv =
        (list && lua_type(L, 2) == LUA_TSTRING) ? list->GetNamedValue(lua_tostring(L, 2)) : nullptr;
    const char* name = nv ? ConverterNameOf(nv->GetBaseType()) : nullptr;
    NuvLuaConverter* c = name ? NuvLuaTypeDatabase::FindConverter(name) : nullptr;
    if (!c) {
        lua_pushnil(L);
        return 1;
    }
    // No Construct is called: the cases below copy bytes into the slot, and texts return before it
    // is used.
    alignas(16) unsigned char slot[64];
    std::memset(slot, 0, sizeof(slot));
    switch (nv->GetBaseType()) {
        case NuvVariant::TYPE_BOOL: {
            uint32_t v = nv->GetBool() ? 1 : 0;
            std::memcpy(slot, &v, 4);
            break;
        }
        case NuvVariant::TYPE_INT: {
            int32_t v = nv->GetInt();
            std::memcpy(slot, &v, 4);
            break;
        }
        case NuvVariant::TYPE_FLOAT: {
            float v = nv->GetFloat();
            std::memcpy(slot, &v, 4);
            break;
        }
        case NuvVariant::TYPE_VECTOR3: {
            NuvVector3 v = nv->GetVector3();
            std::memcpy(slot, &v, sizeof(v));
            break;
        }
        case NuvVariant::TYPE_VECTOR4: {
            NuvVector4 v = nv->GetVector4();
            std::memcpy(slot, &v, sizeof(v));
            break;
        }
        case NuvVariant::TYPE_COLOUR: {
            NuvColour v = nv->GetColour();
            std::memcpy(slot, &v, sizeof(v));
            break;
        }
        default: {
            // Texts: pushed from the stored characters.
            const char* text = nv->GetText();
            lua_pushstring(L, text ? text : "");
            return 1;
        }
    }
    c->Push(L, slot);
    return 1;
}

int ListNewIndex(lua_State* L) {
    NuvNamedValueList* list = CheckList(L);
    if (!list || lua_type(L, 2) != LUA_TSTRING) return 0;
    const char* key = lua_tostring(L, 2);
    NuvNamedValue* nv = list->GetNamedValue(key);
    if (!nv) {
        // A new key takes its type from the script value. Numbers are stored as float, so 16777217
        // becomes 16777216; nil, tables and other types create nothing.
        switch (lua_type(L, 3)) {
            case LUA_TSTRING:
                list->SetValue(key, lua_tostring(L, 3));
                break;
            case LUA_TNUMBER:
                list->SetValue(key, float(lua_tonumber(L, 3)));
                break;
            case LUA_TBOOLEAN:
                list->SetValue(key, lua_toboolean(L, 3) != 0);
                break;
            default:
                break;
        }
        return 0;
    }
    // An existing entry keeps its type. The new value has to convert to it; otherwise the entry
    // stays as it was.
    const uint16_t type = nv->GetBaseType();
    const char* name = ConverterNameOf(type);
    NuvLuaConverter* c = name ? NuvLuaTypeDatabase::FindConverter(name) : nullptr;
    if (!c) return 0;
    alignas(16) unsigned char slot[64];
    std::memset(slot, 0, sizeof(slot));
    int room = sizeof(slot);
    int constructed = c->Construct(slot, room);
    room = sizeof(slot);
    if (!c->Read(L, 3, slot, room)) {
        if (constructed) c->Destruct(slot);
        return 0;
    }
    switch (type) {
        case NuvVariant::TYPE_BOOL: {
            uint32_t v;
            std::memcpy(&v, slot, 4);
            nv->SetBool(v != 0);
            break;
        }
        case NuvVariant::TYPE_INT: {
            int64_t v;
            std::memcpy(&v, slot, 8);
            // The converter's slot is 64 bits wide and the entry's value 32, so only the low half
            // is kept.
            nv->SetInt(int(int32_t(uint32_t(uint64_t(v)))));
            break;
        }
        case NuvVariant::TYPE_FLOAT: {
            float v;
            std::memcpy(&v, slot, 4);
            nv->SetFloat(v);
            break;
        }
        case NuvVariant::TYPE_VECTOR3: {
            NuvVector3 v;
            std::memcpy(&v.x, slot, 12);
            nv->SetVector3(v);
            break;
        }
        case NuvVariant::TYPE_VECTOR4: {
            NuvVector4 v;
            std::memcpy(&v.x, slot, 16);
            nv->SetVector4(v);
            break;
        }
        case NuvVariant::TYPE_COLOUR: {
            NuvColour v;
            std::memcpy(&v.r, slot, 16);
            nv->SetColour(v);
            break;
        }
        case NuvVariant::TYPE_STRING:
            // The slot holds a NuvString object here, not a pointer to characters. The Destruct
            // below ends it, after the entry has been set.
            nv->SetNuvString(*reinterpret_cast<NuvString*>(slot));
            break;
        case NuvVariant::TYPE_TEXT: {
            const char* t;
            std::memcpy(&t, slot, sizeof(t));
            nv->SetString(t);
            break;
        }
        default:
            break;
    }
    c->Destruct(slot);
    return 0;
}

}  // namespace

// Gives the script a userdata that borrows the object: there is no __gc, so collecting it leaves
// the object alone, and the object must outlive the script's use of it.
void NuvLuaPushObject(lua_State* L, void* object, NuvTypeRegistry* registry) {
    if (!object) {
        lua_pushnil(L);
        return;
    }
    NuvLuaObjectUserData* ud =
        static_cast<NuvLuaObjectUserData*>(lua_newuserdata(L, sizeof(NuvLuaObjectUserData)));
    ud->object = object;
    ud->registry = registry;
    // Nonzero just the first time in a Lua state; the table is pushed either way, so its members
    // are set once and later objects share it.
    if (luaL_newmetatable(L, "NuvObject")) {
        lua_pushcfunction(L, &ObjectIndex);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, &ObjectNewIndex);
        lua_setfield(L, -2, "__newindex");
        lua_pushcfunction(L, &ObjectEq);
        lua_setfield(L, -2, "__eq");
    }
    lua_setmetatable(L, -2);
}

// value is the address of a slot holding the list pointer, not the list itself. The userdata
// borrows the list, and its metatable is what CheckList recognises.
int NuvLuaConverterNuvNamedValueList::Push(lua_State* L, const void* value) {
    void* p;
    std::memcpy(&p, value, sizeof(p));
    if (!p) {
        lua_pushnil(L);
        return 1;
    }
    void** block = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
    *block = p;
    if (luaL_newmetatable(L, "NuvNamedValueList")) {
        lua_pushcfunction(L, &ListIndex);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, &ListNewIndex);
        lua_setfield(L, -2, "__newindex");
    }
    lua_setmetatable(L, -2);
    return 1;
}

// Helpers ----------------------------------------------------------------

NuvString NuvLuaJoinTypeNames2(const char* a, const char* b) {
    // Builds the comma-separated form that Initialise splits: "const char*" and "float" give
    // "const char*,float". The longer variants each add one name to the next shorter one.
    NuvString s(a);
    s += ",";
    s += b;
    return s;
}
NuvString NuvLuaJoinTypeNames3(const char* a, const char* b, const char* c) {
    NuvString s = NuvLuaJoinTypeNames2(a, b);
    s += ",";
    s += c;
    return s;
}
NuvString NuvLuaJoinTypeNames4(const char* a, const char* b, const char* c, const char* d) {
    NuvString s = NuvLuaJoinTypeNames3(a, b, c);
    s += ",";
    s += d;
    return s;
}
NuvString NuvLuaJoinTypeNames5(const char* a, const char* b, const char* c, const char* d, const char* e) {
    NuvString s = NuvLuaJoinTypeNames4(a, b, c, d);
    s += ",";
    s += e;
    return s;
}

bool NuvLuaRegisterStaticFunction(const char* name, void (*function)(const char*, float),
                                  const char* description) {
    // The type text has to agree with the invoker's template arguments, since nothing here
    // compares the two. On refusal RegisterFunction disposes of the new invoker.
    return NuvLuaTypeDatabase::RegisterFunction(name, "void", "const char*,float",
                                                new NuvLuaMethodInvoker<void, const char*, float>(function),
                                                description);
}

static void RegisterOwned(const char* name, NuvLuaConverter* converter) {
    if (!NuvLuaTypeDatabase::RegisterConverter(name, converter)) delete converter;
}

// Create has to come first because registration fails without a database. Functions that use these
// types are to be registered after this, since their records look the converters up at once.
int NuvLuaBindingInitialise(int heap) {
    NuvLuaTypeDatabase::Create(heap);
    RegisterOwned("int", new NuvLuaConverterInt());
    RegisterOwned("uint", new NuvLuaConverterInt());
    RegisterOwned("char*", new NuvLuaConverterCStr());
    RegisterOwned("float", new NuvLuaConverterFloat());
    RegisterOwned("void*", new NuvLuaConverterVoid());
    RegisterOwned("bool", new NuvLuaConverterBool());
    RegisterOwned("NuvVector2", new NuvLuaConverterVector2());
    RegisterOwned("NuvVector3", new NuvLuaConverterVector3());
    NuvLuaTypeDatabase::RegisterAlias("vector3", "NuvVector3");
    RegisterOwned("NuvQuaternion", new NuvLuaConverterQuaternion());
    RegisterOwned("NuvColour", new NuvLuaConverterColour());
    RegisterOwned("colour", new NuvLuaConverterColour());
    RegisterOwned("string", new NuvLuaConverterStdStr(false));
    // Reached by result types: Initialise strips "const" but keeps "&" there, so "const string&"
    // asks for this name, while an argument loses the mark and uses "string".
    RegisterOwned("string&", new NuvLuaConverterStdStr(true));
    if (NuvResourceFactory* factory = NuvResourceFactory::Get())
        factory->RegisterInstancer("NuvLuaResource", new NuvLuaResourceInstancer(heap));
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvLua v%s Initialised. ( %s )", "1.0", LUA_RELEASE);
    return 1;
}

// Has to run after NuvLuaBindingInitialise: it returns 0 when there is no database or the name is
// taken, and the converter is then deleted.
int NuvLuaRegisterNamedValueListConverter() {
    NuvLuaConverter* c = new NuvLuaConverterNuvNamedValueList();
    if (NuvLuaTypeDatabase::RegisterConverter("NuvNamedValueList", c)) return 1;
    delete c;
    return 0;
}

// Needs the database too. A second call returns 0, and the converter made with the first registry
// stays in use.
int NuvLuaRegisterObjectConverter(NuvTypeRegistry* registry) {
    NuvLuaConverter* c = new NuvLuaConverterNuvObject(registry);
    if (NuvLuaTypeDatabase::RegisterConverter("NuvObject", c)) return 1;
    delete c;
    return 0;
}

// Frees converters, functions and method bindings. Closures made earlier still hold raw pointers
// to them, so scripts must have stopped calling native functions by now.
void NuvLuaBindingShutdown() {
    NuvLuaTypeDatabase::Destroy();
}
