/*
 * Holds one unowned pointer, null until Set is first called.
 */
#include "OnlineAccess.h"

namespace {
OnlineAccess* s_online = nullptr;
}

OnlineAccess* OnlineAccess::Get() {
    return s_online;
}

void OnlineAccess::Set(OnlineAccess* online) {
    s_online = online;
}
