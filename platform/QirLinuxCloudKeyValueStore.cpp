/*
 * Shares key-value pairs between devices through one file in a common folder. Set changes only
 * memory and marks the key as pending; Synchronise takes the folder lock, merges the file in, and
 * writes everything back if pending keys really differ. Poll notices files replaced by others and
 * merges them too. Every written file carries a stamp of device and generation, which tells a
 * store whether it has seen the content and whether another device wrote it. Listeners are told
 * only from Poll, even when Synchronise found the change.
 */
#include "QirLinuxCloudKeyValueStore.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "NuvLog.h"
#include "NuvPlatformFolders.h"
#include "QirCommandLine.h"

const char* const QirLinuxCloudKeyValueStore::kDidChangeExternallyNotification =
    "QirCloudKeyValueStoreDidChangeExternallyNotification";
const char* const QirLinuxCloudKeyValueStore::kFileName = "zovrun2.cloudkv";

namespace {
std::vector<QirLinuxCloudKeyValueStore*>& LiveStores() {
    static std::vector<QirLinuxCloudKeyValueStore*> stores;
    return stores;
}

// Holds the folder's lock file locked for the life of the object.
class FolderLock {
public:
    explicit FolderLock(const std::string& path) {
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0) return;
        while (::flock(m_fd, LOCK_EX) != 0) {
            // A signal can interrupt the wait, which is then repeated. Any other error closes the
            // file, and IsHeld reports false.
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FolderLock() {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
}  // namespace

QirLinuxCloudKeyValueStore::QirLinuxCloudKeyValueStore(const std::string& folder, const std::string& device)
    : m_folder(folder), m_device(device) {
    while (m_folder.size() > 1 && m_folder.back() == '/') m_folder.pop_back();
    // Trailing slashes are gone by now: "/srv/kv//" has become "/srv/kv", while a lone "/" is
    // kept.
    m_file = m_folder + "/" + kFileName;
    m_lock = m_folder + "/.lock";
    LiveStores().push_back(this);

    if (m_folder.empty() || m_device.empty()) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR,
               "QirLinuxCloudKeyValueStore: no folder or device id; cloud is off");
        return;
    }
    if (!NuvPlatformFolders::CreateFolderPath(m_folder, 0755)) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "QirLinuxCloudKeyValueStore: cannot use '%s'; cloud is off",
               m_folder.c_str());
        return;
    }
    // Set before TakeIn, which may switch the store off again when a bad file cannot be moved
    // aside.
    m_usable = true;
    FolderLock lock(m_lock);
    TakeIn();
    // What was there at start is the starting state, not a change.
    m_notifyPending = false;
}

QirLinuxCloudKeyValueStore::~QirLinuxCloudKeyValueStore() {
    auto& stores = LiveStores();
    stores.erase(std::remove(stores.begin(), stores.end(), this), stores.end());
}

std::string QirLinuxCloudKeyValueStore::GetConfiguredFolder() {
    const QirCommandLine* commandLine = QirCommandLine::Get();
    const NuvNamedValue* option = commandLine ? commandLine->GetOption("cloud-dir") : nullptr;
    if (!option) return std::string();
    const char* text = option->GetText();
    if (!text || text[0] == '\0') {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN,
               "QirLinuxCloudKeyValueStore: --cloud-dir without a folder; cloud is off");
        return std::string();
    }
    return text;
}

const QirLinuxStoredValue* QirLinuxCloudKeyValueStore::Find(const std::string& key) const {
    // The result points into m_values and is no copy, so a later Set or merge can change the value
    // behind it.
    auto found = m_values.find(key);
    return found == m_values.end() ? nullptr : &found->second;
}

void QirLinuxCloudKeyValueStore::Set(const std::string& key, const QirLinuxStoredValue& value) {
    if (!m_usable) return;
    m_values[key] = value;
    // Until Synchronise writes it, a pending key is also protected from being overwritten by the
    // file's value in TakeIn.
    m_pending.insert(key);
}

// Compares and records in one step, so a second call without a change in between returns false. A
// file replaced by rename has another inode, which shows the change even when the size is equal.
bool QirLinuxCloudKeyValueStore::FileLooksChanged() {
    FileState now;
    struct stat st;
    if (::stat(m_file.c_str(), &st) == 0) {
        now.exists = true;
        now.inode = st.st_ino;
        now.size = (unsigned long long)st.st_size;
        now.seconds = st.st_mtim.tv_sec;
        now.nanoseconds = st.st_mtim.tv_nsec;
    }
    const bool changed = !(now == m_fileState);
    m_fileState = now;
    return changed;
}

