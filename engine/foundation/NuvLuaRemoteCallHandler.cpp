/*
 * Answers remote calls that read a script global or steer the script debugger, writing each answer
 * as JSON text. A method name is tried as the global read first, then as a debugger command, and
 * what neither takes is refused. Argument text goes through a JSON tree into a flat list, from
 * which each command checks the positions it needs before it touches the interpreter or debugger.
 * A refusal is null followed by a quoted reason; a well-formed debugger command that finds nothing
 * to act on gives false and a reason.
 */
#include "NuvLuaRemoteCallHandler.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <vector>

#include "NuvDataTree.h"
#include "NuvJSONFlexParser.h"
#include "NuvLuaDebugger.h"
#include "NuvLuaInterpreter.h"
#include "NuvStreamMemory.h"

namespace {

void RefuseCall(NuvString& result, const NuvString& why) {
    // Assigns rather than appends, so anything already in the result is dropped.
    result = "null, ";
    NuvDataTree::AppendQuoted(result, why);
}

// One argument of a call: a plain value's text (and whole number, when it is
// one), or something else (a list or an object).
struct Argument {
    // While this is false the other fields keep their defaults, so test it before using them.
    bool value = false;
    NuvString text;
    bool whole = false;
    int number = 0;
};

// The call's arguments; false when they do not parse.
bool ParseArguments(const NuvString& arguments, std::vector<Argument>& out) {
    // The arguments come as a bare comma-separated list and are wrapped to make one document:
    // "main.lua", 12 becomes {"a": [ "main.lua", 12 ]}. Text with its own brackets would give a
    // single list argument instead of two values.
    NuvString text("{\"a\": [ ");
    text += arguments;
    text += " ]}";
    NuvDataTreeListener tree;
    NuvStreamMemory stream(text.data(), text.size(), text.size(), -1);
    const bool parsed = NuvJSONFlexParser::Parse(&stream, &tree, 0);
    tree.Parse(NuvDataTreeListener::ParseFunction(nullptr), &stream);  // closes what is open
    if (!parsed) return false;
    const NuvDataTree& list = tree.FindChild(NuvString("a"));
    for (size_t i = 0; i < list.GetChildCount(); ++i) {
        const NuvDataTree& node = list.GetChild(i);
        Argument argument;
        argument.value = node.GetKind() == NuvDataTree::KIND_VALUE;
        if (argument.value) {
            argument.text = node.GetValue();
            argument.whole = node.GetInt(argument.number);
        }
        // Lists and objects are added too, as entries without a value, so later arguments keep
        // their positions.
        out.push_back(argument);
    }
    return true;
}

// The first argument of the call as a non-empty text; false when there is none.
bool FirstText(const NuvString& arguments, NuvString& out) {
    std::vector<Argument> list;
    if (!ParseArguments(arguments, list) || list.empty() || !list[0].value) return false;
    out = list[0].text;
    return !out.empty();
}

// The breakpoint a call names: a chunk name's end and a line from 1 on.
bool BreakpointArguments(const NuvString& arguments, NuvString& file, int& line) {
    std::vector<Argument> list;
    if (!ParseArguments(arguments, list) || list.size() < 2) return false;
    // whole is tested before number, which means something only when the text read as an integer.
    // file and line are written only once every test has passed; arguments after the second are
    // ignored.
    if (!list[0].value || list[0].text.empty() || !list[1].value || !list[1].whole || list[1].number < 1)
        return false;
    file = list[0].text;
    line = list[1].number;
    return true;
}

// The value on the top of the stack as one JSON value.
void AppendValue(lua_State* L, NuvString& result) {
    // Only reads the stack top; the caller pops it.
    switch (lua_type(L, -1)) {
        case LUA_TNIL:
            result += "null";
            break;
        case LUA_TBOOLEAN:
            result += lua_toboolean(L, -1) ? "true" : "false";
            break;
        case LUA_TNUMBER: {
            const double number = double(lua_tonumber(L, -1));
            // JSON has no form for NaN or the infinities.
            if (!std::isfinite(number)) {
                result += "null";
                break;
            }
            NuvString text;
            // Fourteen significant digits: 0.1 stays 0.1, while 9007199254740992 comes out rounded
            // as 9.007199254741e+15.
            NuvString::Format(text, "%.14g", number);
            result += text;
            break;
        }
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            // The explicit length keeps strings with embedded zero bytes whole.
            NuvDataTree::AppendQuoted(result, NuvString(text, length));
            break;
        }
        default:
            // Other types give just their type name, so a table answers "table" without its
            // contents.
            NuvDataTree::AppendQuoted(result, NuvString(lua_typename(L, lua_type(L, -1))));
            break;
    }
}

}  // namespace

