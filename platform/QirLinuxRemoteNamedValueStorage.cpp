/*
 * Keeps named values in step between the user defaults and a cloud key-value folder. A constructor
 * opens the base storage and then goes through ConnectCloud, whose success decides for the
 * object's whole life whether the cloud branches run. The typed setters write the user defaults
 * first and the cloud second, and the numeric and bool merges go back through those setters, so
 * their result lands in both. A save is expected to call StampSaveGeneration before Synchronise,
 * and a load to call AdoptNewerCopy before it merges single keys. Without a cloud the object
 * behaves as plain local storage.
 */
#include "QirLinuxRemoteNamedValueStorage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "NuvLog.h"
#include "NuvPlatformFolders.h"
#include "NuvVariant.h"
#include "NuviOSDeviceIdentifierTools.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirLinuxCloudKeyValueStore.h"
#include "QirLinuxCloudNotificationDelegate.h"
#include "QirLinuxUserDefaults.h"

namespace {
std::string ToKey(const NuvString& key) {
    return std::string(key.data(), key.length());
}

// Casting a finite double beyond float's range is undefined in C++, so such a value becomes an
// infinity of the same sign first: 1e39 gives +infinity, -1e39 gives -infinity. NaN and infinities
// fail the isfinite test and pass through the plain cast.
float ToFloat(double value) {
    if (std::isfinite(value) && std::fabs(value) > double(FLT_MAX)) return value > 0 ? HUGE_VALF : -HUGE_VALF;
    return float(value);
}

// "/home/u/prefs" gives "/home/u"; a bare "prefs" gives ".", the working directory.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The merged number of two differing values (policies 5 and 6 with a callback
// are settled by the caller).
template <class T>
T MergeNumbers(int policy, T local, T remote) {
    // For 3 and 7, policy 1 gives 3 and policy 3 gives 7. A policy not listed, such as the 0 a
    // fresh QirMergeRule holds, or a 6 without a callback, falls to the larger.
    switch (policy) {
        case 1:
            return std::min(local, remote);
        case 4:
            return remote;
        case 3:
        default:
            return std::max(local, remote);
    }
}

// The merged number of two differing values: the rule's callback answers
// under policy 6, MergeNumbers otherwise.
template <class T>
T SettleNumber(const NuvString& key, const QirMergeRule& rule, T local, T remote, T (NuvVariant::*read)()) {
    // The getter passed as read picks the type taken back out of the variant, so it must match T.
    // Policy 5 needs no case, because the merges return before they call this.
    if (rule.policy == 6 && rule.callback) {
        NuvVariant result;
        rule.callback(key, result, NuvVariant(local), NuvVariant(remote));
        return (result.*read)();
    }
    return MergeNumbers(rule.policy, local, remote);
}
}  // namespace

QirLinuxRemoteNamedValueStorage::QirLinuxRemoteNamedValueStorage() {
    const std::string folder = QirLinuxCloudKeyValueStore::GetConfiguredFolder();
    // No folder configured: m_cloudAvailable stays false and the writes and merges below use the
    // user defaults alone.
    if (folder.empty()) return;
    // This device is known to the cloud by its vendor identifier.
    const NuvString vendor = NuvGetIdentifierForVendor();
    // An empty vendor identifier is passed as null, which makes ConnectCloud fall back to the
    // identifier kept beside the defaults file.
    ConnectCloud(m_defaults->GetPath().c_str(), folder.c_str(), vendor.empty() ? nullptr : vendor.c_str());
}

QirLinuxRemoteNamedValueStorage::QirLinuxRemoteNamedValueStorage(const char* preferencesFile,
                                                                 const char* cloudFolder, const char* device)
    : QirLinuxNamedValueStorage(preferencesFile) {
    ConnectCloud(preferencesFile, cloudFolder, device);
}

QirLinuxRemoteNamedValueStorage::~QirLinuxRemoteNamedValueStorage() {
    // The delegate was given a raw pointer to this object, so it has to let go of it before the
    // members are destroyed. This also runs for a storage that never attached.
    QirLinuxCloudNotificationDelegate::Detach(this);
}

