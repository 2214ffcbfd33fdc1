#pragma once
// The shared shape of the progression data files (ranks, unlockables,
// customisation parts): an XML document whose root's child elements are the
// records, any element name, attributes as the fields.
//
//   ReadProgressionRecords(m_path, "Ranks", [&](const NuvParseTreeNode& row) { ... });
//
// And the instancer that every such resource type shares: parameters
// "name" and "path", both required; without either nothing is created.

#include <functional>

#include "NuvFilePath.h"
#include "NuvParseTree.h"
#include "NuvResourceBase.h"

// Calls visit for every child element of the root in document order; false
// (logged under the owner's name) when the file cannot be read or holds no
// complete document.
bool ReadProgressionRecords(const NuvFilePath& path, const char* owner,
                            const std::function<void(const NuvParseTreeNode&)>& visit);

// True exactly for "TRUE", "true" and "True".
bool IsProgressionTrueText(const NuvString& text);

template <class R>
class ProgressionFileResourceInstancer : public NuvResourceInstancerBase {
public:
    ProgressionFileResourceInstancer(int heap, const char* typeName, const char* spec)
        : NuvResourceInstancerBase(heap), m_typeName(typeName), m_spec(spec) {}
    const char* GetTypeName() const override { return m_typeName; }
    NuvResourceBase* Instance(int heap, int, const char* parameters) override {
        NuvNamedValueList list(10, m_heap);
        NuvString name, path;
        if (!ParseNameAndPath(parameters, list, name, path)) return nullptr;
        return new R(heap, name.c_str(), path.c_str());
    }

protected:
    const char* GetBuiltInParameterSpec() const override { return m_spec; }

private:
    const char* m_typeName;
    const char* m_spec;
};

// Registers the class description and its instancer, each once.
void RegisterProgressionResourceType(const char* className, const char* description,
                                     NuvResourceInstancerBase* instancer);
