#pragma once
#include "NuvString.h"

// A source of texts for one or more reference groups of the translation manager.
class NuvTranslator {
public:
    virtual ~NuvTranslator() = default;

    // True when the key is known; the output is then assigned the text (not appended to).
    virtual bool Translate(const NuvString& key, NuvString& output) = 0;
};
