#pragma once
// The user defaults of this platform: typed values kept in one file under the
// home root, "Library/Preferences/zovrun2.prefs". Every storage over the same
// file shares one instance, as the standard user defaults are shared by a
// process. Values live in memory; Synchronise writes them to the file when
// they changed (atomically, see QirLinuxKeyValueFile.h).
//
// A file that is corrupt or cannot be read is moved aside (kept, logged) when
// it is opened and the defaults start empty; when it cannot be moved, the
// defaults never write over it and Synchronise reports failure.

#include <memory>
#include <string>

#include "QirLinuxKeyValueFile.h"

class QirLinuxUserDefaults {
public:
    // The shared defaults of the file (opened and read on first use).
    static std::shared_ptr<QirLinuxUserDefaults> Open(const std::string& path);
    // The home root's standard file path ("" without a home root).
    static std::string GetStandardPath();

    ~QirLinuxUserDefaults();
    QirLinuxUserDefaults(const QirLinuxUserDefaults&) = delete;
    QirLinuxUserDefaults& operator=(const QirLinuxUserDefaults&) = delete;

    // The value of a key, or null when the key is missing.
    const QirLinuxStoredValue* Find(const std::string& key) const;
    void Set(const std::string& key, const QirLinuxStoredValue& value);

    // Writes the values when they changed since the last write; creates the
    // folder when missing. True when the file holds the values.
    bool Synchronise();

    const std::string& GetPath() const { return m_path; }
    // Where a bad file found at open was moved ("" when none was).
    const std::string& GetMovedAsidePath() const { return m_movedAside; }
    const QirLinuxStoredValueMap& GetValues() const { return m_values; }

private:
    explicit QirLinuxUserDefaults(const std::string& path);
    void ReadFile();

    std::string m_path;
    std::string m_movedAside;
    QirLinuxStoredValueMap m_values;
    bool m_dirty = false;
    // A bad file that could not be moved aside: never written over.
    bool m_blocked = false;
};