void QirLinuxRemoteNamedValueStorage::ConnectCloud(const char* preferencesFile, const char* cloudFolder,
                                                   const char* device) {
    if (!cloudFolder || cloudFolder[0] == '\0') return;
    std::string id = device ? device : "";
    if (id.empty() && preferencesFile && preferencesFile[0] != '\0') {
        // The device is the home: its identifier is kept beside its defaults.
        const std::string folder = FolderOf(preferencesFile);
        // The folder has to exist before an identifier can be kept in it. If it can't be created,
        // id stays empty and the cloud store is opened with the empty id.
        if (NuvPlatformFolders::CreateFolderPath(folder, 0755)) {
            const NuvString made = NuvGetIdentifierForVendorIn(folder.c_str());
            id.assign(made.data(), made.length());
        }
    }
    m_cloud.reset(new QirLinuxCloudKeyValueStore(cloudFolder, id));
    // An unusable store is dropped at once, which keeps the rule the other methods rely on: when
    // m_cloudAvailable is true, m_cloud is not null, so they test only the flag.
    if (!m_cloud->IsUsable()) {
        m_cloud.reset();
        return;
    }
    m_cloudAvailable = true;
    // Attached last, so the delegate only learns of a storage whose cloud store is already in
    // place.
    QirLinuxCloudNotificationDelegate::Attach(this);
}

QirEventsManager* QirLinuxRemoteNamedValueStorage::GetEventsManager() const {
    if (m_events) return m_events;
    QirApplication* application = QirApplication::Get();
    return application ? application->m_eventsManager : nullptr;
}

void QirLinuxRemoteNamedValueStorage::FireMerged(const NuvString& key, const NuvVariant& local,
                                                 const NuvVariant& remote, const NuvVariant& merged) {
    // With neither a hub set on this object nor an application, the event is dropped; the merged
    // value has been stored by then.
    if (QirEventsManager* events = GetEventsManager())
        events->ProfileValueMerged.Fire(key, local, remote, merged);
}

// ---------------------------------------------------------------------------
// Writes go to both stores.

const char* const QirLinuxRemoteNamedValueStorage::kSaveGenerationKey = "profile_save_generation";

namespace {
// No run of saves comes near this; a larger (or negative) generation was not
// written by a save, and one above it would overflow the next stamp.
constexpr int64_t kMaxSaveGeneration = int64_t(1) << 53;

// The generation a copy carries: 0 when it has none or one out of range
// (warned: the copy then loses to any copy that a save stamped).
int64_t GenerationOf(const QirLinuxStoredValue* stored, const char* copy) {
    if (!stored) return 0;
    const int64_t generation = stored->AsInteger();
    if (generation >= 0 && generation <= kMaxSaveGeneration) return generation;
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN,
           "QirLinuxRemoteNamedValueStorage: the saved %s %lld (%s) is out of range; taken as 0",
           QirLinuxRemoteNamedValueStorage::kSaveGenerationKey, (long long)generation, copy);
    return 0;
}
}  // namespace

// Takes the higher of the two generations plus one: 7 in the user defaults and 9 in the cloud give
// 10 in both. Starting from the higher one means the new stamp beats a copy that had run ahead.
void QirLinuxRemoteNamedValueStorage::StampSaveGeneration() {
    int64_t generation = GenerationOf(m_defaults->Find(kSaveGenerationKey), "user defaults");
    if (m_cloudAvailable)
        generation = std::max(generation, GenerationOf(m_cloud->Find(kSaveGenerationKey), "cloud"));
    SetInt64(kSaveGenerationKey, generation + 1);
}

bool QirLinuxRemoteNamedValueStorage::AdoptNewerCopy() {
    if (!m_cloudAvailable) return false;
    const int64_t local = GenerationOf(m_defaults->Find(kSaveGenerationKey), "user defaults");
    const int64_t cloud = GenerationOf(m_cloud->Find(kSaveGenerationKey), "cloud");
    // Equal generations mean that one save wrote both, or that neither was ever stamped (0 and 0);
    // there is nothing to copy.
    if (local == cloud) return false;
    if (cloud > local) {
        const QirLinuxStoredValueMap values = m_cloud->GetValues();
        // The generation key is among the copied entries, so afterwards both stores carry the
        // winner's number and a second call returns false. The values go straight to the store,
        // past the typed setters, and keep their stored kind.
        for (const auto& entry : values) m_defaults->Set(entry.first, entry.second);
    } else {
        const QirLinuxStoredValueMap values = m_defaults->GetValues();
        for (const auto& entry : values) m_cloud->Set(entry.first, entry.second);
    }
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO,
           "QirLinuxRemoteNamedValueStorage: saves %lld (user defaults) and %lld (cloud) differ; the %s copy "
           "is taken whole",
           (long long)local, (long long)cloud, cloud > local ? "cloud" : "local");
    return true;
}

