/*
 * Keeps typed settings in memory and writes them to one file on request. Open hands out one shared
 * instance per path through a registry of weak pointers, and the file is read while that instance
 * is constructed. Set only marks the values as changed; Synchronise is the step that writes them,
 * so it has to run before the last reference is dropped or the changes are lost. A bad file that
 * cannot be moved aside blocks writing for the life of the instance.
 */
#include "QirLinuxUserDefaults.h"

#include <map>

#include "NuvLog.h"
#include "NuvPlatformFolders.h"

namespace {
const char kPreferencesFolder[] = "/Library/Preferences";
const char kPreferencesFile[] = "zovrun2.prefs";

// Every open defaults file of the process, shared by path.
std::map<std::string, std::weak_ptr<QirLinuxUserDefaults>>& OpenDefaults() {
    static std::map<std::string, std::weak_ptr<QirLinuxUserDefaults>> open;
    return open;
}

// "/a/b.prefs" gives "/a"; a bare "b.prefs" gives "", which makes Synchronise skip creating a
// folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
}  // namespace

std::shared_ptr<QirLinuxUserDefaults> QirLinuxUserDefaults::Open(const std::string& path) {
    auto& open = OpenDefaults();
    auto found = open.find(path);
    if (found != open.end()) {
        // lock() gives null once the last owner is gone; the stale entry is then replaced below.
        if (std::shared_ptr<QirLinuxUserDefaults> existing = found->second.lock()) return existing;
    }
    std::shared_ptr<QirLinuxUserDefaults> defaults(new QirLinuxUserDefaults(path));
    open[path] = defaults;
    return defaults;
}

std::string QirLinuxUserDefaults::GetStandardPath() {
    const std::string root = NuvPlatformFolders::GetHomeRoot();
    if (root.empty()) return std::string();
    return root + kPreferencesFolder + "/" + kPreferencesFile;
}

QirLinuxUserDefaults::QirLinuxUserDefaults(const std::string& path) : m_path(path) {
    ReadFile();
}

// The entry is erased only while it is expired: if Open has already put a new instance under this
// path, erasing it would hide that instance from later callers.
QirLinuxUserDefaults::~QirLinuxUserDefaults() {
    auto& open = OpenDefaults();
    auto found = open.find(m_path);
    if (found != open.end() && found->second.expired()) open.erase(found);
}

void QirLinuxUserDefaults::ReadFile() {
    // Without a path the values live in memory only, and Synchronise fails once one is set.
    if (m_path.empty()) return;
    QirLinuxKeyValueStamp stamp;
    const QirLinuxKeyValueFile::ReadResult result = QirLinuxKeyValueFile::Read(m_path, m_values, stamp);
    if (result == QirLinuxKeyValueFile::READ_OK || result == QirLinuxKeyValueFile::READ_MISSING) return;
    // A bad file is kept for whoever wants to look at it, never written over.
    m_values.clear();
    m_movedAside = QirLinuxKeyValueFile::MoveAside(m_path);
    if (m_movedAside.empty()) {
        m_blocked = true;
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR,
               "QirLinuxUserDefaults: '%s' is %s and cannot be moved aside; it will not be written",
               m_path.c_str(), result == QirLinuxKeyValueFile::READ_CORRUPT ? "corrupt" : "unreadable");
        return;
    }
    NuvLog(LOGCHANNEL_FILE, LOGTYPE_WARN, "QirLinuxUserDefaults: '%s' is %s; moved aside to '%s'",
           m_path.c_str(), result == QirLinuxKeyValueFile::READ_CORRUPT ? "corrupt" : "unreadable",
           m_movedAside.c_str());
}

const QirLinuxStoredValue* QirLinuxUserDefaults::Find(const std::string& key) const {
    auto found = m_values.find(key);
    return found == m_values.end() ? nullptr : &found->second;
}

void QirLinuxUserDefaults::Set(const std::string& key, const QirLinuxStoredValue& value) {
    auto found = m_values.find(key);
    // Setting an equal value leaves m_dirty alone, so Synchronise has no reason to rewrite the
    // file.
    if (found != m_values.end() && found->second == value) return;
    m_values[key] = value;
    m_dirty = true;
}

bool QirLinuxUserDefaults::Synchronise() {
    if (!m_dirty) return !m_blocked;
    if (m_blocked || m_path.empty()) return false;
    const std::string folder = FolderOf(m_path);
    if (!folder.empty() && !NuvPlatformFolders::CreateFolderPath(folder, 0755)) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "QirLinuxUserDefaults: cannot create '%s'", folder.c_str());
        return false;
    }
    if (!QirLinuxKeyValueFile::Write(m_path, m_values, nullptr)) return false;
    // Cleared only after a successful write, so a failed one is tried again at the next call.
    m_dirty = false;
    return true;
}
