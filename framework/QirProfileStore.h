#pragma once
// The one persistent store of the player's state: typed named values that
// every subsystem declares for itself, each with a default, a merge policy
// and an optional merge callback, kept in the user defaults and mirrored to
// the cloud through a QirLinuxRemoteNamedValueStorage.
//
// How a subsystem keeps its state here:
//   - add a handler to the event hub's ProfileDeclareKeys before the first
//     Load and in it call RegisterBool/Int/Float/Int64/String for each key
//     (key, default, policy, callback only with policy 6);
//   - read the values in a handler of ProfileLoaded, set its defaults in a
//     handler of ProfileReset;
//   - write with the setters (quiet = false) and call Save after a change.
// A key neither store holds reads false, 0, 0.0 or "" after a load, not its
// default: defaults apply only when the profile is reset (a first start
// without a cloud copy) and, on a stored version other than 21, to the keys
// that were not stored with their declared type. Declarations do
// not survive a Load; a key declared outside ProfileDeclareKeys must be
// declared again after each Load (test HasKey first).
//
// Reading or setting a key that is not declared is refused with a log: gets
// give 0, false or "", sets change nothing.

#include <cstdint>
#include <map>
#include <memory>

#include "NuvString.h"
#include "NuvVariant.h"
#include "QirLinuxRemoteNamedValueStorage.h"

class QirEventsManager;

class QirProfileStore {
public:
    // "MOBILE_PROFILE_VERSION" and the version this build writes.
    static const char* const kProfileVersionKey;
    static const int kProfileVersion = 21;

    // Over the standard user defaults and the cloud folder of --cloud-dir.
    QirProfileStore();
    // Over the given storage (owned).
    explicit QirProfileStore(QirLinuxRemoteNamedValueStorage* storage);
    ~QirProfileStore();
    QirProfileStore(const QirProfileStore&) = delete;
    QirProfileStore& operator=(const QirProfileStore&) = delete;

    // Declares a key (replacing an earlier declaration of it): current value =
    // default, not changed.
    void RegisterBool(const NuvString& key, bool defaultValue, int policy,
                      QirMergeCallback callback = nullptr);
    void RegisterInt(const NuvString& key, int defaultValue, int policy, QirMergeCallback callback = nullptr);
    void RegisterFloat(const NuvString& key, float defaultValue, int policy,
                       QirMergeCallback callback = nullptr);
    void RegisterInt64(const NuvString& key, int64_t defaultValue, int policy,
                       QirMergeCallback callback = nullptr);
    void RegisterString(const NuvString& key, const NuvString& defaultValue, int policy,
                        QirMergeCallback callback = nullptr);

    // Assigns the current value (which takes the value's type); quiet = false
    // marks the key changed.
    void SetBool(const NuvString& key, bool value, bool quiet = false);
    void SetInt(const NuvString& key, int value, bool quiet = false);
    void SetInt64(const NuvString& key, int64_t value, bool quiet = false);
    void SetFloat(const NuvString& key, float value, bool quiet = false);
    void SetString(const NuvString& key, const NuvString& value, bool quiet = false);

    // The current value converted to the asked type.
    bool GetBool(const NuvString& key);
    int GetInt(const NuvString& key);
    int64_t GetInt64(const NuvString& key);
    float GetFloat(const NuvString& key);
    NuvString GetString(const NuvString& key);

    bool GetDefaultBool(const NuvString& key);
    float GetDefaultFloat(const NuvString& key);
    NuvString GetDefaultString(const NuvString& key);

    bool HasKey(const NuvString& key) const;

    // Rebuilds the declarations, reads every key from storage (when the local
    // and cloud copies come from different saves, the newer one whole; then
    // merging them key by key) and fires ProfileLoaded. A stored profile of
    // another version is migrated: keys stored with their declared type keep
    // their values, the others take their defaults (each logged), the version
    // becomes the current one, it is saved and ProfileLoaded fires. Without a
    // stored profile (no version key) every key takes its default,
    // ProfileReset fires and the defaults are saved.
    void Load();
    // Writes every declared key to storage, stamps both copies with the next
    // save generation and synchronises it.
    void Save();
    void ResetToDefaults();
    void Synchronise();
    // 1 (and the flag cleared) when the cloud reported a change made
    // elsewhere since the last call; else 0.
    int TakeRemoteChangeFlag();

    bool IsLoaded() const { return m_loaded; }
    QirLinuxRemoteNamedValueStorage* GetStorage() const { return m_storage.get(); }
    // Where the store's events go; null (the default): the application's hub.
    void SetEventsManager(QirEventsManager* events);

private:
    struct Record {
        NuvVariant defaultValue;
        NuvVariant currentValue;
        bool changed = false;
        QirMergeRule rule;
    };
    struct KeyLess {
        bool operator()(const NuvString& a, const NuvString& b) const { return a.view() < b.view(); }
    };

    void Register(const NuvString& key, const NuvVariant& defaultValue, int policy,
                  QirMergeCallback callback);
    // The record of a declared key; null (and a log naming what) otherwise.
    Record* Find(const NuvString& key, const char* what);
    void Set(const NuvString& key, const NuvVariant& value, bool quiet);
    void ReadFromStorage();
    // Keeps the values stored with their declared type, resets the others.
    void Migrate(int storedVersion);
    QirEventsManager* GetEventsManager() const;

    std::map<NuvString, std::unique_ptr<Record>, KeyLess> m_keys;
    bool m_loaded = false;
    std::unique_ptr<QirLinuxRemoteNamedValueStorage> m_storage;
    QirEventsManager* m_events = nullptr;
};
