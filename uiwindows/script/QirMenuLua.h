#pragma once
// The menu scripts' host: one Lua state in which "LuaCommon", every menu
// script resource and every handler named in a node property run.
//
//     QirMenuLua host(0);
//     host.RunScriptResource("LuaCommon");
//     NuvNamedValueList values(3, 2);
//     host.CallNodeHandlers(button, "onclick", &values);   // "a;b" calls a, then b
//
// Handlers are called with (node, values); boolean handlers count as handled
// when any of them answered true, and every function of a ";" list is called
// even after a true answer. Script errors go to the script log channel and
// count as false. Beside the host sit the process-wide language operations
// (current locale, default language) and the "PLT" translator functions.

class NuvLocaleInterface;
class NuvLuaInterpreter;
class NuvNamedValueList;
class NuvObject;
class NuvUINode;

class QirMenuLua {
public:
    // The interpreter is made for the heap and owned by the host.
    explicit QirMenuLua(int heap);
    virtual ~QirMenuLua();
    QirMenuLua(const QirMenuLua&) = delete;
    QirMenuLua& operator=(const QirMenuLua&) = delete;

    // Runs the loaded script resource of that name; true when it compiled
    // and ran.
    bool RunScriptResource(const char* name);
    // Runs the text (nothing for an empty text); true when it compiled and ran.
    bool RunString(const char* text);
    // The function (a global name or a dotted path) with (object, values);
    // its boolean answer, false when the call failed. An empty name answers
    // true without calling anything.
    bool CallHandler(const char* function, NuvObject* object, NuvNamedValueList* values);
    // Each ";"-separated function in order; true when any answered true.
    bool CallHandlersBool(const char* functions, NuvObject* object, NuvNamedValueList* values);
    // The functions named by the node's text property, results ignored;
    // nothing when the property is missing or empty.
    void CallNodeHandlers(NuvUINode* node, const char* property, NuvNamedValueList* values);
    // The same as a boolean handler; false when the property is missing or empty.
    bool CallNodeHandlersBool(NuvUINode* node, const char* property, NuvNamedValueList* values);

    NuvLuaInterpreter* GetInterpreter() const { return m_interpreter; }

    // ---- language --------------------------------------------------------
    // The current locale (null until SetLanguage found one).
    static NuvLocaleInterface* GetLocale();
    // The locale's language code and name; "" without a locale.
    static const char* GetLanguagePrefix();
    static const char* GetLanguageName();
    static const char* GetDefaultLanguage() { return "uk"; }
    // Keeps the chosen language in the profile for the next start; the texts,
    // numbers and names on screen stay in the language the game started in.
    static void StoreLanguageChoice(const char* code);
    // Stores the code under "language" in the profile store (when it exists)
    // and makes the code's locale current (none for an unknown code).
    static void SetLanguage(const char* code);
    // Makes the locale of the language kept in the profile ("language", read
    // from the stored profile before its keys are declared; "en" is "uk")
    // current, and keeps the choice as it is; without a choice, or with one
    // no locale has, the device's language (deviceCode).
    static void UseStoredLanguage(const char* deviceCode);
    // Registers "GetString" and "GetAppVersion" with the translation manager
    // under the group "PLT".
    static void RegisterTranslatorFunctions();

private:
    NuvLuaInterpreter* m_interpreter;
};

// The text of a node's (or any object's) property: its string value, "" when
// it has none or holds another type. True when a text property exists.
bool QirGetTextProperty(const NuvObject* object, const char* name, const char** text);
