#pragma once

#include "NuvString.h"

class NuvParseTreeNode;

// Builds an instancer's parameter text from an object element: for every
// entry of the spec ("name*,Type,Description|..."), in spec order, the '*'
// mark is dropped and, when the element has a child of that name,
// "name=<child text>|" is appended.
void NuvBuildParameterText(const char* spec, const NuvParseTreeNode* element, NuvString& out);