void NuvLuaRemoteCallHandler::Answer(const NuvRemoteCall& call, NuvString& result) {
    result.clear();
    if (std::strcmp(call.method.c_str(), kGetGlobal) == 0) {
        AnswerGetGlobal(call, result);
        return;
    }
    // True means the method was recognised, even if its answer is a refusal.
    if (AnswerDebugger(call, result)) return;
    RefuseCall(result,
               NuvString(0, "unknown method \"%s\" (known: %s)", call.method.c_str(),
                         m_debugger ? "GetGlobal, SetBreakpoint, ClearBreakpoint, BreakAtNextLine, Continue"
                                    : "GetGlobal"));
}

void NuvLuaRemoteCallHandler::AnswerGetGlobal(const NuvRemoteCall& call, NuvString& result) {
    NuvString name;
    if (!FirstText(call.arguments, name)) {
        RefuseCall(result, NuvString("GetGlobal wants the global's name"));
        return;
    }
    // While a script is stopped, the globals it sees.
    lua_State* L = m_debugger ? m_debugger->GetCurrentState() : nullptr;
    // A stopped coroutine is a lua_State of its own and can have a different globals table, hence
    // the main state is only the fallback.
    if (!L) L = m_interpreter ? m_interpreter->GetState() : nullptr;
    if (!L) {
        RefuseCall(result, NuvString("no script state"));
        return;
    }
    // A raw look-up: a global table that guards its reads runs no script here.
    lua_checkstack(L, 2);
    lua_pushlstring(L, name.data(), name.size());
    // Replaces the name with the value, so the single pop below leaves the stack as it was found.
    // An unset global reads as nil and answers a plain null, without a reason.
    lua_rawget(L, LUA_GLOBALSINDEX);
    AppendValue(L, result);
    lua_pop(L, 1);
}

bool NuvLuaRemoteCallHandler::AnswerDebugger(const NuvRemoteCall& call, NuvString& result) {
    const char* method = call.method.c_str();
    const bool setting = std::strcmp(method, kSetBreakpoint) == 0;
    const bool clearing = std::strcmp(method, kClearBreakpoint) == 0;
    const bool next = std::strcmp(method, kBreakAtNextLine) == 0;
    const bool going = std::strcmp(method, kContinue) == 0;
    if (!setting && !clearing && !next && !going) return false;
    // Checked after the name, so a debugger command without a debugger gets this reason instead of
    // "unknown method".
    if (!m_debugger) {
        RefuseCall(result, NuvString(0, "%s: no script debugger is attached", method));
        return true;
    }
    if (setting || clearing) {
        NuvString file;
        int line = 0;
        if (!BreakpointArguments(call.arguments, file, line)) {
            RefuseCall(result, NuvString(0,
                                         "%s wants the end of a chunk name and a line from 1 on, as "
                                         "[ \"main.lua\", 12 ]",
                                         method));
            return true;
        }
        if (setting) {
            m_debugger->AddBreakpoint(file.c_str(), line);
            result = "true";
        } else if (m_debugger->RemoveBreakpoint(file.c_str(), line)) {
            result = "true";
        } else {
            result = "false, ";
            NuvDataTree::AppendQuoted(result, NuvString(0, "no breakpoint at %s:%d", file.c_str(), line));
        }
        return true;
    }
    if (next) {
        m_debugger->SetBreakAtNextLine(true);
        result = "true";
        return true;
    }
    // Continue applies only to a stop in progress; otherwise the debugger is left untouched.
    if (!m_debugger->IsPaused()) {
        result = "false, ";
        NuvDataTree::AppendQuoted(result, NuvString("the scripts are not stopped"));
        return true;
    }
    m_debugger->SetPaused(false);
    result = "true";
    return true;
}
