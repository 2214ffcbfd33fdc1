/*
 * Keeps the named values of one database in an ordered map and rebuilds them from its journal.
 * Loading replays the file through handlers that call the same public methods as ordinary users,
 * then compacts the file to one record per key. Store and Replace decide whether a write updates
 * the existing value or puts one of another kind in its place, and the values journal their own
 * content. Locks are taken in the order storage, value, journal, so a thread that holds a value's
 * lock must not call storage methods that take m_mutex. The storage lock must be recursive, since
 * replay and compaction take it again inside Load.
 */
#include "NuvKeyValueStorage.h"

#include <cstring>

#include "NuvFileSystem.h"
#include "NuvLog.h"

// ---------------------------------------------------------------------------
// Replay handlers

namespace {

// A record may name several keys, all deleted in turn; unknown ones have no effect.
void ReplayDelete(NuvKeyValueStorage* db, const NuvKeyValueArgs& args) {
    for (size_t i = 1; i < args.size(); ++i) db->Delete(args[i].ToString());
}

void ReplaySet(NuvKeyValueStorage* db, const NuvKeyValueArgs& args) {
    if (args.size() >= 3) db->Set(args[1].ToString(), args[2]);
}

void ReplayBulkList(NuvKeyValueStorage* db, const NuvKeyValueArgs& args) {
    // Key and command are the least a bulk record can have. With exactly these two, the range
    // below is empty and the key gets an empty list.
    if (args.size() < 2) return;
    NuvKeyValueList list(args.begin() + 2, args.end());
    db->SetList(args[1].ToString(), list);
}

void ReplayBulkHash(NuvKeyValueStorage* db, const NuvKeyValueArgs& args) {
    if (args.size() < 2) return;
    NuvKeyValueHash map;
    // A last field without a value is dropped: with five arguments, i = 2 stores a pair and i = 4
    // stops because 5 < 5 is false. If a field name repeats, the later value wins.
    for (size_t i = 2; i + 1 < args.size(); i += 2) map[args[i].ToString()] = args[i + 1];
    db->SetHash(args[1].ToString(), map);
}

void ReplayBulkSet(NuvKeyValueStorage* db, const NuvKeyValueArgs& args) {
    if (args.size() < 2) return;
    NuvKeyValueSet set(args.begin() + 2, args.end());
    db->SetSet(args[1].ToString(), set);
}

void ReplayHashSet(NuvKeyValueStorage* db, const NuvKeyValueArgs& args) {
    if (args.size() != 4) return;
    NuvString key = args[1].ToString();
    NuvString field = args[2].ToString();
    // GetHash also answers null when the key holds another kind; SetHash below then replaces that
    // value by a hash with this one field.
    if (auto hash = db->GetHash(key)) {
        hash->Set(field, args[3]);
        return;
    }
    NuvKeyValueHash map;
    map[field] = args[3];
    db->SetHash(key, map);
}

void ReplayHashDelete(NuvKeyValueStorage* db, const NuvKeyValueArgs& args) {
    if (args.size() < 3) return;
    if (auto hash = db->GetHash(args[1].ToString())) hash->Delete(args[2].ToString());
}

void ReplayPush(NuvKeyValueStorage* db, const NuvKeyValueArgs& args, bool front) {
    if (args.size() < 3) return;
    // Unlike HSET, a push does not create its container. A list journals a BLS record when it is
    // constructed, so in a whole journal that record comes before its pushes.
    if (auto list = db->GetList(args[1].ToString())) {
        if (front)
            list->PushFront(args[2]);
        else
            list->PushBack(args[2]);
    }
}

void ReplayPop(NuvKeyValueStorage* db, const NuvKeyValueArgs& args, bool front) {
    if (args.size() < 2) return;
    if (auto list = db->GetList(args[1].ToString())) {
        // The popped element is discarded; replay needs just its removal.
        NuvKeyValueBuffer out;
        if (front)
            list->PopFront(out);
        else
            list->PopBack(out);
    }
}

int32_t BoundArgument(const NuvKeyValueArgs& args, size_t index) {
    int32_t value = 0;
    // A bound that is missing or not 4 bytes long reads as 0, so a record without an end bound
    // empties the list. Copying the bytes avoids reading an int32_t from an address that may not
    // be aligned for it.
    if (index < args.size() && args[index].GetSize() == 4) std::memcpy(&value, args[index].GetData(), 4);
    return value;
}

void ReplayTrim(NuvKeyValueStorage* db, const NuvKeyValueArgs& args) {
    if (args.size() < 2) return;
    if (auto list = db->GetList(args[1].ToString()))
        list->Trim(BoundArgument(args, 2), BoundArgument(args, 3));
}

void ReplaySetMember(NuvKeyValueStorage* db, const NuvKeyValueArgs& args, bool add) {
    if (args.size() < 3) return;
    if (auto set = db->GetSet(args[1].ToString())) {
        if (add)
            set->Add(args[2]);
        else
            set->Remove(args[2]);
    }
}

}  // namespace

