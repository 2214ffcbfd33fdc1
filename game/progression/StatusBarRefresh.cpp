/*
 * Keeps a single callback: setting another replaces it, and requests made before that are not
 * replayed.
 */
#include "StatusBarRefresh.h"

namespace {
StatusBarRefresher s_refresher = nullptr;
}

void SetStatusBarRefresher(StatusBarRefresher refresher) {
    s_refresher = refresher;
}

void RefreshStatusBars() {
    if (s_refresher) s_refresher();
}
