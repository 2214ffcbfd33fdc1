#pragma once
// The player's friends on one social network and their profile pictures.
// The friend list is kept in the online client's key-value storage under the
// network's keys, read back when the object is made (so a later run has the
// list before any network answer) and rebuilt on each list the network sends.
// Pictures are looked up in memory (the texture resource named by the cache
// id), then in the cache file "cache:profile_images/<cache id>", then
// downloaded into that file.
//
//     social->RequestProfilePicture(friendRecord, 50, profile);  // profile owned from here on
//     social->Update();   // once a frame: reports finished requests
//
// A cache id is the network prefix and the friend id joined by "_"; a friend
// id with characters other than letters, digits, "-", "_" and "." (or none, or
// only dots) never makes a file name: its request completes at once without a
// picture, as does one without a picture address. Requests for a picture that
// is being downloaded join that download. Main thread.

#include <memory>
#include <vector>

#include "NuvString.h"
#include "QirSocialFriend.h"

class ProfilePictureDownload;
class QirSocialProfile;
class VantryKeyValueStorage;

class QirSocial {
public:
    // storage may be null (nothing is read or kept).
    QirSocial(const NuvString& prefix, std::shared_ptr<VantryKeyValueStorage> storage);
    virtual ~QirSocial();
    QirSocial(const QirSocial&) = delete;
    QirSocial& operator=(const QirSocial&) = delete;

    // The picture address of a friend; empty when there is none.
    virtual NuvString GetPictureUrl(const QirSocialFriend& person) = 0;

    // Takes the profile handle: it gets OnPictureDownloadDone once, now or
    // from a later Update, and is deleted afterwards.
    void RequestProfilePicture(const QirSocialFriend& person, int size, QirSocialProfile* profile);
    void Update();

    const std::vector<QirSocialFriend>& GetFriends() const { return m_friends; }
    const NuvString& GetPrefix() const { return m_prefix; }
    size_t GetDownloadCount() const { return m_downloads.size(); }
    // Whether text may stand in a cache file name.
    static bool IsSafeId(const NuvString& text);

protected:
    bool StorageOpen() const;
    // Appends a friend for every stored key that starts with keyPrefix.
    void LoadFriends(const char* keyPrefix, const char* network);
    // Removes every stored key that starts with keyPrefix; empties the list.
    void ForgetFriends(const char* keyPrefix);
    void StoreText(const NuvString& key, const NuvString& value);
    NuvString ReadText(const NuvString& key) const;

    NuvString m_prefix;
    std::shared_ptr<VantryKeyValueStorage> m_storage;
    std::vector<QirSocialFriend> m_friends;
    std::vector<std::shared_ptr<ProfilePictureDownload>> m_downloads;
};
