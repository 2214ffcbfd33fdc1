#pragma once
#include <vector>

#include "NuvStringHashTable.h"
#include "NuvVector.h"
#include "NuvTranslator.h"

// Produces the text of a key; assigns the output. Arguments are the
// comma-separated texts written in parentheses after the key, if any.
using NuvTranslatorCallback = void (*)(const NuvVector<NuvString>& arguments, NuvString& output);

// A small fixed table of keys whose texts come from native callbacks.
class NuvTranslatorBasic : public NuvTranslator {
public:
    NuvTranslatorBasic();
    ~NuvTranslatorBasic() override;

    // Appends an entry with an empty text.
    void AddEntry(const NuvString& key, NuvTranslatorCallback callback);
    void AddEntry(const char* key, NuvTranslatorCallback callback);

    // Builds the index over all entries; call once after the last AddEntry.
    void Finalise();

    // "KEY" or "KEY(a,b,...)".
    bool Translate(const NuvString& key, NuvString& output) override;

    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }

private:
    struct Entry {
        NuvString key;
        NuvString text;
        NuvTranslatorCallback callback = nullptr;
    };
    int FindEntry(const char* key) const;
    static const char* KeyOf(const void* items, int index);

    std::vector<Entry> m_entries;
    NuvStringHashTable m_index;
    bool m_finalised = false;
};
