/*
 * Keeps the player's profile as declared keys, each with a default, a current value and a merge
 * rule, and moves the values to and from a named-value storage. Load has event handlers declare
 * the keys, merges the stored values into them and then compares the profile version: an equal one
 * is accepted, another one is migrated, a missing one leads to a full reset. Getters and setters
 * work on the records in memory; Save writes them to the storage.
 */
#include "QirProfileStore.h"

#include "NuvLog.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirLinuxKeyValueFile.h"

const char* const QirProfileStore::kProfileVersionKey = "MOBILE_PROFILE_VERSION";

QirProfileStore::QirProfileStore() : m_storage(new QirLinuxRemoteNamedValueStorage()) {}

// Takes ownership of the storage. Null is replaced by a default one, so the other methods can use
// m_storage without a null check.
QirProfileStore::QirProfileStore(QirLinuxRemoteNamedValueStorage* storage) : m_storage(storage) {
    if (!m_storage) m_storage.reset(new QirLinuxRemoteNamedValueStorage());
}

QirProfileStore::~QirProfileStore() = default;

void QirProfileStore::SetEventsManager(QirEventsManager* events) {
    m_events = events;
    m_storage->SetEventsManager(events);
}

QirEventsManager* QirProfileStore::GetEventsManager() const {
    // The application's manager is looked up on each call and not cached, so one that appears
    // after this store was created is still found. Callers have to handle null.
    if (m_events) return m_events;
    QirApplication* application = QirApplication::Get();
    return application ? application->m_eventsManager : nullptr;
}

// ---------------------------------------------------------------------------
// Declarations

void QirProfileStore::Register(const NuvString& key, const NuvVariant& defaultValue, int policy,
                               QirMergeCallback callback) {
    // Declaring a key again replaces its record and loses the current value. The storage is not
    // consulted here, so a key declared after the read holds its default, which the next Save
    // writes; keys therefore belong in the ProfileDeclareKeys handlers.
    std::unique_ptr<Record> record(new Record());
    record->defaultValue = defaultValue;
    record->currentValue = defaultValue;
    record->rule.policy = policy;
    record->rule.callback = callback;
    m_keys[key] = std::move(record);
}

void QirProfileStore::RegisterBool(const NuvString& key, bool defaultValue, int policy,
                                   QirMergeCallback callback) {
    Register(key, NuvVariant(defaultValue), policy, callback);
}

void QirProfileStore::RegisterInt(const NuvString& key, int defaultValue, int policy,
                                  QirMergeCallback callback) {
    Register(key, NuvVariant(defaultValue), policy, callback);
}

void QirProfileStore::RegisterFloat(const NuvString& key, float defaultValue, int policy,
                                    QirMergeCallback callback) {
    Register(key, NuvVariant(defaultValue), policy, callback);
}

void QirProfileStore::RegisterInt64(const NuvString& key, int64_t defaultValue, int policy,
                                    QirMergeCallback callback) {
    Register(key, NuvVariant(defaultValue), policy, callback);
}

void QirProfileStore::RegisterString(const NuvString& key, const NuvString& defaultValue, int policy,
                                     QirMergeCallback callback) {
    Register(key, NuvVariant(defaultValue), policy, callback);
}

bool QirProfileStore::HasKey(const NuvString& key) const {
    return m_keys.find(key) != m_keys.end();
}

// Getters and setters share this lookup, so an undeclared key is never created by use: a set is
// dropped and a read gives zero, false or an empty text.
QirProfileStore::Record* QirProfileStore::Find(const NuvString& key, const char* what) {
    auto found = m_keys.find(key);
    if (found != m_keys.end()) return found->second.get();
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "QirProfileStore: %s of undeclared key '%s' refused", what,
           key.c_str());
    return nullptr;
}

// ---------------------------------------------------------------------------
// Values

void QirProfileStore::Set(const NuvString& key, const NuvVariant& value, bool quiet) {
    Record* record = Find(key, "set");
    if (!record) return;
    // The value's type is not checked against the declaration. Save goes by the default's type, so
    // an int set on a float key is written through GetFloat.
    record->currentValue = value;
    // Loading and migrating pass quiet, so values taken from the storage do not mark the record as
    // changed.
    if (!quiet) record->changed = true;
}

void QirProfileStore::SetBool(const NuvString& key, bool value, bool quiet) {
    Set(key, NuvVariant(value), quiet);
}

void QirProfileStore::SetInt(const NuvString& key, int value, bool quiet) {
    Set(key, NuvVariant(value), quiet);
}

void QirProfileStore::SetInt64(const NuvString& key, int64_t value, bool quiet) {
    Set(key, NuvVariant(value), quiet);
}

