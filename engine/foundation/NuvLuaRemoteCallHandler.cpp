#include "NuvLuaRemoteCallHandler.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>

#include "NuvDataTree.h"
#include "NuvJSONFlexParser.h"
#include "NuvLuaInterpreter.h"
#include "NuvStreamMemory.h"

namespace {

void RefuseCall(NuvString& result, const NuvString& why) {
    result = "null, ";
    NuvDataTree::AppendQuoted(result, why);
}

// The first argument of the call as a text; false when there is none.
bool FirstText(const NuvString& arguments, NuvString& out) {
    NuvString text("{\"a\": [ ");
    text += arguments;
    text += " ]}";
    NuvDataTreeListener tree;
    NuvStreamMemory stream(text.data(), text.size(), text.size(), -1);
    const bool parsed = NuvJSONFlexParser::Parse(&stream, &tree, 0);
    tree.Parse(NuvDataTreeListener::ParseFunction(nullptr), &stream);  // closes what is open
    if (!parsed) return false;
    const NuvDataTree& list = tree.FindChild(NuvString("a"));
    if (list.GetChildCount() == 0) return false;
    const NuvDataTree& first = list.GetChild(0);
    if (first.GetKind() != NuvDataTree::KIND_VALUE) return false;
    out = first.GetValue();
    return !out.empty();
}

// The value on the top of the stack as one JSON value.
void AppendValue(lua_State* L, NuvString& result) {
    switch (lua_type(L, -1)) {
        case LUA_TNIL:
            result += "null";
            break;
        case LUA_TBOOLEAN:
            result += lua_toboolean(L, -1) ? "true" : "false";
            break;
        case LUA_TNUMBER: {
            const double number = double(lua_tonumber(L, -1));
            if (!std::isfinite(number)) {
                result += "null";
                break;
            }
            NuvString text;
            NuvString::Format(text, "%.14g", number);
            result += text;
            break;
        }
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            NuvDataTree::AppendQuoted(result, NuvString(text, length));
            break;
        }
        default:
            NuvDataTree::AppendQuoted(result, NuvString(lua_typename(L, lua_type(L, -1))));
            break;
    }
}

}  // namespace

void NuvLuaRemoteCallHandler::Answer(const NuvRemoteCall& call, NuvString& result) {
    result.clear();
    if (std::strcmp(call.method.c_str(), kGetGlobal) != 0) {
        RefuseCall(result, NuvString(0, "unknown method \"%s\" (known: GetGlobal)", call.method.c_str()));
        return;
    }
    NuvString name;
    if (!FirstText(call.arguments, name)) {
        RefuseCall(result, NuvString("GetGlobal wants the global's name"));
        return;
    }
    lua_State* L = m_interpreter ? m_interpreter->GetState() : nullptr;
    if (!L) {
        RefuseCall(result, NuvString("no script state"));
        return;
    }
    // A raw look-up: a global table that guards its reads runs no script here.
    lua_pushlstring(L, name.data(), name.size());
    lua_rawget(L, LUA_GLOBALSINDEX);
    AppendValue(L, result);
    lua_pop(L, 1);
}
