/*
 * Answers picture requests for friends through shared downloads and keeps a friend list in step
 * with key-value storage. RequestProfilePicture either completes the profile at once or hands it
 * to a download held in m_downloads; Update, called each frame, takes the finished downloads out
 * and lets them report. The protected helpers load, clear and write the stored list for the
 * derived networks, which bring their own key prefixes.
 */
#include "QirSocial.h"

#include <cstring>

#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "ProfilePictureDownload.h"
#include "QirSocialProfile.h"
#include "VantryKeyValueStorage.h"

QirSocial::QirSocial(const NuvString& prefix, std::shared_ptr<VantryKeyValueStorage> storage)
    : m_prefix(prefix), m_storage(std::move(storage)) {
    NuvFileSystem::MakeDirectory(ProfilePictureDownload::kCacheFolder, true);
}

QirSocial::~QirSocial() = default;

// Guards the file name built from the id: "a.b" passes, while "..", an empty text, one with "/" in
// it or one of 129 characters does not.
bool QirSocial::IsSafeId(const NuvString& text) {
    if (text.empty() || text.size() > 128) return false;
    bool onlyDots = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text.c_str()[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_' || c == '.';
        if (!ok) return false;
        onlyDots = onlyDots && c == '.';
    }
    return !onlyDots;
}

void QirSocial::RequestProfilePicture(const QirSocialFriend& person, int size, QirSocialProfile* profile) {
    if (!profile) return;
    const NuvString url = GetPictureUrl(person);
    // A missing address is an ordinary case and stays silent; just an unusable id is logged.
    if (url.empty() || !IsSafeId(person.m_id)) {
        if (!url.empty())
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
                   "QirSocial: friend id \"%s\" refused for the picture cache", person.m_id.c_str());
        profile->OnPictureDownloadDone();
        delete profile;
        return;
    }
    NuvString cacheId;
    NuvString::Format(cacheId, "%s_%s", m_prefix.c_str(), person.m_id.c_str());
    for (const auto& running : m_downloads) {
        // The cache id holds no size, so a joining request gets the size the running download was
        // started with. A download that is done but not yet reported takes no more profiles; a new
        // one is started instead.
        if (running->GetCacheId() == cacheId && !running->IsDone()) {
            running->Join(profile);
            return;
        }
    }
    auto download = std::make_shared<ProfilePictureDownload>(cacheId, url, size, profile);
    m_downloads.push_back(download);
    download->Start();
}

void QirSocial::Update() {
    // Reports may request further pictures: the finished ones are taken out first.
    std::vector<std::shared_ptr<ProfilePictureDownload>> done;
    for (auto it = m_downloads.begin(); it != m_downloads.end();) {
        if ((*it)->IsDone()) {
            done.push_back(*it);
            it = m_downloads.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& download : done) download->Report();
}

bool QirSocial::StorageOpen() const {
    return m_storage && m_storage->GetJournal().IsFileOpen();
}

void QirSocial::LoadFriends(const char* keyPrefix, const char* network) {
    if (!StorageOpen()) return;
    VantryKeyValueStorage::Accumulator<NuvString>::List stored;
    VantryKeyValueStorage::Accumulator<NuvString> accumulator(stored);
    m_storage->Enumerate(NuvString(keyPrefix), accumulator);
    const size_t prefixLength = std::strlen(keyPrefix);
    for (const auto& [key, name] : stored) {
        // What follows the prefix is the friend id: "fb_friend_12" with the 10-character prefix
        // "fb_friend_" gives "12". A key that is just the prefix has no id and is passed over.
        if (key.size() <= prefixLength) continue;
        m_friends.emplace_back(NuvString(network), NuvString(key.c_str() + prefixLength), name);
    }
}

void QirSocial::ForgetFriends(const char* keyPrefix) {
    if (StorageOpen()) {
        VantryKeyValueStorage::Accumulator<NuvString>::List stored;
        VantryKeyValueStorage::Accumulator<NuvString> accumulator(stored);
        m_storage->Enumerate(NuvString(keyPrefix), accumulator);
        // The keys were collected beforehand, so nothing is removed while the storage is being
        // enumerated.
        for (const auto& entry : stored) m_storage->Remove(entry.first);
    }
    m_friends.clear();
}

void QirSocial::StoreText(const NuvString& key, const NuvString& value) {
    if (m_storage) m_storage->SetString(key, value);
}

NuvString QirSocial::ReadText(const NuvString& key) const {
    NuvString text;
    if (StorageOpen()) m_storage->GetString(key, text);
    return text;
}
