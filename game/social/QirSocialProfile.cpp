/*
 * Holds one reference on a request's picture, taking the new one before it lets go of the old.
 */
#include "QirSocialProfile.h"

#include "NuvTextureResource.h"

QirSocialProfile::~QirSocialProfile() {
    SetPicture(nullptr);
}

void QirSocialProfile::SetPicture(NuvTextureResource* picture) {
    if (picture == m_picture) return;
    if (picture) picture->AddReference();
    NuvTextureResource* old = m_picture;
    m_picture = picture;
    if (old) old->RemoveReference();
}
