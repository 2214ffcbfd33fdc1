#pragma once
// "colour" attributes: graphs "r", "g", "b", "a".

#include "NuvColour.h"
#include "NuvUIAnimationComponentPropertyBinding.h"

class NuvUIAnimationColourPropertyBinding : public NuvUIAnimationComponentPropertyBinding<NuvColour, 4> {
protected:
    const char* ComponentName(int index) const override;
    float& Component(NuvColour& value, int index) const override;
};
