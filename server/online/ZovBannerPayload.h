// The sponsor banner's payload: a ZIP archive holding the banner picture the
// server draws itself (ZovContentPictures::SponsorBanner), which the inbox's
// banner message hands to every player and the payload route serves from the
// data folder's "payloads" folder.
//
//     ZovInboxPayload payload;
//     if (ZovBannerPayload::Install(context.options.dataFolder, payload)) ...
#pragma once

#include <string>

#include "ZovInbox.h"

namespace ZovBannerPayload {

constexpr const char* kGuid = "sponsor_banner";
constexpr const char* kFileName = "sponsor_banner.zip";
// The picture's name inside the archive (the message's "banner_image").
constexpr const char* kImageName = "banner.png";

// The archive's bytes: drawn and packed once per process, the same every time.
const std::string& Archive();

// Makes sure the data folder's "payloads" folder holds the archive (written
// whole under a temporary name and renamed, so a reader never sees half of
// it) and describes it in out. False, with the reason logged, when it cannot
// be written.
bool Install(const std::string& dataFolder, ZovInboxPayload& out);

}  // namespace ZovBannerPayload
