#pragma once
// Keeps shared animation handles alive for as long as the game wants them:
// two lists, emptied together by Clear (the main flow node does so when it
// exits). The application makes its one cache during post-initialisation
// (QirApplication::m_unicornAnimationCache) and deletes it at shutdown.

#include <memory>
#include <vector>

class UnicornAnimationCache {
public:
    typedef std::shared_ptr<void> Reference;

    UnicornAnimationCache() = default;
    UnicornAnimationCache(const UnicornAnimationCache&) = delete;
    UnicornAnimationCache& operator=(const UnicornAnimationCache&) = delete;

    // The first list and then the second: each reference lets go of its
    // share in list order, and the list is emptied (its capacity kept).
    void Clear();

    std::vector<Reference>& GetFirstList() { return m_first; }
    std::vector<Reference>& GetSecondList() { return m_second; }

private:
    std::vector<Reference> m_first;
    std::vector<Reference> m_second;
};