bool QirLinuxCloudKeyValueStore::TakeIn() {
    // Recorded before reading: if the file is replaced during the read, the next Poll still sees a
    // difference and reads again.
    FileLooksChanged();
    QirLinuxStoredValueMap values;
    QirLinuxKeyValueStamp stamp;
    const QirLinuxKeyValueFile::ReadResult result = QirLinuxKeyValueFile::Read(m_file, values, stamp);
    if (result == QirLinuxKeyValueFile::READ_MISSING) {
        m_fileValues.clear();
        return false;
    }
    if (result != QirLinuxKeyValueFile::READ_OK) {
        // Kept for inspection; the next write starts the file afresh.
        const std::string aside = QirLinuxKeyValueFile::MoveAside(m_file);
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_WARN, "QirLinuxCloudKeyValueStore: '%s' is %s; moved aside to '%s'",
               m_file.c_str(), result == QirLinuxKeyValueFile::READ_CORRUPT ? "corrupt" : "unreadable",
               aside.empty() ? "(nowhere)" : aside.c_str());
        if (aside.empty()) m_usable = false;
        m_fileValues.clear();
        // Moving the file changed what stat reports; recording that keeps the next Poll from
        // taking it for a new change.
        FileLooksChanged();
        return false;
    }
    // The same stamp means content already merged or written by this store.
    if (stamp == m_seen) return false;
    for (auto& entry : values) {
        // Local changes not yet written win over the file. Keys missing from the file stay in
        // m_values.
        if (m_pending.count(entry.first) == 0) m_values[entry.first] = entry.second;
    }
    const bool external = stamp.device != m_device;
    m_seen = stamp;
    m_fileValues = std::move(values);
    if (external) m_notifyPending = true;
    return external;
}

bool QirLinuxCloudKeyValueStore::Synchronise() {
    if (!m_usable) return false;
    FolderLock lock(m_lock);
    if (!lock.IsHeld()) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "QirLinuxCloudKeyValueStore: cannot lock '%s'",
               m_lock.c_str());
        return false;
    }
    // Merging under the lock, just before writing, keeps other devices' entries: the write below
    // replaces the whole file with m_values.
    TakeIn();
    // Setting a key to the value the folder already holds is no change.
    for (auto key = m_pending.begin(); key != m_pending.end();) {
        auto held = m_fileValues.find(*key);
        if (held != m_fileValues.end() && held->second == m_values[*key])
            key = m_pending.erase(key);
        else
            ++key;
    }
    if (m_pending.empty() || !m_usable) return m_usable;

    QirLinuxKeyValueStamp stamp;
    stamp.device = m_device;
    // One above the newest generation seen: after taking in generation 7 from another device, this
    // store writes 8.
    stamp.generation = m_seen.generation + 1;
    // On failure the pending keys stay, so the next Synchronise tries them again.
    if (!QirLinuxKeyValueFile::Write(m_file, m_values, &stamp)) return false;
    m_seen = stamp;
    m_fileValues = m_values;
    m_pending.clear();
    // Records the store's own write, so Poll does not read it back.
    FileLooksChanged();
    return true;
}

bool QirLinuxCloudKeyValueStore::Poll() {
    if (!m_usable) return false;
    if (FileLooksChanged()) {
        // Written whole by rename: a reader never sees half a file.
        TakeIn();
    }
    if (!m_notifyPending) return false;
    // Cleared before the event, so a listener that polls again does not get the same change twice.
    m_notifyPending = false;
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO,
           "QirLinuxCloudKeyValueStore: change from device '%s' (generation %llu)", m_seen.device.c_str(),
           (unsigned long long)m_seen.generation);
    DidChangeExternally.Fire(NuvString(kDidChangeExternallyNotification));
    return true;
}

void QirLinuxCloudKeyValueStore::PollAll() {
    // A listener may build or destroy stores; poll over a copy, skipping any
    // that went away meanwhile.
    const std::vector<QirLinuxCloudKeyValueStore*> stores = LiveStores();
    for (QirLinuxCloudKeyValueStore* store : stores) {
        const auto& live = LiveStores();
        if (std::find(live.begin(), live.end(), store) != live.end()) store->Poll();
    }
}
