#pragma once

#include <utility>

#include "NuvString.h"
#include "NuvVector.h"

// One attribute of a start tag: (name, value), both raw text.
typedef std::pair<NuvString, NuvString> NuvParseAttribute;
// The attributes of one start tag, in document order, duplicates kept.
typedef NuvVector<NuvParseAttribute> NuvParseAttributeList;

// Receiver of the flat event series produced by the XML scanner and the
// JSON parser.
class NuvParseListener {
public:
    virtual ~NuvParseListener() {}

    virtual void OnStartElement(const NuvString& name, const NuvParseAttributeList& attributes) = 0;
    virtual void OnEndElement(const NuvString& name) = 0;
    virtual void OnText(const NuvString& text) = 0;
};