// The handlers capture db as a plain pointer and are kept by the journal, so db must outlive any
// replay. NuvKeyValueStorage meets this by owning the journal it registers with.
void NuvKeyValueCommands::Register(NuvKeyValueStorage* db, NuvJournal* journal) {
    journal->RegisterCommand("DEL", [db](const NuvKeyValueArgs& a) { ReplayDelete(db, a); });
    journal->RegisterCommand("BHS", [db](const NuvKeyValueArgs& a) { ReplayBulkHash(db, a); });
    journal->RegisterCommand("BLS", [db](const NuvKeyValueArgs& a) { ReplayBulkList(db, a); });
    journal->RegisterCommand("BSS", [db](const NuvKeyValueArgs& a) { ReplayBulkSet(db, a); });
    journal->RegisterCommand("SET", [db](const NuvKeyValueArgs& a) { ReplaySet(db, a); });
    journal->RegisterCommand("HSET", [db](const NuvKeyValueArgs& a) { ReplayHashSet(db, a); });
    journal->RegisterCommand("HDEL", [db](const NuvKeyValueArgs& a) { ReplayHashDelete(db, a); });
    journal->RegisterCommand("LSET", [db](const NuvKeyValueArgs& a) { ReplaySet(db, a); });
    journal->RegisterCommand("LPOP", [db](const NuvKeyValueArgs& a) { ReplayPop(db, a, true); });
    journal->RegisterCommand("RPOP", [db](const NuvKeyValueArgs& a) { ReplayPop(db, a, false); });
    journal->RegisterCommand("LPUSH", [db](const NuvKeyValueArgs& a) { ReplayPush(db, a, true); });
    journal->RegisterCommand("RPUSH", [db](const NuvKeyValueArgs& a) { ReplayPush(db, a, false); });
    journal->RegisterCommand("LTRIM", [db](const NuvKeyValueArgs& a) { ReplayTrim(db, a); });
    journal->RegisterCommand("SADD", [db](const NuvKeyValueArgs& a) { ReplaySetMember(db, a, true); });
    journal->RegisterCommand("SREM", [db](const NuvKeyValueArgs& a) { ReplaySetMember(db, a, false); });
}

// ---------------------------------------------------------------------------
// Database

NuvKeyValueStorage::NuvKeyValueStorage(const NuvString& path, int replay)
    : m_path(path), m_journal(new NuvJournal(path)), m_framework(nullptr) {
    // Registration has to come before Load, because the replay inside it hands the records to
    // these handlers. With replay other than 1 the constructor leaves the journal unopened.
    NuvKeyValueCommands::Register(this, m_journal.get());
    if (replay == 1) Load();
    m_framework = NuvFramework::GetGlobal();
    // Observing starts after loading, so an application state message cannot call into a database
    // that is still being replayed. Without a global framework, nothing here triggers a flush on
    // state changes.
    if (m_framework) m_framework->AddObserver(this);
}

NuvKeyValueStorage::~NuvKeyValueStorage() {
    // Only unregister from a framework that still exists.
    if (m_framework && NuvFramework::GetGlobal() == m_framework) m_framework->RemoveObserver(this);
    {
        NuvMutexLock guard(m_mutex);
        // Values still held elsewhere outlive the journal: they stop writing to it.
        for (auto& entry : m_values) entry.second->Detach();
        m_values.clear();
    }
    m_journal.reset();
}

bool NuvKeyValueStorage::Load() {
    NuvMutexLock guard(m_mutex);
    // On failure the database stays usable in memory. The journal remains in replay mode, so later
    // changes are accepted and write nothing.
    if (!m_journal->Open()) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_WARN,
               "NuvKeyValueStorage::Load() cannot write %s: its values last until the program ends",
               m_path.c_str());
        return false;
    }
    NuvLog(LOGCHANNEL_FILE, LOGTYPE_INFO, "NuvKeyValueStorage::Load() %s: %zu keys replayed", m_path.c_str(),
           m_values.size());
    // The journal stays open for appending either way; a failed compaction
    // only leaves the longer file in place.
    return Compact();
}

namespace {
// Compaction hands the new file its records in pieces of about this size.
constexpr size_t kRewritePiece = 1024 * 1024;
}  // namespace

