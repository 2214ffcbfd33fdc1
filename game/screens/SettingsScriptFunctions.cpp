#include "SettingsScriptFunctions.h"

#include "GameProfile.h"
#include "GameScriptSupport.h"
#include "NuvLuaTypeDatabase.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirMenuLua.h"
#include "QirProfileStore.h"
#include "QirUIPopupWindow.h"

using namespace gamescript;

namespace {

QirProfileStore* ProfileStore() {
    return App() ? App()->m_profileStore : nullptr;
}

// The string tables of a language load at the start: a language chosen in
// the settings takes effect at the next start, so nothing on screen changes
// before (not the numbers and names alone, which would mix two languages).
// The choice is kept and the language's locale made current: its name, code
// and number format answer at once; the string tables follow at the next start.
// The string tables' English ("en") reads in the game's English locale ("uk").
void GASetLanguage(const char* code) {
    const NuvString chosen(code ? code : "");
    QirMenuLua::SetLanguage(chosen == "en" ? QirMenuLua::GetDefaultLanguage() : chosen.c_str());
    QirMenuLua::StoreLanguageChoice(chosen.c_str());
}

const char* GAGetCurrentLanguageName() {
    return QirMenuLua::GetLanguageName();
}

bool GAHasLanguageSelected() {
    return QirMenuLua::GetLocale() != nullptr;
}

const char* GAGetSelectedLanguagePrefix() {
    return QirMenuLua::GetLanguagePrefix();
}

// A key the store does not hold reads as the type's zero.
template <class T, T (QirProfileStore::*Get)(const NuvString&)>
T GetProfileValue(const char* key) {
    QirProfileStore* store = ProfileStore();
    if (!store || !key || !store->HasKey(key)) return T();
    // A key the game profile keeps (coins, team, ...) is read as it holds it now.
    if (GameProfile* profile = Profile()) profile->ExportKey(key);
    return (store->*Get)(key);
}

template <class T, void (QirProfileStore::*Set)(const NuvString&, T, bool)>
void SetProfileValue(const char* key, T value) {
    QirProfileStore* store = ProfileStore();
    if (!store || !key) return;
    (store->*Set)(key, value, false);
    // ...and written into it, or its next save would write the old value back.
    if (GameProfile* profile = Profile()) profile->ImportKey(key);
}

void GASetProfileString(const char* key, const NuvString& value) {
    SetProfileValue<const NuvString&, &QirProfileStore::SetString>(key, value);
}

void GASaveProfile() {
    if (Profile()) Profile()->Save();
}

void GAUpdateAudioSettings() {
    if (QirAudio* audio = QirAudio::Get()) audio->ApplyVolumeSettings();
}

void PlayGameSound(int id) {
    if (QirAudio* audio = QirAudio::Get()) audio->PlayEvent(QirAudio::GetSoundEventPath(id).c_str());
}

void GAPopupOpenSound() {
    // A popup launched by name had its sound at the launch; the handlers that
    // greet it as it is attached ask for the same opening's sound again.
    if (QirUIPopupWindow::IsEnteringWithOpenSoundPlayed()) return;
    PlayGameSound(15);
}

void GAPopupCloseSound() {
    PlayGameSound(16);
}

}  // namespace

void RegisterSettingsScriptFunctions() {
    NuvLuaRegisterFunction("GASetLanguage", "void", "const char*", &GASetLanguage);
    NuvLuaRegisterFunction("GAGetCurrentLanguageName", "const char*", "void", &GAGetCurrentLanguageName);
    NuvLuaRegisterFunction("GAHasLanguageSelected", "bool", "void", &GAHasLanguageSelected);
    NuvLuaRegisterFunction("GAGetSelectedLanguagePrefix", "const char*", "void",
                           &GAGetSelectedLanguagePrefix);
    NuvLuaRegisterFunction("GAGetProfileBool", "bool", "const char*",
                           &GetProfileValue<bool, &QirProfileStore::GetBool>);
    NuvLuaRegisterFunction("GAGetProfileInt", "int", "const char*",
                           &GetProfileValue<int, &QirProfileStore::GetInt>);
    NuvLuaRegisterFunction("GAGetProfileFloat", "float", "const char*",
                           &GetProfileValue<float, &QirProfileStore::GetFloat>);
    NuvLuaRegisterFunction("GAGetProfileString", "string", "const char*",
                           &GetProfileValue<NuvString, &QirProfileStore::GetString>);
    NuvLuaRegisterFunction("GASetProfileBool", "void", "const char*,bool",
                           &SetProfileValue<bool, &QirProfileStore::SetBool>);
    NuvLuaRegisterFunction("GASetProfileInt", "void", "const char*,int",
                           &SetProfileValue<int, &QirProfileStore::SetInt>);
    NuvLuaRegisterFunction("GASetProfileFloat", "void", "const char*,float",
                           &SetProfileValue<float, &QirProfileStore::SetFloat>);
    NuvLuaRegisterFunction("GASetProfileString", "void", "const char*,string&", &GASetProfileString);
    NuvLuaRegisterFunction("GASaveProfile", "void", "void", &GASaveProfile);
    NuvLuaRegisterFunction("GAUpdateAudioSettings", "void", "void", &GAUpdateAudioSettings);
    NuvLuaRegisterFunction("GAPopupOpenSound", "void", "void", &GAPopupOpenSound);
    NuvLuaRegisterFunction("GAPopupCloseSound", "void", "void", &GAPopupCloseSound);
}
