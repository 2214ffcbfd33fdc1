#pragma once
// The links every share carries: the game's store page, its icon picture and
// the short link tweets and the share sheet add.

namespace ViralityShareLinks {
inline constexpr const char* kStorePage = "https://zovrun.example.org/zovrun2";
inline constexpr const char* kIconPicture = "https://zovrun.example.org/zov2/icon";
inline constexpr const char* kShortLink = "https://zov.example.org/z2";
}  // namespace ViralityShareLinks
