#pragma once

#include <deque>
#include <map>
#include <set>

#include "NuvJournal.h"
#include "NuvKeyValueBuffer.h"
#include "NuvMutex.h"
#include "NuvRuntimeType.h"
#include "NuvString.h"

typedef std::deque<NuvKeyValueBuffer> NuvKeyValueList;
typedef std::map<NuvString, NuvKeyValueBuffer, NuvKeyValueStringLess> NuvKeyValueHash;
typedef std::set<NuvKeyValueBuffer> NuvKeyValueSet;

// One named value of a key-value database. Each operation takes the value's
// own recursive lock and journals the change through the database's journal.
// A value that left its database (its key deleted or given another value, or
// the database destroyed) is detached: it keeps working in memory for whoever
// still holds it, and journals nothing.
class NuvKeyValue : public NuvRuntimeType {
    NUV_RUNTIME_TYPE(NuvKeyValue, NuvRuntimeType)
public:
    NuvKeyValue(const NuvString& key, NuvJournal* journal);
    virtual ~NuvKeyValue();

    const NuvString& GetKey() const { return m_key; }
    void Lock() const { m_mutex.Lock(); }
    void Unlock() const { m_mutex.Unlock(); }

    // Stops journalling; waits for an operation in progress on another thread.
    void Detach();
    bool IsDetached() const;

    // Appends the one record that holds the whole value (compaction).
    virtual void AppendRecord(NuvString& out) const = 0;

protected:
    mutable NuvMutex m_mutex;
    NuvString m_key;
    NuvJournal* m_journal;  // null once detached
};

class NuvKeySingleValue : public NuvKeyValue {
    NUV_RUNTIME_TYPE(NuvKeySingleValue, NuvKeyValue)
public:
    NuvKeySingleValue(const NuvString& key, NuvJournal* journal, const NuvKeyValueBuffer& buffer);

    void Set(const NuvKeyValueBuffer& buffer);
    // A copy of the stored buffer, taken under the lock.
    NuvKeyValueBuffer Get() const;
    void AppendRecord(NuvString& out) const override;

private:
    NuvKeyValueBuffer m_value;
};

class NuvKeyListValue : public NuvKeyValue {
    NUV_RUNTIME_TYPE(NuvKeyListValue, NuvKeyValue)
public:
    NuvKeyListValue(const NuvString& key, NuvJournal* journal, const NuvKeyValueList& list);

    void SetAll(const NuvKeyValueList& list);
    void PushFront(const NuvKeyValueBuffer& buffer);
    void PushBack(const NuvKeyValueBuffer& buffer);
    bool PopFront(NuvKeyValueBuffer& out);
    bool PopBack(NuvKeyValueBuffer& out);
    // Keeps the elements at positions start <= i < end.
    void Trim(int32_t start, int32_t end);

    size_t GetCount() const;
    NuvKeyValueList GetAll() const;
    void AppendRecord(NuvString& out) const override;

private:
    NuvKeyValueList m_list;
};

class NuvKeyHashMapValue : public NuvKeyValue {
    NUV_RUNTIME_TYPE(NuvKeyHashMapValue, NuvKeyValue)
public:
    NuvKeyHashMapValue(const NuvString& key, NuvJournal* journal, const NuvKeyValueHash& map);

    void SetAll(const NuvKeyValueHash& map);
    void Set(const NuvString& field, const NuvKeyValueBuffer& buffer);
    // The field's buffer, or the shared empty buffer; a copy taken under the lock.
    NuvKeyValueBuffer Get(const NuvString& field) const;
    void Delete(const NuvString& field);
    bool Contains(const NuvString& field) const;

    size_t GetCount() const;
    NuvKeyValueHash GetAll() const;
    void AppendRecord(NuvString& out) const override;

private:
    NuvKeyValueHash m_map;
};

class NuvKeySetValue : public NuvKeyValue {
    NUV_RUNTIME_TYPE(NuvKeySetValue, NuvKeyValue)
public:
    NuvKeySetValue(const NuvString& key, NuvJournal* journal, const NuvKeyValueSet& set);

    void SetAll(const NuvKeyValueSet& set);
    bool Add(const NuvKeyValueBuffer& member);
    bool Remove(const NuvKeyValueBuffer& member);
    bool Contains(const NuvKeyValueBuffer& member) const;

    size_t GetCount() const;
    NuvKeyValueSet GetAll() const;
    void AppendRecord(NuvString& out) const override;

private:
    NuvKeyValueSet m_set;
};
