/*
 * Runs menu handlers in one Lua interpreter per host and keeps the process-wide locale. Node
 * handlers start from a property's text, which is split at semicolons and called piece by piece;
 * boolean calls give back a record that TakeBoolResult reads and resets. The locale sits in one
 * pointer shared by every host, which SetLanguage and UseStoredLanguage replace, so a pointer from
 * GetLocale lasts only until the next replacement. The language choice is kept in the
 * application's profile store, and both functions do without it when there is none.
 */
#include "QirMenuLua.h"

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "NuvAny.h"
#include "NuvLocaleFactory.h"
#include "NuvLocaleInterface.h"
#include "NuvLog.h"
#include "NuvLuaInterpreter.h"
#include "NuvNamedValueList.h"
#include "NuvObject.h"
#include "NuvString.h"
#include "NuvTranslationManager.h"
#include "NuvTranslatorBasic.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirApplicationParameters.h"
#include "QirProfileStore.h"

namespace {

// Owned by the language group; replaced by SetLanguage, released at exit.
std::unique_ptr<NuvLocaleInterface> s_locale;

// Menu script errors are reported on the script channel; the operation that
// failed answers false.
void ReportScriptError(const char* message) {
    // The message is passed as an argument, not as the format, so a percent sign in a script error
    // prints as it stands.
    NuvLog(LOGCHANNEL_SCRIPT, LOGTYPE_ERROR, "QirMenuLua: %s", message);
}

// The boolean answer of a finished call; false when the call failed or gave
// no value. Releases the record.
bool TakeBoolResult(NuvLuaCallRecord* record) {
    if (!record) return false;
    bool result = false;
    if (!record->IsFailed() && record->GetResult())
        result = *static_cast<const uint8_t*>(record->GetResult()) != 0;
    // The answer was copied out above because the result pointer belongs to the record and must
    // not be read after Reset.
    record->Reset();
    return result;
}

void GetStringFunction(const NuvVector<NuvString>& arguments, NuvString& output) {
    if (arguments.empty()) return;
    const char* stem = arguments[0].c_str();
    NuvString key;
    NuvString::Format(key, "[ID_%s_IPHONE]", stem);
    NuvString translated;
    NuvTranslationManager::Translate(translated, NuvTranslationManager::GetGlobal(), key);
    // A key that translates to itself is taken as having no text. The output is a key, not the
    // translation: for the argument "QUIT" it is [ID_QUIT_IPHONE] when that key has a text, else
    // [ID_QUIT_DEFAULT].
    if (translated == key)
        NuvString::Format(output, "[ID_%s_DEFAULT]", stem);
    else
        output = key;
}

void GetAppVersionFunction(const NuvVector<NuvString>&, NuvString& output) {
    output = QirApplicationParameters::GetShortVersion();
}

}  // namespace

bool QirGetTextProperty(const NuvObject* object, const char* name, const char** text) {
    *text = "";
    const NuvAny* value = object ? object->GetProperty(name) : nullptr;
    if (!value) return false;
    // A value of another type still answers true with an empty text, so callers test the text as
    // well. The pointer leads into the property's own string and is good only while that value
    // stays unchanged.
    if (const NuvString* s = value->Get<NuvString>()) *text = s->c_str();
    return true;
}

QirMenuLua::QirMenuLua(int heap) : m_interpreter(new NuvLuaInterpreter(heap)) {
    // Set before a script can run, so errors of the very first one are reported too.
    m_interpreter->SetErrorCallback(&ReportScriptError);
}

QirMenuLua::~QirMenuLua() {
    delete m_interpreter;
}

bool QirMenuLua::RunScriptResource(const char* name) {
    return m_interpreter->RunResource(name);
}

bool QirMenuLua::RunString(const char* text) {
    if (!text || !*text) return false;
    return m_interpreter->RunString(text);
}

bool QirMenuLua::CallHandler(const char* function, NuvObject* object, NuvNamedValueList* values) {
    if (!function || !*function) return true;
    return TakeBoolResult(m_interpreter->CallFunction(nullptr, function, "bool",
                                                      "NuvObject,NuvNamedValueList", object, values));
}