void QirProfileStore::SetFloat(const NuvString& key, float value, bool quiet) {
    Set(key, NuvVariant(value), quiet);
}

void QirProfileStore::SetString(const NuvString& key, const NuvString& value, bool quiet) {
    Set(key, NuvVariant(value), quiet);
}

bool QirProfileStore::GetBool(const NuvString& key) {
    Record* record = Find(key, "read");
    return record ? record->currentValue.GetBool() : false;
}

int QirProfileStore::GetInt(const NuvString& key) {
    Record* record = Find(key, "read");
    return record ? record->currentValue.GetInt() : 0;
}

int64_t QirProfileStore::GetInt64(const NuvString& key) {
    Record* record = Find(key, "read");
    return record ? record->currentValue.GetInt64() : 0;
}

float QirProfileStore::GetFloat(const NuvString& key) {
    Record* record = Find(key, "read");
    return record ? record->currentValue.GetFloat() : 0.0f;
}

NuvString QirProfileStore::GetString(const NuvString& key) {
    Record* record = Find(key, "read");
    return record ? record->currentValue.GetAsString() : NuvString();
}

bool QirProfileStore::GetDefaultBool(const NuvString& key) {
    Record* record = Find(key, "default read");
    return record ? record->defaultValue.GetBool() : false;
}

float QirProfileStore::GetDefaultFloat(const NuvString& key) {
    Record* record = Find(key, "default read");
    return record ? record->defaultValue.GetFloat() : 0.0f;
}

NuvString QirProfileStore::GetDefaultString(const NuvString& key) {
    Record* record = Find(key, "default read");
    return record ? record->defaultValue.GetAsString() : NuvString();
}

// ---------------------------------------------------------------------------
// Load and save

void QirProfileStore::Load() {
    // This drops all records, including values not yet saved. The handlers then have to declare
    // their keys before the read, because ReadFromStorage fetches only declared keys and needs
    // their types and rules.
    m_keys.clear();
    RegisterInt(kProfileVersionKey, kProfileVersion, 4, nullptr);
    QirEventsManager* events = GetEventsManager();
    if (events) events->ProfileDeclareKeys.Fire();

    ReadFromStorage();

    auto version = m_keys.find(kProfileVersionKey);
    const int stored = version != m_keys.end() ? version->second->currentValue.GetInt() : 0;
    if (stored == kProfileVersion) {
        m_loaded = true;
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "QirProfileStore: profile loaded (version %d, %zu keys)",
               stored, m_keys.size());
        if ((events = GetEventsManager())) events->ProfileLoaded.Fire();
        return;
    }
    // The number alone does not tell an old profile from a missing one, so the storage is asked
    // whether it holds the version key at all.
    int storedKind = 0;
    if (m_storage->FindStoredKind(kProfileVersionKey, storedKind)) {
        // A profile of another version of the game: the player's values stay.
        Migrate(stored);
        m_loaded = true;
        // Saved before the event fires, so values set by ProfileLoaded handlers are not part of
        // this save.
        Save();
        if ((events = GetEventsManager())) events->ProfileLoaded.Fire();
        return;
    }
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO,
           "QirProfileStore: stored version %d, profile reset to defaults (%zu keys)", stored, m_keys.size());
    // The version key has kProfileVersion as its default, so the reset also restores the version
    // number that Save writes. ProfileReset fires before the save, so values its handlers set are
    // stored along with the defaults.
    ResetToDefaults();
    if ((events = GetEventsManager())) events->ProfileReset.Fire();
    m_loaded = true;
    Save();
}

namespace {
// Whether a stored value of this kind reads back as the declared type.
bool KindMatches(int kind, int variantType) {
    // Int and int64 share one stored kind, so a key redeclared from int to int64 keeps its value,
    // while an integer stored under a key now declared float does not match.
    switch (variantType) {
        case NuvVariant::TYPE_BOOL:
            return kind == QirLinuxStoredValue::KIND_BOOL;
        case NuvVariant::TYPE_INT:
        case NuvVariant::TYPE_INT64:
            return kind == QirLinuxStoredValue::KIND_INTEGER;
        case NuvVariant::TYPE_FLOAT:
            return kind == QirLinuxStoredValue::KIND_REAL;
        case NuvVariant::TYPE_STRING:
        case NuvVariant::TYPE_TEXT:
            return kind == QirLinuxStoredValue::KIND_STRING;
        default:
            return false;
    }
}
}  // namespace