bool NuvKeyValueStorage::Compact() {
    NuvMutexLock guard(m_mutex);
    if (!m_journal->IsOpen()) return false;

    // One record per key, in key order, written sequentially in pieces of
    // about kRewritePiece bytes. Writers journal under their value's lock and
    // then the journal's; each value is locked before its content is copied
    // and stays locked, and the journal is locked last, so no change can be
    // lost between the copy and the switch to the new file.
    bool ok = m_journal->BeginRewrite();
    NuvString content;
    // The size is tested after a record is appended, so a piece can pass the limit by one record.
    // With records of about 400 KiB the third one brings it to about 1200 KiB, which still fits
    // the 1280 KiB reserved; a larger record makes the string grow.
    content.reserve(kRewritePiece + kRewritePiece / 4);
    std::vector<NuvKeyValue*> held;
    held.reserve(m_values.size());
    for (auto& entry : m_values) {
        entry.second->Lock();
        // The plain pointers stay valid because m_mutex is held, so no entry can leave m_values
        // before the unlock loop.
        held.push_back(entry.second.get());
        // After a failure the remaining values are still locked but no longer formatted. held
        // lists exactly the locked values, so the unlock loop matches in both cases.
        if (!ok) continue;
        entry.second->AppendRecord(content);
        if (content.size() >= kRewritePiece) {
            ok = m_journal->WriteRewrite(content.data(), content.size());
            content.clear();
        }
    }
    m_journal->Lock();
    // Writes the remainder that did not fill a piece. FinishRewrite must run even when ok is
    // already false, because it removes the ".compact" file and lets the journal keep its old one.
    ok = ok && m_journal->WriteRewrite(content.data(), content.size());
    ok = m_journal->FinishRewrite(ok);
    if (!ok) {
        NuvString compactPath = m_path;
        compactPath.append(".compact");
        NuvLog(LOGCHANNEL_DEBUG, LOGTYPE_INFO,
               "NuvKeyValueStorage.cpp::Compact() Error renaming %s -> %s, aborted", compactPath.c_str(),
               m_path.c_str());
    }

    m_journal->Unlock();
    // Writers waiting on these locks continue now, and after a successful switch their records go
    // to the new file.
    for (NuvKeyValue* value : held) value->Unlock();
    return ok;
}

void NuvKeyValueStorage::Flush() {
    // This reaches the operating system, not the storage device; that would take the journal's
    // Sync.
    m_journal->Flush();
}

NuvKeyValuePtr NuvKeyValueStorage::Get(const NuvString& key) {
    NuvMutexLock guard(m_mutex);
    auto found = m_values.find(key);
    if (found == m_values.end()) return nullptr;
    // The caller gets shared ownership, so the value stays usable after the lock is released, even
    // if another thread then deletes the key and detaches it.
    return found->second;
}

template <class T>
std::shared_ptr<T> NuvKeyValueStorage::GetAs(const NuvString& key) {
    NuvKeyValuePtr value = Get(key);
    // The runtime type is checked first, because static_pointer_cast itself checks nothing. A key
    // of another kind looks the same to the caller as a missing key.
    if (!value || NuvCast<T>(value.get()) == nullptr) return nullptr;
    return std::static_pointer_cast<T>(value);
}

std::shared_ptr<NuvKeySingleValue> NuvKeyValueStorage::GetSingle(const NuvString& key) {
    return GetAs<NuvKeySingleValue>(key);
}

std::shared_ptr<NuvKeyListValue> NuvKeyValueStorage::GetList(const NuvString& key) {
    return GetAs<NuvKeyListValue>(key);
}

std::shared_ptr<NuvKeyHashMapValue> NuvKeyValueStorage::GetHash(const NuvString& key) {
    return GetAs<NuvKeyHashMapValue>(key);
}

std::shared_ptr<NuvKeySetValue> NuvKeyValueStorage::GetSet(const NuvString& key) {
    return GetAs<NuvKeySetValue>(key);
}

std::shared_ptr<NuvKeySetValue> NuvKeyValueStorage::GetOrCreateSet(const NuvString& key) {
    NuvMutexLock guard(m_mutex);
    // lower_bound gives the first key not less than the wanted one, which serves as both look-up
    // and insert position. With keys "a" and "c", looking for "b" finds "c"; "b" sorts before it,
    // so the key is absent and "c" is the place to insert at.
    auto found = m_values.lower_bound(key);
    const bool present = found != m_values.end() && !m_values.key_comp()(key, found->first);
    if (present && NuvCast<NuvKeySetValue>(found->second.get()))
        return std::static_pointer_cast<NuvKeySetValue>(found->second);
    // A value of another kind under this key is lost here: it is detached and an empty set takes
    // its place.
    return Replace<NuvKeySetValue>(found, present, key, NuvKeyValueSet());
}

