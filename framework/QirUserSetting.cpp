/*
 * Keeps one process-wide map from setting names to borrowed setting pointers.
 */
#include "QirUserSetting.h"

#include <map>
#include <string>

namespace {
// Built on first use, so even a static initialiser elsewhere can register a setting.
std::map<std::string, QirUserSetting*>& Registry() {
    static std::map<std::string, QirUserSetting*> s_registry;
    return s_registry;
}
}  // namespace

void QirUserSetting::RegisterUserSetting(const NuvString& name, QirUserSetting* setting) {
    Registry()[std::string(name.c_str())] = setting;
}

QirUserSetting* QirUserSetting::FindUserSetting(const NuvString& name) {
    // Uses find because operator[] would enter a null setting for each unknown name.
    auto it = Registry().find(std::string(name.c_str()));
    return it == Registry().end() ? nullptr : it->second;
}

int QirUserSetting::GetUserSettingCount() {
    return int(Registry().size());
}

void QirUserSetting::ClearUserSettings() {
    Registry().clear();
}
