/*
 * Answers keys from a table of entries by calling the entry's callback, with the arguments parsed
 * from the key. Entries are collected first and become searchable when Finalise builds the hash
 * index; later additions are inserted one at a time. The index stores positions and reads the key
 * texts back through KeyOf, so it depends on the current address of the entry array.
 */
#include "NuvTranslatorBasic.h"

NuvTranslatorBasic::NuvTranslatorBasic() : m_index(&NuvTranslatorBasic::KeyOf) {
    m_entries.reserve(64);
}

NuvTranslatorBasic::~NuvTranslatorBasic() = default;

const char* NuvTranslatorBasic::KeyOf(const void* items, int index) {
    return static_cast<const Entry*>(items)[index].key.c_str();
}

void NuvTranslatorBasic::AddEntry(const char* key, NuvTranslatorCallback callback) {
    AddEntry(NuvString(key), callback);
}

void NuvTranslatorBasic::AddEntry(const NuvString& key, NuvTranslatorCallback callback) {
    Entry entry;
    entry.key = key;
    entry.callback = callback;
    m_entries.push_back(entry);
    if (m_finalised) {
        // A late entry: the array may have moved, so point the index at it again.
        m_index.SetItems(m_entries.data());
        m_index.Insert(static_cast<int>(m_entries.size()) - 1);
    }
}

void NuvTranslatorBasic::Finalise() {
    m_index.Build(m_entries.data(), static_cast<int>(m_entries.size()), 0);
    m_finalised = true;
}

int NuvTranslatorBasic::FindEntry(const char* key) const {
    // Until Finalise has run there is no index to search, so each key counts as unknown.
    if (!m_finalised) return -1;
    return m_index.Find(key);
}

bool NuvTranslatorBasic::Translate(const NuvString& key, NuvString& output) {
    const size_t open = key.find('(');
    if (open == NuvString::npos) {
        const int i = FindEntry(key.c_str());
        if (i < 0) return false;
        const Entry& entry = m_entries[static_cast<size_t>(i)];
        if (entry.callback) {
            const NuvVector<NuvString> none;
            entry.callback(none, output);
        } else {
            output = entry.text;
        }
        return true;
    }
    // For "TIME(3,5)" the parenthesis is at 4, so "TIME" is looked up, and the 8 - 4 - 1 = 3
    // characters "3,5" are split into two arguments.
    const int i = FindEntry(key.substr(0, open).c_str());
    if (i < 0) return false;
    const size_t close = key.find(')', open + 1);
    // A missing closing parenthesis makes the whole key unknown, even when its name is in the
    // table.
    if (close == NuvString::npos) return false;
    NuvVector<NuvString> arguments;
    NuvString::Split(arguments, key.substr(open + 1, close - open - 1).c_str(), ',');
    const Entry& entry = m_entries[static_cast<size_t>(i)];
    if (entry.callback) {
        entry.callback(arguments, output);
    } else {
        // Arguments for an entry without a callback have nowhere to go.
        output = entry.text;
    }
    return true;
}
