/*
 * Maps indices 0 to 3 to names and fields in the same order, so a graph bound as "g" gets index 1
 * and drives value.g.
 */
#include "NuvUIAnimationColourPropertyBinding.h"

const char* NuvUIAnimationColourPropertyBinding::ComponentName(int index) const {
    static const char* const kNames[] = {"r", "g", "b", "a"};
    return kNames[index];
}

float& NuvUIAnimationColourPropertyBinding::Component(NuvColour& value, int index) const {
    switch (index) {
        case 0:
            return value.r;
        case 1:
            return value.g;
        case 2:
            return value.b;
        default:
            return value.a;
    }
}
