// How many variables are bound to a game setting: components that bind
// settings must let go of them when they go.
#pragma once

#include "QirGameSettings.h"

namespace zovtest {

// -1 when there is no such setting.
inline int SettingBindings(const char* setting) {
    const QirGameSettings::Setting* s = QirGameSettings::Get()->FindSetting(setting);
    return s ? (int)s->m_bindings.size() : -1;
}

}  // namespace zovtest
