#pragma once

#include <map>
#include <memory>
#include <vector>

#include "NuvFramework.h"
#include "NuvJournal.h"
#include "NuvKeyValue.h"
#include "NuvMutex.h"
#include "NuvString.h"

class NuvKeyValueStorage;

typedef std::shared_ptr<NuvKeyValue> NuvKeyValuePtr;
typedef std::vector<NuvKeyValuePtr> NuvKeyValuePtrList;

// The replay handlers of the journal, bound to one database.
class NuvKeyValueCommands {
public:
    static void Register(NuvKeyValueStorage* database, NuvJournal* journal);
};

// A small persistent database of named values kept in memory and made durable
// by an append-only journal, replayed and compacted on open.
class NuvKeyValueStorage : public NuvObserver<NUV_FRAMEWORK_MESSAGE> {
public:
    NuvKeyValueStorage(const NuvString& path, int replay);
    virtual ~NuvKeyValueStorage();

    NuvKeyValueStorage(const NuvKeyValueStorage&) = delete;
    NuvKeyValueStorage& operator=(const NuvKeyValueStorage&) = delete;

    // Replays the journal, opens it for appending and compacts it. False when
    // the journal cannot be opened for appending (the database then works in
    // memory only) or when the compaction failed (changes are still journalled).
    bool Load();
    // Rewrites the journal as one record per key. True when the new file
    // replaced the old one.
    bool Compact();
    void Flush();

    NuvKeyValuePtr Get(const NuvString& key);
    std::shared_ptr<NuvKeySingleValue> GetSingle(const NuvString& key);
    std::shared_ptr<NuvKeyListValue> GetList(const NuvString& key);
    std::shared_ptr<NuvKeyHashMapValue> GetHash(const NuvString& key);
    std::shared_ptr<NuvKeySetValue> GetSet(const NuvString& key);
    std::shared_ptr<NuvKeySetValue> GetOrCreateSet(const NuvString& key);

    bool Delete(const NuvString& key);

    std::shared_ptr<NuvKeySingleValue> Set(const NuvString& key, const NuvKeyValueBuffer& buffer);
    std::shared_ptr<NuvKeyListValue> SetList(const NuvString& key, const NuvKeyValueList& list);
    std::shared_ptr<NuvKeyHashMapValue> SetHash(const NuvString& key, const NuvKeyValueHash& map);
    std::shared_ptr<NuvKeySetValue> SetSet(const NuvString& key, const NuvKeyValueSet& set);

    // Appends every value whose key begins with prefix, in key order.
    void GetKeysWithPrefix(const NuvString& prefix, NuvKeyValuePtrList& out);

    // Life-cycle message of the framework: type 1 with state 2 (entered the
    // background) or 3 (resigning active) flushes the journal.
    int OnFrameworkMessage(NuvObservable<NUV_FRAMEWORK_MESSAGE>* sender,
                           const NUV_FRAMEWORK_MESSAGE& message);
    void OnNotify(NuvObservable<NUV_FRAMEWORK_MESSAGE>* sender,
                  const NUV_FRAMEWORK_MESSAGE& message) override;

    size_t GetCount();
    NuvJournal* GetJournal() { return m_journal.get(); }
    // The framework this database observes (the global one when it was built).
    NuvFramework* GetObservedFramework() const { return m_framework; }
    const NuvString& GetPath() const { return m_path; }

private:
    typedef std::map<NuvString, NuvKeyValuePtr, NuvKeyValueStringLess> ValueMap;

    template <class T>
    std::shared_ptr<T> GetAs(const NuvString& key);
    // Puts a new T made from content at the key (at: its lower bound; present:
    // whether the key holds a value, which is detached and released).
    template <class T, class Content>
    std::shared_ptr<T> Replace(ValueMap::iterator at, bool present, const NuvString& key,
                               const Content& content);
    // Assigns content to the key's value of type T, or replaces whatever the
    // key holds by a new T made from it.
    template <class T, class Content>
    std::shared_ptr<T> Store(const NuvString& key, const Content& content, void (T::*assign)(const Content&));

    NuvMutex m_mutex;
    ValueMap m_values;
    NuvString m_path;
    std::unique_ptr<NuvJournal> m_journal;
    NuvFramework* m_framework;
};
