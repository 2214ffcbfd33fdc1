#pragma once
// Named-value storage mirrored to the cloud key-value store: every value
// written goes to the user defaults and, when the cloud is available, to the
// cloud store as well; a merge compares a key's local and cloud values and
// settles on one by a numbered merge policy.
//
// Merge policies, for values that differ (equal values merge to themselves
// and write nothing):
//   1            bool: true;  numbers: the smaller
//   3            bool: false; numbers: the larger
//   4            the cloud value
//   5            the cloud value, not written back, no event
//   6 + callback the callback's result
//   others       bool: true;  numbers: the larger
// A merge that settles on a value writes it to both stores and fires the
// event hub's ProfileValueMerged with (key, local, cloud, merged). Strings
// merge to the cloud value (or, with policy 6 and a callback, the callback's
// result) written to the user defaults only.

#include <cstdint>
#include <memory>

#include "QirLinuxNamedValueStorage.h"

class NuvVariant;
class QirEventsManager;
class QirLinuxCloudKeyValueStore;

// Leaves the merged value of key in result (handed in empty); it is read back
// with the getter of the key's type.
typedef void (*QirMergeCallback)(const NuvString& key, NuvVariant& result, const NuvVariant& local,
                                 const NuvVariant& remote);

struct QirMergeRule {
    int policy = 0;
    QirMergeCallback callback = nullptr;
};

class QirLinuxRemoteNamedValueStorage : public QirLinuxNamedValueStorage {
public:
    // Over the standard user defaults; the cloud store is the folder of
    // --cloud-dir (none: the cloud is unavailable), this device known there
    // by its vendor identifier.
    QirLinuxRemoteNamedValueStorage();
    // Over the given preferences file and cloud folder (null or "": no
    // cloud). The device id defaults to the identifier kept beside the
    // preferences file.
    QirLinuxRemoteNamedValueStorage(const char* preferencesFile, const char* cloudFolder,
                                    const char* device = nullptr);
    ~QirLinuxRemoteNamedValueStorage() override;

    void Synchronise() override;
    void SetBool(const NuvString& key, bool value) override;
    void SetInt(const NuvString& key, int value) override;
    void SetInt64(const NuvString& key, int64_t value) override;
    void SetFloat(const NuvString& key, float value) override;
    void SetString(const NuvString& key, const NuvString& value) override;
    void SetDictionary(const NuvString& key, const QirNamedValueDictionary& value) override;
    QirNamedValueDictionary GetDictionary(const NuvString& key) override;

    virtual bool MergeBool(const NuvString& key, const QirMergeRule& rule);
    virtual int MergeInt(const NuvString& key, const QirMergeRule& rule);
    virtual int64_t MergeInt64(const NuvString& key, const QirMergeRule& rule);
    virtual float MergeFloat(const NuvString& key, const QirMergeRule& rule);
    virtual NuvString MergeString(const NuvString& key, const QirMergeRule& rule);

    // Saves and their generation. Every save stamps both copies (user
    // defaults and cloud) with the next generation under kSaveGenerationKey,
    // one above the higher of the two, before they are written. Two copies
    // that carry different generations were not written by the same save
    // (the process died between the two writes, or a copy missed a save):
    // AdoptNewerCopy then copies the newer copy whole over the other, so a
    // load never merges parts of two saves. Returns true when it copied.
    static const char* const kSaveGenerationKey;
    void StampSaveGeneration();
    bool AdoptNewerCopy();
    // The kind of the value stored under key (the cloud's copy when there is
    // one, else the user defaults'); false when neither holds the key.
    bool FindStoredKind(const NuvString& key, int& kind) const;

    // Fired by the external-change notification with its name.
    NuvEvent<const NuvString&> OnExternalChange;

    bool IsCloudAvailable() const { return m_cloudAvailable; }
    bool IsChangedExternally() const { return m_changedExternally; }
    void SetChangedExternally(bool changed) { m_changedExternally = changed; }
    QirLinuxCloudKeyValueStore* GetCloudStore() const { return m_cloud.get(); }

    // Where ProfileValueMerged is fired; null (the default): the application's
    // event hub.
    void SetEventsManager(QirEventsManager* events) { m_events = events; }

private:
    void ConnectCloud(const char* preferencesFile, const char* cloudFolder, const char* device);
    QirEventsManager* GetEventsManager() const;
    void FireMerged(const NuvString& key, const NuvVariant& local, const NuvVariant& remote,
                    const NuvVariant& merged);

    bool m_cloudAvailable = false;
    bool m_changedExternally = false;
    std::unique_ptr<QirLinuxCloudKeyValueStore> m_cloud;
    QirEventsManager* m_events = nullptr;
};