// kind is written only when the result is true; on false the caller's variable keeps what it held.
bool QirLinuxRemoteNamedValueStorage::FindStoredKind(const NuvString& key, int& kind) const {
    if (!IsValidKey(key)) return false;
    const QirLinuxStoredValue* stored = m_cloudAvailable ? m_cloud->Find(ToKey(key)) : nullptr;
    if (!stored) stored = m_defaults->Find(ToKey(key));
    if (!stored) return false;
    kind = int(stored->kind);
    return true;
}

// The user defaults go first. If the process dies before the cloud's turn, the generations differ
// at the next load and AdoptNewerCopy takes the newer user defaults.
void QirLinuxRemoteNamedValueStorage::Synchronise() {
    QirLinuxNamedValueStorage::Synchronise();
    if (m_cloudAvailable) m_cloud->Synchronise();
}

void QirLinuxRemoteNamedValueStorage::SetBool(const NuvString& key, bool value) {
    // Checked here as well as for the base call, so that a key that isn't valid reaches neither
    // store. The other setters follow the same pattern.
    if (!IsValidKey(key)) return;
    QirLinuxNamedValueStorage::SetBool(key, value);
    if (m_cloudAvailable) m_cloud->Set(ToKey(key), QirLinuxStoredValue::Bool(value));
}

void QirLinuxRemoteNamedValueStorage::SetInt(const NuvString& key, int value) {
    if (!IsValidKey(key)) return;
    QirLinuxNamedValueStorage::SetInt(key, value);
    if (m_cloudAvailable) m_cloud->Set(ToKey(key), QirLinuxStoredValue::Integer(int64_t(value)));
}

void QirLinuxRemoteNamedValueStorage::SetInt64(const NuvString& key, int64_t value) {
    if (!IsValidKey(key)) return;
    QirLinuxNamedValueStorage::SetInt64(key, value);
    if (m_cloudAvailable) m_cloud->Set(ToKey(key), QirLinuxStoredValue::Integer(value));
}

void QirLinuxRemoteNamedValueStorage::SetFloat(const NuvString& key, float value) {
    if (!IsValidKey(key)) return;
    QirLinuxNamedValueStorage::SetFloat(key, value);
    // Float to double is exact, so MergeFloat gets the same float back from the cloud.
    if (m_cloudAvailable) m_cloud->Set(ToKey(key), QirLinuxStoredValue::Real(double(value)));
}

void QirLinuxRemoteNamedValueStorage::SetString(const NuvString& key, const NuvString& value) {
    if (!IsValidKey(key)) return;
    QirLinuxNamedValueStorage::SetString(key, value);
    if (m_cloudAvailable)
        m_cloud->Set(ToKey(key), QirLinuxStoredValue::String(std::string(value.data(), value.length())));
}

void QirLinuxRemoteNamedValueStorage::SetDictionary(const NuvString& key,
                                                    const QirNamedValueDictionary& value) {
    if (!IsValidKey(key)) return;
    QirLinuxNamedValueStorage::SetDictionary(key, value);
    if (m_cloudAvailable) m_cloud->Set(ToKey(key), ToStoredDictionary(value));
}

// With a cloud, its copy alone answers: a dictionary that only the user defaults hold is not
// looked up, and FromStoredDictionary is handed null instead.
QirNamedValueDictionary QirLinuxRemoteNamedValueStorage::GetDictionary(const NuvString& key) {
    if (!m_cloudAvailable) return QirLinuxNamedValueStorage::GetDictionary(key);
    return FromStoredDictionary(IsValidKey(key) ? m_cloud->Find(ToKey(key)) : nullptr);
}

// ---------------------------------------------------------------------------
// Merges