// Runs after ReadFromStorage, so a kept value is already in currentValue and only the others need
// work. With ten keys, of which one is the version key, seven match, one has another kind and one
// is not stored, the log reports 7 kept and 2 reset.
void QirProfileStore::Migrate(int storedVersion) {
    int kept = 0, reset = 0;
    for (auto& entry : m_keys) {
        if (entry.first == kProfileVersionKey) continue;
        Record& record = *entry.second;
        int kind = 0;
        if (m_storage->FindStoredKind(entry.first, kind) &&
            KindMatches(kind, record.defaultValue.GetBaseType())) {
            ++kept;
            continue;
        }
        record.currentValue = record.defaultValue;
        ++reset;
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "QirProfileStore: '%s' %s, reset to its default",
               entry.first.c_str(),
               m_storage->FindStoredKind(entry.first, kind) ? "stored with another type" : "not stored");
    }
    // Changes the version in memory only; the stored number stays old until Load calls Save.
    SetInt(kProfileVersionKey, kProfileVersion, true);
    NuvLog(
        LOGCHANNEL_GAME, LOGTYPE_WARN,
        "QirProfileStore: profile of version %d migrated to version %d: %d values kept, %d reset to defaults",
        storedVersion, kProfileVersion, kept, reset);
}

void QirProfileStore::ReadFromStorage() {
    QirLinuxRemoteNamedValueStorage& storage = *m_storage;
    storage.Synchronise();
    // Two copies from different saves: the newer one, whole, before merging.
    storage.AdoptNewerCopy();
    // The merges may fire events whose handlers declare keys; walk a copy of
    // the names and look each record up again.
    std::vector<NuvString> names;
    names.reserve(m_keys.size());
    for (const auto& entry : m_keys) names.push_back(entry.first);
    for (const NuvString& key : names) {
        auto found = m_keys.find(key);
        if (found == m_keys.end()) continue;
        // Copied, because a merge can run handlers that declare this key again, which frees the
        // record the iterator leads to. The Set call afterwards finds the new record by name.
        const QirMergeRule rule = found->second->rule;
        switch (found->second->defaultValue.GetBaseType()) {
            case NuvVariant::TYPE_BOOL:
                SetBool(key, storage.MergeBool(key, rule), true);
                break;
            case NuvVariant::TYPE_INT:
                SetInt(key, storage.MergeInt(key, rule), true);
                break;
            case NuvVariant::TYPE_FLOAT:
                SetFloat(key, storage.MergeFloat(key, rule), true);
                break;
            case NuvVariant::TYPE_STRING:
            case NuvVariant::TYPE_TEXT: {
                // Strings always merge with the cloud winning.
                QirMergeRule cloudWins;
                // The rule declared for the key, callback included, plays no part for texts.
                cloudWins.policy = 4;
                SetString(key, storage.MergeString(key, cloudWins), true);
                break;
            }
            case NuvVariant::TYPE_INT64:
                SetInt64(key, storage.MergeInt64(key, rule), true);
                break;
            // A key of another type is not merged and keeps its default; Save passes over it as
            // well.
            default:
                break;
        }
    }
    storage.Synchronise();
}

void QirProfileStore::Save() {
    QirLinuxRemoteNamedValueStorage& storage = *m_storage;
    for (auto& entry : m_keys) {
        const NuvString& key = entry.first;
        Record& record = *entry.second;
        // Each declared key of these types is written, changed or not. Going by the default's type
        // keeps the stored kind in line with the declaration, which Migrate later compares.
        switch (record.defaultValue.GetBaseType()) {
            case NuvVariant::TYPE_BOOL:
                storage.SetBool(key, record.currentValue.GetBool());
                break;
            case NuvVariant::TYPE_INT:
                storage.SetInt(key, record.currentValue.GetInt());
                break;
            case NuvVariant::TYPE_FLOAT:
                storage.SetFloat(key, record.currentValue.GetFloat());
                break;
            case NuvVariant::TYPE_STRING:
            case NuvVariant::TYPE_TEXT:
                storage.SetString(key, record.currentValue.GetAsString());
                break;
            case NuvVariant::TYPE_INT64:
                storage.SetInt64(key, record.currentValue.GetInt64());
                break;
            default:
                break;
        }
    }
    // The stamp comes after the values and before the synchronise, so that it goes out with the
    // save it marks.
    storage.StampSaveGeneration();
    storage.Synchronise();
}

void QirProfileStore::ResetToDefaults() {
    // Works in memory only: the storage keeps the old values until Save, and the changed marks
    // stay as they are.
    for (auto& entry : m_keys) entry.second->currentValue = entry.second->defaultValue;
}

void QirProfileStore::Synchronise() {
    m_storage->Synchronise();
}

int QirProfileStore::TakeRemoteChangeFlag() {
    // Reading also clears the flag, so one external change is reported once: three calls after it
    // return 1, 0, 0. Nothing is reloaded here; that is left to the caller.
    if (!m_storage->IsChangedExternally()) return 0;
    m_storage->SetChangedExternally(false);
    return 1;
}
