#pragma once
// The handle of one profile-picture request: the social layer sets the
// picture (when one was found) and then calls OnPictureDownloadDone once,
// whether or not there is a picture. The social layer owns the handle from the
// request on and deletes it after OnPictureDownloadDone.
//
//     struct RowPicture : QirSocialProfile {
//         void OnPictureDownloadDone() override { if (GetPicture()) ... }
//     };
//     social->RequestProfilePicture(friendRecord, 50, new RowPicture());

class NuvTextureResource;

class QirSocialProfile {
public:
    QirSocialProfile() = default;
    // Releases the held picture.
    virtual ~QirSocialProfile();
    QirSocialProfile(const QirSocialProfile&) = delete;
    QirSocialProfile& operator=(const QirSocialProfile&) = delete;

    virtual void OnPictureDownloadDone() = 0;

    // Holds one reference on the new picture (the first reference loads it)
    // and releases the old one.
    void SetPicture(NuvTextureResource* picture);
    NuvTextureResource* GetPicture() const { return m_picture; }

private:
    NuvTextureResource* m_picture = nullptr;
};