bool QirLinuxRemoteNamedValueStorage::MergeBool(const NuvString& key, const QirMergeRule& rule) {
    const bool local = QirLinuxNamedValueStorage::GetBool(key);
    const QirLinuxStoredValue* stored =
        m_cloudAvailable && IsValidKey(key) ? m_cloud->Find(ToKey(key)) : nullptr;
    // No cloud, an invalid key or a key the cloud lacks: the local value stands, with no write and
    // no event. The other merges begin the same way.
    if (!stored) return local;
    const bool remote = stored->AsBool();
    if (remote == local || rule.policy == 5) return remote;

    // The two values differ here, so one of them is true: answering true acts as OR, and policy
    // 3's false as AND. Policy 6 without a callback keeps true.
    bool merged = true;
    if (rule.policy == 3)
        merged = false;
    else if (rule.policy == 4)
        merged = remote;
    else if (rule.policy == 6 && rule.callback) {
        NuvVariant result;
        rule.callback(key, result, NuvVariant(local), NuvVariant(remote));
        merged = result.GetBool();
    }
    // Stored before the event fires, so a listener that reads the key finds the merged value.
    SetBool(key, merged);
    FireMerged(key, NuvVariant(local), NuvVariant(remote), NuvVariant(merged));
    return merged;
}

int QirLinuxRemoteNamedValueStorage::MergeInt(const NuvString& key, const QirMergeRule& rule) {
    const int local = QirLinuxNamedValueStorage::GetInt(key);
    const QirLinuxStoredValue* stored =
        m_cloudAvailable && IsValidKey(key) ? m_cloud->Find(ToKey(key)) : nullptr;
    if (!stored) return local;
    // The cloud keeps 64 bits; an int takes the low 32.
    const int remote = int(int32_t(uint32_t(uint64_t(stored->AsInteger()))));
    if (remote == local || rule.policy == 5) return remote;

    const int merged = SettleNumber(key, rule, local, remote, &NuvVariant::GetInt);
    SetInt(key, merged);
    FireMerged(key, NuvVariant(local), NuvVariant(remote), NuvVariant(merged));
    return merged;
}

int64_t QirLinuxRemoteNamedValueStorage::MergeInt64(const NuvString& key, const QirMergeRule& rule) {
    const int64_t local = QirLinuxNamedValueStorage::GetInt64(key);
    const QirLinuxStoredValue* stored =
        m_cloudAvailable && IsValidKey(key) ? m_cloud->Find(ToKey(key)) : nullptr;
    if (!stored) return local;
    const int64_t remote = stored->AsInteger();
    if (remote == local || rule.policy == 5) return remote;

    // No narrowing here: all 64 bits are compared and merged.
    const int64_t merged = SettleNumber(key, rule, local, remote, &NuvVariant::GetInt64);
    SetInt64(key, merged);
    FireMerged(key, NuvVariant(local), NuvVariant(remote), NuvVariant(merged));
    return merged;
}

float QirLinuxRemoteNamedValueStorage::MergeFloat(const NuvString& key, const QirMergeRule& rule) {
    const float local = QirLinuxNamedValueStorage::GetFloat(key);
    const QirLinuxStoredValue* stored =
        m_cloudAvailable && IsValidKey(key) ? m_cloud->Find(ToKey(key)) : nullptr;
    if (!stored) return local;
    // Compared after the cloud's double is brought to float.
    const float remote = ToFloat(stored->AsReal());
    if (remote == local || rule.policy == 5) return remote;

    const float merged = SettleNumber(key, rule, local, remote, &NuvVariant::GetFloat);
    SetFloat(key, merged);
    FireMerged(key, NuvVariant(local), NuvVariant(remote), NuvVariant(merged));
    return merged;
}

NuvString QirLinuxRemoteNamedValueStorage::MergeString(const NuvString& key, const QirMergeRule& rule) {
    const NuvString local = QirLinuxNamedValueStorage::GetString(key);
    const QirLinuxStoredValue* stored =
        m_cloudAvailable && IsValidKey(key) ? m_cloud->Find(ToKey(key)) : nullptr;
    // Only a text answers the cloud's string read.
    if (!stored || stored->kind != QirLinuxStoredValue::KIND_STRING) return local;
    const NuvString remote(stored->text.data(), stored->text.size());
    if (remote.view() == local.view()) return remote;

    // The cloud text wins under the other policies. Policy 5 has no early return here, so for
    // strings it too stores the text locally and fires the event.
    NuvString merged = remote;
    if (rule.policy == 6 && rule.callback) {
        NuvVariant result;
        rule.callback(key, result, NuvVariant(local), NuvVariant(remote));
        merged = result.GetAsString();
    }
    // The user defaults take the merged text; the cloud keeps its own.
    QirLinuxNamedValueStorage::SetString(key, merged);
    FireMerged(key, NuvVariant(local), NuvVariant(remote), NuvVariant(merged));
    return merged;
}