bool QirMenuLua::CallHandlersBool(const char* functions, NuvObject* object, NuvNamedValueList* values) {
    NuvVector<NuvString> parts;
    NuvString::Split(parts, functions ? functions : "", ';');
    bool handled = false;
    for (const NuvString& part : parts) {
        // No short cut: every function of the list runs.
        if (TakeBoolResult(m_interpreter->CallFunction(nullptr, part.c_str(), "bool",
                                                       "NuvObject,NuvNamedValueList", object, values)))
            handled = true;
    }
    return handled;
}

void QirMenuLua::CallNodeHandlers(NuvUINode* node, const char* property, NuvNamedValueList* values) {
    const char* text = nullptr;
    if (!QirGetTextProperty(node, property, &text) || !*text) return;
    // The property's text is copied: a handler may replace the property.
    NuvVector<NuvString> parts;
    NuvString::Split(parts, text, ';');
    for (const NuvString& part : parts)
        NuvLuaCallFunction(m_interpreter, nullptr, part.c_str(), "NuvObject,NuvNamedValueList",
                           static_cast<NuvObject*>(node), values);
}

bool QirMenuLua::CallNodeHandlersBool(NuvUINode* node, const char* property, NuvNamedValueList* values) {
    const char* text = nullptr;
    if (!QirGetTextProperty(node, property, &text) || !*text) return false;
    const NuvString copy(text);
    return CallHandlersBool(copy.c_str(), node, values);
}

// ---------------------------------------------------------------------------
// Language

NuvLocaleInterface* QirMenuLua::GetLocale() {
    return s_locale.get();
}

const char* QirMenuLua::GetLanguagePrefix() {
    return s_locale ? s_locale->GetCode().c_str() : "";
}

const char* QirMenuLua::GetLanguageName() {
    return s_locale ? s_locale->GetName().c_str() : "";
}

void QirMenuLua::StoreLanguageChoice(const char* code) {
    const NuvString language(code ? code : "");
    QirApplication* application = QirApplication::Get();
    if (QirProfileStore* store = application ? application->m_profileStore : nullptr) {
        // The key is declared on first use, before SetString writes to it. A null code is stored
        // as an empty text.
        if (!store->HasKey("language")) store->RegisterString("language", language, 4, nullptr);
        store->SetString("language", language, false);
    }
}

void QirMenuLua::SetLanguage(const char* code) {
    StoreLanguageChoice(code);
    // Copied before the reset below, since the code may point into the locale about to be
    // destroyed, as the text from GetLanguagePrefix can.
    const NuvString language(code ? code : "");
    NuvLocaleFactory factory(2);
    s_locale.reset();
    s_locale.reset(factory.Create(2, language.c_str(), ""));
}

void QirMenuLua::UseStoredLanguage(const char* deviceCode) {
    NuvString chosen;
    QirApplication* application = QirApplication::Get();
    if (QirProfileStore* store = application ? application->m_profileStore : nullptr) {
        int kind = 0;
        // A declared key is read through the store. Before that the storage is asked directly, and
        // FindStoredKind serves only to tell whether a value exists.
        if (store->HasKey("language"))
            chosen = store->GetString("language");
        else if (store->GetStorage() && store->GetStorage()->FindStoredKind("language", kind))
            chosen = store->GetStorage()->GetString("language");
    }
    // Compares just the first two letters and ignores case, so "en", "EN" and "en-GB" all become
    // "uk". The device code below does not go through this mapping.
    if (chosen.size() >= 2 && strncasecmp(chosen.c_str(), "en", 2) == 0) chosen = GetDefaultLanguage();
    NuvLocaleFactory factory(2);
    std::unique_ptr<NuvLocaleInterface> locale(chosen.empty() ? nullptr
                                                              : factory.Create(2, chosen.c_str(), ""));
    // Reached with no stored choice as well as with one the factory has no locale for.
    if (!locale) locale.reset(factory.Create(2, deviceCode ? deviceCode : "", ""));
    // The old locale stays current until the new one is ready. If the device code gave none
    // either, this leaves no locale at all.
    s_locale = std::move(locale);
}

void QirMenuLua::RegisterTranslatorFunctions() {
    NuvTranslationManager* manager = NuvTranslationManager::GetGlobal();
    // Checked before the translator is allocated, as without a manager there is nobody to hand it
    // to.
    if (!manager) return;
    NuvTranslatorBasic* translator = new NuvTranslatorBasic();
    translator->AddEntry("GetString", &GetStringFunction);
    translator->AddEntry("GetAppVersion", &GetAppVersionFunction);
    translator->Finalise();
    manager->AddTranslator("PLT", translator);
}
