#pragma once
// Ordered, hash-indexed list of named values: creation parameters, instancer
// arguments, command-line options, event arguments and the "name=value|..."
// parameter texts of resources.
//
// Entries keep their index while they are in the list; a removed entry's index
// is reused by the next new name (the most recently freed first). With a
// capacity N > 0 the list starts with entry 0 free, so the first name takes
// index 0 and later ones follow in order.

#include <cstdint>
#include <type_traits>

#include "NuvNamedValue.h"
#include "NuvRuntimeType.h"
#include "NuvString.h"
#include "NuvStringHashTable.h"
#include "NuvVector.h"

class NuvNamedValueList : public NuvRuntimeType {
    NUV_RUNTIME_TYPE(NuvNamedValueList, NuvRuntimeType)
public:
    explicit NuvNamedValueList(int capacity = 0, int heap = -1);
    // As above, then ParseInto(text, separator).
    NuvNamedValueList(const NuvString& text, const NuvString& separator, int capacity = 0, int heap = -1);
    NuvNamedValueList(const NuvNamedValueList& other);
    ~NuvNamedValueList() override;

    NuvNamedValueList& operator=(const NuvNamedValueList& other) {
        Assign(other);
        return *this;
    }
    // Clears this list, then sets every named entry of the source by name.
    void Assign(const NuvNamedValueList& source);

    // A present name takes the new value at its index; otherwise a freed index
    // is reused or the value appended. Returns the index.
    int AddNamedValue(const NuvNamedValue& value);

    // Replaces the value of a present name through the setter of its type, or
    // adds a new named value.
    template <class T>
    void SetValue(const char* name, const T& value);

    NuvNamedValue* GetNamedValue(const char* name);
    const NuvNamedValue* GetNamedValue(const char* name) const;
    int FindIndex(const char* name) const;
    // Clears the entry's name and frees its index; false when absent.
    bool Remove(const char* name);
    void Clear();

    // Number of named entries.
    int GetCount() const;
    // The n-th entry that has a name; past the end, a shared named value
    // without a name whose value is the empty text.
    NuvNamedValue& GetByIndex(int n);
    // Entry at a raw index (named or not), or null past the end.
    NuvNamedValue* GetAt(int index);
    int GetSlotCount() const { return int(m_Values.size()); }

    // "name=value" for each named entry in index order, joined by separator.
    void ToString(NuvString& out, const NuvString& separator) const;

    // Splits the text at the separator's first character (trimmed, quotes
    // honoured) and adds every item. An empty separator adds nothing.
    void ParseInto(const NuvString& text, const NuvString& separator);
    // Finds the first item named exactly `name` in the text alone; out is a
    // named value without a name when there is none.
    static void FindNamedItem(NuvNamedValue& out, const NuvString& text, const char* name,
                              const NuvString& separator);

private:
    static const char* EntryName(const void* items, int index);
    void ResetToCapacity(int capacity);
    void ApplyValue(NuvNamedValue& entry, const char* value) { entry.SetString(value); }
    void ApplyValue(NuvNamedValue& entry, const NuvString& value) { entry.SetNuvString(value); }
    void ApplyValue(NuvNamedValue& entry, bool value) { entry.SetBool(value); }
    void ApplyValue(NuvNamedValue& entry, int value) { entry.SetInt(value); }
    void ApplyValue(NuvNamedValue& entry, short value) { entry.SetInt(value); }
    void ApplyValue(NuvNamedValue& entry, signed char value) { entry.SetInt(value); }
    void ApplyValue(NuvNamedValue& entry, int64_t value) { entry.SetInt64(value); }
    void ApplyValue(NuvNamedValue& entry, float value) { entry.SetFloat(value); }
    void ApplyValue(NuvNamedValue& entry, const NuvVector3& value) { entry.SetVector3(value); }
    void ApplyValue(NuvNamedValue& entry, const NuvVector4& value) { entry.SetVector4(value); }
    void ApplyValue(NuvNamedValue& entry, const NuvVariant& value) { entry.NuvVariant::CopyFrom(value); }

    void Reindex();

    NuvVector<NuvNamedValue> m_Values;
    NuvVector<int32_t> m_Free;
    NuvStringHashTable m_Index;
    int m_Capacity;
};

template <class T>
void NuvNamedValueList::SetValue(const char* name, const T& value) {
    typedef std::conditional_t<std::is_array_v<T>, const char*, T> Arg;
    NuvNamedValue* entry = GetNamedValue(name);
    if (entry) {
        ApplyValue(*entry, static_cast<const Arg&>(value));
        return;
    }
    NuvNamedValue fresh;
    fresh.SetName(name);
    ApplyValue(fresh, static_cast<const Arg&>(value));
    AddNamedValue(fresh);
}
