#pragma once
// What the share kinds have in common: translating a string id, and turning
// a share window's buttons on or off while a post is under way.

#include <initializer_list>

#include "NuvString.h"

class QirWindow;

NuvString TranslateShareText(const NuvString& id);

struct ShareButtonPath {
    const char* tag;   // the holder, found by tag below the window's root
    const char* path;  // the button, by path below the holder
};
// Only when the window's root is named rootName; a missing node is skipped.
void SetShareButtonsEnabled(QirWindow* window, const char* rootName,
                            std::initializer_list<ShareButtonPath> buttons, bool on);
