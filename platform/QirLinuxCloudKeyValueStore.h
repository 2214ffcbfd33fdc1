#pragma once
// The cloud key-value store of this platform: a folder shared by several
// "devices" (homes), given by the option --cloud-dir; without it the mirror
// is off, as when the service is missing.
//
// The folder holds one file of every key's latest value ("zovrun2.cloudkv",
// format in QirLinuxKeyValueFile.h), stamped with the device id and the
// generation of the write that made it. A store keeps a local copy: setters
// change the copy and mark the key pending; Synchronise takes in what other
// devices wrote since (for keys not pending here), adds the pending keys and,
// when that changes the content, writes the file with the next generation,
// all under a lock on
// "<folder>/.lock", so two devices never lose each other's keys. A change
// made elsewhere is noticed by Poll (called from the frame loop), which takes
// the values in and raises the external-change notification once per change.

#include <set>
#include <string>

#include "NuvEvent.h"
#include "NuvString.h"
#include "QirLinuxKeyValueFile.h"

class QirLinuxCloudKeyValueStore {
public:
    // Name carried by the external-change notification.
    static const char* const kDidChangeExternallyNotification;
    // The shared file inside the folder.
    static const char* const kFileName;

    // A store over the folder (created when missing) for the device. The
    // folder's file, when there is one, is read at once; that is no change.
    QirLinuxCloudKeyValueStore(const std::string& folder, const std::string& device);
    ~QirLinuxCloudKeyValueStore();
    QirLinuxCloudKeyValueStore(const QirLinuxCloudKeyValueStore&) = delete;
    QirLinuxCloudKeyValueStore& operator=(const QirLinuxCloudKeyValueStore&) = delete;

    // The folder named by --cloud-dir on the process's command line; "" when
    // the option is absent or has no value.
    static std::string GetConfiguredFolder();

    // False when the folder could not be made or used: the store then holds
    // nothing and writes nothing.
    bool IsUsable() const { return m_usable; }

    // The value of a key, or null when the store has none.
    const QirLinuxStoredValue* Find(const std::string& key) const;
    void Set(const std::string& key, const QirLinuxStoredValue& value);
    // Every value of the local copy.
    const QirLinuxStoredValueMap& GetValues() const { return m_values; }
    // Exchanges with the folder as above. True when the folder holds every
    // value set here.
    bool Synchronise();

    // Takes in a change another device made since the last look and fires
    // DidChangeExternally (with kDidChangeExternallyNotification) once for
    // it. Returns true when it fired.
    bool Poll();
    // Polls every store of the process (the frame loop's call).
    static void PollAll();

    NuvEvent<const NuvString&> DidChangeExternally;

    const std::string& GetDevice() const { return m_device; }
    const QirLinuxKeyValueStamp& GetLastStamp() const { return m_seen; }
    const std::string& GetFilePath() const { return m_file; }

private:
    // Reads the folder's file; takes in a newer content for keys that are not
    // pending. Returns true when another device's write was taken in.
    bool TakeIn();
    bool FileLooksChanged();

    std::string m_folder;
    std::string m_file;
    std::string m_lock;
    std::string m_device;
    bool m_usable = false;
    QirLinuxStoredValueMap m_values;
    std::set<std::string> m_pending;
    // The folder's content as last read or written here.
    QirLinuxStoredValueMap m_fileValues;
    // The stamp of the content last taken in or written here.
    QirLinuxKeyValueStamp m_seen;
    // A change from elsewhere was taken in by Synchronise; the next Poll tells.
    bool m_notifyPending = false;
    // What the file looked like at the last look (inode, size, modification).
    struct FileState {
        unsigned long long inode = 0, size = 0;
        long long seconds = 0, nanoseconds = 0;
        bool exists = false;
        bool operator==(const FileState& o) const {
            return inode == o.inode && size == o.size && seconds == o.seconds &&
                   nanoseconds == o.nanoseconds && exists == o.exists;
        }
    } m_fileState;
};
