#include "NuvTranslatorBasic.h"

NuvTranslatorBasic::NuvTranslatorBasic() : index_(&NuvTranslatorBasic::KeyOf) {
    entries_.reserve(64);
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
    entries_.push_back(entry);
    if (finalised_) {
        // A late entry: the array may have moved, so point the index at it again.
        index_.SetItems(entries_.data());
        index_.Insert(static_cast<int>(entries_.size()) - 1);
    }
}

void NuvTranslatorBasic::Finalise() {
    index_.Build(entries_.data(), static_cast<int>(entries_.size()), 0);
    finalised_ = true;
}

int NuvTranslatorBasic::FindEntry(const char* key) const {
    if (!finalised_) return -1;
    return index_.Find(key);
}

bool NuvTranslatorBasic::Translate(const NuvString& key, NuvString& output) {
    const size_t open = key.find('(');
    if (open == NuvString::npos) {
        const int i = FindEntry(key.c_str());
        if (i < 0) return false;
        const Entry& entry = entries_[static_cast<size_t>(i)];
        if (entry.callback) {
            const NuvVector<NuvString> none;
            entry.callback(none, output);
        } else {
            output = entry.text;
        }
        return true;
    }
    const int i = FindEntry(key.substr(0, open).c_str());
    if (i < 0) return false;
    const size_t close = key.find(')', open + 1);
    if (close == NuvString::npos) return false;
    NuvVector<NuvString> arguments;
    NuvString::Split(arguments, key.substr(open + 1, close - open - 1).c_str(), ',');
    const Entry& entry = entries_[static_cast<size_t>(i)];
    if (entry.callback) {
        entry.callback(arguments, output);
    } else {
        // Arguments for an entry without a callback have nowhere to go.
        output = entry.text;
    }
    return true;
}
