// Pictures the server draws itself (no picture files ship with it): a
// player's profile picture, a coloured disc with the initial of the name, and
// the news items' banners. Both come as PNG bytes, drawn the same way every
// time for the same input.
//
//     std::string png = ZovContentPictures::Profile("100000000000042", "Nimbus Skye");
//     std::string banner = ZovContentPictures::Banner(2, "T");
#pragma once

#include <string>

namespace ZovContentPictures {

constexpr int kProfileSide = 128;
constexpr int kBannerWidth = 350;
constexpr int kBannerHeight = 156;
constexpr int kSponsorWidth = 640;
constexpr int kSponsorHeight = 200;

// A kProfileSide square: a disc in a colour drawn from seed on a clear
// background, with the first letter or digit of name (upper-cased) in white;
// a name without one gets the disc alone.
std::string Profile(const std::string& seed, const std::string& name);
// A kBannerWidth x kBannerHeight banner in the colour of index, shaded from
// top to bottom, with a disc carrying the glyph on its left.
std::string Banner(int index, const std::string& glyph);
// The main menu's sponsor banner, kSponsorWidth x kSponsorHeight: the game's
// name beside a rainbow trail on a starry evening sky (no words to translate).
std::string SponsorBanner();

}  // namespace ZovContentPictures