bool NuvKeyValueStorage::Delete(const NuvString& key) {
    NuvMutexLock guard(m_mutex);
    auto found = m_values.find(key);
    if (found == m_values.end()) return false;
    // Detached first: a holder's later change must not bring the key back.
    found->second->Detach();
    m_values.erase(found);
    // The storage lock is still held, so no new value can be stored under this key and journal its
    // content ahead of the DEL record, which would delete it on replay.
    m_journal->Write2("DEL", key);
    return true;
}

template <class T, class Content>
std::shared_ptr<T> NuvKeyValueStorage::Replace(ValueMap::iterator at, bool present, const NuvString& key,
                                               const Content& content) {
    // The caller holds m_mutex and passes at from lower_bound(key). No DEL record is needed for a
    // change of kind, since the new value's own record leads replay through Store to this same
    // replacement.
    if (present) {
        // The old value stops journalling before the new one's record is
        // written, so none of its records can follow and change the key's kind.
        at->second->Detach();
        // The constructor of T journals the content, so creating the object already writes the
        // record.
        auto created = std::make_shared<T>(key, m_journal.get(), content);
        at->second = created;
        return created;
    }
    auto created = std::make_shared<T>(key, m_journal.get(), content);
    m_values.emplace_hint(at, key, created);
    return created;
}

template <class T, class Content>
std::shared_ptr<T> NuvKeyValueStorage::Store(const NuvString& key, const Content& content,
                                             void (T::*assign)(const Content&)) {
    NuvMutexLock guard(m_mutex);
    auto found = m_values.lower_bound(key);
    const bool present = found != m_values.end() && !m_values.key_comp()(key, found->first);
    if (present) {
        // A value of the same kind is updated in place, so code that already holds it sees the new
        // content and it stays attached. SET on a single value keeps the object; SET on a list
        // falls through to Replace.
        if (T* existing = NuvCast<T>(found->second.get())) {
            (existing->*assign)(content);
            return std::static_pointer_cast<T>(found->second);
        }
    }
    return Replace<T>(found, present, key, content);
}

std::shared_ptr<NuvKeySingleValue> NuvKeyValueStorage::Set(const NuvString& key,
                                                           const NuvKeyValueBuffer& buffer) {
    return Store(key, buffer, &NuvKeySingleValue::Set);
}

std::shared_ptr<NuvKeyListValue> NuvKeyValueStorage::SetList(const NuvString& key,
                                                             const NuvKeyValueList& list) {
    return Store(key, list, &NuvKeyListValue::SetAll);
}

std::shared_ptr<NuvKeyHashMapValue> NuvKeyValueStorage::SetHash(const NuvString& key,
                                                                const NuvKeyValueHash& map) {
    return Store(key, map, &NuvKeyHashMapValue::SetAll);
}

std::shared_ptr<NuvKeySetValue> NuvKeyValueStorage::SetSet(const NuvString& key, const NuvKeyValueSet& set) {
    return Store(key, set, &NuvKeySetValue::SetAll);
}

void NuvKeyValueStorage::GetKeysWithPrefix(const NuvString& prefix, NuvKeyValuePtrList& out) {
    NuvMutexLock guard(m_mutex);
    // In byte order the keys that share a prefix stand together, so the scan can stop at the first
    // mismatch. For "user:" it starts after "user", takes "user:1" and "user:2", and stops at
    // "users". An empty prefix matches all keys. Results are appended to whatever out already
    // holds.
    for (auto it = m_values.lower_bound(prefix); it != m_values.end(); ++it) {
        const NuvString& key = it->first;
        // A later key can be shorter than the prefix, as "v" is after "user:", so the length is
        // tested before memcmp reads prefix.size() bytes.
        if (key.size() < prefix.size() || std::memcmp(key.data(), prefix.data(), prefix.size()) != 0) break;
        out.push_back(it->second);
    }
}

size_t NuvKeyValueStorage::GetCount() {
    NuvMutexLock guard(m_mutex);
    return m_values.size();
}

int NuvKeyValueStorage::OnFrameworkMessage(NuvObservable<NUV_FRAMEWORK_MESSAGE>*,
                                           const NUV_FRAMEWORK_MESSAGE& message) {
    if (message.type != NUV_FRAMEWORK_MESSAGE_APPSTATE || message.data == nullptr) return 0;
    // For this message type data is read as a pointer to an int state, so the type and null tests
    // above must come first.
    int state = *(const int*)message.data;
    // Records still in the C library's buffer would be lost if the process ended while inactive,
    // so both states push them out.
    if (state == NUV_APPSTATE_DID_ENTER_BACKGROUND || state == NUV_APPSTATE_WILL_RESIGN_ACTIVE) Flush();
    return 0;
}

void NuvKeyValueStorage::OnNotify(NuvObservable<NUV_FRAMEWORK_MESSAGE>* sender,
                                  const NUV_FRAMEWORK_MESSAGE& message) {
    OnFrameworkMessage(sender, message);
}
