/*
 * Walks a parameter spec entry by entry and collects the texts of the matching child elements into
 * one string.
 */
#include "NuvStreamerParameters.h"

#include <cstring>

#include "NuvParseTree.h"

// For the spec "name*,String,x|path*,String,y" and an element whose only child is path with the
// text a.bin, the result is "path=a.bin|".
void NuvBuildParameterText(const char* spec, const NuvParseTreeNode* element, NuvString& out) {
    out.clear();
    if (!spec || !element) return;
    const char* entry = spec;
    while (*entry) {
        const char* entryEnd = std::strchr(entry, '|');
        if (!entryEnd) entryEnd = entry + std::strlen(entry);
        const char* nameEnd = entry;
        while (nameEnd < entryEnd && *nameEnd != ',') ++nameEnd;
        NuvString name(entry, (size_t)(nameEnd - entry));
        while (!name.empty() && name.back() == '*') name.pop_back();
        if (!name.empty()) {
            if (const NuvParseTreeNode* child = element->FindChild(name)) {
                out.append(name);
                out.push_back('=');
                out.append(child->GetText());
                out.push_back('|');
            }
        }
        // After the last entry entryEnd points at the NUL, which must not be stepped over because
        // it ends the loop.
        entry = *entryEnd ? entryEnd + 1 : entryEnd;
    }
}
